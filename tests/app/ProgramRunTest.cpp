// The program as a user meets it: started on the simulator (camera and mount) or on the broken
// plug-in, run in simulated time, and closed by each of the ways there are to close it.
#include "support/ProgramRun.h"
#include "camera/CameraMenu.h"
#include "platform/ProfileFile.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

const QStringList kModeControls = {"CommandCalibrate", "CommandGUIDE", "Darkframe", "Commandfocus",
                                   "MenueDrift"};

// Ticks from the start of the next exposure to its frame.
int ticksForOneFrame(ProgramRun& run) {
    const auto started = [&] { return run.app.eventsWith("log:picture started at").size(); };
    const qsizetype before = started();
    for (int i = 0; i < 2000 && started() == before; ++i)
        run.tick();
    const int frames = run.framesRead();
    int ticks = 0;
    while (run.framesRead() == frames && ticks < 2000) {
        run.tick();
        ++ticks;
    }
    return ticks;
}

TEST(ProgramOnSimulator, AFreshStartEnablesCalibrateAndGuide) {
    ProgramRun run;
    ASSERT_TRUE(run.startOnSimulator());
    ASSERT_TRUE(run.app.ctx.g.WebcamConnected);
    ASSERT_TRUE(run.app.ctx.form1.isChecked("mAscomConnect"));
    run.tick();
    for (const QString& name : kModeControls)
        EXPECT_TRUE(run.app.ctx.form1.isEnabled(name, false)) << name.toStdString();
}

TEST(ProgramOnSimulator, TheRestoredExposureAndGainReachTheCamera) {
    ProgramRun run;
    run.writeSettings("Exposuretime=12\nGain=40\n");
    ASSERT_TRUE(run.startOnSimulator());
    EXPECT_EQ(run.app.ctx.form1.text("ExLabel"), "3.0 sec");
    // The simulator's own exposure is 1 s; the slider says 3 s, and so must the camera.
    const int ticks = ticksForOneFrame(run);
    EXPECT_GE(ticks, 295);
    EXPECT_LE(ticks, 310);
    EXPECT_EQ(run.app.eventsWith("log:CaptureGain changed to:40").size(), 1);
    // Start-up still writes nothing for the sliders.
    QFile f(run.app.settingsFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "[Setup]\nVersion=2.0.25\nExposuretime=12\nGain=40\n[DEBUG]\nCOMCHECK=0\n");
}

TEST(ProgramOnSimulator, EveryWayOfClosingDuringAFrameEndsTheProgram) {
    struct Case {
        const char* what;
        std::function<void(ProgramRun&)> close;
        int maxTicks; // until the program has ended
    };
    const Case cases[] = {
        {"close box, then wait", [](ProgramRun& r) { r.app.program.closeRequested(); }, 120},
        {"File > EXIT, then wait", [](ProgramRun& r) { r.app.program.mexit_Click(); }, 120},
        {"close box, camera toggle, then wait",
         [](ProgramRun& r) {
             r.app.program.closeRequested();
             mControl_Click(r.app.ctx, 5);
         },
         120},
        {"close box, camera toggle, File > EXIT",
         [](ProgramRun& r) {
             r.app.program.closeRequested();
             mControl_Click(r.app.ctx, 5);
             r.app.program.mexit_Click();
         },
         0},
        {"File > EXIT twice",
         [](ProgramRun& r) {
             r.app.program.mexit_Click();
             r.app.program.mexit_Click();
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun run;
        ASSERT_TRUE(run.startOnSimulator());
        while (run.app.ctx.g.picval < 3)
            run.tick(); // a frame is in flight
        c.close(run);
        run.tickUntilQuit(c.maxTicks);
        EXPECT_TRUE(run.app.view.quitCalled);
        run.tick(5);
        run.app.program.mexit_Click();
        EXPECT_EQ(run.app.eventsWith("view:quit").size(), 1);
    }
}

TEST(ProgramOnSimulator, ClosingDuringAFrameSaysThatItWaitsForTheCamera) {
    ProgramRun run;
    ASSERT_TRUE(run.startOnSimulator());
    while (run.app.ctx.g.picval < 3)
        run.tick();
    run.app.program.closeRequested();
    EXPECT_TRUE(run.status().contains("Waiting for the camera")) << run.status().toStdString();
    EXPECT_FALSE(run.app.view.quitCalled);
    run.tickUntilQuit(200);
    EXPECT_TRUE(run.app.view.quitCalled);
    EXPECT_EQ(run.framesRead(), 1); // the exposure in progress was completed first
}

// Closing waits only for a frame that can still come.
TEST(ProgramOnBrokenCamera, ClosingWaitsOnlyForAFrameThatCanStillCome) {
    struct Case {
        int mode;
        int mountInterface;
        int minTicks;
        int maxTicks;
    };
    const Case cases[] = {
        {BrokenAbsurd, InterfacePlugin, 0, 1},          // every frame size refused: nothing to wait for
        {BrokenUnreadable, InterfacePlugin, 0, 1},      // the exposure ended, the frame was not read
        {BrokenEndless, InterfaceParallel, 3000, 3030}, // still exposing: the exposure plus 30 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ProgramRun run;
        run.setMountInterface(c.mountInterface);
        ASSERT_TRUE(run.startOnBroken(c.mode));
        ASSERT_TRUE(run.app.ctx.g.WebcamConnected);
        run.tick(50);
        ASSERT_GE(run.app.ctx.g.picval, 3);
        run.app.program.mexit_Click();
        if (c.minTicks > 0) {
            EXPECT_TRUE(run.status().contains("Waiting for the camera"));
        }
        const int ticks = run.tickUntilQuit(5000);
        EXPECT_TRUE(run.app.view.quitCalled);
        EXPECT_GE(ticks, c.minTicks);
        EXPECT_LE(ticks, c.maxTicks);
    }
}

} // namespace
