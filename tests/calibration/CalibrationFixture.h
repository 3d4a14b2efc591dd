#pragma once
// A calibration run against a scripted mount and sky: each frame() first carries out the pending
// moves (the star shifts by a fixed number of pixels per tick of each direction), then puts a
// frame with the star (wherever it now is) into the image library and ends the frame as the frame
// cycle does (`newframe` while calibrating with nothing pending), then lets the run look at it.
// moves() lists the moves the run asked for, in order ("DE+500", "RA-500", ...).

#include "calibration/CalibrationResult.h"
#include "calibration/CalibrationRun.h"
#include "imageview/PictureView.h"
#include "support/AppFixture.h"
#include "support/FrameFeeder.h"

#include <QFile>
#include <functional>

namespace orrinel::test {

class CalibrationFixture {
public:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 160;
    CalibrationFixture() {
        GuideSettings& s = app.ctx.settings;
        s.guidescope = 800;
        s.pixelX = s.pixelY = 5.6f;
        s.maxerror = 10;
        s.RATime = s.DETime = 5000;
        s.EN_RA = s.EN_DE = true;
        s.Backlash = false;
        s.CalCycles = 1;
        s.warnings = true;
        app.ctx.paths.ConfigFilePath = app.home.file(QStringLiteral("config1.ini"));
        app.ctx.g.WebcamConnected = true;
        app.ctx.g.CameraAngle = 12;
        app.ctx.g.LengthRA = 3;
        app.ctx.g.LengthDE = 4;
    }

    CalibrationRun& run() { return *app.ctx.calibration; }
    CalibrationResult& result() { return *app.ctx.calibrationResult; }
    Globals& g() { return app.ctx.g; }

    // Answers "Automatic star search?" and presses Calibrate.
    void start(bool automatic = true) {
        app.prompts.script.answer(automatic);
        run().CommandCalibrate_Click();
    }

    void frame() {
        Globals& gl = g();
        if (gl.PendingDE != 0) move(false, gl.PendingDE);
        if (gl.PendingRA != 0) move(true, gl.PendingRA);
        gl.PendingDE = gl.PendingRA = 0;
        ++frames;
        if (starVisible && starVisible(frames))
            feedFrame(app.ctx, {star(x, y)}, kWidth, kHeight, frames);
        else if (!starVisible && x > 0 && x < kWidth && y > 0 && y < kHeight)
            feedFrame(app.ctx, {star(x, y)}, kWidth, kHeight, frames);
        else
            feedFrame(app.ctx, {}, kWidth, kHeight, frames);
        if (gl.MainStatus == StatusCalibrating && gl.PendingDE == 0 && gl.PendingRA == 0) gl.newframe = true;
        run().poll();
    }

    // Frames until the run ends or waits for a click; false when it did not within the limit.
    bool frames_until_idle_or_click(int limit = 200) {
        for (int i = 0; i < limit; ++i) {
            if (!run().running() || run().waiting() == CalibrationRun::Wait::Click) return true;
            frame();
        }
        return false;
    }

    // Clicks on the star where it is now (image pixels, zoom 1).
    void clickStar() { app.ctx.pictureView->mouseDown(Qt::LeftButton, Qt::NoModifier, QPointF(x, y)); }

    QString configText() const {
        QFile f(app.home.file(QStringLiteral("config1.ini")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QStringList logLines() const {
        QStringList out;
        for (const QString& e : app.events())
            if (e.startsWith(QStringLiteral("log:"))) out << e.mid(4);
        return out;
    }

    AppFixture app;
    double x = 100.3, y = 80.6;
    // Pixels per tick of move, per direction: east (+RA) to +x, north (+DE) to -y.
    double raPerTick = 0.02, dePerTick = 0.02;
    // Extra shift of each move: (isRA, ticks) -> (dx, dy); for crooked or unequal mounts.
    std::function<QPointF(bool, int)> extra;
    // Which frames (1, 2, ...) show the star; unset: whenever it lies on the frame.
    std::function<bool(int)> starVisible;
    QStringList moves;
    int frames = 0;

private:
    void move(bool ra, int ticks) {
        moves << QStringLiteral("%1%2%3").arg(ra ? "RA" : "DE", ticks > 0 ? "+" : "").arg(ticks);
        if (ra)
            x += raPerTick * ticks;
        else
            y -= dePerTick * ticks;
        if (extra) {
            const QPointF e = extra(ra, ticks);
            x += e.x();
            y += e.y();
        }
    }
};

} // namespace orrinel::test
