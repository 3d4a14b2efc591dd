// The options and configurations windows as the user meets them: opening, the keyboard, the
// refusal of a bad entry, Close and Escape. With ORRINEL_SCREENSHOT_DIR set, every tab (and the
// configurations window) is saved there as a PNG; run under Xvfb for real fonts.

#include "mount/MountConnection.h"
#include "platform/ProfileFile.h"
#include "settings/SettingsLoader.h"
#include "settings/widgets/ConfigurationsWindow.h"
#include "settings/widgets/OptionsWindow.h"
#include "support/AppFixture.h"
#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace orrinel;
using orrinel::test::AppFixture;
using orrinel::test::keepScreenshot;

namespace {

// Fixture with a program context whose settings live in the fixture's folder; each test starts
// from the loaded defaults unless it writes config1.ini and reloads.
class OptionsWindowTest : public ::testing::Test {
protected:
    // Points the settings file at the fixture, denies every optional library and marks COM ports 1
    // to 4 present. It then loads the configuration list before the settings, the order
    // Loader::load also uses.
    OptionsWindowTest() {
        app.ctx.paths.SettingsFilePath = app.settingsFile();
        // The loader's probe says no to every name; the window's engine takes its own probe in
        // open(), so both are set.
        app.ctx.settingsLoader->setLibraryProbe([](const QString&) { return false; });
        for (int n = 1; n <= 4; ++n)
            app.ctx.mount->ComPortAvailable[n] = true;
        app.ctx.settingsLoader->LoadConfigurationList();
        app.ctx.settingsLoader->LoadSettings();
    }
    // Opens the dialog the way the Setup menu does, with no optional library present.
    OptionsWindow* open() {
        // The window has no parent; each test closes it, and only the successful Save is shown to
        // destroy it.
        auto* window = new OptionsWindow(app.ctx, nullptr);
        window->engine().setLibraryProbe([](const QString&) { return false; });
        window->load();
        window->show();
        window->activateWindow();
        // Keyboard clicks need the window active. EXPECT is used because a gtest ASSERT cannot
        // appear in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }
    // config1.ini belongs to configuration 1, which the defaults select; a missing file gives an
    // empty array, which the tests read as nothing written.
    QByteArray config() const {
        QFile f(app.home.file("config1.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    AppFixture app;
};

// Captions that do not fit their control are cut: at any scaling every visible caption must have
// the room its font needs.
QStringList clippedCaptions(QWidget* window) {
    // Collects the object names of captions narrower than they need; an empty list means the
    // current view fits.
    QStringList clipped;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Widgets hidden relative to the window, such as other tabs or switched-off frames, are
        // skipped, so each tab and frame must be brought up before it is checked.
        if (!w->isVisibleTo(window) || w->objectName().isEmpty()) continue;
        const bool captioned = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w);
        // Labels and buttons are cut when their width is below the width of their minimum size
        // hint.
        if (captioned && w->width() < w->minimumSizeHint().width()) clipped << w->objectName();
        if (auto* box = qobject_cast<QGroupBox*>(w)) {
            // A group box is measured against the pixel width of its title in its own font.
            const int need = box->fontMetrics().horizontalAdvance(box->title());
            if (box->width() < need) clipped << box->objectName();
        }
    }
    return clipped;
}

TEST_F(OptionsWindowTest, OpensOnTheLastTabWithItsControlsAndNoCloseBox) {
    OptionsWindow* window = open();
    EXPECT_EQ(window->objectName(), "Form2");
    EXPECT_EQ(window->windowTitle(), "Optionen");
    EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window->isModal());
    ASSERT_EQ(window->tabs()->count(), 4);
    EXPECT_EQ(window->tabs()->currentIndex(), 3); // the translation pass leaves the last tab selected
    EXPECT_EQ(window->tabs()->tabText(0), "Telescope ");

    // These controls mirror the defaults the fixture loaded, such as the guidescope value of 800
    // and the nine DLSR exposure times.
    EXPECT_EQ(window->findChild<QLineEdit*>("Guidescope")->text(), "800");
    EXPECT_TRUE(window->findChild<QRadioButton*>("OptionInterMove-1")->isChecked());
    EXPECT_TRUE(window->findChild<QRadioButton*>("Option4-6")->isChecked());
    EXPECT_EQ(window->findChild<QComboBox*>("ComboLPTportTelescope")->currentText(), "&H378 (LPT1)");
    EXPECT_EQ(window->findChild<QListWidget*>("ListDLSRTimes")->count(), 9);
    EXPECT_EQ(window->findChild<QComboBox*>("ComboLX200Port")->currentText(), "COM1 (/dev/ttyS0)");
    EXPECT_TRUE(window->findChild<QRadioButton*>("OptionInterMove-5")->isHidden());

    window->close();
}

// Every tab with its frames shown fits its captions (also at 150 %, see Screenshot.h), and is
// kept as a picture.
TEST_F(OptionsWindowTest, EveryTabFitsItsCaptions) {
    // Sets WEBCAM, SCLPTMODADVANCED, DLSR and ASCOMProtokoll to 1 so that the frames tied to them
    // are shown; the settings are reloaded before open(), whose load() fills the window from them.
    QFile file(app.home.file("config1.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[CAM]\nWEBCAM=1\nSCLPTMODADVANCED=1\n[DLSR]\nDLSR=1\n[Global]\nASCOMProtokoll=1\n");
    file.close();
    ProfileFile::clearCache();
    app.ctx.settingsLoader->LoadSettings();
    OptionsWindow* window = open();
    for (int tab = 0; tab < 4; ++tab) {
        window->tabs()->setCurrentIndex(tab);
        // Lets the tab switch lay out its page before widths are read.
        QApplication::processEvents();
        // gtest evaluates the streamed message only on failure, so the second scan runs only when
        // a caption is cut.
        EXPECT_TRUE(clippedCaptions(window).isEmpty())
            << "tab " << tab << ": " << clippedCaptions(window).join(", ").toStdString();
        keepScreenshot(window, QStringLiteral("options-tab%1.png").arg(tab));
    }
    // The other frames of the first tab.
    window->tabs()->setCurrentIndex(0);
    for (const char* choice : {"OptionInterMove-0", "OptionInterMove-3", "OptionInterMove-4"}) {
        // With every library denied, a choice may start disabled, and click() on a disabled button
        // does nothing, so each is enabled first.
        window->findChild<QRadioButton*>(choice)->setEnabled(true);
        window->findChild<QRadioButton*>(choice)->click();
        QApplication::processEvents();
        EXPECT_TRUE(clippedCaptions(window).isEmpty()) << choice << ": " << clippedCaptions(window).join(", ").toStdString();
        if (QLatin1String(choice) == QLatin1String("OptionInterMove-4"))
            keepScreenshot(window, QStringLiteral("options-tab0-lx200.png"));
    }
    window->tabs()->setCurrentIndex(3);
    // Capture mode 2 brings up the SBIG frame, kept as the cooled-camera picture.
    window->findChild<QRadioButton*>("OptionCaptureMode-2")->click();
    QApplication::processEvents();
    EXPECT_TRUE(clippedCaptions(window).isEmpty()) << clippedCaptions(window).join(", ").toStdString();
    keepScreenshot(window, QStringLiteral("options-tab3-cooled-camera.png"));
    window->close();
}

TEST_F(OptionsWindowTest, ClicksReachTheEngineAndItsRulesShow) {
    OptionsWindow* window = open();
    // Interface choice 4 swaps the move-port frame for the LX200 frame.
    window->findChild<QRadioButton*>("OptionInterMove-4")->click();
    EXPECT_FALSE(window->findChild<QGroupBox*>("FrameLX200")->isHidden());
    EXPECT_TRUE(window->findChild<QGroupBox*>("FrameMovePort")->isHidden());

    // Checkde starts checked, as EN_DE defaults to true; unchecking it clears and disables the
    // backlash box.
    window->findChild<QCheckBox*>("Checkde")->click();
    auto* backlash = window->findChild<QCheckBox*>("Checkback");
    EXPECT_FALSE(backlash->isChecked());
    EXPECT_FALSE(backlash->isEnabled());

    // Capture mode 2 resets the webcam choice to 0 and swaps the webcam frame for the SBIG frame.
    window->findChild<QRadioButton*>("OptionCaptureMode-2")->click();
    EXPECT_TRUE(window->findChild<QRadioButton*>("OptionWebcam-0")->isChecked());
    EXPECT_TRUE(window->findChild<QGroupBox*>("FrameWebcam")->isHidden());
    EXPECT_FALSE(window->findChild<QGroupBox*>("FrameSBIG")->isHidden());

    // Backspace in the exposure list deletes the selected entry.
    window->tabs()->setCurrentIndex(2);
    window->findChild<QRadioButton*>("OptionDLSR-1")->click();
    auto* list = window->findChild<QListWidget*>("ListDLSRTimes");
    list->setFocus();
    // Row 0 is deleted, so the nine default entries become eight and 0120, formerly second, moves
    // to the top.
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Backspace);
    EXPECT_EQ(list->count(), 8);
    EXPECT_EQ(list->item(0)->text(), "0120");
    window->close();
}

TEST_F(OptionsWindowTest, ARefusedEntryKeepsTheFocusAndBlocksSave) {
    OptionsWindow* window = open();
    window->tabs()->setCurrentIndex(1);
    auto* focal = window->findChild<QLineEdit*>("Guidescope");
    focal->setFocus();
    focal->selectAll();
    // A focal length of 10 is refused: Tab leaves the focus in the box and the text as typed.
    QTest::keyClicks(focal, "10");
    QTest::keyClick(focal, Qt::Key_Tab); // leave the box
    QApplication::processEvents();
    EXPECT_TRUE(focal->hasFocus());
    EXPECT_EQ(focal->text(), "10");

    // Save checks the refused box again, brings back its tab 1 and its focus, writes nothing and
    // keeps the window open.
    window->tabs()->setCurrentIndex(0); // a refused box brings its tab back with the focus
    window->findChild<QPushButton*>("CommandSave")->click();
    QApplication::processEvents();
    EXPECT_EQ(window->tabs()->currentIndex(), 1);
    EXPECT_TRUE(focal->hasFocus());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(config().isEmpty()); // nothing written

    // Appending .5 gives 10.5, which is accepted; Save writes it to config1.ini and the settings,
    // then closes the window.
    QTest::keyClick(focal, Qt::Key_End);
    QTest::keyClicks(focal, ".5");
    QTest::keyClick(focal, Qt::Key_Tab);
    // The QPointer turns null once the window is destroyed, so deletion can be checked without
    // touching freed memory.
    QPointer<OptionsWindow> alive(window);
    window->findChild<QPushButton*>("CommandSave")->click();
    QApplication::processEvents();
    EXPECT_TRUE(config().contains("guidescope=10.5"));
    EXPECT_FLOAT_EQ(app.ctx.settings.guidescope, 10.5f);
    // Outside an event loop deleteLater takes effect only when deferred-delete events are sent,
    // which this forces.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()); // closed and destroyed
}

TEST_F(OptionsWindowTest, EscapeClosesWithoutWritingAndStoresThePlacement) {
    QPointer<OptionsWindow> window = open();
    // This edit must not reach config1.ini, since Escape discards it.
    window->findChild<QLineEdit*>("PixelX")->setText("7.4");
    QTest::keyClick(window, Qt::Key_Escape);
    QApplication::processEvents();
    // The window may be destroyed or only hidden; either counts as closed.
    EXPECT_TRUE(window.isNull() || !window->isVisible());
    EXPECT_TRUE(config().isEmpty());
    QFile settings(app.settingsFile());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    // The placement is still stored in the settings file under [WindowX1], keyed by the object
    // name Form2.
    EXPECT_TRUE(settings.readAll().contains("[WindowX1]\nForm2="));
}

TEST_F(OptionsWindowTest, DoubleClickOpensTheKeypadTitledWithTheBoxLabel) {
    OptionsWindow* window = open();
    window->tabs()->setCurrentIndex(3);
    // Queues 7.4 as the scripted keypad answer, so the double-click returns at once.
    app.prompts.script.answer("7.4");
    QTest::mouseDClick(window->findChild<QLineEdit*>("PixelY"), Qt::LeftButton);
    EXPECT_EQ(window->findChild<QLineEdit*>("PixelY")->text(), "7.4");
    // The recorded event carries the keypad title, the caption of the box's label.
    EXPECT_TRUE(app.events().contains("keypad:CCD Pixel Size:"));
    window->close();
}

TEST_F(OptionsWindowTest, ConfigurationsWindowSavesWithReturnAndAbortsWithEscape) {
    // A QPointer, because Return may destroy the window.
    QPointer<ConfigurationsWindow> window = new ConfigurationsWindow(app.ctx, nullptr);
    window->load();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Captions count configurations from 1 while object suffixes start at 0; there is no checkbox
    // -0, so configuration 1 cannot be switched off here.
    EXPECT_EQ(window->findChild<QLabel*>("LabelConfigName-0")->text(), "Name of Configuration 1:");
    EXPECT_EQ(window->findChild<QCheckBox*>("CheckConfiguaration-3")->text(), "Activate configuration 4");
    EXPECT_EQ(window->findChild<QCheckBox*>("CheckConfiguaration-0"), nullptr);
    EXPECT_TRUE(clippedCaptions(window).isEmpty()) << clippedCaptions(window).join(", ").toStdString();
    keepScreenshot(window, QStringLiteral("configurations.png"));

    // Activates configuration 4 and names it; Return saves and closes, and the main window's
    // mConfig-4 item then shows the name.
    window->findChild<QCheckBox*>("CheckConfiguaration-3")->click();
    auto* name = window->findChild<QLineEdit*>("TextConfigurationName-3");
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, "Refractor");
    QTest::keyClick(name, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(window.isNull() || !window->isVisible());
    EXPECT_TRUE(app.ctx.form1.isVisible("mConfig-4"));
    EXPECT_EQ(app.ctx.form1.text("mConfig-4"), "Refractor");

    // A second window in which Escape discards the rename, so configuration 1 keeps its default
    // name.
    auto* second = new ConfigurationsWindow(app.ctx, nullptr);
    second->load();
    second->show();
    second->findChild<QLineEdit*>("TextConfigurationName-0")->setText("Changed");
    QTest::keyClick(second, Qt::Key_Escape);
    EXPECT_EQ(app.ctx.settings.Configurations[0].ConfigName, "Configuration 1");
}

} // namespace
