#include "guiding/FrameCycle.h"
#include "camera/PluginCamera.h"
#include "camera/PluginLibrary.h"
#include "imageview/PictureView.h"
#include "support/AppFixture.h"
#include "support/ProgramRun.h"
#include "support/SimPlugin.h"

#include <QFile>
#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

// The program on the simulator camera, run tick by tick in simulated time.
class FrameCycleOnSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.load(app.ctx));
        // A small camera keeps the tests quick.
        QFile ini(app.home.file("simulator.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Camera]\nWidth=320\nHeight=240\n");
        ini.close();
        app.ctx.plugin->cap_Init(app.home.file("config1.ini"));
        app.ctx.settings.CaptureDriver = CapturePlugin;
        app.ctx.settings.maxerror = 10;
        app.ctx.form1.setText("TextStack", "0");
        app.ctx.plugin->cap_SetExposureTime(100);
        app.ctx.pluginCamera->ConnectPluginCamera();
        ASSERT_TRUE(app.ctx.g.WebcamConnected);
    }
    // One 10 ms tick of the main timer, with the simulated sky moving on by as much.
    void tick() {
        nowMs += 10;
        sim.setTimeMs(nowMs);
        app.clock.advanceMs(10);
        app.tick();
    }
    int framesRead() const { return static_cast<int>(app.eventsWith("log:ext cam Pic downloadtime").size()); }
    // Runs ticks until n more frames have been read (bounded, so a stuck cycle fails the test).
    void runFrames(int n, const std::function<void()>& afterTick = {}) {
        const int target = framesRead() + n;
        for (int i = 0; i < 20000 && framesRead() < target; ++i) {
            tick();
            if (afterTick) afterTick();
        }
        ASSERT_EQ(framesRead(), target);
    }

    AppFixture app;
    SimPlugin sim;
    std::int64_t nowMs = 0;
};

TEST_F(FrameCycleOnSimulator, ConnectSizesTheViewsAndTheLibrary) {
    EXPECT_TRUE(app.ctx.form1.isChecked("mControl-5"));
    EXPECT_EQ(app.ctx.g.ImageWidth, 320);
    EXPECT_EQ(app.ctx.imagelib.width(), app.ctx.g.ImageWidth);
    EXPECT_EQ(app.ctx.pictureView->picture().width(), app.ctx.g.ImageWidth);
    EXPECT_EQ(app.eventsWith("log:Connecting to camera:0").size(), 1);
}

TEST_F(FrameCycleOnSimulator, StackOfTwoShowsEveryThirdFrame) {
    app.ctx.form1.setText("TextStack", "2");
    app.ctx.g.MainStatus = StatusCalibrating; // every displayed frame raises newframe
    int displayed = 0;
    runFrames(9, [&] {
        if (app.ctx.g.newframe) {
            ++displayed;
            app.ctx.g.newframe = false;
        }
    });
    EXPECT_EQ(displayed, 3);
    EXPECT_EQ(app.ctx.imagelib.stackedFrames(), 3);
}

TEST_F(FrameCycleOnSimulator, RedDarkframeButtonTakesTheNextBaseFrame) {
    app.ctx.frameCycle->Darkframe_Click();
    EXPECT_EQ(app.ctx.form1.color("Darkframe"), QColor(255, 0, 0));
    runFrames(1);
    EXPECT_EQ(app.ctx.form1.color("Darkframe"), QColor(0, 255, 0));
    EXPECT_TRUE(app.ctx.g.DarkFrameActive);
    app.ctx.frameCycle->Darkframe_Click(); // a held dark frame is dropped
    EXPECT_FALSE(app.ctx.g.DarkFrameActive);
    EXPECT_EQ(app.ctx.form1.color("Darkframe"), QColor(255, 255, 0));
}

TEST_F(FrameCycleOnSimulator, NoFrameIsRequestedWhileACorrectionIsPending) {
    runFrames(1);
    app.ctx.g.PendingRA = 5;
    for (int i = 0; i < 50; ++i)
        tick();
    EXPECT_EQ(app.ctx.g.picval, 0);
    app.ctx.g.PendingRA = 0;
    tick();
    EXPECT_GE(app.ctx.g.picval, 1);
}

TEST_F(FrameCycleOnSimulator, DisconnectWaitsForTheRunningExposure) {
    while (app.ctx.g.picval < 3)
        tick();
    bool closed = false;
    app.ctx.pluginCamera->extcamdisconnect([&] { closed = true; });
    EXPECT_FALSE(closed);
    EXPECT_TRUE(app.ctx.g.WebcamConnected);
    for (int i = 0; i < 100 && !closed; ++i)
        tick(); // the window keeps running meanwhile
    EXPECT_TRUE(closed);
    EXPECT_FALSE(app.ctx.g.WebcamConnected);
    EXPECT_FALSE(app.ctx.form1.isChecked("mControl-5"));
    EXPECT_EQ(framesRead(), 1); // the exposure in progress was completed first
    EXPECT_EQ(app.eventsWith("log:external camera closed").size(), 1);
}

TEST_F(FrameCycleOnSimulator, AnExposureThatNeverEndsDoesNotHoldTheShutdownForever) {
    while (app.ctx.g.picval < 3)
        tick();
    app.program.progclose();
    // The camera's clock stands still: the exposure never ends. The program's clock goes on.
    for (int i = 0; i < 3200 && !app.view.quitCalled; ++i) {
        app.clock.advanceMs(10);
        app.tick();
    }
    EXPECT_EQ(app.eventsWith("view:quit").size(), 1);
    EXPECT_EQ(app.eventsWith("log:Exposure did not end, closing the camera anyway").size(), 1);
}

TEST_F(FrameCycleOnSimulator, SubframeShrinksTheFrameAtTheNextExposure) {
    runFrames(1);
    PictureView& view = *app.ctx.pictureView;
    view.mSetSubframearea_Click();
    view.mouseDown(Qt::LeftButton, Qt::NoModifier, QPointF(100, 60));
    view.mouseMove(Qt::LeftButton, QPointF(100, 60));
    view.mouseMove(Qt::LeftButton, QPointF(301, 211));
    view.mouseUp(Qt::LeftButton, QPointF(301, 211));
    ASSERT_EQ(app.ctx.g.ActivateSubFrameChoice, 4);
    runFrames(1);
    EXPECT_EQ(app.ctx.g.ActivateSubFrameChoice, 0);
    EXPECT_EQ(app.ctx.g.ImageWidth, 200);
    EXPECT_EQ(app.ctx.g.ImageHeight, 150);
    EXPECT_EQ(app.ctx.imagelib.width(), 200);
    EXPECT_EQ(app.ctx.pictureView->picture().size(), QSize(200, 150));
    EXPECT_EQ(app.eventsWith("log:ReSet camera resultion: Width:200 , Height:150").size(), 1);
}

} // namespace

namespace {

// The program on the deliberately broken plug-in, started as a user starts it and left running
// unattended: whatever the plug-in does, the program ends when asked, the log stays readable,
// the status line says what is wrong, and no frame is ever stored wrongly.
struct Misbehaviour {
    int mode;
    int mountInterface; // 6: the broken plug-in is the mount too
    int seconds;        // of simulated time
    bool framesArrive;
    const char* status;  // what the status line must say ("" = nothing)
    const char* message; // a message the user must have seen ("" = none)
    int maxTicksToQuit;  // after File > EXIT
};

void PrintTo(const Misbehaviour& m, std::ostream* os) {
    *os << "broken plug-in mode " << m.mode;
}

class FrameCycleOnBrokenCamera : public ::testing::TestWithParam<Misbehaviour> {};

TEST_P(FrameCycleOnBrokenCamera, SurvivesEveryMisbehaviour) {
    const Misbehaviour& c = GetParam();
    ProgramRun run;
    run.setMountInterface(c.mountInterface);
    ASSERT_TRUE(run.startOnBroken(c.mode));
    const qsizetype linesBefore = run.app.eventsWith("log:").size();
    run.tick(c.seconds * 100);

    if (c.framesArrive) {
        EXPECT_GT(run.framesRead(), 0);
    } else {
        EXPECT_EQ(run.framesRead(), 0);
        // A failure that repeats on every tick is logged once, then counted once a minute.
        EXPECT_LE(run.app.eventsWith("log:").size() - linesBefore, 12 + 4 * c.seconds / 60)
            << run.app.eventsWith("log:").mid(linesBefore, 40).join('\n').toStdString();
    }
    if (*c.status) {
        EXPECT_TRUE(run.status().contains(QLatin1String(c.status))) << run.status().toStdString();
    } else {
        EXPECT_EQ(run.status(), QString());
    }
    if (*c.message) {
        EXPECT_TRUE(run.app.prompts.script.messages().join('\n').contains(QLatin1String(c.message)));
    }
    if (c.mode == BrokenGrows) { // grew after the exposure started: new buffers, then the frame
        EXPECT_EQ(run.app.ctx.imagelib.width(), 128);
        EXPECT_DOUBLE_EQ(run.app.ctx.imagelib.CalcAreaHell(5.5f, 7.5f, 0.5f), 0x5555);
    }
    if (c.mode == BrokenAbsurd) {
        EXPECT_EQ(run.app.ctx.g.ImageWidth, 0);
    }

    run.app.program.mexit_Click();
    EXPECT_LE(run.tickUntilQuit(5000), c.maxTicksToQuit);
    EXPECT_EQ(run.app.eventsWith("view:quit").size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FrameCycleOnBrokenCamera,
    ::testing::Values(Misbehaviour{BrokenAbsurd, InterfacePlugin, 150, false,
                                   "frame size that cannot be used: -5 x 100000, 12 bits", "", 1},
                      Misbehaviour{BrokenFailing, InterfacePlugin, 150, false, "",
                                   "cannot connect to camera! - Errorcode: -3", 1},
                      Misbehaviour{BrokenEndless, InterfaceParallel, 150, false,
                                   "No frame from the camera 60 s after", "", 3100},
                      Misbehaviour{BrokenThrows, InterfacePlugin, 150, false,
                                   "Plug-in call failed: tele_IsTeleDriver - broken plug-in refuses", "", 1},
                      Misbehaviour{BrokenLongTexts, InterfacePlugin, 3, true, "", "", 1},
                      Misbehaviour{BrokenGrows, InterfacePlugin, 3, true, "", "", 1},
                      Misbehaviour{BrokenUnreadable, InterfacePlugin, 150, false,
                                   "No frame from the camera 60 s after", "", 1},
                      Misbehaviour{BrokenDeepens, InterfacePlugin, 3, true, "", "", 1},
                      Misbehaviour{BrokenShallows, InterfacePlugin, 3, true, "", "", 1}),
    [](const ::testing::TestParamInfo<Misbehaviour>& info) {
        return "mode" + std::to_string(info.param.mode);
    });

// A camera that changes its bit depth but not its size gets buffers of the new layout, and its
// frames are stored pixel for pixel.
TEST(FrameCycleOnBrokenCamera, ADepthChangeNeverCorruptsAFrame) {
    struct Case {
        int mode;
        int depthAfter;
    };
    for (const Case c : {Case{BrokenDeepens, 16}, Case{BrokenShallows, 8}}) {
        SCOPED_TRACE(c.mode);
        ProgramRun run;
        ASSERT_TRUE(run.startOnBroken(c.mode));
        run.runFrames(2, 400);
        ASSERT_EQ(run.framesRead(), 2);
        EXPECT_EQ(run.app.ctx.imagelib.bitsPerPixel(), c.depthAfter);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{5, 3}, std::pair{63, 63}, std::pair{30, 41}})
            EXPECT_DOUBLE_EQ(run.app.ctx.imagelib.CalcAreaHell(x + 0.5f, y + 0.5f, 0.5f),
                             brokenPixel(x, y, c.depthAfter))
                << x << "," << y;
    }
}

} // namespace
