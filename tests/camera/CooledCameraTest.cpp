// The cooled CCD camera through the real loading path: the program dlopens the fake SBIG driver
// library (plugins/fakesbig), a simulated camera behind the vendor's entry point, and is driven
// by its menu clicks and main ticks.
#include "camera/CooledCamera.h"
#include "camera/CameraMenu.h"
#include "camera/SbigCodes.h"
#include "platform/RegionalNumber.h"

#include "FakeSbig.h"
#include "support/AppFixture.h"

#include <QLocale>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

class Cooled {
public:
    explicit Cooled(FakeSbig::Layout layout = FakeSbig::Layout::Vendor, QString library = {}) : fake(layout) {
        app.program.startup(false);
        ctx.settings.CaptureDriver = CaptureCooled;
        ctx.settings.LinkType = 3;
        ctx.settings.CFWNR = 0;
        camera().driver().setLibraryPath(library.isEmpty() ? FakeSbig::path(layout) : library);
        app.log.events.clear();
        app.prompts.script.clear();
    }

    CooledCamera& camera() { return *ctx.cooledCamera; }
    void clickStart() { mControl_Click(ctx, 5); }
    QStringList messages() const { return app.prompts.script.messages(); }
    QStringList logLines(const QString& part) const {
        QStringList out;
        for (const QString& e : app.events())
            if (e.startsWith(QStringLiteral("log:")) && e.contains(part)) out << e.mid(4);
        return out;
    }
    // Ticks until the frame in flight is complete (or `limit` ticks), moving the camera's time on
    // past the 5 s exposure.
    int expose(int limit = 20) {
        timeMs_ += 6000;
        fake.setTimeMs(timeMs_);
        for (int t = 1; t <= limit; ++t) {
            app.tick();
            if (ctx.g.picval == 0) return t;
        }
        return -1;
    }
    // One frame from the request to its end.
    int frame() {
        app.tick(); // requests the frame and starts the exposure
        return expose();
    }

    FakeSbig fake;
    AppFixture app;
    AppContext& ctx = app.ctx;

private:
    std::int64_t timeMs_ = 0;
};

} // namespace

TEST(CooledCamera, ConnectSendsTheLinkAndFillsTheWindow) {
    struct Case {
        int linkType;
        int parallelPort;
        std::int32_t ethernet;
        const char* openDevice;
    };
    const std::int32_t ip = -64 * (1 << 24) + 168 * 65536 + 1 * 256 + 10; // 192.168.1.10, packed
    const Case cases[] = {
        {0, 888, 0, "27 1 888 0"},
        {2, 0x278, 0, "27 3 632 0"},
        {3, 0, 0, "27 32512 0 0"},
        {4, 0, ip, "27 32513 0 3232235786"},
    };
    for (const Case& c : cases) {
        Cooled cam;
        cam.ctx.settings.LinkType = c.linkType;
        cam.ctx.settings.ParallelPort = c.parallelPort;
        cam.ctx.settings.ethernetAddress = c.ethernet;
        cam.ctx.settings.CFWNR = 3;
        cam.clickStart();
        EXPECT_EQ(cam.fake.journal(),
                  QStringList({"17", c.openDevice, "9", "11 0", "10", "11 0", "11 0", "43 3 4 1 0"}))
            << c.linkType;
        EXPECT_TRUE(cam.messages().isEmpty());
    }

    Cooled cam;
    cam.ctx.settings.CFWNR = 3;
    cam.clickStart();
    const ControlModel& ui = cam.ctx.form1;
    EXPECT_TRUE(cam.ctx.g.WebcamConnected);
    EXPECT_TRUE(ui.isChecked("mControl-5"));
    EXPECT_EQ(ui.text("StatusBar1-2"), "Camera:Simulated cooled CCD Driver: Simulated universal driver");
    for (const char* shown : {"mCooling", "StatusBar1-3", "FrameBinning", "Frameexposure", "mnufilter"})
        EXPECT_TRUE(ui.isVisible(shown, false)) << shown;
    EXPECT_TRUE(ui.isEnabled("mCooling", false));
    EXPECT_TRUE(ui.isEnabled("mnufilter", false));
    // Modes 0, 1, 2 and 9: the 9x9 mode has no entry; "1x1" is chosen.
    EXPECT_EQ(ui.items("ComboBinning"), QStringList({"1x1", "2x2", "3x3"}));
    EXPECT_EQ(ui.value("ComboBinning", -1), 0);
    // The picture info was read before the list was filled: the 2x2 size for now, pixel sizes in
    // micrometres from the driver's BCD.
    EXPECT_EQ(cam.ctx.settings.BinningMode, 1);
    EXPECT_EQ(cam.ctx.g.ImageWidth, 382);
    EXPECT_EQ(cam.ctx.g.ImageHeight, 255);
    EXPECT_FLOAT_EQ(cam.ctx.settings.pixelX, 18.0f);
    EXPECT_EQ(cam.logLines("Set camera resultion"),
              QStringList({"Set camera resultion: Width:382 , Height:255"}));
    EXPECT_FALSE(ui.isVisible("StatusBar1-4", false)); // status text cleared
    const QStringList steps = cam.logLines("SBIG:") + cam.logLines("connected to camera");
    EXPECT_EQ(steps, QStringList({"SBIG:Driver and camera opened", "SBIG:Link established",
                                  "...connected to camera"}));

    // Connected already: nothing is sent.
    cam.ctx.g.WebcamConnected = true;
    const int sent = static_cast<int>(cam.fake.journal().size());
    cam.camera().sbigconnect();
    EXPECT_EQ(cam.fake.journal().size(), sent);
    EXPECT_EQ(cam.logLines("Camera already connected").size(), 1);
}

TEST(CooledCamera, ExposesFiveSecondsAndReadsTheWholeFrame) {
    Cooled cam;
    cam.clickStart();
    ASSERT_TRUE(cam.ctx.g.WebcamConnected);
    cam.ctx.form1.setValue("Exposuretime", 12); // the slider does not change this camera's exposure

    cam.app.tick();
    // The first exposure switches from the 2x2 size to the chosen 1x1 mode.
    EXPECT_EQ(cam.ctx.settings.BinningMode, 0);
    EXPECT_EQ(cam.ctx.g.ImageWidth, 765);
    EXPECT_EQ(cam.ctx.g.ImageHeight, 510);
    EXPECT_EQ(cam.fake.journalOf(1), QStringList({"1 0 500 0 1"}));
    EXPECT_EQ(cam.ctx.g.picval, 2);
    cam.app.tick(3); // still exposing: nothing changes
    EXPECT_EQ(cam.ctx.g.picval, 2);
    EXPECT_TRUE(cam.fake.journalOf(2).isEmpty());

    ASSERT_GT(cam.expose(), 0);
    EXPECT_EQ(cam.fake.journalOf(2), QStringList({"2 0"}));
    const QStringList lines = cam.fake.journalOf(3);
    EXPECT_EQ(lines.size(), 510);
    EXPECT_EQ(lines.front(), "3 0 0 0 765");
    EXPECT_EQ(cam.logLines("Sbig exposure finished").size(), 1);
    // The last line of the frame holds data too (bias and sky), not only the first half.
    EXPECT_GT(cam.ctx.imagelib.CalcAreaHell(380.5f, 509.5f, 1.0f), 0.0);
    EXPECT_EQ(cam.ctx.imagelib.stackedFrames(), 1);
    EXPECT_GT(cam.ctx.imagelib.FindMaxHell(0, 0, 0), 0.0f); // the simulated sky is there

    // Choosing 2x2 takes effect with the next exposure.
    cam.ctx.form1.setValue("ComboBinning", 1);
    ASSERT_GT(cam.frame(), 0);
    EXPECT_EQ(cam.ctx.g.ImageWidth, 382);
    EXPECT_EQ(cam.fake.journalOf(3).last(), "3 0 1 0 382");
    EXPECT_EQ(cam.fake.journalOf(3).size(), 510 + 255);
}

TEST(CooledCamera, ASlowReadoutIsSpreadOverTicks) {
    Cooled cam;
    cam.clickStart();
    cam.camera().setReadoutBudgetMs(0); // one line per tick
    cam.app.tick();
    const int ticks = cam.expose(1000);
    EXPECT_EQ(ticks, 510);
    EXPECT_EQ(cam.fake.journalOf(3).size(), 510);
    // No temperature query between the lines of a readout.
    const QStringList j = cam.fake.journal();
    EXPECT_EQ(j.mid(j.indexOf("2 0")).filter(QRegularExpression("^6$")).size(), 0);
    EXPECT_GT(cam.ctx.imagelib.CalcAreaHell(380.5f, 509.5f, 1.0f), 0.0);
    EXPECT_TRUE(cam.fake.journalOf(6).isEmpty());
    cam.app.tick(51);
    EXPECT_EQ(cam.fake.journalOf(6).size(), 1); // polled again afterwards
}

TEST(CooledCamera, StackedFramesComeFromTheLines) {
    Cooled cam;
    cam.clickStart();
    cam.ctx.form1.setText("TextStack", "1");
    cam.app.tick();
    cam.expose(1); // the base frame; the frame cycle asks for the one to add at once
    EXPECT_EQ(cam.ctx.g.stackcount, 1);
    EXPECT_EQ(cam.ctx.g.picval, 1);
    cam.app.tick();
    ASSERT_GT(cam.expose(), 0);
    EXPECT_EQ(cam.ctx.g.stackcount, 0);
    EXPECT_EQ(cam.ctx.imagelib.stackedFrames(), 2);
}

TEST(CooledCamera, TemperaturePanelAndCooling) {
    Cooled cam;
    cam.clickStart();
    cam.fake.setTemperature(2048, 128);
    cam.app.tick(51);
    EXPECT_EQ(cam.ctx.form1.text("StatusBar1-3"), "Temp = -6.9Power = 50%");

    // A failed reading is logged, and the panel keeps its text.
    cam.fake.fail(6, 8, 0, 1);
    cam.app.tick(51);
    EXPECT_EQ(cam.logLines("Failed to read SBIG Temperature!"),
              QStringList({"Failed to read SBIG Temperature! errorcode=" + SbigErrorText(8)}));
    EXPECT_EQ(cam.ctx.form1.text("StatusBar1-3"), "Temp = -6.9Power = 50%");
    // A reading at the end of the scale is no temperature: logged, panel kept.
    cam.fake.setTemperature(0, 0);
    cam.app.tick(51);
    EXPECT_EQ(cam.ctx.form1.text("StatusBar1-3"), "Temp = -6.9Power = 50%");
    EXPECT_EQ(cam.logLines("thermistor reading out of range").size(), 1);

    // Cooling on at -10 C, then off.
    cam.app.prompts.script.answer("-10");
    cam.ctx.form1.setChecked("mCooling", false);
    cam.camera().mCooling_Click();
    EXPECT_EQ(cam.fake.journalOf(5), QStringList({"5 1 2168"}));
    EXPECT_TRUE(cam.ctx.form1.isChecked("mCooling"));
    EXPECT_FLOAT_EQ(cam.camera().lastdrivelevel(), -10.0f);
    const QStringList set = cam.logLines("Set Sbug Temp:");
    ASSERT_EQ(set.size(), 2);
    EXPECT_EQ(set[0], set[1]);
    EXPECT_TRUE(set[0].startsWith("Set Sbug Temp:11.2467")) << set[0].toStdString(); // r = 11.25
    EXPECT_TRUE(set[0].endsWith(" 2168 -10")) << set[0].toStdString();
    const auto& records = cam.app.prompts.script.records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().text, "Input Cooler Temperature ");
    EXPECT_EQ(records.back().title, "Temperature");

    cam.camera().mCooling_Click();
    EXPECT_EQ(cam.fake.journalOf(5), QStringList({"5 1 2168", "5 0 0"}));
    EXPECT_FALSE(cam.ctx.form1.isChecked("mCooling"));
    EXPECT_EQ(cam.logLines("Cooling menue clicked").size(), 2);

    // A failed command leaves the check mark as it was and says why.
    cam.fake.fail(5, 8, 0, 1);
    cam.app.prompts.script.answer("-5");
    cam.camera().mCooling_Click();
    EXPECT_FALSE(cam.ctx.form1.isChecked("mCooling"));
    EXPECT_EQ(cam.messages().last(), "Set cooling level command failed! errorcode:" + SbigErrorText(8));
}

TEST(CooledCamera, CoolerAnswersThatAreNoTemperatureChangeNothing) {
    struct Case {
        std::optional<QString> answer;
        const char* message; // "" = none
        const char* error;
    };
    const Case cases[] = {
        {QString(), "", "Type mismatch"},
        {std::nullopt, "", "Type mismatch"},
        {QStringLiteral("cold"), "", "Type mismatch"},
        {QStringLiteral("nan"), "", "Type mismatch"},
        {QStringLiteral("1e60"), "Range not valid!", "Overflow"},
        {QStringLiteral("-1e6"), "Range not valid!", "Overflow"},
    };
    for (const Case& c : cases) {
        Cooled cam;
        cam.clickStart();
        if (c.answer)
            cam.app.prompts.script.answer(*c.answer);
        else
            cam.app.prompts.script.answer(std::nullopt);
        cam.camera().mCooling_Click();
        const QString label = c.answer.value_or("cancel");
        EXPECT_TRUE(cam.fake.journalOf(5).isEmpty()) << label.toStdString();
        EXPECT_FALSE(cam.ctx.form1.isChecked("mCooling"));
        EXPECT_FLOAT_EQ(cam.camera().lastdrivelevel(), 0.0f);
        EXPECT_EQ(cam.messages(), *c.message ? QStringList({c.message}) : QStringList())
            << label.toStdString();
        EXPECT_EQ(cam.logLines("Sbig Temp Regerr:"),
                  QStringList({QStringLiteral("Sbig Temp Regerr:") + c.error}));
        EXPECT_EQ(cam.logLines("Sbig Temp Reg Abbruch").size(), *c.message ? 0 : 1);
    }
}

TEST(CooledCamera, ConnectFailuresAtEveryStepLeaveTheProgramRunning) {
    struct Case {
        int command;
        const char* message;
        QStringList journal;
    };
    const Case cases[] = {
        {17, "Can not open SBIG driver! ", {"17 failed 8"}},
        {27, "Can not open SBIG camera! Errorcode=", {"17", "27 failed 8", "18"}},
        // The link failure closes device and driver, so the next attempt finds them closed.
        {9, "Cannot establish link, errorcode = ", {"17", "27 32512 0 0", "9 failed 8", "28", "18"}},
    };
    for (const Case& c : cases) {
        Cooled cam;
        cam.fake.fail(c.command, 8, 0, 1);
        cam.clickStart();
        EXPECT_EQ(cam.messages(), QStringList({QString::fromLatin1(c.message) + SbigErrorText(8)}))
            << c.command;
        EXPECT_EQ(cam.fake.journal(), c.journal) << c.command;
        EXPECT_FALSE(cam.ctx.g.WebcamConnected);
        EXPECT_FALSE(cam.ctx.form1.isChecked("mControl-5"));
        EXPECT_FALSE(cam.ctx.form1.isVisible("StatusBar1-4", false));
        cam.app.tick(60);
        EXPECT_EQ(cam.ctx.g.picval, 0);
        // The next attempt succeeds.
        cam.clickStart();
        EXPECT_TRUE(cam.ctx.g.WebcamConnected) << c.command;
    }
}

TEST(CooledCamera, MissingLibraryIsReportedAndLookedForAgain) {
    const QString missing = QStringLiteral("/nonexistent/orrinel-test/libsbigudrv.so");
    Cooled cam(FakeSbig::Layout::Vendor, missing);
    cam.clickStart();
    EXPECT_EQ(cam.messages(), QStringList({"Can not open SBIG driver! " + SbigErrorText(19)}));
    EXPECT_EQ(cam.logLines("SBIG driver library not found").size(), 1);
    EXPECT_FALSE(cam.ctx.g.WebcamConnected);
    cam.app.tick(102);
    cam.app.program.mexit_Click();
    EXPECT_TRUE(cam.app.view.quitCalled);

    Cooled later(FakeSbig::Layout::Vendor, missing);
    later.clickStart();
    later.camera().driver().setLibraryPath(FakeSbig::path());
    later.clickStart();
    EXPECT_TRUE(later.ctx.g.WebcamConnected);
}

TEST(CooledCamera, FailuresDuringExposureAreRetriedWithABoundedLog) {
    Cooled cam;
    cam.clickStart();
    cam.fake.fail(1, 8);
    cam.app.tick(2500);
    EXPECT_EQ(cam.ctx.g.picval, 1);
    EXPECT_EQ(cam.logLines("SBIG Start exposure command failed!"),
              QStringList({"SBIG Start exposure command failed!",
                           "SBIG Start exposure command failed! (1000 times)",
                           "SBIG Start exposure command failed! (2000 times)"}));

    Cooled ending;
    ending.clickStart();
    ending.app.tick();
    ending.fake.fail(2, 8, 0, 3);
    ASSERT_GT(ending.expose(), 0);
    EXPECT_EQ(ending.fake.journalOf(2).size(), 4);
    EXPECT_EQ(ending.logLines("End exposure command failed!").size(), 1);
    EXPECT_EQ(ending.logLines("Sbig exposure finished").size(), 1);
    EXPECT_EQ(ending.fake.journalOf(3).size(), 510);
}

TEST(CooledCamera, FailedLinesAreSkippedAndAnUnpluggedCameraDropsTheFrame) {
    // One bad line: shown once, logged, skipped; the frame is complete.
    Cooled cam;
    cam.clickStart();
    cam.app.tick();
    cam.fake.fail(3, 8, 10, 1);
    ASSERT_GT(cam.expose(), 0);
    EXPECT_EQ(cam.messages(), QStringList({"error 8  10"}));
    EXPECT_EQ(cam.logLines("Readout exposure command failed"),
              QStringList({"Readout exposure command failed for line 10"}));
    EXPECT_EQ(cam.fake.journalOf(3).size(), 510);

    // Unplugged after 100 lines: one message, the frame is dropped and the next one started.
    Cooled gone;
    gone.clickStart();
    gone.app.tick();
    gone.fake.fail(-1, 8, 100 + 2, -1); // the status query and the end still answer
    gone.expose(1);
    EXPECT_EQ(gone.messages(), QStringList({"error 8  100"}));
    EXPECT_EQ(gone.logLines("Readout exposure command failed").size(), CooledCamera::kMaxFailedLinesInRow);
    EXPECT_EQ(gone.logLines("frame dropped").size(), 1);
    EXPECT_EQ(gone.ctx.g.picval, 1);
    EXPECT_EQ(gone.ctx.imagelib.stackedFrames(), 0);
    gone.app.tick(3000);
    EXPECT_EQ(gone.messages().size(), 1);
    EXPECT_LE(gone.logLines("SBIG Start exposure command failed!").size(), 4);
    EXPECT_TRUE(gone.ctx.g.WebcamConnected);
    mControl_Click(gone.ctx, 5); // the user can still disconnect
    EXPECT_FALSE(gone.ctx.g.WebcamConnected);
}

TEST(CooledCamera, LibraryOfAnotherLayoutIsRefused) {
    Cooled cam(FakeSbig::Layout::Narrow);
    cam.clickStart();
    ASSERT_EQ(cam.messages().size(), 1);
    EXPECT_TRUE(cam.messages()[0].contains("does not match this program"));
    EXPECT_EQ(cam.logLines("SBIG driver library refused").size(), 1);
    EXPECT_EQ(cam.fake.journal(), QStringList({"17", "27 32512 0 0", "9", "11 0", "28", "18"}));
    EXPECT_FALSE(cam.ctx.g.WebcamConnected);
    EXPECT_FALSE(cam.ctx.form1.isVisible("StatusBar1-4", false));

    // Refused for good: asked again, it says so without calling the library.
    cam.clickStart();
    EXPECT_EQ(cam.messages().size(), 2);
    EXPECT_EQ(cam.fake.journal().size(), 6);
    cam.app.tick(102);
    EXPECT_EQ(cam.ctx.g.picval, 0);
}

TEST(CooledCamera, LibraryWritingPastARecordIsRefusedWithoutHarm) {
    struct Case {
        int command;
        int bytes;
    };
    for (const Case c : {Case{6, 64}, Case{3, 2000}}) {
        Cooled cam;
        cam.clickStart();
        ASSERT_TRUE(cam.ctx.g.WebcamConnected);
        cam.fake.setOverrun(c.command, c.bytes);
        cam.app.tick(); // exposure started
        cam.expose(60);
        cam.app.tick(51); // a temperature poll at the latest
        EXPECT_FALSE(cam.ctx.g.WebcamConnected) << c.command;
        EXPECT_FALSE(cam.ctx.form1.isChecked("mControl-5"));
        ASSERT_EQ(cam.messages().size(), 1) << c.command;
        EXPECT_TRUE(cam.messages()[0].contains("does not match this program"));
        EXPECT_EQ(cam.logLines("SBIG driver library refused").size(), 1);
        EXPECT_TRUE(cam.logLines("SBIG driver library refused")[0].contains(
            QStringLiteral("command %1 wrote %2 bytes past").arg(c.command).arg(c.bytes)));
        const qsizetype sent = cam.fake.journal().size();
        cam.app.tick(102);
        mControl_Click(cam.ctx, 5);
        EXPECT_EQ(cam.fake.journal().size(), sent); // nothing reaches it any more
    }
}

TEST(CooledCamera, DisconnectSwitchesTheCoolerOffAndClosesAll) {
    Cooled cam;
    cam.ctx.settings.CFWNR = 3;
    cam.clickStart();
    cam.app.prompts.script.answer("-10");
    cam.camera().mCooling_Click();
    cam.clickStart(); // disconnect
    const QStringList j = cam.fake.journal();
    EXPECT_EQ(j.mid(j.size() - 3), QStringList({"5 0 0", "28", "18"}));
    EXPECT_FALSE(cam.ctx.g.WebcamConnected);
    EXPECT_FALSE(cam.ctx.form1.isChecked("mControl-5"));
    EXPECT_FALSE(cam.ctx.form1.isChecked("mCooling"));
    for (const char* hidden : {"Frameexposure", "mnufilter", "FrameBinning", "mCooling"})
        EXPECT_FALSE(cam.ctx.form1.isVisible(hidden)) << hidden;
    EXPECT_TRUE(cam.logLines("Cannot close driver!").isEmpty());

    // Failures while disconnecting are logged, and the camera is disconnected all the same.
    Cooled failing;
    failing.clickStart();
    failing.fake.fail(5, 8, 0, 1);
    failing.fake.fail(28, 28, 0, 1);
    failing.clickStart();
    EXPECT_FALSE(failing.ctx.g.WebcamConnected);
    EXPECT_EQ(failing.logLines("Temperature deaktivation error!"),
              QStringList({"Temperature deaktivation error! errorcode:" + SbigErrorText(8)}));
    EXPECT_EQ(failing.logLines("Cannot close driver!"),
              QStringList({"Cannot close driver! errorcode=" + SbigErrorText(28) + "," + SbigErrorText(0)}));

    // At program end nothing is sent to the camera.
    Cooled ending;
    ending.clickStart();
    const qsizetype sent = ending.fake.journal().size();
    ending.app.program.mexit_Click();
    EXPECT_EQ(ending.fake.journal().size(), sent);
}
