/*
 * Exercises MoveExecutor, which turns pending RA, DEC and focus amounts, counted in 10 ms ticks,
 * into commands on the selected interface. It times those commands on the move timer and then
 * hands control back to the main timer. Rig wires recording ASCOM, GPUSB and serial transports, a
 * fake plug-in and the fixture's parallel port into the program, all timed by the fixture clock.
 * Its step runs a main tick while Timer1 is enabled and a move-timer tick otherwise, so tests see
 * which step starts, stops and settles each axis. The last tests hand the stops to the move
 * timer's own thread, first simulated and then with a real PreciseMoveTimer.
 */
#include "mount/MoveExecutor.h"
#include "mount/MountConnection.h"
#include "mount/RecordingTransports.h"
#include "platform/ProfileFile.h"
#include "support/AppFixture.h"

#include <QColor>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

using namespace orrinel;
using namespace orrinel::test;

namespace {

// A clicked move button shows yellow while its amount waits; once the move starts, the button of
// the direction actually driven shows green.
const QColor kGreen(0, 255, 0);
const QColor kYellow(255, 255, 0);

// A plug-in mount that always reports a connected driver. It records each tele_MOVE and tele_Setup
// call as text, always returns 0 from tele_MOVE, and reports whatever moving flags the test sets.
class FakePluginTelescope final : public PluginTelescope {
public:
    bool tele_IsTeleDriver() override { return true; }
    bool tele_IsConnected() override { return true; }
    int tele_MOVE(int ra, int de, bool sameTime) override {
        calls << QStringLiteral("tele_MOVE(%1,%2,%3)").arg(ra).arg(de).arg(sameTime ? 1 : 0);
        return 0;
    }
    bool tele_IsMovingRA() override { return movingRA; }
    bool tele_IsMovingDE() override { return movingDE; }
    void tele_Setup() override { calls << QStringLiteral("tele_Setup"); }
    QStringList calls;
    bool movingRA = false;
    bool movingDE = false;
};

// The program with its mount connected through one of the recording transports, run in 10 ms steps:
// a main tick while the main timer is on, otherwise a move-timer tick while that runs.
struct Rig {
    Rig() {
        GuideSettings& s = app.ctx.settings;
        s.LPTPortMove = 888;
        // These are bit numbers on port 888: DE+ is 0x40, DE- is 0x80, RA+ is 0x20 and RA- is
        // 0x10, which is why the masks are 0xC0 and 0x30.
        s.DEP = 6;
        s.DEM = 7;
        s.RAP = 5;
        s.RAM = 4;
        s.DEMask = 0xC0;
        s.RAMask = 0x30;
        // The focal length and pixel size give the prediction factor 800 / 20600 / 5.6 used in the
        // prediction test.
        s.guidescope = 800;
        s.pixelX = s.pixelY = 5.6f;
        // A delay of 50 ms gives 5 settle ticks after the last stop.
        s.delayafterslew = 50;
        // The rate in degrees per second is 20 / 3600 ≈ 0.00555556, which is the figure that
        // appears in the MoveAxis texts.
        s.ASCOMSpeed = 20 / 3600.0;
        // Starting at 3600 s makes the first step's log time stamp read 3600.01.
        app.clock.setTime(3600);
        // The transports read the fixture's monotonic clock times 1000, so their timing follows
        // step and not wall time.
        const auto now = [this] { return app.clock.monotonicMs() * 1000; };
        ascom->setTimeSource(now);
        gpusb->setTimeSource(now);
        serial->setTimeSource(now);
        // The transports are installed directly, without a connect. A true IsPulseGuidingValid
        // lets the executor wait on the ASCOM pulse state.
        MountTransports& io = app.ctx.mount->transports;
        io.AscomScope = ascom;
        io.IsPulseGuidingValid = true;
        io.gpusb = gpusb;
        io.MastermountCOM = serial;
        io.plugin = plugin;
        app.ctx.moves->pStartMessageCapture();
        app.ctx.form1.setEnabled("Timer1", true);
    }
    // Selects the interface and ASCOM protocol, and ticks the connect menu item that the executor
    // checks before moving.
    void use(int interface, int protocol = 0) {
        app.ctx.settings.Interface = interface;
        app.ctx.settings.ASCOMProtokoll = protocol;
        app.ctx.form1.setChecked("mAscomConnect", true);
    }
    bool mainTimerOn() const { return app.ctx.form1.isEnabled("Timer1", false); }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            app.clock.advanceMs(10);
            if (mainTimerOn())
                app.tick();
            else
                app.moveTimer->fire();
        }
    }
    // Steps until the condition holds (at most `limit` steps); the number of steps taken.
    int stepUntil(const std::function<bool()>& done, int limit = 5000) {
        int n = 0;
        while (!done() && n < limit) {
            step();
            ++n;
        }
        return n;
    }
    // Runs until everything is idle again: nothing pending, moving or settling, main timer on.
    void runToIdle() {
        stepUntil(
            [this] {
                const Globals& g = app.ctx.g;
                return mainTimerOn() && !g.MovingRA && !g.MovingDE && !g.MovingFocus && g.PendingRA == 0 &&
                       g.PendingDE == 0 && g.PendingFocus == 0 && !app.ctx.moves->waitingForPulse();
            },
            40000);
    }
    // Reads back the last value written to port 888.
    int port() { return app.port.Inp32(888); }
    QStringList logs(const QString& prefix) const { return app.eventsWith("log:" + prefix); }

    AppFixture app;
    std::shared_ptr<RecordingAscomTelescope> ascom = std::make_shared<RecordingAscomTelescope>();
    std::shared_ptr<RecordingGpusb> gpusb = std::make_shared<RecordingGpusb>();
    std::shared_ptr<RecordingSerialLine> serial = std::make_shared<RecordingSerialLine>();
    std::shared_ptr<FakePluginTelescope> plugin = std::make_shared<FakePluginTelescope>();
};

// A gtest fixture that is itself a Rig, so each test body uses the rig's members directly.
class Executor : public ::testing::Test, public Rig {};

// Port value and main-timer changes, step by step.
QStringList parallelPortTimeline(bool sameTime) {
    Rig t;
    t.use(InterfaceParallel);
    t.app.ctx.settings.RADESameTime = sameTime;
    t.app.ctx.g.PendingDE = 100;
    t.app.ctx.g.PendingRA = -50;
    QStringList timeline;
    int lastPort = 0;
    bool lastMain = true;
    for (int stepNo = 1; stepNo <= 400; ++stepNo) {
        t.step();
        if (t.port() != lastPort) timeline << QStringLiteral("%1:port=%2").arg(stepNo).arg(t.port(), 0, 16);
        if (t.mainTimerOn() != lastMain)
            timeline << QStringLiteral("%1:main=%2").arg(stepNo).arg(t.mainTimerOn() ? "on" : "off");
        lastPort = t.port();
        lastMain = t.mainTimerOn();
    }
    return timeline;
}

// DE runs 100 ticks and stops on move tick 101 at step 102, then 5 settle ticks bring the main
// timer on at 107. RA's 50 ticks start at 108, stop at step 159 and settle by 164.
TEST(ParallelPortMoves, DecFirstThenSettleThenRaWhenNotAtTheSameTime) {
    // Step 1 is the main tick that starts DE (bit 6); move tick n is step n + 1.
    EXPECT_EQ(parallelPortTimeline(false), QStringList({"1:port=40", "1:main=off", // DEP set, main timer off
                                                        "102:port=0",  // tick 101: both DE bits cleared
                                                        "107:main=on", // 5 settle ticks later
                                                        "108:port=10", "108:main=off", // RAM (bit 4) only now
                                                        "159:port=0",                  // its 51st tick
                                                        "164:main=on"}));
}

TEST(ParallelPortMoves, BothAxesAtOnceEachStoppingOnItsOwnTick) {
    // Both axes start together as 0x40 | 0x10 = 0x50. RA stops on its 51st tick at step 52, DE at
    // step 102, and the settle ends at 107.
    EXPECT_EQ(parallelPortTimeline(true),
              QStringList({"1:port=50", "1:main=off", "52:port=40", "102:port=0", "107:main=on"}));
}

TEST_F(Executor, StartAndStopLinesCarryTheAmountAndTheTime) {
    use(InterfaceParallel);
    app.ctx.g.PendingDE = 3;
    step();
    // The start is stamped 3600.01. A three-tick move stops on move tick 4, which is step 5,
    // stamped 3600.05.
    EXPECT_EQ(logs("LPT DEC move started with: "),
              QStringList({"log:LPT DEC move started with: 3 at 3600.01"}));
    EXPECT_EQ(logs("Timer started").size(), 1);
    step(4);
    EXPECT_EQ(logs("Stopping DE at "), QStringList({"log:Stopping DE at 3600.05"}));
}

// For each interface, the north button with DEC inverted must drive south: a box time of 100 gives
// 10 ticks, sent as a 100 ms pulse or as a count times 10. In the ASCOM case, PulseGuide direction
// 1 is south in the ASCOM direction numbering.
TEST_F(Executor, InvertedDecDrivesSouthOnEveryInterface) {
    struct Case {
        int interface;
        int protocol;
        bool guideRateMove;
        // Reads back, as text, what the interface under test was sent.
        std::function<QString(Rig&)> wire;
        QString expected;
    };
    const auto ascomWire = [](Rig& e) { return e.ascom->texts().join(';'); };
    const Case cases[] = {
        {InterfaceParallel, 0, false, [](Rig& e) { return QString::number(e.port(), 16); }, "80"},
        {InterfaceAscom, 0, false, ascomWire, "PulseGuide(1,100)"},
        {InterfaceAscom, 1, false, ascomWire, "MoveAxis(1,-0.00555556)"},
        {InterfaceGpusb, 0, false, [](Rig& e) { return e.gpusb->texts().join(';'); },
         "GPUSB_DecPAssert 0x08;GPUSB_LEDRed 0x18"},
        {InterfaceLx200, 0, true, [](Rig& e) { return e.serial->texts().join(';'); }, "#:Mgs100#"},
        {InterfaceLx200, 0, false, [](Rig& e) { return e.serial->texts().join(';'); }, "#:Ms#"},
        {InterfaceMasterMount, 0, false, [](Rig& e) { return e.serial->texts().join(';'); },
         ":PGE?  0 -100\r"},
        {InterfacePlugin, 0, false, [](Rig& e) { return e.plugin->calls.join(';'); }, "tele_MOVE(0,-100,0)"},
    };
    for (const Case& c : cases) {
        Rig t;
        t.use(c.interface, c.protocol);
        // CheckLX200MoveGuide decides between the guide-rate form with an amount and the plain
        // move form.
        t.app.ctx.settings.CheckLX200MoveGuide = c.guideRateMove;
        t.app.ctx.form1.setChecked("menueInvDE", true);
        t.app.ctx.form1.setText("TextMovetime", "100");
        t.app.ctx.moves->Movement_Click(0); // "N"
        EXPECT_EQ(t.app.ctx.form1.color("Movement-0"), kYellow);
        EXPECT_EQ(t.app.ctx.g.PendingDE, 10);
        t.step();
        EXPECT_EQ(c.wire(t), c.expected) << c.interface << "/" << c.protocol;
        if (c.interface != InterfaceMasterMount) { // MasterMount clears its lamps at once
            EXPECT_EQ(t.app.ctx.form1.color("Movement-1"), kGreen) << c.interface;
            EXPECT_EQ(t.app.ctx.form1.color("Movement-0"), kButtonFace) << c.interface;
        }
    }
}

// Delays of 55, 0 and -20 ms must give 5, 0 and 0 settle ticks after an RA move of 2 ticks, which
// stops on tick 3.
TEST_F(Executor, SettleTimeFromDelayAfterSlew) {
    struct Case {
        float delay;
        int settle;
    };
    for (const Case c : {Case{55, 5}, Case{0, 0}, Case{-20, 0}}) {
        Rig t;
        t.use(InterfaceParallel);
        t.app.ctx.settings.delayafterslew = c.delay;
        t.app.ctx.g.PendingRA = 2;
        t.step();  // start
        t.step(3); // ticks 1..3: the stop on tick 3
        EXPECT_FALSE(t.app.ctx.g.MovingRA);
        const int more = t.stepUntil([&t] { return t.mainTimerOn(); });
        EXPECT_EQ(more, c.settle) << c.delay; // 0: the main timer is back on the stop's own tick
    }
}

// A guide-rate move carries its own duration, so no stop command follows. The executor still
// counts the 50 ticks and hands back on the 51st, when that move would stop.
TEST_F(Executor, Lx200GuideRateMovesSendNoStopButStillWaitOutTheMove) {
    use(InterfaceLx200);
    app.ctx.settings.CheckLX200MoveGuide = true;
    app.ctx.settings.delayafterslew = 0;
    app.ctx.g.PendingRA = 50;
    step();
    EXPECT_EQ(serial->texts(), QStringList({"#:Mge500#"}));
    EXPECT_EQ(logs("#:Mge500#").size(), 1);
    EXPECT_EQ(logs("Mastermount move started with - RA:50 at ").size(), 1);
    const int ticks = stepUntil([this] { return mainTimerOn(); });
    EXPECT_EQ(ticks, 51);
    EXPECT_EQ(serial->texts(), QStringList({"#:Mge500#"}));
}

// Both axes start together. DE (1 tick) stops first and then RA (2 ticks), each stop going out as
// one joined write of both directions.
TEST_F(Executor, Lx200PlainMovesStopWithOneJoinedWrite) {
    use(InterfaceLx200);
    app.ctx.settings.RADESameTime = true;
    app.ctx.g.PendingRA = -2;
    app.ctx.g.PendingDE = 1;
    runToIdle();
    EXPECT_EQ(serial->texts(), QStringList({"#:Mn#", "#:Mw#", "#:Qn##:Qs#", "#:Qw##:Qe#"}));
    EXPECT_EQ(logs("#:Q").join('|'), QString("log:#:Qn#,#:Qs#|log:#:Qw#,#:Qe#"));
}

// A single command carries both amounts times 10, and both pending amounts are cleared at once.
// The next tick clears both moving flags and logs two stops without any further write.
TEST_F(Executor, MasterMountSendsOneCommandAndClearsTheFlagsOnTheFirstTick) {
    use(InterfaceMasterMount);
    app.ctx.g.PendingRA = 50;
    app.ctx.g.PendingDE = -12;
    step();
    EXPECT_EQ(serial->texts(), QStringList({":PGE?  500 -120\r"}));
    EXPECT_EQ(logs("Mastermount move started with - RA:50 DE:-12 at ").size(), 1);
    EXPECT_EQ(logs(":PGE?  500 -120").size(), 1);
    EXPECT_EQ(app.ctx.g.PendingRA, 0);
    EXPECT_TRUE(app.ctx.g.MovingRA && app.ctx.g.MovingDE);
    EXPECT_EQ(app.ctx.form1.color("Movement-2"), kButtonFace);
    step();
    EXPECT_FALSE(app.ctx.g.MovingRA || app.ctx.g.MovingDE);
    EXPECT_EQ(logs("Stopping ").size(), 2);
    EXPECT_EQ(serial->texts().size(), 1); // the mount timed it
}

// With RA inverted the plug-in gets -300 alongside 200 and a same-time flag of 1. The main timer
// never stops, and the moving flags then follow what the plug-in reports.
TEST_F(Executor, PluginMovesWithInvertedRaAndKeepsTheMainTimerRunning) {
    use(InterfacePlugin);
    app.ctx.settings.RADESameTime = true;
    app.ctx.form1.setChecked("menueInvRA", true);
    app.ctx.g.PendingRA = 30;
    app.ctx.g.PendingDE = 20;
    step();
    plugin->movingRA = plugin->movingDE = true;
    EXPECT_EQ(plugin->calls, QStringList({"tele_MOVE(-300,200,1)"}));
    EXPECT_EQ(logs("ext tele move started with: DE:20 RA:30 at ").size(), 1);
    EXPECT_TRUE(mainTimerOn());
    EXPECT_EQ(app.moveTimer->starts(), 0);
    EXPECT_EQ(app.ctx.g.PendingRA, 0);
    step(5); // the frame cycle follows the plug-in's flags
    EXPECT_TRUE(app.ctx.g.MovingRA);
    plugin->movingRA = false;
    step();
    EXPECT_FALSE(app.ctx.g.MovingRA);
    EXPECT_TRUE(app.ctx.g.MovingDE);
    EXPECT_EQ(app.ctx.form1.color("Movement-2"), kButtonFace);
}

// The move takes 100 ticks; short of 100 + grace / 10 ticks it still counts as moving. Ten steps
// later it is taken as stopped, and only one log line is written over the following 500 steps.
TEST_F(Executor, PluginThatNeverStopsMovingIsTakenAsStoppedAfterTheGraceTime) {
    use(InterfacePlugin);
    app.ctx.g.PendingRA = 100; // 1 s
    step();
    plugin->movingRA = true;
    step(100 + MoveExecutor::kOverrunGraceMs / 10 - 5);
    EXPECT_TRUE(app.ctx.g.MovingRA); // no frame while the move may still run
    step(10);
    EXPECT_FALSE(app.ctx.g.MovingRA);
    step(500);
    EXPECT_EQ(logs("ext tele RA still reported moving").size(), 1);
}

// A focus time of 200 gives -20 ticks. F- is sent at the start, and FQ is sent 21 move ticks
// later, the tick after the count runs out.
TEST_F(Executor, Lx200FocuserMinus) {
    use(InterfaceLx200);
    app.ctx.form1.setText("TextFocusTime", "200");
    app.ctx.moves->CommandFocusN_Click();
    EXPECT_EQ(app.ctx.form1.color("CommandFocusN"), kYellow);
    EXPECT_EQ(app.ctx.g.PendingFocus, -20);
    step();
    EXPECT_TRUE(app.ctx.g.MovingFocus);
    EXPECT_EQ(app.ctx.form1.color("CommandFocusN"), kGreen);
    EXPECT_EQ(logs("Focus move started with - Fo:-20 at ").size(), 1);
    EXPECT_EQ(serial->texts(), QStringList({"#:F-#"}));
    step(20);
    EXPECT_EQ(serial->texts().size(), 1);
    step();
    EXPECT_EQ(serial->texts(), QStringList({"#:F-#", "#:FQ#"}));
    EXPECT_EQ(logs("#:FQ").size(), 1);
    EXPECT_EQ(logs("Stopping FO at ").size(), 1);
    EXPECT_EQ(app.ctx.form1.color("CommandFocusN"), kButtonFace);
    EXPECT_EQ(app.ctx.form1.color("CommandFocusP"), kButtonFace);
    EXPECT_FALSE(app.ctx.g.MovingFocus);
}

// Only LX200 drives the focuser here; on the parallel port the amount of 100 is dropped with one
// log line, and the main timer stays on.
TEST_F(Executor, FocusOnAnyOtherInterfaceIsSetBack) {
    use(InterfaceParallel);
    app.ctx.moves->CommandFocusP_Click();
    EXPECT_EQ(app.ctx.g.PendingFocus, 100);
    step();
    EXPECT_EQ(app.ctx.g.PendingFocus, 0);
    EXPECT_EQ(logs("Focus value set back").size(), 1);
    EXPECT_TRUE(mainTimerOn());
}

// DEC is pulsed first for 200 ms (direction 0, north) while RA waits. About 20 steps later the RA
// pulse of 300 ms is sent (direction 3, west). Main ticks poll the pulse, and the move timer runs
// only for the settle at the end.
TEST_F(Executor, PulseGuideWaitsForDecThenRaWhileTheMainTimerRuns) {
    use(InterfaceAscom, 0);
    app.ctx.g.PendingDE = 20;
    app.ctx.g.PendingRA = -30;
    step();
    EXPECT_EQ(ascom->texts(), QStringList({"PulseGuide(0,200)"}));
    EXPECT_TRUE(app.ctx.moves->waitingForPulse());
    EXPECT_EQ(app.ctx.g.PendingDE, 0);
    EXPECT_EQ(app.ctx.g.PendingRA, -30); // RA waits for the DEC pulse
    const int decTicks = stepUntil([this] { return ascom->texts().size() == 2; });
    EXPECT_NEAR(decTicks, 20, 1);
    EXPECT_TRUE(mainTimerOn()); // main ticks resume the wait; no move timer meanwhile
    EXPECT_EQ(app.moveTimer->starts(), 0);
    EXPECT_EQ(ascom->texts().back(), "PulseGuide(3,300)");
    EXPECT_TRUE(app.ctx.g.MovingRA); // no frame while the pulse runs
    stepUntil([this] { return !mainTimerOn(); });
    EXPECT_FALSE(app.ctx.g.MovingRA || app.ctx.g.MovingDE);
    EXPECT_EQ(app.moveTimer->starts(), 1); // the settle time alone on the move timer
    EXPECT_EQ(stepUntil([this] { return mainTimerOn(); }), 6);
}

// When the pulse state cannot be read, both pulses go out in one tick with nothing to wait on, and
// the move timer takes over to time them.
TEST_F(Executor, PulseGuideWithoutAReadableStateDoesNotWait) {
    use(InterfaceAscom, 0);
    app.ctx.mount->transports.IsPulseGuidingValid = false;
    app.ctx.g.PendingDE = 20;
    app.ctx.g.PendingRA = 30;
    step();
    EXPECT_EQ(ascom->texts(), QStringList({"PulseGuide(0,200)", "PulseGuide(2,300)"}));
    EXPECT_FALSE(app.ctx.moves->waitingForPulse());
    EXPECT_FALSE(mainTimerOn());
    EXPECT_EQ(app.ctx.form1.color("Movement-0"), kButtonFace);
}

// Whether the scope is missing or merely not connected, each axis logs its error once and nothing
// reaches the wire. The move timer still runs once, so the amounts clear and the settle happens.
TEST_F(Executor, PulseGuideWithoutADriverStillClearsTheAmountsAndSettles) {
    for (const bool noScope : {true, false}) {
        Rig t;
        t.use(InterfaceAscom, 0);
        if (noScope)
            t.app.ctx.mount->transports.AscomScope.reset();
        else
            t.ascom->connected = false;
        t.app.ctx.g.PendingDE = 5;
        t.app.ctx.g.PendingRA = 5;
        t.runToIdle();
        const QString why = noScope ? "scope is nothing" : "Not connected";
        EXPECT_EQ(t.logs("ASCOM DEC move Error: " + why).size(), 1);
        EXPECT_EQ(t.logs("ASCOM RA move Error: " + why).size(), 1);
        EXPECT_EQ(t.app.moveTimer->starts(), 1);
        EXPECT_TRUE(t.ascom->texts().isEmpty());
    }
}

// A 10-tick pulse that never reports its end is given up after about 100 ms plus the grace time
// (within 20 ms), with one log line; the move then winds down as usual.
TEST_F(Executor, APulseThatNeverEndsIsGivenUpAfterTheGraceTime) {
    use(InterfaceAscom, 0);
    ascom->pulseNeverEnds = true;
    app.ctx.g.PendingRA = 10;
    step();
    const int ticks = stepUntil([this] { return !app.ctx.moves->waitingForPulse(); }, 5000);
    EXPECT_NEAR(ticks * 10, 100 + MoveExecutor::kOverrunGraceMs, 20);
    EXPECT_EQ(logs("ASCOM still pulse guiding").size(), 1);
    runToIdle();
    EXPECT_FALSE(app.ctx.g.MovingRA);
}

// The MoveAxis protocol stops an axis by sending the same axis a rate of 0.
TEST_F(Executor, MoveAxisStopsEachAxisWithRateZero) {
    use(InterfaceAscom, 1);
    app.ctx.g.PendingRA = 3;
    runToIdle();
    EXPECT_EQ(ascom->texts(), QStringList({"MoveAxis(0,0.00555556)", "MoveAxis(0,0)"}));
}

// After two steps the RA move is running, and then the transport breaks. The stop fails and is
// logged once, but the move still ends, the main timer returns and the move timer is stopped
// exactly once.
TEST_F(Executor, ATransportFailingMidPulseStillEndsTheMove) {
    struct Case {
        int interface;
        int protocol;
        std::function<void(Rig&)> breakIt;
        QString logLine;
    };
    const Case cases[] = {
        {InterfaceGpusb, 0, [](Rig& e) { e.gpusb->unplugged = true; }, "ERROR GPUSB RA not stopped"},
        {InterfaceLx200, 0, [](Rig& e) { e.serial->failWrites = true; }, "Serial write failed: #:Qw##:Qe#"},
        {InterfaceAscom, 1, [](Rig& e) { e.ascom->failMoves = true; }, "ASCOM RA stop Error: 1031"},
    };
    for (const Case& c : cases) {
        Rig t;
        t.use(c.interface, c.protocol);
        t.app.ctx.g.PendingRA = 4;
        t.step(2);
        c.breakIt(t);
        t.runToIdle();
        EXPECT_EQ(t.logs(c.logLine).size(), 1) << c.interface;
        EXPECT_FALSE(t.app.ctx.g.MovingRA);
        EXPECT_TRUE(t.mainTimerOn());
        EXPECT_EQ(t.app.moveTimer->stops(), 1);
    }
}

// A failed assert is logged, but the move is still timed and stopped, and the low four bits of the
// report end up clear.
TEST_F(Executor, GpusbAssertFailureStillTimesTheMove) {
    use(InterfaceGpusb);
    gpusb->failing << "GPUSB_DecMAssert";
    app.ctx.g.PendingDE = 3;
    runToIdle();
    EXPECT_EQ(logs("ERROR GPUSB DE- not started").size(), 1);
    EXPECT_EQ(logs("Stopping DE at ").size(), 1);
    EXPECT_EQ(gpusb->report() & 0x0F, 0);
}

// The SBIG interface, an unknown interface number and ASCOM protocol 2 cannot move. Each drops the
// pending amounts with one log line so that the frame cycle keeps running.
TEST_F(Executor, InterfacesThatCannotMoveDropTheAmountsSoFramesGoOn) {
    for (const auto& [interface, protocol] :
         {std::pair<int, int>{InterfaceSbig, 0}, std::pair<int, int>{42, 0},
          std::pair<int, int>{InterfaceAscom, 2}}) {
        Rig t;
        t.use(interface, protocol);
        t.app.ctx.g.PendingRA = 10;
        t.step(20);
        EXPECT_EQ(t.app.ctx.g.PendingRA, 0) << interface;
        EXPECT_FALSE(t.app.ctx.g.MovingRA);
        EXPECT_TRUE(t.mainTimerOn());
        EXPECT_EQ(t.logs("").filter("pending moves dropped").size(), 1) << interface;
    }
}

// While the port is closed the amount stays pending, one log line covers 100 steps, and the
// expected star position is not shifted. After the port reopens, the next step sends the move.
TEST_F(Executor, AClosedSerialPortKeepsTheMovesWaitingWithOneLogLine) {
    use(InterfaceLx200);
    serial->open = false;
    app.ctx.g.MainStatus = StatusGuiding;
    app.ctx.g.Xexpected = 100;
    app.ctx.g.PendingRA = 10;
    step(100);
    EXPECT_EQ(app.ctx.g.PendingRA, 10);
    EXPECT_EQ(logs("LX200 serial port is not open").size(), 1);
    EXPECT_FLOAT_EQ(app.ctx.g.Xexpected, 100); // not shifted on every tick
    serial->open = true;
    step();
    EXPECT_EQ(serial->texts(), QStringList({"#:Me#"}));
}

// An RA amount of 103 with LengthRA 2 predicts a shift of 800 / 20600 / 5.6 × 206 ≈ 1.43 pixels.
// It is applied to Xexpected only while MainStatus is StatusGuiding, but both log lines are
// written in either state.
TEST_F(Executor, PredictionMovesTheSearchCentreOnlyInAnActiveState) {
    for (const int status : {StatusIdle, StatusGuiding}) {
        Rig t;
        t.use(InterfaceParallel);
        t.app.ctx.g.LengthRA = 2;
        t.app.ctx.g.MainStatus = status;
        t.app.ctx.g.Xexpected = t.app.ctx.g.Yexpected = 100;
        t.app.ctx.g.PendingRA = 103;
        t.step();
        const double shift = 800.0 / 20600.0 / 5.6 * 103 * 2;
        EXPECT_NEAR(t.app.ctx.g.Xexpected, status ? 100 + shift : 100, 1e-4);
        EXPECT_EQ(t.logs("dx: X=").size(), 1);
        EXPECT_EQ(t.logs("dy: Y=0").size(), 1);
    }
}

TEST_F(Executor, ManualMovesSetTheAmountAndRefuseTimesOutOfRange) {
    use(InterfaceParallel);
    app.ctx.g.PendingRA = 7;
    // The box's 1000 ms becomes 100 ticks west, replacing the earlier 7. Texts the box refuses
    // leave the amount unchanged.
    app.ctx.moves->Movement_Click(3); // "W", box at its design value 1000
    EXPECT_EQ(app.ctx.g.PendingRA, -100);
    for (const char* text : {"5", "40000", "abc"}) {
        app.ctx.form1.setText("TextMovetime", text);
        app.ctx.moves->Movement_Click(2);
        EXPECT_EQ(app.ctx.g.PendingRA, -100) << text;
    }
    EXPECT_TRUE(MoveExecutor::timeBoxAccepts("10"));
    EXPECT_FALSE(MoveExecutor::timeBoxAccepts("32768"));
}

// Each click toggles the menu item and writes InvertDE or InvertRA to the Setup section of the
// settings file straight away.
TEST_F(Executor, InversionIsWrittenToTheSettingsAtOnce) {
    app.ctx.paths.SettingsFilePath = app.settingsFile();
    app.ctx.moves->menueInvDE_Click();
    EXPECT_TRUE(app.ctx.form1.isChecked("menueInvDE"));
    EXPECT_EQ(ProfileFile::readInt("Setup", "InvertDE", -1, app.settingsFile()), 1);
    app.ctx.moves->menueInvDE_Click();
    EXPECT_EQ(ProfileFile::readInt("Setup", "InvertDE", -1, app.settingsFile()), 0);
    app.ctx.moves->menueInvRA_Click();
    EXPECT_EQ(ProfileFile::readInt("Setup", "InvertRA", -1, app.settingsFile()), 1);
}

// -32768 is sent as an LX200 guide-rate move of 327680 to the west and counts down to idle like
// any other amount.
TEST_F(Executor, AnAmountAtTheSixteenBitLimitRunsAsAnyOther) {
    use(InterfaceLx200);
    app.ctx.settings.CheckLX200MoveGuide = true;
    app.ctx.g.PendingRA = -32768;
    step();
    EXPECT_EQ(serial->texts(), QStringList({"#:Mgw327680#"}));
    runToIdle();
    EXPECT_EQ(app.ctx.g.PendingRA, 0);
    EXPECT_TRUE(mainTimerOn());
}

// Closing with a 500-tick MoveAxis move running sends rate 0 to that axis before the driver's
// Connected=0, and leaves the move timer stopped.
TEST_F(Executor, ClosingTheProgramStopsAMoveStillRunning) {
    use(InterfaceAscom, 1);
    app.ctx.settings.CaptureDriver = CaptureVideo;
    app.ctx.g.PendingDE = 500;
    step(10);
    app.program.progclose();
    // The move is stopped, then the driver is disconnected.
    EXPECT_EQ(ascom->texts(), QStringList({"MoveAxis(1,0.00555556)", "MoveAxis(1,0)", "Connected=0"}));
    EXPECT_FALSE(app.moveTimer->isRunning());
}

// ---- Stops issued on the move timer's own thread ----

TEST_F(Executor, TheTimerThreadStopsOnTimeWhileTheUiIsBusy) {
    // fireTimerThreadOnly runs only the timer thread's part of a tick. The 10-tick DEC move is cut
    // on tick 11 while the UI has counted nothing; deliverUi later catches up, logs the stop once
    // and writes nothing more.
    use(InterfaceParallel);
    app.moveTimer->timerThreadPart = true;
    app.ctx.g.PendingDE = 10;
    step();
    ASSERT_EQ(port(), 0x40);
    app.moveTimer->fireTimerThreadOnly(10);
    EXPECT_EQ(port(), 0x40);
    app.moveTimer->fireTimerThreadOnly(); // tick 11, its deadline: stopped without the UI
    EXPECT_EQ(port(), 0);
    const std::size_t writes = app.port.port.writes().size();
    EXPECT_TRUE(app.ctx.g.MovingDE);
    app.moveTimer->deliverUi(); // the UI catches up on all eleven ticks at once
    EXPECT_FALSE(app.ctx.g.MovingDE);
    EXPECT_EQ(logs("Stopping DE at ").size(), 1);
    EXPECT_EQ(app.port.port.writes().size(), writes); // the wire is not stopped twice
}

// After three move ticks, 7 of the 10 ticks are left. The click sets a new amount of 10 ticks
// counted from the click, so the thread-side stop moves to the 11th tick after it.
TEST_F(Executor, AManualClickDuringAMoveMovesItsScheduledStop) {
    use(InterfaceParallel);
    app.moveTimer->timerThreadPart = true;
    app.ctx.g.PendingDE = 10;
    step(4); // start and three ticks: 7 left
    app.ctx.form1.setText("TextMovetime", "100");
    app.ctx.moves->Movement_Click(0); // 10 ticks from here
    app.moveTimer->fireTimerThreadOnly(10);
    EXPECT_EQ(port(), 0x40);
    app.moveTimer->fireTimerThreadOnly();
    EXPECT_EQ(port(), 0);
    app.moveTimer->deliverUi();
    EXPECT_FALSE(app.ctx.g.MovingDE);
}

// With thread stops turned off, thread ticks never touch the port; the move stops only when the UI
// receives the ticks.
TEST_F(Executor, WithoutTimerThreadStopsTheUiStopsTheMove) {
    use(InterfaceParallel);
    app.ctx.moves->setStopsFromTimerThread(false);
    app.moveTimer->timerThreadPart = true;
    app.ctx.g.PendingDE = 2;
    step();
    app.moveTimer->fireTimerThreadOnly(3);
    EXPECT_EQ(port(), 0x40);
    app.moveTimer->deliverUi();
    EXPECT_EQ(port(), 0);
}

} // namespace

// The program's own move timer: the stops go out on its thread at their ticks while the UI thread
// counts the same ticks as they arrive, for every interface whose stops may come from there.
// (scripts/tsan.sh runs this with ThreadSanitizer, which checks the hand-over between the two.)
TEST_F(Executor, TheRealTimerThreadStopsEveryInterfaceThatAllowsIt) {
    // Covers the three interfaces whose stops may come from the timer thread, each with a DEC
    // amount of 8 and an RA amount of -5 starting together. Events are processed for up to 20 s of
    // wall time until the main timer is back and both axes are idle.
    app.ctx.settings.RADESameTime = true;
    app.ctx.settings.CheckLX200MoveGuide = false;
    for (const int interface : {InterfaceParallel, InterfaceGpusb, InterfaceLx200}) {
        SCOPED_TRACE(interface);
        use(interface);
        // Each interface gets a fresh real timer, so the stops come from that timer's own thread.
        app.ctx.moves->setMoveTimer(std::make_unique<PreciseMoveTimer>(false));
        const qsizetype stopsBefore = logs("Stopping ").size();
        app.ctx.g.PendingDE = 8;
        app.ctx.g.PendingRA = -5;
        app.tick(); // both moves start and the timer takes over
        ASSERT_FALSE(mainTimerOn());
        const Globals& g = app.ctx.g;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(mainTimerOn() && !g.MovingRA && !g.MovingDE) && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(mainTimerOn());
        EXPECT_FALSE(app.ctx.moves->moveTimer().isRunning());
        EXPECT_EQ(g.PendingRA, 0);
        EXPECT_EQ(g.PendingDE, 0);
        // Exactly two new stop lines are expected for each interface, one per axis.
        EXPECT_EQ(logs("Stopping ").size() - stopsBefore, 2);
        switch (interface) {
        case InterfaceParallel: EXPECT_EQ(port(), 0); break;
        case InterfaceGpusb: EXPECT_EQ(gpusb->report() & 0x0F, 0); break;
        default:
            EXPECT_TRUE(serial->texts().contains(QStringLiteral("#:Qw##:Qe#")));
            EXPECT_TRUE(serial->texts().contains(QStringLiteral("#:Qn##:Qs#")));
        }
    }
}
