// The five named configurations: the configurations window's engine and the Configuration menu.

#include "mount/MountConnection.h"
#include "platform/ProfileFile.h"
#include "settings/ConfigurationsDialog.h"
#include "settings/SettingsLoader.h"
#include "support/AppFixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace orrinel;
using orrinel::test::AppFixture;

namespace {

// The fixture points the settings file into the temporary home and has the loader's library probe
// report every library name as present.
class Configurations : public ::testing::Test {
protected:
    Configurations() {
        app.ctx.paths.SettingsFilePath = app.settingsFile();
        app.ctx.settingsLoader->setLibraryProbe([](const QString&) { return true; });
    }
    // The ProfileFile cache is cleared after writing, so later reads see the new file instead of
    // contents read before.
    void write(const QString& name, const QByteArray& text) {
        QFile f(app.home.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        ProfileFile::clearCache();
    }
    // The list of configurations is loaded before the settings that the chosen configuration
    // selects.
    void start() {
        app.ctx.settingsLoader->LoadConfigurationList();
        app.ctx.settingsLoader->LoadSettings();
    }
    // The menu as the user sees it: the captions of the visible items, the ticked one marked.
    QStringList menu() const {
        QStringList items;
        const ControlModel& ui = app.ctx.form1;
        // A hidden parent menu means no items at all, whatever the state of the five children.
        if (!ui.isVisible("mConf")) return items;
        // Items 1 to 5 are read in order, and a ticked item gets a leading "*" before its caption.
        for (int n = 1; n <= 5; ++n) {
            const QString item = QStringLiteral("mConfig-%1").arg(n);
            if (ui.isVisible(item)) items << (ui.isChecked(item) ? QStringLiteral("*") : QString()) + ui.text(item);
        }
        return items;
    }
    // This counts the settings-load log lines, so a test can prove that a save did not reload the
    // settings.
    int loads() const { return static_cast<int>(app.eventsWith("log:Configuration: ").size()); }
    QStringList messages() const { return app.prompts.script.messages(); }

    AppFixture app;
};

TEST_F(Configurations, WindowShowsNamesAndFlags) {
    write("settings.ini", "[Configuration]\nConfigName2=Travel\nConfigEnabled2=1\n");
    write("language.lng", "[Commands]\nconfigname=Name der Konfiguration\n");
    app.ctx.language.setFolder(app.home.path());
    start();
    ConfigurationsDialog dialog(app.ctx);
    dialog.open();
    const ControlModel& ui = dialog.controls();
    // The labels take the translated "configname" text from the language file plus a 1-based
    // number, while the control index starts at 0.
    EXPECT_EQ(ui.text("LabelConfigName-0"), "Name der Konfiguration 1:");
    EXPECT_EQ(ui.text("LabelConfigName-4"), "Name der Konfiguration 5:");
    EXPECT_EQ(ui.text("TextConfigurationName-1"), "Travel");
    EXPECT_EQ(ui.text("CheckConfiguaration-1"), "Activate configuration 2");
    EXPECT_TRUE(ui.isChecked("CheckConfiguaration-1"));
    EXPECT_FALSE(ui.isChecked("CheckConfiguaration-2"));
    // Configuration 1 has no check box; it is always on, as the menu tests show.
    EXPECT_FALSE(ui.names().contains("CheckConfiguaration-0"));
    EXPECT_FALSE(app.eventsWith("log:reading configuration 2 Travel - True").isEmpty());
}

TEST_F(Configurations, EnablingFourShowsTheMenuWithOneAndFour) {
    start();
    // With only configuration 1 enabled, the parent menu stays hidden.
    EXPECT_TRUE(menu().isEmpty()); // only configuration 1: no menu
    ConfigurationsDialog dialog(app.ctx);
    dialog.open();
    // Index 3 is configuration 4, because the check box indices are 0-based.
    dialog.controls().setChecked("CheckConfiguaration-3", true);
    const int before = loads();
    ASSERT_TRUE(dialog.CommandSave_Click());
    EXPECT_TRUE(dialog.isClosed());
    EXPECT_EQ(menu(), QStringList({"*Configuration 1", "Configuration 4"}));
    EXPECT_EQ(loads(), before); // names and flags only: the settings are not reloaded
    // The flags are stored as "1" or "0" under [Configuration] in the settings file, one key per
    // configuration.
    EXPECT_EQ(ProfileFile::readString("Configuration", "ConfigEnabled4", "", 10, app.settingsFile()), "1");
    EXPECT_EQ(ProfileFile::readString("Configuration", "ConfigEnabled2", "", 10, app.settingsFile()), "0");
    EXPECT_FALSE(app.eventsWith("log:writeing configuration 4 Configuration 4 - 1").isEmpty());
    EXPECT_FALSE(app.eventsWith("log:writeing configuration 1 Configuration 1 - 1").isEmpty());
}

TEST_F(Configurations, RenamingChangesTheMenuAtOnceAndLongNamesComeBackCut) {
    write("settings.ini", "[Configuration]\nConfigEnabled3=1\n");
    start();
    ConfigurationsDialog dialog(app.ctx);
    dialog.open();
    const QString forty = QStringLiteral("Newtonian 200/1000 with coma corrector!!");
    // The name is exactly 40 characters long, so the cut in the menu can be seen.
    ASSERT_EQ(forty.size(), 40);
    dialog.controls().setText("TextConfigurationName-0", "Refractor 80");
    dialog.controls().setText("TextConfigurationName-2", forty);
    ASSERT_TRUE(dialog.CommandSave_Click());
    // The menu caption is cut to 29 characters, while the settings file keeps the full name.
    EXPECT_EQ(menu(), QStringList({"*Refractor 80", forty.left(29)}));
    EXPECT_EQ(ProfileFile::readString("Configuration", "ConfigName3", "", 100, app.settingsFile()), forty);

    // Abort writes nothing.
    ConfigurationsDialog second(app.ctx);
    second.open();
    second.controls().setText("TextConfigurationName-0", "Changed");
    // Abort closes the dialog without writing, so the name saved by the first dialog remains.
    second.CommandAbort_Click();
    EXPECT_TRUE(second.isClosed());
    EXPECT_EQ(ProfileFile::readString("Configuration", "ConfigName1", "", 100, app.settingsFile()), "Refractor 80");
}

TEST_F(Configurations, SwitchingLoadsTheWholeSetUpAndBack) {
    write("settings.ini", "[Configuration]\nConfigEnabled2=1\n");
    write("config1.ini", "[Global]\nguidescope=1200\n[Guide]\nInterface=6\n[Vector]\nCameraAngle=42\n");
    start();
    EXPECT_FLOAT_EQ(app.ctx.settings.guidescope, 1200.0f);
    EXPECT_EQ(menu(), QStringList({"*Configuration 1", "Configuration 2"}));

    // Switching reads config2.ini, and because that file is missing every value falls back to its
    // default.
    mConfig_Click(app.ctx, 2); // config2.ini does not exist: every default
    EXPECT_EQ(app.ctx.settings.ConfigNumber, 2);
    EXPECT_EQ(app.ctx.paths.ConfigFilePath, app.home.file("config2.ini"));
    EXPECT_FLOAT_EQ(app.ctx.settings.guidescope, 800.0f);
    EXPECT_EQ(app.ctx.settings.Interface, InterfaceParallel);
    EXPECT_FLOAT_EQ(app.ctx.g.CameraAngle, 0.0f);
    EXPECT_EQ(menu(), QStringList({"Configuration 1", "*Configuration 2"}));
    EXPECT_EQ(ProfileFile::readString("Configuration", "ConfigNumber", "", 10, app.settingsFile()), "2");
    EXPECT_FALSE(app.eventsWith("log:selected configuration:2").isEmpty());
    EXPECT_FALSE(QFile::exists(app.home.file("config2.ini"))); // loading creates no file

    mConfig_Click(app.ctx, 1);
    // Switching back reads config1.ini again, restoring the values written at the start.
    EXPECT_FLOAT_EQ(app.ctx.settings.guidescope, 1200.0f);
    EXPECT_EQ(app.ctx.settings.Interface, InterfacePlugin);
    EXPECT_FLOAT_EQ(app.ctx.g.CameraAngle, 42.0f);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(Configurations, DisablingTheActiveOneWarnsAndKeepsIt) {
    write("settings.ini", "[Configuration]\nConfigNumber=3\nConfigEnabled3=1\nConfigEnabled2=1\n");
    start();
    ConfigurationsDialog dialog(app.ctx);
    dialog.open();
    dialog.controls().setChecked("CheckConfiguaration-2", false);
    ASSERT_TRUE(dialog.CommandSave_Click());
    EXPECT_EQ(messages(), QStringList({"Warning: Actual configuration not enabled!"}));
    EXPECT_EQ(app.ctx.settings.ConfigNumber, 3);
    EXPECT_EQ(app.ctx.paths.ConfigFilePath, app.home.file("config3.ini"));
    // Configuration 3 stays active and ticked, but it is hidden from the menu because it is no
    // longer enabled.
    EXPECT_EQ(menu(), QStringList({"Configuration 1", "Configuration 2"})); // 3 ticked but hidden
    EXPECT_TRUE(app.ctx.form1.isChecked("mConfig-3"));
}

TEST_F(Configurations, ASettingsFileThatCannotBeWrittenChangesNothing) {
    write("settings.ini", "[Configuration]\nConfigEnabled2=1\n");
    start();
    QFile::remove(app.settingsFile());
    // A folder at the settings path makes every write to that file fail.
    ASSERT_TRUE(QDir().mkpath(app.settingsFile())); // a folder where the file should be

    ConfigurationsDialog dialog(app.ctx);
    dialog.open();
    dialog.controls().setText("TextConfigurationName-0", "Renamed");
    // A failed save returns false and keeps the dialog open, and the names in memory keep their
    // old values.
    EXPECT_FALSE(dialog.CommandSave_Click());
    EXPECT_FALSE(dialog.isClosed());
    EXPECT_EQ(app.ctx.settings.Configurations[0].ConfigName, "Configuration 1");
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith("The configurations could not be saved:"));

    // Switching also has to store the configuration number in the settings file, so it fails too
    // and configuration 1 stays selected and ticked.
    mConfig_Click(app.ctx, 2);
    EXPECT_EQ(app.ctx.settings.ConfigNumber, 1);
    EXPECT_TRUE(app.ctx.form1.isChecked("mConfig-1"));
    EXPECT_FALSE(app.ctx.form1.isChecked("mConfig-2"));
    ASSERT_EQ(messages().size(), 2);
    EXPECT_TRUE(messages()[1].startsWith("The configuration could not be changed:"));
}

TEST(SerialPorts, ProbeOffersThePortsThatOpenAndNamesTheirDevices) {
    AppFixture app;
    app.ctx.paths.SettingsFilePath = app.settingsFile();
    QFile f(app.settingsFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[SerialPorts]\nCOM7=/dev/serial/by-id/usb-mount\n");
    f.close();
    ProfileFile::clearCache();
    QStringList tried;
    // The probe records each device it is asked for, always sets a reason, and opens only
    // /dev/ttyUSB0 and any by-id path.
    app.ctx.mount->serialProbe = [&](const QString& device, QString* why) {
        tried << device;
        *why = QStringLiteral("Permission denied");
        return device == QLatin1String("/dev/ttyUSB0") || device.contains(QLatin1String("by-id"));
    };
    app.ctx.mount->portabfragen();
    // 25 candidates are tried, where COMn is entry n-1. COM7 takes its device from the
    // [SerialPorts] mapping in the settings file instead of the built-in name.
    ASSERT_EQ(tried.size(), 25);
    EXPECT_EQ(tried[0], "/dev/ttyS0");
    EXPECT_EQ(tried[4], "/dev/ttyUSB0");
    EXPECT_EQ(tried[6], "/dev/serial/by-id/usb-mount");
    EXPECT_EQ(tried[12], "/dev/ttyACM0");
    EXPECT_EQ(tried[24], "/dev/rfcomm4");
    for (int n = 1; n <= 25; ++n)
        EXPECT_EQ(app.ctx.mount->ComPortAvailable[n], n == 5 || n == 7) << n;
    EXPECT_FALSE(app.eventsWith("log:Checking com ports available").isEmpty());
    EXPECT_FALSE(app.eventsWith("log:com 5 available").isEmpty());

    // COMCHECK other than 1: every port offered, none opened.
    ASSERT_TRUE(ProfileFile::writeString("DEBUG", "COMCHECK", "0", app.settingsFile()));
    tried.clear();
    app.ctx.mount->portabfragen();
    EXPECT_TRUE(tried.isEmpty());
    for (int n = 1; n <= 25; ++n)
        EXPECT_TRUE(app.ctx.mount->ComPortAvailable[n]) << n;
    EXPECT_FALSE(app.eventsWith("log:Check of Com ports disabled, all com ports are allowed").isEmpty());
}

} // namespace
