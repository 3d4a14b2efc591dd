// The first video-capture device (capture driver 0) on the fake video bus: the device list, the
// Camera menu, exposures counted in ticks with their grabs and line switches, stacking, and a
// device that lets the program down.
#include "camera/VideoCapture.h"
#include "camera/CameraMenu.h"
#include "guiding/FrameCycle.h"
#include "platform/ProfileFile.h"
#include "support/AppFixture.h"

#include <gtest/gtest.h>

using namespace orrinel;
using orrinel::test::AppFixture;
using orrinel::test::FakeCamera;

namespace {

class Vfw : public ::testing::Test {
protected:
    Vfw() {
        app.ctx.paths.SettingsFilePath = app.settingsFile();
        app.ctx.settings.CaptureDriver = CaptureVideo;
        // Long-exposure lines on the parallel port: shutter bit 0.
        app.ctx.settings.WEBCAM = 1;
        app.ctx.settings.SCLPTMODPORT = 888;
        app.ctx.form1.setRange("Exposuretime", 0, 20);
    }
    VideoCapture& video() { return *app.ctx.video; }
    FakeCamera& cam(std::size_t i = 0) { return app.video->camera(i); }
    Globals& g() { return app.ctx.g; }
    void click(int entry) { mControl_Click(app.ctx, entry); }
    void connect() {
        click(5);
        ASSERT_TRUE(g().WebcamConnected);
    }
    void setExposure(int v) { app.ctx.form1.setValue("Exposuretime", v); }
    int progress() const { return app.ctx.form1.value("ProgressPic", -1); }
    bool logged(const QString& line) const { return app.events().contains("log:" + line); }
    QStringList messages() const { return app.prompts.script.messages(); }
    // Events from `from` on that name a grab or a port write.
    QStringList grabsAndLines(qsizetype from) const {
        QStringList out;
        for (const QString& e : app.events().mid(from))
            if (e.startsWith("video:request") || e.startsWith("video:take") || e.startsWith("Out32:888"))
                out << e;
        return out;
    }

    AppFixture app;
};

TEST_F(Vfw, DeviceListNamesTheFirstDeviceAndWarnsUnlessThereIsExactlyOne) {
    video().ListVfwDrivers();
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(app.ctx.form1.text("mControl-5"), "Start Cam - Fake Webcam-6.1.0");
    EXPECT_TRUE(logged("VFW Device : Fake Webcam"));
    EXPECT_TRUE(logged("VFW Version: 6.1.0"));

    app.video->add("Second Cam", "5.10.0");
    video().ListVfwDrivers();
    EXPECT_EQ(messages(), QStringList{"Warning: You have 2 device drivers!"});
    EXPECT_EQ(app.ctx.form1.text("mControl-5"), "Start Cam - Fake Webcam-6.1.0");
    connect();
    EXPECT_TRUE(cam(0).isOpen); // index 0 is the one connected
    EXPECT_FALSE(cam(1).isOpen);

    app.video->clear();
    video().ListVfwDrivers();
    EXPECT_EQ(messages().value(1), "Warning: You have 0 device drivers!");
}

TEST_F(Vfw, StartWebcamOpensTheDeviceAndOffersWhatItHas) {
    cam().controls = {{0x980900, "Brightness", VideoControl::Type::Integer, 0, 255, 1, 128, 128, {}, false}};
    connect();
    const ControlModel& ui = app.ctx.form1;
    EXPECT_TRUE(ui.isChecked("mControl-5"));
    EXPECT_FALSE(ui.isEnabled("mControl-10"));
    EXPECT_TRUE(ui.isEnabled("mControl-20"));
    EXPECT_TRUE(ui.isEnabled("mControl-30"));
    EXPECT_TRUE(ui.isEnabled("mControl-40"));
    EXPECT_FALSE(ui.isEnabled("mControl-50")); // no overlay on this camera
    const QStringList order = {"log:Ceatewindow loaded",
                               "log:Read VFW pic info ret:1 VFW Width320 VFW Hight240",
                               "log:Opened VFW device!"};
    qsizetype at = -1;
    for (const QString& line : order) {
        const qsizetype next = app.events().indexOf(line);
        ASSERT_GT(next, at) << line.toStdString();
        at = next;
    }
    EXPECT_EQ(g().ImageWidth, 320);
    EXPECT_EQ(g().ImageHeight, 240);
    EXPECT_EQ(app.ctx.imagelib.width(), 320);
    EXPECT_EQ(app.ctx.imagelib.bitsPerPixel(), 8);
    EXPECT_EQ(video().hiddenPicture().size(), QSize(320, 240));

    click(5);
    EXPECT_TRUE(logged("Closed Camera device!"));
    EXPECT_TRUE(logged("Destroyed VFW device"));
    EXPECT_FALSE(cam().isOpen);
    EXPECT_FALSE(g().WebcamConnected);
    EXPECT_FALSE(ui.isChecked("mControl-5"));
    for (const char* entry : {"mControl-10", "mControl-20", "mControl-30", "mControl-40", "mControl-50"})
        EXPECT_FALSE(ui.isEnabled(entry)) << entry;
}

TEST_F(Vfw, DeviceThatCannotOpenLeavesTheCameraDisconnected) {
    cam().refuseOpen = true;
    click(5);
    EXPECT_EQ(messages(), QStringList{"Cannot open capture device!"});
    EXPECT_FALSE(g().WebcamConnected);
    EXPECT_FALSE(app.ctx.form1.isChecked("mControl-5"));
    EXPECT_TRUE(app.eventsWith("log:Video device error: /dev/video0").size() == 1);
}

TEST_F(Vfw, OverlayIsOnWhenTheCameraHasItAndToggles) {
    cam().info.canOverlay = true;
    connect();
    EXPECT_TRUE(app.ctx.form1.isChecked("mControl-50"));
    click(50);
    EXPECT_FALSE(app.ctx.form1.isChecked("mControl-50"));
    EXPECT_FALSE(video().overlayOn());
    click(50);
    EXPECT_TRUE(video().overlayOn());
}

// v = 8 (2 s): calls 1 to 199 count with the lines exposing; call 200 throws one frame away,
// switches the lines back and keeps the next frame.
TEST_F(Vfw, TwoSecondExposureCountsTicksThenDiscardsAndKeeps) {
    connect();
    setExposure(8);
    app.port.port.Out32(888, 0x80); // another line on the port stays set throughout
    g().picval = 1;
    const qsizetype start = app.events().size();
    std::vector<int> progress;
    for (int call = 1; call <= 199; ++call) {
        video().DOWFWPIC();
        progress.push_back(this->progress());
        ASSERT_EQ(g().picval, call + 1);
    }
    EXPECT_EQ(std::vector<int>(progress.begin(), progress.begin() + 4), std::vector<int>({0, 1, 2, 2}));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(grabsAndLines(start), QStringList{"Out32:888=128"}); // shutter cleared in call 1, no grab yet
    EXPECT_EQ(cam().requests, 0);

    const qsizetype end = app.events().size();
    video().DOWFWPIC();
    EXPECT_EQ(grabsAndLines(end),
              QStringList({"video:request", "video:take", "Out32:888=129", "video:request", "video:take"}));
    EXPECT_EQ(g().picval, 0);
    // The kept frame lies in the hidden picture: a star at the centre.
    EXPECT_GT(qGray(video().hiddenPicture().pixel(160, 120)), 100);
}

TEST_F(Vfw, PlainVideoDeliversEveryCallWithTheLinesInReadOut) {
    connect();
    setExposure(0);
    for (int frame = 1; frame <= 3; ++frame) {
        g().picval = 1;
        const qsizetype from = app.events().size();
        video().DOWFWPIC();
        EXPECT_EQ(g().picval, 0);
        EXPECT_EQ(grabsAndLines(from), QStringList({"Out32:888=1", "video:request", "video:take"}));
        EXPECT_EQ(progress(), 0);
    }
}

TEST_F(Vfw, SlowCameraIsWaitedForWithoutAskingTwice) {
    cam().framePolls = 3;
    connect();
    setExposure(0);
    g().picval = 1;
    for (int call = 1; call <= 3; ++call) {
        video().DOWFWPIC();
        EXPECT_EQ(g().picval, 1) << call;
    }
    video().DOWFWPIC();
    EXPECT_EQ(g().picval, 0);
    EXPECT_EQ(cam().requests, 1);
    EXPECT_EQ(cam().frames, 1);
}

// Through the main tick: stack length 2 makes one displayed frame of three exposures; a dark frame
// asked for is taken from the first of them.
TEST_F(Vfw, StackOfThreeOneSecondExposuresInSimulatedTime) {
    app.ctx.settings.WEBCAM = 0;
    connect();
    setExposure(4);
    app.ctx.form1.setText("TextStack", "2");
    app.ctx.form1.setColor("Darkframe", QColor(255, 0, 0));
    int ticks = 0;
    while (cam().frames < 6 && ticks < 1000) {
        app.tick();
        ++ticks;
    }
    // Each exposure takes 100 ticks (99 counting, the 100th grabs), back to back within a stack.
    EXPECT_EQ(ticks, 3 * 100);
    EXPECT_EQ(g().stackcount, 0);
    EXPECT_EQ(app.ctx.imagelib.stackedFrames(), 3);
    EXPECT_TRUE(g().DarkFrameActive);
    EXPECT_EQ(app.ctx.form1.color("Darkframe"), QColor(0, 255, 0));
}

TEST_F(Vfw, CameraUnpluggedMidExposureIsClosedAndTheLinesReleased) {
    connect();
    setExposure(8);
    g().picval = 1;
    for (int call = 0; call < 50; ++call)
        video().DOWFWPIC();
    cam().unplugged = true;
    app.port.port.clear();
    video().DOWFWPIC();
    EXPECT_FALSE(g().WebcamConnected);
    EXPECT_EQ(g().picval, 0);
    EXPECT_FALSE(app.ctx.form1.isChecked("mControl-5"));
    EXPECT_TRUE(logged("Callback status: Error-No such device,Code: 19"));
    EXPECT_TRUE(logged("Closed Camera device!"));
    ASSERT_FALSE(app.port.port.writes().empty());
    EXPECT_EQ(app.port.port.writes().back().second & 1, 1); // shutter back in read-out
    EXPECT_EQ(messages(),
              QStringList{"The camera stopped working and was closed: Fake Webcam (No such device)"});

    // The program goes on without frames; the camera is looked for every 5 s and opened again
    // once it is back, and the frames come again.
    app.tick(20);
    app.clock.advanceMs(VideoCapture::kReconnectMs);
    app.tick();
    EXPECT_FALSE(g().WebcamConnected);
    cam().unplugged = false;
    app.tick();
    EXPECT_FALSE(g().WebcamConnected); // not before the next look
    app.clock.advanceMs(VideoCapture::kReconnectMs);
    const int framesBefore = cam().frames;
    app.tick(300);
    EXPECT_TRUE(logged("Camera back, opened again: Fake Webcam"));
    EXPECT_TRUE(g().WebcamConnected);
    EXPECT_TRUE(app.ctx.form1.isChecked("mControl-5"));
    EXPECT_GT(cam().frames, framesBefore);
    EXPECT_EQ(messages().size(), 1);
}

TEST_F(Vfw, LostCameraIsNotReopenedOnceTheUserTookOver) {
    connect();
    g().picval = 1;
    cam().unplugged = true;
    video().DOWFWPIC();
    ASSERT_FALSE(g().WebcamConnected);
    click(5); // the user tries at once, in vain
    cam().unplugged = false;
    app.clock.advanceMs(VideoCapture::kReconnectMs);
    app.tick();
    EXPECT_FALSE(g().WebcamConnected);
}

TEST_F(Vfw, CameraThatStopsSendingIsClosedAfterTheTimeout) {
    cam().framePolls = 1 << 30;
    connect();
    setExposure(0);
    g().picval = 1;
    video().DOWFWPIC();
    app.clock.advanceMs(VideoCapture::kGrabTimeoutMs - 10);
    video().DOWFWPIC();
    EXPECT_TRUE(g().WebcamConnected);
    app.clock.advanceMs(20);
    video().DOWFWPIC();
    EXPECT_FALSE(g().WebcamConnected);
    EXPECT_TRUE(logged("Callback status: Error-no frame for 10 s,Code: 0"));
}

TEST_F(Vfw, FrameOfAnotherSizeResizesViewsAndBuffers) {
    connect();
    setExposure(0);
    cam().deliverWidth = 640;
    cam().deliverHeight = 480;
    app.ctx.form1.setText("TextStack", "0");
    app.tick(3);
    EXPECT_TRUE(logged("ReSet camera resultion: Width:640 , Height:480"));
    EXPECT_EQ(g().ImageWidth, 640);
    EXPECT_EQ(g().ImageHeight, 480);
    EXPECT_EQ(app.ctx.imagelib.width(), 640);
    EXPECT_EQ(video().hiddenPicture().size(), QSize(640, 480));
    EXPECT_GT(cam().frames, 0);
}

TEST_F(Vfw, FormatChoiceIsAppliedOrTheRefusalReported) {
    connect();
    app.prompts.script.answer(2); // 640 x 480
    click(20);
    EXPECT_EQ(cam().mode.width, 640);
    EXPECT_EQ(g().ImageWidth, 640);
    EXPECT_TRUE(logged("Read VFW pic info ret:1 VFW Width640 VFW Hight480"));

    cam().refuseModes = true;
    app.prompts.script.answer(0);
    click(20);
    EXPECT_EQ(messages(), QStringList{"The camera refused the format 160 x 120"});
    EXPECT_EQ(g().ImageWidth, 640); // the previous format stays

    cam().refuseModes = false;
    app.prompts.script.answer(1); // Kompression: MJPG at the same size
    click(40);
    EXPECT_EQ(cam().mode, (VideoMode{orrinel::test::kMJPG, 640, 480}));
}

TEST_F(Vfw, OptionsSetOneCameraControlWithinItsRange) {
    cam().controls = {
        {1, "Brightness", VideoControl::Type::Integer, 0, 255, 5, 128, 128, {}, false},
        {2,
         "Auto Exposure",
         VideoControl::Type::Menu,
         0,
         3,
         1,
         3,
         3,
         {"Manual", "", "", "Aperture Priority"},
         false},
    };
    connect();
    app.prompts.script.answer(0);
    app.prompts.script.answer("1000"); // beyond the range: the maximum on the control's steps
    click(30);
    EXPECT_TRUE(logged("Setting webcam options"));
    ASSERT_EQ(cam().controlWrites.size(), 1u);
    EXPECT_EQ(cam().controlWrites[0], std::make_pair(1u, 255));

    app.prompts.script.answer(1);
    app.prompts.script.answer(0); // "Manual" (menu entries the camera skips are not offered)
    click(30);
    EXPECT_EQ(cam().controlWrites.back(), std::make_pair(2u, 0));

    app.prompts.script.answer(0);
    app.prompts.script.answer("bright"); // not a number: nothing is sent
    click(30);
    EXPECT_EQ(cam().controlWrites.size(), 2u);
}

} // namespace
