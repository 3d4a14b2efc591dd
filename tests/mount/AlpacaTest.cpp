/*
 * Tests the program's Alpaca mount path against an in-process simulated Alpaca device that fronts
 * a mount, which only records pulses and stays busy for their length. The pure parts are checked
 * first: typed addresses turned into identifiers and URLs, and replies turned into error numbers
 * and messages. AlpacaRig joins the application fixture, its fake clock, the profile entries and
 * the device. Each of its steps advances the clock 10 ms, runs the main tick or the move timer,
 * and lets the network settle, so connects, pulses, moves, device errors and a device that falls
 * silent can be driven step by step. Discovery, the missing-platform warning and the chooser
 * dialog follow.
 */
#include "mount/AlpacaDiscovery.h"
#include "mount/AlpacaProtocol.h"
#include "mount/AlpacaTelescope.h"
#include "mount/MountConnection.h"
#include "mount/MoveExecutor.h"
#include "mount/widgets/AlpacaChooser.h"
#include "platform/ProfileFile.h"
#include "sim/peers/AlpacaDevice.h"
#include "support/AppFixture.h"
#include "support/NetworkWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <gtest/gtest.h>

#include <functional>

using namespace orrinel;
using namespace orrinel::test;

namespace {

// Runs the event loop until `done` holds (or the time is up); false when it never did.
bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    // QElapsedTimer measures real time, not the fixture's clock. Events are processed in slices of
    // at most 5 ms, so device replies arrive between checks of done.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

TEST(AlpacaProtocol, IdentifiersNameOneDeviceOrNone) {
    struct Case {
        const char* text;
        const char* identifier; // nullptr: no device
    };
    const Case cases[] = {
        {"127.0.0.1:11111/0", "127.0.0.1:11111/0"},
        {" observatory.local:32323/2 ", "observatory.local:32323/2"},
        {"http://192.168.1.20:11111/api/v1/telescope/1", "192.168.1.20:11111/1"},
        {"[::1]:11111/0", "[::1]:11111/0"},
        {"", nullptr},
        {"ASCOM.Simulator.Telescope", nullptr},
        {"127.0.0.1:11111", nullptr},
        {"127.0.0.1:99999/0", nullptr},
        {"127.0.0.1:11111/0; rm -rf /", nullptr},
        {"http://127.0.0.1:11111/api/v1/camera/0", nullptr},
    };
    for (const Case& c : cases) {
        // Spaces are trimmed and a full REST URL is reduced to host:port/number. A missing device
        // number, a port above 65535, trailing text or a device type other than telescope gives no
        // address.
        const auto a = AlpacaAddress::parse(c.text);
        if (!c.identifier) {
            EXPECT_FALSE(a) << c.text;
            continue;
        }
        ASSERT_TRUE(a) << c.text;
        EXPECT_EQ(a->identifier(), c.identifier);
        EXPECT_LE(a->identifier().size(), 28) << "fits the classic 29-character read";
    }
    // url() appends the method to the telescope's REST path.
    EXPECT_EQ(AlpacaAddress::parse("192.168.1.20:11111/1")->url("pulseguide"),
              "http://192.168.1.20:11111/api/v1/telescope/1/pulseguide");
}

TEST(AlpacaProtocol, AnswersAndTheirErrors) {
    struct Case {
        int transport;
        int status;
        const char* body;
        int error;
        const char* message; // start of
    };
    const Case cases[] = {
        {0, 200, R"({"Value":true,"ErrorNumber":0,"ErrorMessage":""})", 0, ""},
        {0, 200, R"({"ErrorNumber":1024,"ErrorMessage":"PulseGuide is not implemented"})", 0x400, "PulseGuide is not"},
        {0, 200, R"({"Value":false,"ErrorNumber":1031,"ErrorMessage":"Not connected"})", 0x407, "Not connected"},
        {0, 200, R"({"ErrorNumber":1035,"ErrorMessage":"Parked"})", 0x40B, "Parked"},
        {0, 200, "<html>garbage</html>", kAlpacaBadReply, "not an Alpaca answer: <html>"},
        {0, 200, R"({"ErrorNumber":"x"})", kAlpacaBadReply, "ErrorNumber is not a number"},
        {0, 400, "Direction must be a number", kAlpacaBadReply, "HTTP 400: Direction must be a number"},
        {0, 500, "Internal error", kAlpacaBadReply, "HTTP 500: Internal error"},
        {kAlpacaNoAnswer, 0, "", kAlpacaNoAnswer, "no answer"},
    };
    for (const Case& c : cases) {
        // The transport text is passed only when the transport code is nonzero. Device error
        // numbers come back as sent (1024 is 0x400, 1031 is 0x407, 1035 is 0x40B). A body that is
        // not JSON, a non-numeric ErrorNumber, or a status other than 200 becomes kAlpacaBadReply,
        // with the cause and the start of the body in the message.
        const AlpacaResult r = parseAlpacaReply(c.transport, c.transport ? QStringLiteral("no answer") : QString(),
                                                c.status, c.body);
        EXPECT_EQ(r.error, c.error) << c.body;
        EXPECT_TRUE(r.message.startsWith(c.message)) << r.message.toStdString();
    }
    // A missing ErrorMessage is no error, and boolValue reads Value.
    EXPECT_EQ(parseAlpacaReply(0, {}, 200, R"({"Value":true,"ErrorNumber":0})").boolValue(), true);
    // A long text body is cut in the message, so the log stays readable.
    EXPECT_LT(parseAlpacaReply(0, {}, 500, QByteArray(100000, 'x')).message.size(), 200);
}

// A mount that only records pulses; the Alpaca device in front of it.
class RecordingPeerMount final : public sim::PeerMount {
public:
    // Time comes from the injected now, so the busy window follows whatever clock the rig
    // supplies, or 0 without one.
    std::int64_t nowMs() const override { return now ? now() : 0; }
    void move(std::int32_t ra, std::int32_t dec, bool) override {
        moves.push_back({ra, dec});
        // Each pulse keeps both axes busy for |ra| + |dec| ms. For example, a 300 ms Dec pulse at
        // time 1000 keeps them busy until 1300.
        busyUntil = nowMs() + std::abs(ra) + std::abs(dec);
    }
    bool isMovingRA() const override { return nowMs() < busyUntil; }
    bool isMovingDE() const override { return nowMs() < busyUntil; }
    // 20 arcseconds per second expressed in degrees per second; AlpacaRig gives the program the
    // same ASCOMSpeed.
    double guideRateDegPerSec(bool) const override { return 20.0 / 3600; }
    std::function<std::int64_t()> now;
    std::int64_t busyUntil = 0;
    std::vector<std::pair<int, int>> moves;
};

// Calls to the in-process device are answered at once; a loaded test machine gets a generous time
// limit, and only the tests of a device that does not answer shorten it.
constexpr int kRelaxedTimeoutMs = 2000;
constexpr int kShortTimeoutMs = 300;

struct AlpacaRig {
    // The mount reads the fixture's clock, so the 10 ms that each step adds is the time its pulses
    // take.
    explicit AlpacaRig(int timeoutMs = kRelaxedTimeoutMs) {
        mount.now = [this] { return app.clock.monotonicMs(); };
        EXPECT_TRUE(device.start());
        // The paths are set before setScope, which writes the device's identifier into the config
        // file named here.
        app.ctx.paths.SettingsFilePath = app.home.file("settings.ini");
        app.ctx.paths.ConfigFilePath = app.home.file("config1.ini");
        setScope(device.identifier());
        // Both the per-call limit and the connect limit take the rig's timeout.
        app.ctx.mount->alpacaCallTimeoutMs = timeoutMs;
        app.ctx.mount->alpacaConnectTimeoutMs = timeoutMs;
        GuideSettings& s = app.ctx.settings;
        s.Interface = InterfaceAscom;
        s.ASCOMSpeed = 20 / 3600.0;
        s.delayafterslew = 0;
        app.ctx.moves->pStartMessageCapture();
        // With Timer1 enabled, step runs the main tick; while the program has it disabled, step
        // fires the move timer instead.
        app.ctx.form1.setEnabled("Timer1", true);
    }
    void setScope(const QString& id) { ProfileFile::writeString("ASCOM", "Scope", id, app.ctx.paths.ConfigFilePath); }
    bool connect() {
        // A click on a connected mount disconnects it. True only means the attempt ended, not that
        // it connected, so tests check connected() separately.
        app.ctx.mount->mAscomConnect_Click();
        return waitFor([this] { return !app.ctx.mount->connecting(); });
    }
    // Main ticks or move-timer ticks, with the network in between.
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            // Each step is 10 ms of fake time, so a 300 ms pulse takes about 30 steps before the
            // mount stops reporting motion.
            app.clock.advanceMs(10);
            if (app.ctx.form1.isEnabled("Timer1", false))
                app.tick();
            else
                app.moveTimer->fire();
            // Lets pending Alpaca requests and replies complete before the next step.
            settleAlpaca(app.ctx);
        }
    }
    QStringList messages() const { return app.prompts.script.messages(); }
    // Members are built in this order: the device holds the mount by reference and is destroyed
    // before it.
    AppFixture app;
    RecordingPeerMount mount;
    sim::AlpacaDevice device{mount};
};

TEST(Alpaca, PulseGuideConnectionAsksConnectCapabilityAndPulseState) {
    // Without ASCOMProtokoll set, the connect aims at pulse guiding and asks for connect, the
    // capability and the pulse state, once each.
    AlpacaRig rig;
    ASSERT_TRUE(rig.connect());
    EXPECT_TRUE(rig.app.ctx.mount->connected());
    EXPECT_EQ(rig.app.ctx.form1.text("StatusBar1-1"), "Telescope: ASCOM");
    EXPECT_TRUE(rig.app.ctx.form1.isVisible("Framemove"));
    EXPECT_EQ(rig.device.log, QStringList({"PUT connected connected=true", "GET canpulseguide", "GET ispulseguiding"}));
    EXPECT_EQ(rig.app.eventsWith("log:AScom Teleskope: " + rig.device.identifier()).size(), 1);
    EXPECT_EQ(rig.app.eventsWith("log:Telescope connected via Pulseguide ASCOM").size(), 1);
    EXPECT_EQ(rig.app.eventsWith("log:Ispulseguiding: False").size(), 1);
    EXPECT_TRUE(rig.app.ctx.mount->transports.IsPulseGuidingValid);
    EXPECT_TRUE(rig.messages().isEmpty());

    // A correction: the pulse goes out, and the frames wait until the device says it is over.
    rig.app.ctx.g.PendingDE = -30;
    // -30 on Dec becomes a 300 ms pulse in direction 1, and 12 on RA a 120 ms pulse in direction
    // 2. The mount records the Dec pulse first even with RADESameTime.
    rig.app.ctx.g.PendingRA = 12;
    rig.app.ctx.settings.RADESameTime = true;
    rig.step();
    EXPECT_TRUE(rig.app.ctx.moves->waitingForPulse());
    // At most 200 steps, 2 s of fake time, for the device to report both pulses over.
    for (int i = 0; i < 200 && rig.app.ctx.moves->waitingForPulse(); ++i)
        rig.step();
    EXPECT_FALSE(rig.app.ctx.moves->waitingForPulse());
    EXPECT_EQ(rig.mount.moves, (std::vector<std::pair<int, int>>{{0, -300}, {120, 0}}));
    EXPECT_TRUE(rig.device.log.contains("PUT pulseguide direction=1 duration=300"));
    EXPECT_TRUE(rig.device.log.contains("PUT pulseguide direction=2 duration=120"));

    // Clicking connect again while connected closes the device's connection.
    rig.app.ctx.mount->mAscomConnect_Click();
    ASSERT_TRUE(waitFor([&rig] { return !rig.device.connected(); }));
    EXPECT_EQ(rig.app.eventsWith("log:ASCOM Closed").size(), 1);
    EXPECT_EQ(rig.app.ctx.form1.text("StatusBar1-1"), "Telescope: DISCONNECTED");
}

TEST(Alpaca, EveryCallCarriesTheClientAndAnIncreasingTransaction) {
    AlpacaRig rig;
    QStringList clients;
    QList<uint> transactions;
    // Returning nullopt lets the device answer normally, so the hook only records each call's
    // parameters.
    rig.device.intercept = [&](const sim::AlpacaDevice::Request& r) -> std::optional<sim::AlpacaDevice::Reply> {
        clients << r.param("ClientID");
        transactions << r.param("ClientTransactionID").toUInt();
        return std::nullopt;
    };
    ASSERT_TRUE(rig.connect());
    rig.app.ctx.g.PendingRA = 10;
    rig.step(20);
    // The connect plus one RA pulse and its polling make at least five calls. All must share one
    // nonzero client id, and each transaction number must exceed the one before.
    ASSERT_GE(transactions.size(), 5);
    EXPECT_EQ(clients.count(clients[0]), clients.size()) << "one client id for the run";
    EXPECT_GT(clients[0].toUInt(), 0u);
    for (int i = 1; i < transactions.size(); ++i)
        EXPECT_GT(transactions[i], transactions[i - 1]);
}

TEST(Alpaca, MoveAxisChecksTheRaAxisOnlyAndSendsRatesWithAPoint) {
    const QLocale before;
    // With German as the default locale, a rate formatted by locale would get a decimal comma, yet
    // the device must see a point.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // decimal comma
    AlpacaRig rig;
    // Protocol 1 guides by MoveAxis, so the connect asks about axis 0 only and then about slewing.
    rig.app.ctx.settings.ASCOMProtokoll = 1;
    ASSERT_TRUE(rig.connect());
    EXPECT_TRUE(rig.app.ctx.mount->connected());
    EXPECT_EQ(rig.device.log, QStringList({"PUT connected connected=true", "GET canmoveaxis axis=0", "GET slewing"}));
    EXPECT_EQ(rig.app.eventsWith("log:Telescope connected via MoveAxis ASCOM").size(), 1);
    EXPECT_EQ(rig.app.eventsWith("log:Isslewinging: False").size(), 1);
    rig.app.ctx.g.PendingDE = 5;
    rig.step(10);
    ASSERT_TRUE(waitFor([&rig] { return rig.device.log.size() >= 5; }));
    // Entries 3 and 4 follow the three connect calls. Dec moves at ASCOMSpeed, 20/3600 =
    // 0.00555... degrees per second, and then stops with rate 0.
    EXPECT_EQ(rig.device.log[3], "PUT moveaxis axis=1 rate=0.00555555555556");
    EXPECT_EQ(rig.device.log[4], "PUT moveaxis axis=1 rate=0");
    QLocale::setDefault(before);
}

TEST(Alpaca, ARefusedCapabilityLeavesTheDeviceDisconnected) {
    // Both protocols fail the same way: the mount is not connected, one message names the missing
    // capability, and the device is disconnected again.
    for (const int protocol : {0, 1}) {
        AlpacaRig rig;
        rig.app.ctx.settings.ASCOMProtokoll = protocol;
        rig.device.canPulseGuide = false;
        rig.device.canMoveAxis = false;
        ASSERT_TRUE(rig.connect());
        EXPECT_FALSE(rig.app.ctx.mount->connected());
        EXPECT_FALSE(rig.app.ctx.form1.isVisible("Framemove", false));
        ASSERT_EQ(rig.messages().size(), 1);
        EXPECT_TRUE(rig.messages()[0].startsWith(protocol == 0 ? "ASCOM Driver doesn't support Pulsguiding"
                                                               : "ASCOM Driver doesn't support MoveAxis"));
        EXPECT_EQ(rig.app.eventsWith(protocol == 0 ? "log:ASCOM doesn't support Pulsguiding"
                                                   : "log:ASCOM doesn't support MoveAxis")
                      .size(),
                  1);
        EXPECT_TRUE(waitFor([&rig] { return rig.device.log.contains("PUT connected connected=false"); }));
        EXPECT_FALSE(rig.device.connected());
    }
}

TEST(Alpaca, ConnectErrorsAreShownWithTheirNumber) {
    struct Case {
        const char* scope;   // nullptr: the device's own address
        const char* failure; // how the device fails the connection
        const char* message;
    };
    // An empty scope or a name that is no address gives 1025. Positive numbers print with a
    // leading space where negatives carry their sign.
    const Case cases[] = {
        {"", "", "ERROR! Is the Teleskop connected? (Num: 1025)"},
        {"ASCOM.Simulator.Telescope", "", "ERROR! Is the Teleskop connected? (Num: 1025)"},
        {nullptr, "silent", "ERROR! Is the Teleskop connected? (Num:-1)"},
        {nullptr, "garbage", "ERROR! Is the Teleskop connected? (Num:-3)"},
        {nullptr, "http500", "ERROR! Is the Teleskop connected? (Num:-3)"},
        {nullptr, "refuses", "ERROR! Is the Teleskop connected? (Num: 1035)"},
        {"127.0.0.1:1/0", "", "ERROR! Is the Teleskop connected? (Num:-2)"},
    };
    for (const Case& c : cases) {
        const QString failure = c.failure;
        // Only the silent device has to wait out a timeout, so only it gets the short one.
        AlpacaRig rig(failure == "silent" ? kShortTimeoutMs : kRelaxedTimeoutMs);
        if (c.scope) rig.setScope(c.scope);
        rig.device.silent = failure == "silent";
        // The garbage reply is JSON cut off mid-value. Garbage and HTTP 500 both give -3, no
        // answer gives -1, and an unreachable port gives -2.
        rig.device.intercept = [failure](const sim::AlpacaDevice::Request&) -> std::optional<sim::AlpacaDevice::Reply> {
            if (failure == "garbage") return sim::AlpacaDevice::Reply{200, "application/json", "{\"Value\":tr"};
            if (failure == "http500") return sim::AlpacaDevice::Reply{500, "text/plain", "Driver crashed"};
            if (failure == "refuses")
                return sim::AlpacaDevice::Reply{200, "application/json",
                                                R"({"ErrorNumber":1035,"ErrorMessage":"Mount is parked"})"};
            return std::nullopt;
        };
        ASSERT_TRUE(rig.connect()) << c.message;
        EXPECT_FALSE(rig.app.ctx.mount->connected());
        // Whatever the cause, the user sees exactly one message and the status bar shows the
        // telescope disconnected.
        EXPECT_EQ(rig.messages(), QStringList{c.message}) << (c.scope ? c.scope : c.failure);
        EXPECT_EQ(rig.app.ctx.form1.text("StatusBar1-1"), "Telescope: DISCONNECTED");
        EXPECT_FALSE(rig.app.eventsWith("log:Ascomerror").isEmpty());
        // For refusals and HTTP errors, the device's own text reaches the log.
        if (failure == "refuses") {
            EXPECT_FALSE(rig.app.eventsWith("log:Alpaca").filter("Mount is parked").isEmpty());
        }
        if (failure == "http500") {
            EXPECT_FALSE(rig.app.eventsWith("log:Alpaca").filter("Driver crashed").isEmpty());
        }
    }
}

TEST(Alpaca, DeviceErrorsWhileGuidingAreLoggedAndGuidingGoesOn) {
    AlpacaRig rig;
    ASSERT_TRUE(rig.connect());
    // Every pulseguide call is answered with device error 1031, so the mount never moves; all
    // other calls pass through.
    rig.device.intercept = [](const sim::AlpacaDevice::Request& r) -> std::optional<sim::AlpacaDevice::Reply> {
        if (!r.path.endsWith("pulseguide")) return std::nullopt;
        return sim::AlpacaDevice::Reply{200, "application/json",
                                        R"({"ErrorNumber":1031,"ErrorMessage":"Not connected"})"};
    };
    for (int pulse = 0; pulse < 2; ++pulse) {
        rig.app.ctx.g.PendingRA = 20;
        rig.step();
        // At most 100 steps for the pending value to be sent and for the pulse wait and RA motion
        // to end.
        for (int i = 0; i < 100 && (rig.app.ctx.g.PendingRA != 0 || rig.app.ctx.moves->waitingForPulse() ||
                                    rig.app.ctx.g.MovingRA);
             ++i)
            rig.step();
        EXPECT_FALSE(rig.app.ctx.moves->waitingForPulse());
    }
    // Each of the two refused pulses is logged once, with its number in decimal and hex.
    EXPECT_EQ(rig.app.eventsWith("log:Alpaca " + rig.device.identifier() + " PUT pulseguide error 1031 (0x407): Not connected")
                  .size(),
              2);
    EXPECT_TRUE(rig.app.ctx.mount->connected()) << "a device error is not a lost device";
    EXPECT_TRUE(rig.mount.moves.empty());
}

TEST(Alpaca, ADeviceThatStopsAnsweringMidPulseIsLetGoOnce) {
    // The short timeout lets the silent device be given up within the 3 s real-time loop below.
    AlpacaRig rig(kShortTimeoutMs);
    ASSERT_TRUE(rig.connect());
    rig.app.ctx.g.PendingDE = 100;
    rig.step();
    ASSERT_TRUE(rig.app.ctx.moves->waitingForPulse());
    // Waits in real time until the mount has the pulse, so the device goes silent mid-pulse.
    ASSERT_TRUE(waitFor([&rig] { return !rig.mount.moves.empty(); }));
    rig.device.silent = true; // the device hangs
    QElapsedTimer t;
    t.start();
    // Steps run until the pulse wait ends and the mount is disconnected, or until 3 s of real time
    // pass.
    while (t.elapsed() < 3000 && (rig.app.ctx.moves->waitingForPulse() || rig.app.ctx.mount->connected()))
        rig.step();
    EXPECT_FALSE(rig.app.ctx.moves->waitingForPulse()) << "the pulse wait ends";
    EXPECT_FALSE(rig.app.ctx.g.MovingDE);
    EXPECT_FALSE(rig.app.ctx.mount->connected());
    EXPECT_EQ(rig.app.eventsWith("log:Telescope connection lost: the Alpaca device").size(), 1);
    ASSERT_EQ(rig.messages().size(), 1);
    EXPECT_TRUE(rig.messages()[0].startsWith("The connection to the telescope was lost: "));
    // Later corrections go nowhere and say nothing more to the user.
    rig.app.ctx.g.PendingDE = 10;
    // Thirty more steps with a new correction must not add a second message.
    rig.step(30);
    EXPECT_EQ(rig.messages().size(), 1);
}

TEST(Alpaca, ADeviceThatStopsAnsweringMidMoveStillGetsTheStop) {
    AlpacaRig rig(kShortTimeoutMs);
    rig.app.ctx.settings.ASCOMProtokoll = 1;
    ASSERT_TRUE(rig.connect());
    rig.app.ctx.g.PendingDE = 20;
    // Two steps start the MoveAxis motion on Dec.
    rig.step(2);
    ASSERT_TRUE(rig.app.ctx.g.MovingDE);
    rig.device.silent = true;
    // The device stays silent for 25 steps; the move must still end, and its stop request must
    // reach the device's log.
    rig.step(25);
    EXPECT_FALSE(rig.app.ctx.g.MovingDE);
    EXPECT_TRUE(rig.device.log.contains("PUT moveaxis axis=1 rate=0")) << "the stop was attempted";
    settleAlpaca(rig.app.ctx);
    EXPECT_FALSE(rig.app.ctx.mount->connected());
    EXPECT_EQ(rig.app.eventsWith("log:Telescope connection lost: the Alpaca device").size(), 1);
    EXPECT_EQ(rig.messages().size(), 1);
    EXPECT_TRUE(rig.app.ctx.form1.isEnabled("Timer1", false)) << "frames go on";
}

TEST(Alpaca, DiscoveryOnLoopbackListsTheTelescope) {
    RecordingPeerMount mount;
    sim::AlpacaDevice device{mount};
    // The device listens on loopback, and its discovery port is handed to discovery, so the search
    // is aimed at it alone.
    ASSERT_TRUE(device.start(QHostAddress::LocalHost, 0, 0));
    AlpacaDiscovery discovery;
    discovery.start(AlpacaDiscovery::Target{{QHostAddress(QHostAddress::LocalHost)}, device.discoveryPort()});
    ASSERT_TRUE(waitFor([&discovery] { return !discovery.devices().isEmpty(); }));
    EXPECT_EQ(discovery.devices()[0].identifier, device.identifier());
    EXPECT_EQ(discovery.devices()[0].name, "Orrinel simulated telescope");
}

TEST(Alpaca, DiscoveryLooksWhereTheSettingsSay) {
    TempHome home;
    const QString settings = home.file("settings.ini");
    AlpacaDiscovery::Target t = AlpacaDiscovery::targetFromSettings(settings);
    // Without entries, the defaults are port 32227 and two addresses, the first being broadcast.
    EXPECT_EQ(t.port, 32227);
    ASSERT_EQ(t.addresses.size(), 2);
    EXPECT_EQ(t.addresses[0], QHostAddress(QHostAddress::Broadcast));
    // Settings entries replace both, leaving one address and its port.
    ProfileFile::writeString("Alpaca", "DiscoveryAddress", "127.0.0.2", settings);
    ProfileFile::writeString("Alpaca", "DiscoveryPort", "40000", settings);
    t = AlpacaDiscovery::targetFromSettings(settings);
    EXPECT_EQ(t.port, 40000);
    EXPECT_EQ(t.addresses, QList<QHostAddress>{QHostAddress("127.0.0.2")});
}

TEST(Alpaca, WithoutThePlatformTheUserIsWarnedOnceAndGuidesThroughTheParallelPort) {
    AppFixture app;
    // The platform hook reports no version.
    app.ctx.mount->ascomPlatformVersion = [] { return std::optional<QString>(); };
    ProfileFile::writeString("Guide", "Interface", "0", app.home.file("config1.ini"));
    // At startup the missing platform switches the interface to the parallel port, even though the
    // config names interface 0.
    app.program.startup(false);
    EXPECT_FALSE(app.ctx.mount->AscomAvailable);
    EXPECT_EQ(app.ctx.settings.Interface, InterfaceParallel);
    EXPECT_EQ(app.eventsWith("log:Ascom Plattform not available").size(), 1);
    EXPECT_EQ(app.prompts.script.messages().filter("ASCOM Version undefined! Please install ASCOM drivers").size(), 1);
    EXPECT_EQ(app.prompts.script.messages().filter("ASCOM is not available on this computer").size(), 1);
    // The warning is recorded in settings.ini, so a further check does not show it again.
    EXPECT_EQ(ProfileFile::readInt("Setup", "ASCOMwarned", 0, app.home.file("settings.ini")), 1);
    app.ctx.mount->CheckAscomPlatform();
    EXPECT_EQ(app.prompts.script.messages().filter("ASCOM Version undefined!").size(), 1);

    AppFixture with;
    // A fixture with the default platform hook reports the Alpaca API as the platform version.
    with.ctx.mount->CheckAscomPlatform();
    EXPECT_TRUE(with.ctx.mount->AscomAvailable);
    EXPECT_EQ(with.eventsWith("log:Ascom Plattform Verion:Alpaca API 1").size(), 1);
}

TEST(Alpaca, ReloadingTheSettingsDropsAConnectionUnderWay) {
    AlpacaRig rig(kShortTimeoutMs);
    // The silent device keeps the connect under way.
    rig.device.silent = true;
    rig.app.ctx.mount->mAscomConnect_Click();
    ASSERT_TRUE(rig.app.ctx.mount->connecting());
    rig.app.ctx.settings.Interface = InterfaceLx200;
    rig.app.ctx.settings.LX200Port = 1;
    // Reloading with another interface ends the pending connect at once.
    rig.app.ctx.mount->InitTelescope();
    EXPECT_FALSE(rig.app.ctx.mount->connecting());
    settleAlpaca(rig.app.ctx);
    EXPECT_FALSE(rig.app.ctx.mount->connected());
    EXPECT_TRUE(rig.messages().isEmpty()) << "the dropped connection reports nothing";
    EXPECT_EQ(rig.app.eventsWith("log:ASCOM connection dropped").size(), 1);
}

TEST(Alpaca, TheChooserListsFoundTelescopesAndTakesATypedAddress) {
    RecordingPeerMount mount;
    sim::AlpacaDevice device{mount};
    ASSERT_TRUE(device.start(QHostAddress::LocalHost, 0, 0));
    AlpacaChooser chooser("", AlpacaDiscovery::Target{{QHostAddress(QHostAddress::LocalHost)}, device.discoveryPort()});
    // The widgets are found by their object names.
    auto* list = chooser.findChild<QListWidget*>("ListTelescopes");
    auto* address = chooser.findChild<QLineEdit*>("TextAddress");
    ASSERT_TRUE(list && address);
    // Discovery fills the list, and each row shows the name followed by the identifier in
    // parentheses.
    ASSERT_TRUE(waitFor([list] { return list->count() == 1; }));
    EXPECT_EQ(list->item(0)->text(), "Orrinel simulated telescope  (" + device.identifier() + ")");
    // Choosing a row copies its identifier into the address field.
    list->setCurrentRow(0);
    EXPECT_EQ(address->text(), device.identifier());

    address->setText("not an address");
    // Text that is no address keeps the dialog open with a note, while a REST URL is accepted and
    // reduced to host:port/number.
    chooser.accept();
    EXPECT_EQ(chooser.result(), QDialog::Rejected) << "stays open";
    EXPECT_TRUE(chooser.findChild<QLabel*>("LabelNote")->text().startsWith("Not a telescope address"));
    address->setText("http://10.0.0.5:11111/api/v1/telescope/3");
    chooser.accept();
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
    EXPECT_EQ(chooser.chosen(), "10.0.0.5:11111/3");
}

} // namespace
