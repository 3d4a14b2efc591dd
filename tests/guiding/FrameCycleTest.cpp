#include "guiding/FrameCycle.h"
#include "camera/PluginCamera.h"
#include "camera/PluginLibrary.h"
#include "imageview/PictureView.h"
#include "support/AppFixture.h"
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

// The program on the deliberately broken plug-in: whatever it answers, ticks go on safely.
class FrameCycleOnBrokenCamera : public ::testing::TestWithParam<int> {};

TEST_P(FrameCycleOnBrokenCamera, SurvivesEveryMisbehaviour) {
    const QString path = QStringLiteral(ORRINEL_BIN_DIR "/testplugins/broken.so");
    AppFixture app;
    ASSERT_TRUE(app.ctx.plugin->load(path));
    void* handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto setMode = reinterpret_cast<void (*)(std::int32_t)>(dlsym(handle, "broken_SetMode"));
    ASSERT_NE(setMode, nullptr);
    setMode(GetParam());

    app.ctx.settings.CaptureDriver = CapturePlugin;
    app.ctx.pluginCamera->ConnectPluginCamera();
    for (int i = 0; i < 300; ++i) {
        app.clock.advanceMs(10);
        app.tick();
    }
    if (GetParam() == 5) { // grows after the exposure starts: new buffers, then the frame is read
        EXPECT_EQ(app.ctx.g.ImageWidth, 128);
        EXPECT_EQ(app.ctx.imagelib.width(), 128);
        EXPECT_GE(app.eventsWith("log:ext cam Pic downloadtime").size(), 1);
    }
    if (GetParam() == 0) { // nonsense sizes are refused: no buffers, nothing read
        EXPECT_EQ(app.ctx.g.ImageWidth, 0);
        EXPECT_EQ(app.eventsWith("log:ext cam Pic downloadtime").size(), 0);
    }
    app.program.progclose();
    for (int i = 0; i < 4000 && !app.view.quitCalled; ++i) {
        app.clock.advanceMs(10);
        app.tick();
    }
    EXPECT_EQ(app.eventsWith("view:quit").size(), 1);
    dlclose(handle);
}

INSTANTIATE_TEST_SUITE_P(Modes, FrameCycleOnBrokenCamera, ::testing::Values(0, 1, 2, 3, 4, 5));

} // namespace
