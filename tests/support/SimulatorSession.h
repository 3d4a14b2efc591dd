#pragma once
// A program context with the simulator plug-in as guide camera and mount, run tick by tick in
// simulated time: every tick() moves the program's clock and the simulated sky on by 10 ms.
// A fixture derives from it and sets what is its own between the two steps of the set-up:
//
//   class OnSimulator : public ::testing::Test, public SimulatorSession {
//       void SetUp() override {
//           ASSERT_NO_FATAL_FAILURE(startSimulator(simulatorIni(0.3, kQuietMount)));
//           app.ctx.settings.CheckGuideimmediatelly = true;
//           ASSERT_NO_FATAL_FAILURE(connectCameraAndMount());
//       }
//   };
//
// Tests that start the whole program from its settings files use loadSimulator() alone.

#include "support/AppFixture.h"
#include "support/SimPlugin.h"

#include "app/AppContext.h"
#include "camera/PluginCamera.h"
#include "camera/PluginLibrary.h"
#include "guiding/GuideComputation.h"
#include "mount/MountConnection.h"

#include <QByteArray>
#include <QFile>
#include <QSize>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>

namespace orrinel::test {

// [Mount] keys of a mount with no periodic error, polar drift or backlash, at declination 30.
inline const QByteArray kQuietMount = "PeriodicError=0\nPolarDrift=0\nBacklash=0\nDeclination=30\n";

// simulator.ini: the seeing (FWHM, arc seconds), the [Mount] keys (none: the simulator's own mount,
// with periodic error, drift and backlash) and the camera's size (small keeps the tests quick).
inline QByteArray simulatorIni(double seeing, const QByteArray& mount = {}, QSize camera = QSize(320, 240)) {
    QByteArray text = "[Camera]\nWidth=" + QByteArray::number(camera.width()) +
                      "\nHeight=" + QByteArray::number(camera.height()) +
                      "\n[Sky]\nSeeing=" + QByteArray::number(seeing) + "\n";
    if (!mount.isEmpty()) text += "[Mount]\n" + mount;
    return text;
}

class SimulatorSession {
public:
    // Loads the plug-in (its clock then stands at 0) and writes simulator.ini into the settings
    // folder, where the plug-in's Init finds it.
    void loadSimulator(const QByteArray& ini) {
        ASSERT_TRUE(sim.load(app.ctx));
        writeFile("simulator.ini", ini);
    }

    // Loads the plug-in and sets the program up on it, camera and mount not yet connected:
    // 0.5 s exposures, no stacking, a 240 mm guide scope with 3.75 um pixels, corrections in all
    // four directions.
    void startSimulator(const QByteArray& ini) {
        ASSERT_NO_FATAL_FAILURE(loadSimulator(ini));
        app.ctx.paths.SettingsFilePath = app.settingsFile();
        app.ctx.paths.ConfigFilePath = app.home.file("config1.ini");
        app.ctx.plugin->cap_Init(app.ctx.paths.ConfigFilePath);
        GuideSettings& s = app.ctx.settings;
        s.CaptureDriver = CapturePlugin;
        s.Interface = InterfacePlugin;
        s.maxerror = 10;
        s.guidescope = 240;
        s.pixelX = s.pixelY = 3.75f;
        s.maxslewtime = 100;
        s.EnableRAP = s.EnableRAM = s.EnableDEP = s.EnableDEM = true;
        app.ctx.form1.setText("TextStack", "0");
        app.ctx.plugin->cap_SetExposureTime(500);
    }

    // The calibration of the simulator's mount (half the sidereal rate, declination 30): RA 6.5
    // and DEC 7.5 arc seconds per second of correction; +DEC moves the star down the image.
    void useSimulatorCalibration() {
        app.ctx.g.CameraAngle = 0;
        app.ctx.g.LengthRA = 6.51f;
        app.ctx.g.LengthDE = -7.52f;
    }

    // Uncalibrated (angle 0, lengths 1), to be calibrated in one cycle of 5 s moves each way with
    // the DEC backlash measured; the mount's Connect is ticked, as a calibration asks.
    void prepareCalibration() {
        GuideSettings& s = app.ctx.settings;
        s.RATime = s.DETime = 5000;
        s.EN_RA = s.EN_DE = s.Backlash = true;
        s.CalCycles = 1;
        s.warnings = false; // at 0.5" seeing the backlash halves may differ by more than 20 %
        app.ctx.g.CameraAngle = 0;
        app.ctx.g.LengthRA = app.ctx.g.LengthDE = 1;
        app.ctx.form1.setChecked("mAscomConnect", true);
    }

    void connectCameraAndMount() {
        app.ctx.pluginCamera->ConnectPluginCamera();
        ASSERT_TRUE(app.ctx.g.WebcamConnected);
        app.ctx.mount->InitTelescope();
        ASSERT_TRUE(app.ctx.mount->connected());
    }

    // Moves the simulation and the program's clock on by 10 ms, without a tick of the program.
    void advanceTime() {
        nowMs += 10;
        sim.setTimeMs(nowMs);
        app.clock.advanceMs(10);
    }
    // One 10 ms tick of the main timer, with the simulated sky moving on by as much.
    void tick() {
        advanceTime();
        app.tick();
    }
    // afterTick, when given, runs after each tick.
    void runSeconds(double seconds, const std::function<void()>& afterTick = {}) {
        for (int i = 0; i < static_cast<int>(seconds * 100); ++i) {
            tick();
            if (afterTick) afterTick();
        }
    }

    int framesRead() const { return static_cast<int>(app.eventsWith("log:ext cam Pic downloadtime").size()); }
    // Runs `step` (a tick unless given) until n more frames have been read; fails the test when
    // that takes more than maxSteps.
    void runFrames(int n, int maxSteps = 20000, const std::function<void()>& step = {}) {
        const int target = framesRead() + n;
        for (int i = 0; i < maxSteps && framesRead() < target; ++i)
            step ? step() : tick();
        ASSERT_EQ(framesRead(), target);
    }

    // Guiding holds the star: RMS guide errors under 1.5 arc seconds in RA and in DEC, the star
    // within 1.5 pixels of its reference.
    void expectStarHeld() const {
        const GuideFigures& f = app.ctx.guideComputation->figures();
        ASSERT_TRUE(f.rmsRA && f.rmsDE);
        EXPECT_LT(*f.rmsRA, 1.5);
        EXPECT_LT(*f.rmsDE, 1.5);
        EXPECT_NEAR(app.ctx.g.Xlast, app.ctx.g.Xsoll, 1.5);
        EXPECT_NEAR(app.ctx.g.Ylast, app.ctx.g.Ysoll, 1.5);
    }

    void writeFile(const QString& name, const QByteArray& text) {
        QFile f(app.home.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    AppFixture app;
    SimPlugin sim;
    std::int64_t nowMs = 0;
};

} // namespace orrinel::test
