#pragma once
// The whole program started as a user starts it, on a plug-in that is both camera and mount (the
// simulator or the broken plug-in), in simulated time: every tick() moves the program's clock and
// the simulated sky on by 10 ms.
//
//   ProgramRun run;
//   run.writeSettings("Exposuretime=12\n");        // [Setup] keys of settings.ini (optional)
//   ASSERT_TRUE(run.startOnSimulator());
//   run.tick(100);

#include "support/AppFixture.h"
#include "support/BrokenPlugin.h"
#include "support/SimPlugin.h"

#include "platform/ProfileFile.h"

#include <QFile>
#include <cstdint>
#include <memory>

namespace orrinel::test {

class ProgramRun {
public:
    // [Setup] keys added to settings.ini; the version is the running one, so no notice shows.
    void writeSettings(const QByteArray& setupKeys) { setupKeys_ = setupKeys; }
    // [Guide] Interface of the configuration (6: the plug-in's mount).
    void setMountInterface(int interface) { interface_ = interface; }

    bool startOnSimulator() {
        sim_ = std::make_unique<SimPlugin>();
        if (!sim_->load(app.ctx)) return false;
        PluginLibrary::setOverridePath(simPluginPath());
        write("simulator.ini", "[Camera]\nWidth=320\nHeight=240\n");
        return start();
    }
    bool startOnBroken(int mode) {
        broken_ = std::make_unique<BrokenPlugin>();
        if (!broken_->load(app.ctx, mode)) return false;
        return start();
    }

    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            nowMs += 10;
            if (sim_) sim_->setTimeMs(nowMs);
            app.clock.advanceMs(10);
            app.tick();
        }
    }
    // Ticks until the program has ended (at most maxTicks); the number of ticks it took.
    int tickUntilQuit(int maxTicks) {
        int n = 0;
        while (!app.view.quitCalled && n < maxTicks) {
            tick();
            ++n;
        }
        return n;
    }
    int framesRead() const { return static_cast<int>(app.eventsWith("log:ext cam Pic downloadtime").size()); }
    // Ticks until n more frames are in (at most maxTicks).
    void runFrames(int n, int maxTicks = 20000) {
        const int target = framesRead() + n;
        for (int i = 0; i < maxTicks && framesRead() < target; ++i)
            tick();
    }
    QString status() const {
        return app.ctx.form1.isVisible("StatusBar1-4", false) ? app.ctx.form1.text("StatusBar1-4")
                                                              : QString();
    }
    BrokenPlugin* broken() { return broken_.get(); }

    AppFixture app;
    std::int64_t nowMs = 0;

private:
    void write(const QString& name, const QByteArray& text) {
        QFile f(app.home.file(name));
        if (f.open(QIODevice::WriteOnly)) f.write(text);
    }
    bool start() {
        write("settings.ini", "[Setup]\nVersion=2.0.25\n" + setupKeys_ + "[DEBUG]\nCOMCHECK=0\n");
        write("config1.ini",
              "[Guide]\nInterface=" + QByteArray::number(interface_) + "\n[CAM]\nCaptureDriver=3\n");
        ProfileFile::clearCache();
        app.program.startup(false);
        return app.ctx.settings.CaptureDriver == CapturePlugin;
    }

    std::unique_ptr<SimPlugin> sim_;
    std::unique_ptr<BrokenPlugin> broken_;
    QByteArray setupKeys_;
    int interface_ = InterfacePlugin;
};

} // namespace orrinel::test
