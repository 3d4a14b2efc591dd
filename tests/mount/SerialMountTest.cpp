/*
 * Tests the serial mount link against a simulated peer that listens on a pseudo-terminal and hands
 * the motions it decodes to a recording mount. SerialRig maps COM3 in the settings profile to that
 * terminal and sets both mount ports to 3. Its step method moves the app clock and the mount clock
 * together, runs one timer and then pumps the peer. The tests drive connect, pending guide moves
 * and disconnect, then compare the exact bytes the peer received, the recorded moves, the form's
 * state and the logged events.
 */
#include "mount/MountConnection.h"
#include "mount/MoveExecutor.h"
#include "platform/ProfileFile.h"
#include "sim/peers/SerialPeer.h"
#include "support/AppFixture.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

// A mount that only records its moves.
class RecordingPeerMount final : public sim::PeerMount {
public:
    // Reports the clock that step advances, so the peer's sense of time keeps pace with the app
    // clock.
    std::int64_t nowMs() const override { return now; }
    // Each decoded motion adds one (ra, dec) pair; the tests check these pairs against the
    // commands that were sent.
    void move(std::int32_t ra, std::int32_t dec, bool) override { moves.push_back({ra, dec}); }
    bool isMovingRA() const override { return false; }
    bool isMovingDE() const override { return false; }
    // 7.5 / 3600 degrees per second is 7.5 arcseconds per second on both axes.
    double guideRateDegPerSec(bool) const override { return 7.5 / 3600; }
    std::int64_t now = 0;
    std::vector<std::pair<int, int>> moves;
};

// The program with a serial mount on a pseudo-terminal named as COM3.
struct SerialRig {
    SerialRig() {
        EXPECT_TRUE(peer.open());
        app.ctx.paths.SettingsFilePath = app.home.file("settings.ini");
        // Port 3 only reaches the pseudo-terminal through this COM3 entry; with no entry, opening
        // the port fails as in the later case table.
        EXPECT_TRUE(ProfileFile::writeString("SerialPorts", "COM3", QString::fromStdString(peer.devicePath()),
                                             app.ctx.paths.SettingsFilePath));
        GuideSettings& s = app.ctx.settings;
        s.LX200Port = 3;
        s.MasterMountPort = 3;
        // No pause after a slew, so moves begin on the next tick.
        s.delayafterslew = 0;
        // Both axes move together; the MasterMount test relies on this to send one command for RA
        // and DE.
        s.RADESameTime = true;
        app.ctx.moves->pStartMessageCapture();
        app.ctx.form1.setEnabled("Timer1", true);
    }
    // Each iteration stands for 10 ms. When Timer1 is enabled the app tick runs, otherwise the
    // move timer fires; the pump afterwards lets the peer answer before the next iteration.
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            app.clock.advanceMs(10);
            mount.now += 10;
            if (app.ctx.form1.isEnabled("Timer1", false))
                app.tick();
            else
                app.moveTimer->fire();
            peer.pump();
        }
    }
    AppFixture app;
    RecordingPeerMount mount;
    sim::SerialPeer peer{mount};
};

TEST(SerialMount, Lx200SendsGuideRateFirstMovesAndStopsAllOnDisconnect) {
    SerialRig rig;
    AppFixture& app = rig.app;
    app.ctx.settings.Interface = InterfaceLx200;
    app.ctx.mount->InitTelescope();
    EXPECT_EQ(app.eventsWith("log:LX200 Ser Port Set3").size(), 1);
    EXPECT_FALSE(app.ctx.mount->connected()) << "LX200 waits for the user's Connect";

    app.ctx.mount->mAscomConnect_Click();
    rig.peer.pump();
    ASSERT_TRUE(app.ctx.mount->connected());
    // Connecting writes this exact stream and nothing else before any motion.
    EXPECT_EQ(rig.peer.received(), "#:RG#");
    EXPECT_EQ(app.ctx.form1.text("StatusBar1-1"), "Telescope: LX200");
    EXPECT_TRUE(app.ctx.form1.isVisible("Framemove"));
    EXPECT_TRUE(app.ctx.form1.isVisible("FrameFocus"));
    EXPECT_EQ(app.eventsWith("log:LX200 Telescope connected").size(), 1);

    // The mount times a guide pulse itself ...
    app.ctx.settings.CheckLX200MoveGuide = true;
    app.ctx.g.PendingDE = 123;
    // The stream checked below shows a pending 123 sent as the single timed pulse ":Mgn1230#",
    // which the mount records as (0, 1230).
    rig.step(130);
    // ... otherwise the move runs until its stop command, 51 ticks later.
    app.ctx.settings.CheckLX200MoveGuide = false;
    app.ctx.g.PendingRA = -50;
    rig.step(2);
    // Two steps are enough to start the untimed westward move.
    EXPECT_EQ(rig.peer.commands().back(), ":Mw#");
    rig.step(60);
    app.ctx.mount->mAscomConnect_Click();
    rig.peer.pump();
    // After the moves, disconnecting adds stop commands for west, east and all motion.
    EXPECT_EQ(rig.peer.received(), "#:RG##:Mgn1230##:Mw##:Qw##:Qe##:Q#");
    // The peer recognised every command it was sent.
    EXPECT_TRUE(rig.peer.unknown().empty());
    ASSERT_EQ(rig.mount.moves.size(), 2u);
    EXPECT_EQ(rig.mount.moves[0], std::make_pair(0, 1230));
    // The westward move lasts 51 steps of 10 ms each, which gives -510.
    EXPECT_EQ(rig.mount.moves[1].first, -510) << "51 ticks of motion westwards";
    EXPECT_FALSE(app.ctx.mount->connected());
    EXPECT_FALSE(app.ctx.form1.isVisible("FrameFocus"));
    EXPECT_EQ(app.eventsWith("log:LX200 disconnected").size(), 1);
}

TEST(SerialMount, MasterMountSendsOneCommandForBothAxesAndNothingOnDisconnect) {
    SerialRig rig;
    AppFixture& app = rig.app;
    app.ctx.settings.Interface = InterfaceMasterMount;
    app.ctx.mount->InitTelescope();
    EXPECT_EQ(app.eventsWith("log:Mastermount COM set3").size(), 1);
    app.ctx.mount->ConnectToTeleskope();
    ASSERT_TRUE(app.ctx.mount->connected());
    EXPECT_EQ(app.ctx.form1.text("StatusBar1-1"), "Telescope: MASTERMOUNT");
    EXPECT_TRUE(app.ctx.form1.isVisible("Framemove"));
    // The focus frame is shown for LX200 but not for MasterMount.
    EXPECT_FALSE(app.ctx.form1.isVisible("FrameFocus", false));

    app.ctx.g.PendingRA = 50;
    app.ctx.g.PendingDE = -12;
    rig.step(3);
    app.ctx.mount->DisconnectFromTeleskope();
    rig.peer.pump();
    // A single command carries both axes: pending 50 and -12 are sent as 500 and -120, and
    // disconnecting sends nothing after it.
    EXPECT_EQ(rig.peer.received(), ":PGE?  500 -120\r");
    ASSERT_EQ(rig.mount.moves.size(), 1u);
    EXPECT_EQ(rig.mount.moves[0], std::make_pair(500, -120));
    EXPECT_EQ(app.eventsWith("log:Mastermount disconnected").size(), 1);
}

TEST(SerialMount, APortThatCannotBeSetOrOpenedIsNamedInOneMessage) {
    struct Case {
        int interface;
        int port;
        const char* device; // [SerialPorts] COMn, "" for the table's own
        const char* message;
        const char* log;
    };
    // The first case maps COM3 to a path that does not exist. The second maps nothing, so port 0
    // has no device.
    const Case cases[] = {
        {InterfaceLx200, 3, "/nonexistent/tty-orrinel", "Couldn't open serial port: com3 (/nonexistent/tty-orrinel",
         "log:Serial LX200Port error-1: 3 ERRNUM:"},
        {InterfaceMasterMount, 0, "", "Couldn't open serial port: com0 (no serial device stands for port number 0)",
         "log:Serial MasterMount error: 0 ERRNUM:8002"},
    };
    for (const Case& c : cases) {
        AppFixture app;
        app.ctx.paths.SettingsFilePath = app.home.file("settings.ini");
        // A device is written to the profile only when the case names one.
        if (*c.device) ProfileFile::writeString("SerialPorts", QStringLiteral("COM%1").arg(c.port), c.device, app.ctx.paths.SettingsFilePath);
        app.ctx.settings.Interface = c.interface;
        app.ctx.settings.LX200Port = app.ctx.settings.MasterMountPort = c.port;
        app.ctx.mount->InitTelescope();
        app.ctx.mount->mAscomConnect_Click();
        EXPECT_FALSE(app.ctx.mount->connected());
        EXPECT_FALSE(app.ctx.form1.isVisible("Framemove", false));
        const QStringList messages = app.prompts.script.messages();
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_TRUE(messages.back().startsWith(c.message)) << messages.back().toStdString();
        EXPECT_FALSE(app.eventsWith(c.log).isEmpty()) << c.log;
        // Starting moves on a closed port leaves them pending.
        app.ctx.g.PendingDE = 10;
        app.ctx.moves->StartMovements();
        EXPECT_EQ(app.ctx.g.PendingDE, 10);
    }
}

TEST(SerialMount, APortThatVanishesMidMoveUnticksConnectAndSaysSoOnce) {
    AppFixture app;
    RecordingPeerMount mount;
    auto peer = std::make_unique<sim::SerialPeer>(mount);
    ASSERT_TRUE(peer->open());
    app.ctx.paths.SettingsFilePath = app.home.file("settings.ini");
    ProfileFile::writeString("SerialPorts", "COM3", QString::fromStdString(peer->devicePath()), app.ctx.paths.SettingsFilePath);
    app.ctx.settings.Interface = InterfaceLx200;
    app.ctx.settings.LX200Port = 3;
    app.ctx.settings.CheckLX200MoveGuide = false;
    app.ctx.moves->pStartMessageCapture();
    app.ctx.form1.setEnabled("Timer1", true);
    app.ctx.mount->InitTelescope();
    app.ctx.mount->ConnectToTeleskope();
    ASSERT_TRUE(app.ctx.mount->connected());
    app.ctx.g.PendingDE = 20;
    app.tick(); // starts the move
    ASSERT_TRUE(app.ctx.g.MovingDE);
    // Destroying the peer removes the terminal while the move is still running.
    peer.reset(); // the adapter is pulled: the terminal goes away
    app.moveTimer->fire(25); // the stop cannot be written
    // Lets queued Qt events run, so the effects of the failed write are in place before the
    // checks.
    QCoreApplication::processEvents();
    EXPECT_FALSE(app.ctx.g.MovingDE);
    EXPECT_FALSE(app.ctx.mount->connected());
    EXPECT_EQ(app.ctx.form1.text("StatusBar1-1"), "Telescope: DISCONNECTED");
    EXPECT_EQ(app.eventsWith("log:Telescope connection lost: ").size(), 1);
    const QStringList messages = app.prompts.script.messages();
    // Losing the connection produces exactly one prompt.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("The connection to the telescope was lost: ")) << messages[0].toStdString();
    // Further ticks and a second loss say nothing more.
    app.moveTimer->fire(10);
    QCoreApplication::processEvents();
    EXPECT_EQ(app.prompts.script.messages().size(), 1);
}

} // namespace
