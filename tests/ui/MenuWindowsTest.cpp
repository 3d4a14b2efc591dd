// The main window's menu entries that open the options dialog, the configurations window and the
// about box, and switch configurations.

#include "app/widgets/MainWindow.h"
#include "platform/ProfileFile.h"
#include "settings/widgets/ConfigurationsWindow.h"
#include "settings/widgets/OptionsWindow.h"
#include "support/AppFixture.h"
#include "ui/widgets/SplashWindow.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <gtest/gtest.h>

using namespace orrinel;
using orrinel::test::AppFixture;

namespace {

TEST(MenuWindows, GeneralHelpAndConfigurationMenus) {
    AppFixture app;
    {
        // The braces close the QFile before the cache is cleared and the main window is built, so
        // the settings are on disk when they are read.
        QFile f(app.settingsFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Setup]\nVersion=2.0.25\n[Configuration]\nConfigEnabled2=1\nConfigName2=Travel\n");
    }
    ProfileFile::clearCache();
    MainWindow window(app.ctx);
    window.startup(false);

    window.findChild<QAction*>("mSetup")->trigger();
    auto* options = window.findChild<OptionsWindow*>("Form2");
    ASSERT_NE(options, nullptr);
    EXPECT_TRUE(options->isVisible());
    window.findChild<QAction*>("mSetup")->trigger(); // a second click raises the open one
    EXPECT_EQ(window.findChildren<OptionsWindow*>().size(), 1);

    // Each of these entries creates its window as a child of the main window, under the object
    // name looked up here.
    window.findChild<QAction*>("mConfigurations")->trigger();
    ASSERT_NE(window.findChild<ConfigurationsWindow*>("Form3"), nullptr);

    window.findChild<QAction*>("mabout")->trigger();
    ASSERT_NE(window.findChild<AboutWindow*>("frmAbout"), nullptr);

    // ConfigEnabled2=1 and ConfigName2 in the settings make entry 2 visible and give it its text.
    EXPECT_TRUE(window.findChild<QAction*>("mConfig-2")->isVisible());
    EXPECT_EQ(window.findChild<QAction*>("mConfig-2")->text(), "Travel");
    // Choosing an entry sets ConfigNumber and moves the tick from entry 1 to it.
    window.findChild<QAction*>("mConfig-2")->trigger();
    EXPECT_EQ(app.ctx.settings.ConfigNumber, 2);
    EXPECT_TRUE(window.findChild<QAction*>("mConfig-2")->isChecked());
    EXPECT_FALSE(window.findChild<QAction*>("mConfig-1")->isChecked());
    window.findChild<QAction*>("mConfig-2")->trigger(); // choosing the active one keeps it ticked
    EXPECT_TRUE(window.findChild<QAction*>("mConfig-2")->isChecked());
}

} // namespace
