#include "sequencer/CameraTimer.h"

#include "FakeEos.h"
#include "guiding/GuideControl.h"
#include "platform/ProfileFile.h"
#include "support/AppFixture.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

constexpr int kLpt = 888;

// A phase ends on the first tick at or after its end. Its end falls on a tick's time, which sums
// of simulated 10 ms steps may put just before or just after it: the change comes on that tick or
// on the next one.
void expectWithinATick(double seconds, double planned, const char* what) {
    EXPECT_GE(seconds, planned - 0.011) << what;
    EXPECT_LE(seconds, planned + 0.211) << what;
}

// The camera timer on fake shutter interfaces, run in simulated time: the window's 200 ms tick
// and its one-second mirror timer are played by run().
class CameraTimerRun : public ::testing::Test {
protected:
    void SetUp() override {
        app.ctx.paths.SettingsFilePath = app.settingsFile();
        app.ctx.settings.LPTPortDLSR = kLpt;
        app.ctx.settings.CAMTIMER = 3;
        app.ctx.settings.SERPortDLSR = 3;
    }
    // Builds the engine for interface `dlsr` and loads it, as opening the window does.
    CameraTimer& load(int dlsr) {
        app.ctx.settings.DLSR = dlsr;
        const Recorder record = [this](const QString& e) { app.log.add(e); };
        ShutterDevices devices;
        devices.dsusbPort = [this, record] {
            auto port = std::make_unique<FakeHidPort>(record);
            port->present = dsusbPresent;
            hid = port.get();
            return port;
        };
        devices.serialLines = [this, record] {
            auto lines = std::make_unique<FakeSerialLines>(record);
            lines->openError = serialOpenError;
            serial = lines.get();
            return lines;
        };
        devices.eosCamera = [this, record] {
            auto camera = std::make_unique<FakeEosCamera>(record);
            camera->initStatus = eosInitStatus;
            eos = camera.get();
            return camera;
        };
        timer = std::make_unique<CameraTimer>(app.ctx, std::move(devices));
        QObject::connect(&timer->form5(), &ControlModel::changed, [this](const QString& name) {
            if (name == form5::kTimer1 && timer->form5().isEnabled(name, false)) sinceTick = 0;
            if (name == form5::kTimerMirror) mirrorLeft = timer->form5().isEnabled(name, false) ? 1000 : -1;
        });
        timer->Form_Load();
        return *timer;
    }
    void plan(int row, const QString& time, const QString& quantity) {
        timer->form5().setText(form5::combo1(row), time);
        timer->form5().setText(form5::combo2(row), quantity);
    }
    // Simulated time passes in 10 ms steps; the window's timers fire when they are due.
    void run(double seconds, const std::function<void()>& each = {}) {
        const int steps = static_cast<int>(std::lround(seconds * 100));
        for (int i = 0; i < steps; ++i) {
            app.clock.advanceMs(10);
            if (mirrorLeft > 0 && (mirrorLeft -= 10) == 0) {
                mirrorLeft = -1;
                timer->TimerMirror_Timer();
            }
            if (timer->form5().isEnabled(form5::kTimer1, false) && (sinceTick += 10) >= 200) {
                sinceTick = 0;
                timer->Timer1_Timer();
            }
            if (each) each();
        }
    }
    bool lptBit() { return (app.port.port.Inp32(kLpt) & 0x08) != 0; }
    // Times (seconds after the start) at which the release contact changed, on the parallel port.
    QList<double> contactChanges(double seconds) {
        QList<double> changes;
        bool last = lptBit();
        const double t0 = app.clock.monotonicMs() / 1000.0;
        run(seconds, [&] {
            if (lptBit() != last) {
                last = lptBit();
                changes << app.clock.monotonicMs() / 1000.0 - t0;
            }
        });
        return changes;
    }
    QString text(const QString& name) { return timer->form5().text(name); }

public:
    AppFixture app;
    std::unique_ptr<CameraTimer> timer;
    FakeHidPort* hid = nullptr;
    FakeSerialLines* serial = nullptr;
    FakeEosCamera* eos = nullptr;
    bool dsusbPresent = true;
    int serialOpenError = 0;
    int eosInitStatus = 0;
    int sinceTick = 0;
    int mirrorLeft = -1;
};

TEST_F(CameraTimerRun, LoadFillsTheListsFromTheSettings) {
    load(0);
    EXPECT_EQ(timer->form5().items(form5::combo1(2)), (QStringList{"OFF", "60"})); // TIME 1, TIME_0 60
    EXPECT_EQ(timer->form5().items(form5::combo2(2)), (QStringList{"1", "3", "5", "7", "10", "15", "20"}));
    EXPECT_EQ(text(form5::combo1(0)), "OFF");
    EXPECT_EQ(timer->timerstate(), 1);
    EXPECT_TRUE(timer->form5().isVisible(form5::kStart));
    EXPECT_FALSE(timer->form5().isVisible(form5::kBexit));
    EXPECT_FALSE(timer->form5().isVisible(form5::kTextLockuptime)); // "Mirror lockup" not ticked
    EXPECT_EQ(text(form5::kTextSpoolingtime), "10");

    ProfileFile::writeString("DLSR", "TIME", "3", app.settingsFile());
    ProfileFile::writeString("DLSR", "TIME_0", "30", app.settingsFile());
    ProfileFile::writeString("DLSR", "TIME_2", "300", app.settingsFile());
    ProfileFile::writeString("DLSRExposureNumbers", "7", "40", app.settingsFile());
    load(0);
    EXPECT_EQ(timer->form5().items(form5::combo1(3)), (QStringList{"OFF", "30", "60", "300"}));
    EXPECT_EQ(timer->form5().items(form5::combo2(0)).last(), "40");
}

// 60 s x 3, spooling 10 s: 200 s in all; each exposure closes the contact for 60 s, the next one
// starts a tick after its spooling wait, and the guider dithers in each of the two waits.
TEST_F(CameraTimerRun, ThreeExposuresWithSpoolingTakeTheirPlannedTime) {
    app.ctx.settings.DitherVal = 5;
    app.ctx.g.XsollClick = app.ctx.g.YsollClick = 100;
    app.ctx.g.ImageWidth = app.ctx.g.ImageHeight = 320;
    int randoms = 0;
    app.ctx.guideControl->setRandomSource([&] {
        ++randoms;
        return 0.9;
    });
    load(1);
    plan(1, "60", "3");
    timer->Start_Click();
    EXPECT_DOUBLE_EQ(timer->SeqEnd() - timer->SeqStart(), 200.0);
    EXPECT_EQ(timer->ExpTotal(), 3);
    EXPECT_FALSE(timer->form5().isVisible(form5::kStart));
    EXPECT_TRUE(timer->form5().isVisible(form5::kBexit));
    EXPECT_FALSE(timer->form5().isEnabled(form5::kFrameExposures));
    EXPECT_TRUE(timer->form5().isEnabled(form5::kTimer1, false));

    run(0.4); // the first tick starts the exposure, the second shows the times
    EXPECT_EQ(text(form5::kLabelRemainSum), "Remain sum: 3m 20s");
    EXPECT_EQ(text(form5::kLabelExposure), "Exposure: 1m 0s");
    EXPECT_TRUE(lptBit());
    run(29.8);
    EXPECT_EQ(text(form5::kLabelRemain), "Remain: 30s");
    EXPECT_NEAR(timer->form5().value(form5::kProgressBar1), 50, 1);
    EXPECT_NEAR(timer->form5().value(form5::kProgressBar2), 85, 1); // (200.2 - 30.2) / 200

    const QList<double> changes = contactChanges(200);
    // Open 60 s after the first close (0.2 s after the start, 30.2 s before these changes); each
    // next exposure a tick after its 10 s spooling wait.
    ASSERT_EQ(changes.size(), 5);
    expectWithinATick(changes[0], 30.0, "end of the first exposure");
    expectWithinATick(changes[1] - changes[0], 10.2, "spooling and the tick that starts the next");
    expectWithinATick(changes[2] - changes[1], 60.0, "second exposure");
    expectWithinATick(changes[3] - changes[2], 10.2, "second spooling");
    expectWithinATick(changes[4] - changes[3], 60.0, "third exposure");
    EXPECT_EQ(randoms, 4); // two dithers of two random numbers
    EXPECT_EQ(app.ctx.g.Xsoll, 104.0f);
    EXPECT_EQ(timer->timerstate(), 1);
    EXPECT_EQ(text(form5::kLabelExposure), "Finished");
    EXPECT_EQ(timer->form5().value(form5::kProgressBar2), 100);
    EXPECT_FALSE(timer->form5().isEnabled(form5::kTimer1, false));
    EXPECT_TRUE(timer->form5().isVisible(form5::kStart));
    EXPECT_TRUE(timer->form5().isEnabled(form5::kFrameExposures));
    EXPECT_EQ(app.eventsWith("log:BEGINN exposure:").size(), 3);
    EXPECT_EQ(app.eventsWith("log:End exposure ENDE:").size(), 3);
}

// Mirror lock-up 5 s: 215 s planned; before each exposure a 1 s press, then the 5 s wait. The
// press is a scheduled release: the program keeps running (ticks go on) meanwhile.
TEST_F(CameraTimerRun, MirrorLockupPressesOneSecondThenWaits) {
    load(1);
    plan(0, "60", "3");
    timer->form5().setChecked(form5::kCheckMirrorLockup, true);
    timer->CheckMirrorLockup_Click();
    EXPECT_TRUE(timer->form5().isVisible(form5::kTextLockuptime));
    timer->form5().setText(form5::kTextLockuptime, "5");
    timer->Start_Click();
    EXPECT_DOUBLE_EQ(timer->SeqEnd() - timer->SeqStart(), 215.0);
    EXPECT_TRUE(lptBit()); // the mirror goes up at once
    EXPECT_EQ(text(form5::kLabelExposure), "Mirror lockup: 5s");
    EXPECT_EQ(app.eventsWith("log:BEGINN prelockup:").size(), 1);

    const QList<double> changes = contactChanges(230);
    ASSERT_EQ(changes.size(), 11);
    // Release of the press, exposure 6 s after the start of the press, 60 s, spooling, next press...
    // The mirror press lasts 1 s, the lock-up wait 5 s, the exposure 60 s, the spooling 10 s after
    // which the next press starts in the same tick.
    EXPECT_NEAR(changes[0], 1.0, 0.011);
    for (int n = 0; n < 3; ++n) {
        const int i = 4 * n;
        if (n > 0) {
            expectWithinATick(changes[i - 1] - changes[i - 2], 10.0, "spooling");
            EXPECT_NEAR(changes[i] - changes[i - 1], 1.0, 0.011) << "press " << n;
        }
        expectWithinATick(changes[i + 1] - changes[i], 5.0, "lock-up wait");
        expectWithinATick(changes[i + 2] - changes[i + 1], 60.0, "exposure");
    }
    EXPECT_EQ(text(form5::kLabelExposure), "Finished");
}

// Without the window's one-second timer the tick still ends the press.
TEST_F(CameraTimerRun, TheTickEndsAMirrorPressIfItsTimerDidNot) {
    load(1);
    plan(0, "10", "1");
    timer->form5().setChecked(form5::kCheckMirrorLockup, true);
    timer->form5().setText(form5::kTextLockuptime, "2");
    timer->Start_Click();
    mirrorLeft = -1; // the timer never fires
    run(0.8);
    EXPECT_TRUE(lptBit());
    run(0.4);
    EXPECT_FALSE(lptBit());
    run(2.2);
    EXPECT_TRUE(lptBit());
    EXPECT_EQ(timer->timerstate(), 5);
}

TEST_F(CameraTimerRun, ExposureLabelsAndWholeSeconds) {
    load(0);
    plan(0, "45", "1");
    plan(1, "3725", "1");
    plan(2, "2.5", "1");
    timer->form5().setText(form5::kTextSpoolingtime, "0");
    timer->Start_Click();
    run(0.2);
    EXPECT_EQ(text(form5::kLabelExposure), "Exposure: 45s");
    run(45.6);
    EXPECT_EQ(text(form5::kLabelExposure), "Exposure: 1h 2m 5s");
    run(3725.6);
    EXPECT_EQ(text(form5::kLabelExposure), "Exposure: 2s");
    EXPECT_NEAR(timer->PhaseEnd() - timer->PhaseStart(), 2.0, 1e-9);
}

TEST_F(CameraTimerRun, DitherValZeroDoesNotDither) {
    app.ctx.settings.DitherVal = 0;
    app.ctx.g.XsollClick = app.ctx.g.YsollClick = 100;
    app.ctx.g.Xsoll = app.ctx.g.Ysoll = 100;
    int randoms = 0;
    app.ctx.guideControl->setRandomSource([&] {
        ++randoms;
        return 0.9;
    });
    load(0);
    plan(0, "5", "3");
    timer->Start_Click();
    run(40);
    EXPECT_EQ(text(form5::kLabelExposure), "Finished");
    EXPECT_EQ(randoms, 0);
    EXPECT_EQ(app.ctx.g.Xsoll, 100.0f);
}

TEST_F(CameraTimerRun, ASequenceAcrossMidnightEndsOnTime) {
    app.clock.setTime(23 * 3600 + 59 * 60); // 23:59:00
    load(1);
    plan(0, "120", "2");
    timer->Start_Click();
    EXPECT_DOUBLE_EQ(timer->SeqEnd() - timer->SeqStart(), 250.0);
    const QList<double> changes = contactChanges(260);
    ASSERT_EQ(changes.size(), 4);
    EXPECT_NEAR(changes[0], 0.2, 0.011);
    expectWithinATick(changes[1] - changes[0], 120.0, "first exposure, ending at 00:01:00 of the next day");
    expectWithinATick(changes[2] - changes[1], 10.2, "spooling");
    expectWithinATick(changes[3] - changes[2], 120.0, "second exposure");
    EXPECT_EQ(app.clock.date(), QDate(2026, 1, 2));
    EXPECT_EQ(timer->timerstate(), 1);
    EXPECT_EQ(text(form5::kLabelExposure), "Finished");
    EXPECT_FALSE(lptBit());
}

TEST_F(CameraTimerRun, StopDuringAnExposureReleasesAtOnce) {
    load(1);
    plan(0, "300", "2");
    timer->Start_Click();
    run(10);
    ASSERT_TRUE(lptBit());
    timer->Bexit_Click();
    EXPECT_FALSE(lptBit());
    EXPECT_EQ(text(form5::kLabelExposure), "Canceled");
    EXPECT_EQ(text(form5::kLabelRemain), "");
    EXPECT_EQ(text(form5::kLabelRemainSum), "");
    EXPECT_EQ(timer->timerstate(), 1);
    EXPECT_FALSE(timer->form5().isEnabled(form5::kTimer1, false));
    EXPECT_TRUE(timer->form5().isVisible(form5::kStart));
    EXPECT_FALSE(timer->form5().isVisible(form5::kBexit));
    EXPECT_EQ(app.eventsWith("log:Exposure exit: ").size(), 1);

    // Stop during a mirror press: released at once, and the press's timer finds nothing to do.
    timer->form5().setChecked(form5::kCheckMirrorLockup, true);
    timer->Start_Click();
    ASSERT_TRUE(lptBit());
    timer->Bexit_Click();
    EXPECT_FALSE(lptBit());
    run(2);
    EXPECT_FALSE(lptBit());
}

TEST_F(CameraTimerRun, StartRefusedWithoutAUsablePlanOrWithTooManyExposures) {
    load(1);
    timer->Start_Click(); // every row OFF
    EXPECT_EQ(app.prompts.script.messages(), QStringList{"Enter Time"});
    plan(0, "sixty", "3");
    plan(1, "60", "0");
    timer->Start_Click();
    EXPECT_EQ(app.prompts.script.messages().size(), 2);

    plan(0, "60", "50");
    plan(1, "30", "51");
    timer->Start_Click();
    EXPECT_EQ(app.prompts.script.messages().last(), "Too many exposures: at most 100 can be planned.");
    EXPECT_EQ(timer->timerstate(), 1);
    EXPECT_FALSE(lptBit());
    plan(1, "30", "50"); // exactly 100
    timer->Start_Click();
    EXPECT_EQ(timer->ExpTotal(), 100);
}

TEST_F(CameraTimerRun, RefusedLockupAndSpoolingTimes) {
    load(0);
    const struct {
        QString box;
        const char* value;
        bool accepted;
        const char* message;
    } cases[] = {{form5::kTextLockuptime, "60", true, nullptr},
                 {form5::kTextLockuptime, "61", false, "Lockuptime too big (max 60sec)!"},
                 {form5::kTextLockuptime, "-1", false, nullptr},
                 {form5::kTextLockuptime, "soon", false, nullptr},
                 {form5::kTextSpoolingtime, "900", true, nullptr},
                 {form5::kTextSpoolingtime, "901", false, "Spoolingtime too big (max 900sec)!"},
                 {form5::kTextSpoolingtime, "", false, nullptr}};
    for (const auto& c : cases) {
        app.prompts.script.clear();
        timer->form5().setText(c.box, c.value);
        const bool ok = c.box == form5::kTextLockuptime ? timer->TextLockuptime_Validate()
                                                         : timer->TextSpoolingtime_Validate();
        EXPECT_EQ(ok, c.accepted) << c.value;
        EXPECT_EQ(app.prompts.script.messages(), c.message ? QStringList{c.message} : QStringList{}) << c.value;
        timer->form5().setText(c.box, "10");
    }
    // A refused value still in its box stops a start.
    plan(0, "60", "1");
    timer->form5().setText(form5::kTextSpoolingtime, "1000");
    timer->Start_Click();
    EXPECT_EQ(timer->timerstate(), 1);
}

TEST_F(CameraTimerRun, ClosingTheWindowMidExposureReleasesTheShutter) {
    load(1);
    plan(0, "60", "2");
    timer->Start_Click();
    run(5);
    ASSERT_TRUE(lptBit());
    timer->Form_Unload();
    EXPECT_FALSE(lptBit());
    EXPECT_FALSE(timer->form5().isEnabled(form5::kTimer1, false));
    EXPECT_EQ(app.eventsWith("log:CAMERA closed "), QStringList{"log:CAMERA closed 1"});
    timer.reset(); // the window's end: nothing more happens
    EXPECT_EQ(app.eventsWith("log:CAMERA closed ").size(), 1);
}

// ---- The shutter interfaces ----

TEST_F(CameraTimerRun, DsusbShutterAndLed) {
    load(2);
    EXPECT_EQ(hid->vendor, 0x134A);
    EXPECT_EQ(hid->writes, (std::vector<std::uint8_t>{0x00, 0x00, 0x20})); // reset, green, LED on
    EXPECT_EQ(app.eventsWith("log:DSUSB open "), QStringList{"log:DSUSB open True"});
    plan(0, "5", "1");
    timer->Start_Click();
    run(0.2);
    EXPECT_EQ(hid->writes.back(), 0x31); // shutter and the red LED
    EXPECT_EQ(app.eventsWith("log:DSUSB kamera shutter opened "), QStringList{"log:DSUSB kamera shutter opened True"});
    run(5.4);
    EXPECT_EQ(hid->writes.back(), 0x20); // shutter released, LED green
    EXPECT_EQ(app.eventsWith("log:DSUSB kamera stoped "), QStringList{"log:DSUSB kamera stoped True"});
    timer->Form_Unload();
    EXPECT_FALSE(hid->isOpen());
}

TEST_F(CameraTimerRun, MissingDsusbHidesBeginExposure) {
    dsusbPresent = false;
    load(2);
    EXPECT_EQ(app.prompts.script.messages(), QStringList{"Unable to open Shoestring DSUSB interface"});
    EXPECT_FALSE(timer->form5().isVisible(form5::kStart));
}

TEST_F(CameraTimerRun, SerialLineWithAndWithoutInversion) {
    const struct {
        int line;
        int inverted;
    } cases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const auto& c : cases) {
        app.ctx.settings.SERSHUTTERNum = c.line;
        app.ctx.settings.SERSHUTTERINV = c.inverted;
        load(3);
        EXPECT_EQ(serial->device, "/dev/ttyS2");
        auto level = [&] { return c.line == 1 ? serial->rts : serial->dtr; };
        EXPECT_EQ(level(), c.inverted == 1) << c.line << c.inverted; // released
        plan(0, "5", "1");
        timer->Start_Click();
        run(0.2);
        EXPECT_EQ(level(), c.inverted == 0) << c.line << c.inverted; // closed: on, or off if inverted
        run(5.4);
        EXPECT_EQ(level(), c.inverted == 1) << c.line << c.inverted;
        timer->Form_Unload();
        EXPECT_FALSE(serial->isOpen());
    }
}

TEST_F(CameraTimerRun, SerialPortThatWillNotOpenStillRunsWithoutOutput) {
    serialOpenError = 2;
    load(3);
    EXPECT_EQ(app.prompts.script.messages(), QStringList{"Couldn't open serial port: com3"});
    EXPECT_EQ(app.eventsWith("log:Serial DLSR error: "), QStringList{"log:Serial DLSR error: 3 ERRNUM:2"});
    EXPECT_TRUE(timer->form5().isVisible(form5::kStart));
    plan(0, "5", "2");
    timer->Start_Click();
    run(25);
    EXPECT_EQ(text(form5::kLabelExposure), "Finished");
    EXPECT_EQ(app.prompts.script.messages().size(), 1);
}

TEST_F(CameraTimerRun, EosBulbStartAndEnd) {
    load(4);
    EXPECT_EQ(app.eventsWith("log:EOS USB init:"), QStringList{"log:EOS USB init:0"});
    plan(0, "5", "1");
    timer->Start_Click();
    run(5.4);
    EXPECT_EQ(app.eventsWith("eos:"), (QStringList{"eos:init", "eos:start", "eos:end"}));
    EXPECT_EQ(app.eventsWith("log:EOS USB StartBEL:"), QStringList{"log:EOS USB StartBEL:0"});
    EXPECT_EQ(app.eventsWith("log:EOS USB ENDBEL:"), QStringList{"log:EOS USB ENDBEL:0"});
    timer->Form_Unload();
    EXPECT_EQ(app.eventsWith("log:EOS USB TERMINATE:"), QStringList{"log:EOS USB TERMINATE:0"});
    EXPECT_EQ(app.eventsWith("log:CAMERA closed "), QStringList{"log:CAMERA closed 4"});
}

TEST_F(CameraTimerRun, MissingEosCameraHidesBeginExposure) {
    eosInitStatus = -105;
    load(4);
    EXPECT_EQ(app.eventsWith("log:EOS USB init:"), QStringList{"log:EOS USB init:-105"});
    ASSERT_EQ(app.prompts.script.messages().size(), 1);
    EXPECT_TRUE(app.prompts.script.messages()[0].startsWith("Unable to open the EOS camera"));
    EXPECT_FALSE(timer->form5().isVisible(form5::kStart));
}

// An interface that goes away mid-exposure: the release is sent as far as it can go, the
// sequence stops and says why; nothing is left waiting.
TEST_F(CameraTimerRun, InterfaceVanishingMidExposureStopsTheSequence) {
    const struct {
        int dlsr;
        std::function<void(CameraTimerRun&)> vanish;
    } cases[] = {{2, [](CameraTimerRun& t) { t.hid->failWrites = true; }},
                 {3, [](CameraTimerRun& t) { t.serial->close(); }},
                 {4, [](CameraTimerRun& t) { t.eos->present = false; }}};
    for (const auto& c : cases) {
        app.prompts.script.clear();
        load(c.dlsr);
        plan(0, "60", "3");
        timer->Start_Click();
        run(10);
        ASSERT_TRUE(timer->contactClosed()) << c.dlsr;
        c.vanish(*this);
        run(1.2);
        EXPECT_EQ(timer->timerstate(), 1) << c.dlsr;
        EXPECT_FALSE(timer->contactClosed()) << c.dlsr;
        EXPECT_EQ(text(form5::kLabelExposure), "Canceled") << c.dlsr;
        EXPECT_FALSE(timer->form5().isEnabled(form5::kTimer1, false)) << c.dlsr;
        ASSERT_EQ(app.prompts.script.messages().size(), 1) << c.dlsr;
        EXPECT_TRUE(app.prompts.script.messages()[0].contains("stopped answering")) << c.dlsr;
        timer.reset();
    }
    EXPECT_EQ(app.eventsWith("log:DLSR shutter interface lost").size(), 3);
}

} // namespace
