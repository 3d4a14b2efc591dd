/*
 * Drives the GPUSB mount interface end to end through a fake HID port. GpusbRig installs a port
 * factory that hands the connection a FakeHidPort and keeps a pointer to it, so each test can read
 * the output reports written, change the device's presence or make writes fail. The tests connect
 * through the menu or ConnectToTeleskope, queue pending RA and DEC amounts, and advance the
 * fixture clock in 10 ms steps. They then check the exact report sequence, the status bar, the log
 * events and the prompts shown.
 */
#include "mount/Gpusb.h"
#include "mount/MountConnection.h"
#include "mount/MoveExecutor.h"
#include "support/AppFixture.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

struct GpusbRig {
    GpusbRig() {
        // The factory runs when the connection opens a port, and hid always points at the most
        // recent port; presence is copied from plugged at that moment, so plugged must be set
        // before the connect.
        app.ctx.mount->makeGpusbPort = [this] {
            auto port = std::make_unique<FakeHidPort>();
            hid = port.get();
            hid->present = plugged;
            return port;
        };
        GuideSettings& s = app.ctx.settings;
        s.Interface = InterfaceGpusb;
        // A delay of 0 gives no settle ticks, so the main timer comes back on the same tick that
        // stops the last axis.
        s.delayafterslew = 0;
        s.RADESameTime = true;
        app.ctx.moves->pStartMessageCapture();
        // Timer1 must be on so the first step runs a main tick, which is what starts the pending
        // moves.
        app.ctx.form1.setEnabled("Timer1", true);
    }
    // Each step advances the clock by 10 ms, then runs a main tick while Timer1 is enabled, or
    // fires the move timer while a move holds Timer1 off.
    void step(int n) {
        for (int i = 0; i < n; ++i) {
            app.clock.advanceMs(10);
            if (app.ctx.form1.isEnabled("Timer1", false))
                app.tick();
            else
                app.moveTimer->fire();
        }
    }
    AppFixture app;
    FakeHidPort* hid = nullptr;
    bool plugged = true;
};

TEST(Gpusb, ConnectMoveAndDisconnectAsOutputReports) {
    GpusbRig rig;
    rig.app.ctx.mount->InitTelescope();
    EXPECT_FALSE(rig.app.ctx.mount->connected());
    rig.app.ctx.mount->mAscomConnect_Click();
    ASSERT_TRUE(rig.app.ctx.mount->connected());
    EXPECT_EQ(rig.hid->vendor, 0x134A);
    EXPECT_EQ(rig.hid->product, 0x9020);
    EXPECT_EQ(rig.app.ctx.form1.text("StatusBar1-1"), "Telescope: GPUSB");
    EXPECT_TRUE(rig.app.ctx.form1.isVisible("Framemove"));

    rig.app.ctx.g.PendingRA = 3;  // east: the RA- line
    rig.app.ctx.g.PendingDE = -2; // south: the Dec+ line
    // Six steps are the main tick that starts both axes, followed by enough move ticks for the
    // three-tick RA move to stop.
    rig.step(6);
    // A second click toggles the connection off, which adds the final two reports to the expected
    // list.
    rig.app.ctx.mount->mAscomConnect_Click();
    const std::vector<std::uint8_t> expected = {
        0x00, 0x00, 0x20,       // reset, green, LED on
        0x28, 0x38,             // Dec+ asserted, LED red
        0x39, 0x39,             // RA- asserted, LED red
        0x31, 0x31, 0x21,       // DE stops first (2 ticks): Dec+ and Dec- released, green
        0x21, 0x20, 0x20,       // then RA: RA+ and RA- released, green
        0x20, 0x00,             // disconnect: all lines released, LED off
    };
    // writes holds every output report in order, so comparing the whole vector also proves that no
    // report is written between the listed ones.
    EXPECT_EQ(rig.hid->writes, expected);
    EXPECT_FALSE(rig.hid->isOpen());
    EXPECT_EQ(rig.app.eventsWith("log:GPUSB closed").size(), 1);
}

TEST(Gpusb, PluggedInAfterAFailedConnectItConnectsWithoutARestart) {
    GpusbRig rig;
    rig.plugged = false;
    rig.app.ctx.mount->ConnectToTeleskope();
    EXPECT_FALSE(rig.app.ctx.mount->connected());
    EXPECT_EQ(rig.app.prompts.script.messages(), QStringList{"Unable to open Shoestring GPUSB interface"});
    EXPECT_EQ(rig.app.eventsWith("log:GPUSB cannot be connected").size(), 1);
    // The device becomes present on the port already handed out, and the second attempt must
    // connect without a new program start.
    rig.hid->present = true;
    rig.app.ctx.mount->ConnectToTeleskope();
    EXPECT_TRUE(rig.app.ctx.mount->connected());
}

TEST(Gpusb, UnpluggedMidMoveTheMoveEndsAndConnectIsUntickedOnce) {
    GpusbRig rig;
    rig.app.ctx.mount->ConnectToTeleskope();
    ASSERT_TRUE(rig.app.ctx.mount->connected());
    rig.app.ctx.g.PendingDE = 10;
    rig.step(2);
    ASSERT_TRUE(rig.app.ctx.g.MovingDE);
    // From here on every report fails mid-move; the move must still end and the connection must
    // drop.
    rig.hid->failWrites = true;
    rig.step(20);
    // Anything posted to the event loop by the failure is handled before the checks.
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.app.ctx.g.MovingDE);
    EXPECT_FALSE(rig.app.ctx.mount->connected());
    EXPECT_EQ(rig.app.eventsWith("log:Telescope connection lost: GPUSB").size(), 1);
    // Twenty failing steps must still produce only one prompt and one loss log line.
    EXPECT_EQ(rig.app.prompts.script.messages().size(), 1);
    EXPECT_TRUE(rig.app.ctx.form1.isEnabled("Timer1", false)) << "the main timer runs again";
}

} // namespace
