// Capture driver 1: up to five video devices listed by name in the Camera menu, opened and closed
// by their entries, the remembered device, and the grab state machine through a long exposure.
#include "camera/CameraMenu.h"
#include "camera/VideoCapture.h"
#include "platform/ProfileFile.h"
#include "support/AppFixture.h"

#include <gtest/gtest.h>

using namespace orrinel;
using orrinel::test::AppFixture;

namespace {

// Each test starts with the fake device list emptied, so only the names given to addCameras exist,
// and with the capture driver, port 888 and an exposure slider range of 0 to 20 set before
// DirectXInit builds the Camera menu.
class DirectX : public ::testing::Test {
protected:
    DirectX() {
        app.ctx.paths.SettingsFilePath = app.settingsFile();
        app.ctx.settings.CaptureDriver = CaptureDirectX;
        app.ctx.settings.WEBCAM = 1;
        app.ctx.settings.SCLPTMODPORT = 888;
        // The range has to be set here because the long exposure test sets a slider position of 4,
        // which only exists inside this range.
        app.ctx.form1.setRange("Exposuretime", 0, 20);
        app.video->clear();
    }
    void addCameras(const QStringList& names) {
        for (const QString& n : names)
            app.video->add(n);
    }
    void click(int entry) { mControl_Click(app.ctx, entry); }
    QString stored() const {
        return ProfileFile::readString("DirectX", "Camera", "<none>", 30, app.ctx.paths.SettingsFilePath);
    }
    // The whole log line must match exactly, prefixed with "log:"; a line that merely contains the
    // text does not count.
    bool logged(const QString& line) const { return app.events().contains("log:" + line); }
    const ControlModel& ui() const { return app.ctx.form1; }

    AppFixture app;
};

// With six devices only the first five get entries 0 to 4; the sixth is neither logged nor shown,
// and the remembered "Cam C" is only logged as the last device, not opened.
TEST_F(DirectX, SixDevicesGiveTheWarningAndFiveEntries) {
    addCameras({"Cam A", "Cam B", "Cam C", "Cam D", "Cam E", "Cam F"});
    ASSERT_TRUE(ProfileFile::writeString("DirectX", "Camera", "Cam C", app.settingsFile()));
    app.ctx.video->DirectXInit();
    EXPECT_TRUE(logged("Warning: Too many DirectX devices: 5"));
    EXPECT_EQ(
        app.prompts.script.messages(),
        QStringList{"Warning: Max. 5 video devices can be installed, if you need more please contact the "
                    "author!"});
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(ui().isVisible(QStringLiteral("mControl-%1").arg(i)));
        // Entry i carries the i-th name, 'A' + i giving "Cam A" to "Cam E".
        EXPECT_EQ(ui().text(QStringLiteral("mControl-%1").arg(i)), QString("Cam ") + QChar('A' + i));
    }
    EXPECT_FALSE(logged("DirectX device: Cam F"));
    EXPECT_TRUE(logged("Last:Cam C"));
    // Entries 5, 10, 20, 40 and 50 are hidden for this driver while entry 30 stays visible; it is
    // enabled only while a device is open.
    for (const char* hidden : {"mControl-5", "mControl-10", "mControl-20", "mControl-40", "mControl-50"})
        EXPECT_FALSE(ui().isVisible(hidden)) << hidden;
    EXPECT_TRUE(ui().isVisible("mControl-30"));
    EXPECT_FALSE(app.video->camera(2).isOpen); // nothing opens by itself
}

// A repeated name gets " #2" on its second entry, and with two devices the third entry stays
// hidden.
TEST_F(DirectX, TwoCamerasOfOneMakeGetDistinctEntries) {
    addCameras({"USB Camera", "USB Camera"});
    app.ctx.video->DirectXInit();
    EXPECT_EQ(ui().text("mControl-0"), "USB Camera");
    EXPECT_EQ(ui().text("mControl-1"), "USB Camera #2");
    EXPECT_FALSE(ui().isVisible("mControl-2", false));
}

// Opening a device sets 320x240 and stores its name; clicking the other entry closes the open one
// first, and clicking the ticked entry closes it and writes an empty name.
TEST_F(DirectX, EntriesOpenSwitchAndCloseTheDevices) {
    addCameras({"Cam A", "Cam B"});
    app.ctx.video->DirectXInit();

    click(0);
    EXPECT_TRUE(logged("Opened DirectX device: Cam A"));
    EXPECT_TRUE(logged("Set DirectX resultion: Width:320 , Height:240"));
    EXPECT_TRUE(ui().isChecked("mControl-0"));
    EXPECT_TRUE(ui().isEnabled("mControl-30"));
    EXPECT_TRUE(app.ctx.g.WebcamConnected);
    EXPECT_EQ(stored(), "Cam A");

    click(1); // the other one closes first
    EXPECT_TRUE(logged("Closed old DirectX device: Cam A"));
    EXPECT_FALSE(app.video->camera(0).isOpen);
    EXPECT_TRUE(app.video->camera(1).isOpen);
    EXPECT_FALSE(ui().isChecked("mControl-0"));
    EXPECT_TRUE(ui().isChecked("mControl-1"));
    EXPECT_EQ(stored(), "Cam B");

    click(1); // the ticked one: closed, and the remembered name cleared
    EXPECT_TRUE(logged("Closed DirectX device: Cam B"));
    EXPECT_FALSE(app.video->camera(1).isOpen);
    EXPECT_FALSE(ui().isChecked("mControl-1"));
    EXPECT_FALSE(ui().isEnabled("mControl-30"));
    EXPECT_FALSE(app.ctx.g.WebcamConnected);
    EXPECT_EQ(stored(), "");
}

// refuseOpen makes the device fail to open; that gives a log line, a single message and no tick or
// connection.
TEST_F(DirectX, DeviceThatCannotOpenIsReported) {
    addCameras({"Cam A"});
    app.video->camera(0).refuseOpen = true;
    app.ctx.video->DirectXInit();
    click(0);
    EXPECT_TRUE(logged("Error: Could not open DirectX device: Cam A"));
    EXPECT_EQ(app.prompts.script.messages(), QStringList{"Error: Could not open DirectX device!"});
    EXPECT_FALSE(ui().isChecked("mControl-0"));
    EXPECT_FALSE(app.ctx.g.WebcamConnected);
}

// The list error code 13 is appended directly to the message text, and no entry is shown at all.
TEST_F(DirectX, ListThatCannotBeReadLeavesTheMenuWithoutDevices) {
    addCameras({"Cam A"});
    app.video->listError = 13;
    app.ctx.video->DirectXInit();
    EXPECT_EQ(app.prompts.script.messages(),
              QStringList{
                  "Error: Could not Init DirectX, make sure DirectX9 or higher is installed and all drivers "
                  "are registered!13"});
    EXPECT_FALSE(ui().isVisible("mControl-0", false));
}

// A 1 s exposure with grabs that take two looks: count, flush grab, switch the lines, used grab.
TEST_F(DirectX, LongExposureFlushesOneGrabBeforeTheLinesSwitchBack) {
    addCameras({"Cam A"});
    // Each grab needs two DODIRECTXPIC calls before it arrives, which is what the "two looks" in
    // the counts above mean.
    app.video->camera(0).framePolls = 2;
    app.ctx.video->DirectXInit();
    click(0);
    app.ctx.form1.setValue("Exposuretime", 4);
    // Setting picval to 1 asks for a frame; the loop below ends when it falls back to 0.
    app.ctx.g.picval = 1;
    int calls = 0;
    std::vector<int> requestsAtStop;
    // The cap of 200 calls keeps a grab state machine that never finishes from hanging the test;
    // the call count check then fails instead.
    while (calls < 200) {
        ++calls;
        const qsizetype before = app.events().size();
        app.ctx.video->DODIRECTXPIC();
        // Only the events added by this call are scanned, and each port 888 write records how many
        // grabs the device had been asked for at that moment.
        for (const QString& e : app.events().mid(before))
            if (e == "Out32:888=1") requestsAtStop.push_back(app.video->camera(0).requests);
        if (app.ctx.g.picval == 0) break;
    }
    // 99 counting calls, the flush grab asked in call 100, in after two looks (103), the used grab
    // asked with the lines switched back, in after two more looks (106).
    EXPECT_EQ(calls, 106);
    // A single entry of 2 means the lines switch once, after both the flush grab and the used grab
    // have been requested.
    EXPECT_EQ(requestsAtStop, std::vector<int>({2})); // the lines switch after the used grab is asked
    EXPECT_EQ(app.video->camera(0).frames, 1);        // only the used grab is taken
    EXPECT_TRUE(logged("DX captureresult = true"));
    EXPECT_EQ(app.ctx.video->DirectXGrabState(), 0);
    EXPECT_EQ(app.ctx.form1.value("ProgressPic", -1), 0);
    // (160, 120) is the centre of the 320x240 picture; it must be bright, so the used grab reached
    // the hidden picture.
    EXPECT_GT(qGray(app.ctx.video->hiddenPicture().pixel(160, 120)), 100);
}

// A lost device closes its entry and drops the connection with one message, but the stored name
// stays so that the same device can be reopened later.
TEST_F(DirectX, DeviceLostClosesItsEntryButKeepsTheRememberedName) {
    addCameras({"Cam A"});
    app.ctx.video->DirectXInit();
    click(0);
    app.ctx.g.picval = 1;
    app.video->camera(0).unplugged = true;
    app.ctx.video->DODIRECTXPIC();
    EXPECT_FALSE(app.ctx.g.WebcamConnected);
    EXPECT_FALSE(ui().isChecked("mControl-0"));
    EXPECT_TRUE(logged("Closed DirectX device: Cam A"));
    EXPECT_EQ(stored(), "Cam A");
    EXPECT_EQ(app.prompts.script.messages().size(), 1);

    // Back on the bus: its entry is ticked again.
    app.video->camera(0).unplugged = false;
    // Advancing the fixture clock by exactly kReconnectMs is enough for the next tick to retry and
    // reopen the device.
    app.clock.advanceMs(VideoCapture::kReconnectMs);
    app.tick();
    EXPECT_TRUE(app.ctx.g.WebcamConnected);
    EXPECT_TRUE(ui().isChecked("mControl-0"));
    EXPECT_TRUE(ui().isEnabled("mControl-30"));
}

} // namespace
