/*
 * Checks how the mount connection opens and closes for the parallel-port and plug-in interfaces,
 * how a parallel port that cannot be opened is reported and retried, and how serial port probing
 * behaves when it is turned off in settings. Each test builds an AppFixture, sets interface
 * settings and then calls InitTelescope, the connect menu item, a settings load or portabfragen.
 * It then checks connected(), the status bar text, the visibility of Framemove, log events and
 * prompts.
 */
#include "mount/MountConnection.h"
#include "platform/ProfileFile.h"
#include "settings/SettingsLoader.h"
#include "support/AppFixture.h"
#include "support/SimPlugin.h"

#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

TEST(MountConnection, ParallelPortConnectsAtOnceAndClearsOnlyItsOwnLines) {
    AppFixture app;
    GuideSettings& s = app.ctx.settings;
    s.Interface = InterfaceParallel;
    s.LPTPortMove = 888;
    // The masks 48 (0x30) and 192 (0xC0) together cover bits 4 to 7.
    s.RAMask = 48;
    s.DEMask = 192;
    app.ctx.mount->InitTelescope();
    EXPECT_TRUE(app.ctx.mount->connected());
    EXPECT_EQ(app.ctx.form1.text("StatusBar1-1"), "Telescope: Parallelport");
    EXPECT_TRUE(app.ctx.form1.isVisible("Framemove"));

    app.port.Out32(888, 0xFF); // every line high, ours and others'
    app.ctx.mount->DisconnectFromTeleskope();
    // Disconnecting clears only the masked bits: 0xFF & ~(0x30 | 0xC0) = 0x0F, so the other lines
    // keep their state.
    EXPECT_EQ(app.port.Inp32(888), 0x0F);
    EXPECT_FALSE(app.ctx.mount->connected());
    EXPECT_EQ(app.ctx.form1.text("StatusBar1-1"), "Telescope: DISCONNECTED");
    EXPECT_FALSE(app.ctx.form1.isVisible("Framemove"));
}

TEST(MountConnection, AParallelPortThatCannotBeOpenedLeavesTheMountDisconnectedAndSaysWhy) {
    AppFixture app;
    // Port 888 now fails with this reason text; setting an empty text later makes it usable again.
    app.port.port.setUnavailable(888, "/dev/parport0: No such file or directory");
    app.program.startup(false); // the default configuration guides through the parallel port
    EXPECT_FALSE(app.ctx.mount->connected());
    EXPECT_EQ(app.ctx.form1.text("StatusBar1-1"), "Telescope: no parallel port");
    EXPECT_FALSE(app.ctx.form1.isVisible("Framemove", false));
    EXPECT_TRUE(app.eventsWith("log:Telescope connected via LPT").isEmpty());
    EXPECT_EQ(app.eventsWith("log:LPT port 888 cannot be opened: /dev/parport0: No such file").size(), 1);
    const QStringList messages = app.prompts.script.messages();
    // The prompts are the version notice and then the port failure, so the port message is at
    // index 1.
    ASSERT_EQ(messages.size(), 2); // the version notice, then the port
    EXPECT_EQ(messages[1], "Couldn't open the parallel port: 888 (/dev/parport0: No such file or directory)");

    // Every settings load connects again; the message is said once per run.
    app.ctx.settingsLoader->LoadSettings();
    EXPECT_FALSE(app.ctx.mount->connected());
    // The reload retries and logs the failure a second time, but no second prompt appears.
    EXPECT_EQ(app.prompts.script.messages().size(), 2);
    EXPECT_EQ(app.eventsWith("log:LPT port 888 cannot be opened").size(), 2);

    // A port that works again connects from the menu.
    app.port.port.setUnavailable(888, QString());
    app.ctx.mount->mAscomConnect_Click();
    EXPECT_TRUE(app.ctx.mount->connected());
    EXPECT_EQ(app.ctx.form1.text("StatusBar1-1"), "Telescope: Parallelport");
}

TEST(MountConnection, PluginMountShowsItsNameAndSharesTheLibraryWithTheCamera) {
    // Runs once with a video camera and once with the plug-in camera; when the camera shares the
    // library, disconnecting the mount must not log that the external telescope was closed.
    for (const bool cameraToo : {false, true}) {
        AppFixture app;
        SimPlugin sim;
        ASSERT_TRUE(sim.load(app.ctx));
        app.ctx.settings.Interface = InterfacePlugin;
        app.ctx.settings.CaptureDriver = cameraToo ? CapturePlugin : CaptureVideo;
        app.ctx.mount->InitTelescope();
        ASSERT_TRUE(app.ctx.mount->connected());
        EXPECT_TRUE(app.ctx.form1.text("StatusBar1-1").startsWith("Telescope: "));
        EXPECT_GT(app.ctx.form1.text("StatusBar1-1").size(), QString("Telescope: ").size());

        app.ctx.mount->mAscomConnect_Click(); // disconnect
        EXPECT_FALSE(app.ctx.mount->connected());
        EXPECT_EQ(app.eventsWith("log:external telescope closed").size(), cameraToo ? 0 : 1);
        EXPECT_EQ(app.eventsWith("log:ext telescope disconnected").size(), 1);
    }
}

TEST(MountConnection, ComCheckZeroOffersAllPortsWithoutOpeningAny) {
    AppFixture app;
    app.ctx.paths.SettingsFilePath = app.home.file("settings.ini");
    // COMCHECK=0 in the DEBUG section turns port probing off.
    ProfileFile::writeString("DEBUG", "COMCHECK", "0", app.ctx.paths.SettingsFilePath);
    int probes = 0;
    // The probe counts its calls and reports every port as unusable, so any call would show in
    // probes.
    app.ctx.mount->serialProbe = [&probes](const QString&, QString*) { return ++probes, false; };
    app.ctx.mount->portabfragen();
    EXPECT_EQ(probes, 0);
    // With probing off, every port from 1 to 25 must be marked available.
    for (int n = 1; n <= 25; ++n)
        EXPECT_TRUE(app.ctx.mount->ComPortAvailable[n]) << n;
    EXPECT_EQ(app.eventsWith("log:Check of Com ports disabled, all com ports are allowed").size(), 1);
}

} // namespace
