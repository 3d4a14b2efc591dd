// The guiding windows as widgets: opened and closed by the engine, clicks passed to it.

#include "app/widgets/MainWindow.h"
#include "guiding/GuideControl.h"
#include "guiding/GuideControls.h"
#include "guiding/GuidePanel.h"
#include "guiding/widgets/GuidePictures.h"
#include "guiding/widgets/GuideWindows.h"
#include "imageview/PictureView.h"
#include "platform/ProfileFile.h"
#include "support/AppFixture.h"
#include "support/FrameFeeder.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

// A real mouse event delivered to the widget, as the window system would.
void mouse(QWidget* w, QEvent::Type type, QPointF at) {
    // Both the widget-local point and its screen position go into the event. The buttons held are
    // none on a release and the left button otherwise, matching what the window system reports
    // once the button is up.
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent e(type, at, global, Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
// A click is a press followed by a release at the same point, with nothing in between.
void click(QWidget* w, QPointF at) {
    mouse(w, QEvent::MouseButtonPress, at);
    mouse(w, QEvent::MouseButtonRelease, at);
}
// Qt delivers a real double click as press, release, double-click, release, so the first click
// comes first and the double-click event is followed by its own release.
void doubleClick(QWidget* w, QPointF at) {
    click(w, at);
    mouse(w, QEvent::MouseButtonDblClick, at);
    mouse(w, QEvent::MouseButtonRelease, at);
}

// Each test gets a shown main window over a context with a connected camera and one frame holding
// a star at (100.3, 80.6). `host` is the window's `GuideWindows` child that owns the selection and
// guide windows.
class GuidingWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // The widgets need an existing QApplication; the fixture does not create one, and the
        // assert stops SetUp without it.
        ASSERT_NE(QApplication::instance(), nullptr);
        // Points the settings file into the fixture, so the ProfileFile reads in the tests see
        // what the windows wrote.
        fx.ctx.paths.SettingsFilePath = fx.settingsFile();
        GuideSettings& s = fx.ctx.settings;
        s.guidescope = 800;
        s.pixelX = s.pixelY = 5.6f;
        s.ShowGraphs = s.ShowXY = s.ShowZoom = true;
        s.DitherVal = 5;
        fx.ctx.g.WebcamConnected = true;
        // The frame is fed before the main window exists, so its first picture already shows the
        // star.
        feedFrame(fx.ctx, {star(100.3, 80.6)});
        window = std::make_unique<MainWindow>(fx.ctx);
        window->resize(1000, 720);
        window->show();
        settle();
        host = window->findChild<GuideWindows*>();
        ASSERT_NE(host, nullptr);
    }
    // Three passes of the event loop, so events posted while earlier ones are handled (show,
    // layout, deferred closes) also run.
    void settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // Guide button, "Center guide star", a click on the star in the main picture.
    void startGuiding() {
        // Calls the Guide handler directly, so the button's enabled state plays no part here.
        fx.ctx.guideControl->CommandGUIDE_Click();
        ASSERT_NE(host->selectionWindow(), nullptr);
        EXPECT_TRUE(host->selectionWindow()->isVisible());
        host->selectionWindow()->findChild<QPushButton*>(form7::kCommandCenter)->click();
        settle();
        // Once a choice is made the selection window is gone and the host's pointer is null again.
        EXPECT_EQ(host->selectionWindow(), nullptr);
        QWidget* picture = window->findChild<QWidget*>("Picture1");
        EXPECT_EQ(picture->cursor().shape(), Qt::CrossCursor);
        EXPECT_EQ(picture->toolTip(), "Click on Guide/Reference Star");
        // The star at image pixel (101, 80), where the main picture shows it.
        const QPointF at = QPointF(101, 80) * fx.ctx.g.ZoomFactor + QPointF(fx.ctx.pictureView->pictureOffset());
        click(picture, at);
        settle();
        // The crosshair cursor shown while waiting for the pick is back to an arrow, which marks
        // the pick as taken.
        EXPECT_EQ(picture->cursor().shape(), Qt::ArrowCursor);
    }

    AppFixture fx;
    std::unique_ptr<MainWindow> window;
    GuideWindows* host = nullptr;
};

TEST_F(GuidingWindows, TheGuideButtonOpensTheSelectionAndTheClickTheGuideWindow) {
    // The button is enabled first because `click()` on a disabled Qt button emits nothing.
    window->findChild<QPushButton*>("CommandGUIDE")->setEnabled(true);
    window->findChild<QPushButton*>("CommandGUIDE")->click();
    ASSERT_NE(host->selectionWindow(), nullptr);
    EXPECT_EQ(host->selectionWindow()->windowTitle(), "Selection");
    EXPECT_FALSE(host->selectionWindow()->findChild<QPushButton*>(form7::kCommandOldPos)->isEnabled());
    // A second Guide click while the selection is open cancels it instead of starting guiding.
    fx.ctx.guideControl->CommandGUIDE_Click(); // cancelled again
    settle();
    EXPECT_EQ(host->selectionWindow(), nullptr);

    startGuiding();
    ASSERT_EQ(fx.ctx.g.MainStatus, StatusGuiding);
    // With "Center" chosen the reference x is 160, not the clicked star's 100.3.
    EXPECT_FLOAT_EQ(fx.ctx.g.Xsoll, 160);
    GuideWindow* guide = host->guideWindow();
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isVisible());
    EXPECT_EQ(guide->objectName(), "Form6");
    EXPECT_EQ(guide->windowTitle(), "Guide");
    // Every named control must exist; streaming the name makes a failure say which one is missing.
    for (const char* name : {"ActivateGuiding", "FrameAggressivness", "AggressivRA", "AgressivDE", "CheckDynamic",
                             "UpDownAverRA", "AverRA", "UpDownAverDE", "AverDE", "LabelRA", "LabelDE", "LabelHell",
                             "LabeRate", "LabelSumRA", "LabelSumDE", "LabelRAAVER", "LabelDEAVER", "Commanddither",
                             "CheckWriteFile", "PictureRA", "PictureDE", "PictureHell", "PictureXY", "PictureZoom",
                             "UpDownScale", "LabelScale"})
        EXPECT_NE(guide->findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(guide->findChild<QLabel*>("LabelScale")->text(), "5");
    EXPECT_TRUE(guide->findChild<QPushButton*>("Commanddither")->isVisible());

    // The user's controls reach the engine.
    guide->findChild<QSlider*>("AggressivRA")->setValue(80);
    // The cache is cleared so the read comes from the file and shows that moving the slider wrote
    // the value at once.
    ProfileFile::clearCache();
    EXPECT_EQ(ProfileFile::readInt("Setup", "Agressivra", 0, fx.settingsFile()), 80);
    guide->findChild<QCheckBox*>("ActivateGuiding")->click();
    // Toggling ActivateGuiding shows or hides the aggressiveness frame in the engine's form state,
    // in step with the box.
    EXPECT_EQ(fx.ctx.form6.isVisible(form6::kFrameAggressivness),
              guide->findChild<QCheckBox*>("ActivateGuiding")->isChecked());
    auto* xy = guide->findChild<GuidePicture*>("PictureXY");
    doubleClick(xy, QPointF(20, 20));
    EXPECT_TRUE(fx.ctx.guidePanel->XYSmoothed());

    // The log box shows the grey state while the file is open.
    fx.prompts.script.answer(fx.home.file("night.dat"));
    guide->findChild<QCheckBox*>("CheckWriteFile")->click();
    EXPECT_EQ(guide->findChild<QCheckBox*>("CheckWriteFile")->checkState(), Qt::PartiallyChecked);

    // Its close box stops guiding and closes the log.
    guide->close();
    // Closing takes effect through the event loop, so the checks wait for settle.
    settle();
    EXPECT_EQ(host->guideWindow(), nullptr);
    EXPECT_EQ(fx.ctx.g.MainStatus, StatusIdle);
    EXPECT_FALSE(fx.ctx.form6.isVisible(form6::kForm6, false));
    ProfileFile::clearCache();
    // A non-empty WindowX1 entry for Form6 shows that closing stored the window's place.
    EXPECT_NE(ProfileFile::readString("WindowX1", "Form6", "", 12, fx.settingsFile()), ""); // its place kept
}

TEST_F(GuidingWindows, TextsComeFromTheLanguageFile) {
    // The language file has one section per form; keys are the control name plus _CAP for captions
    // and _Tool for tooltips.
    QFile lng(fx.home.file("language.lng"));
    ASSERT_TRUE(lng.open(QIODevice::WriteOnly));
    lng.write("[Form6]\nForm6_CAP=Guidage\nCommanddither_CAP=Dither manuel\nPictureXY_Tool=Nuage XY\n"
              "[Form7]\nCommandCenter_CAP=Centrer\n");
    lng.close();
    // The folder is set before any guiding window opens, since the tests read the texts only from
    // windows opened afterwards.
    fx.ctx.language.setFolder(fx.home.path());
    fx.ctx.guideControl->CommandGUIDE_Click();
    EXPECT_EQ(host->selectionWindow()->findChild<QPushButton*>(form7::kCommandCenter)->text(), "Centrer");
    host->selectionWindow()->findChild<QPushButton*>(form7::kCommandCenter)->click();
    // The picture's handler is called directly with a point instead of sending a widget mouse
    // event.
    fx.ctx.pictureView->mouseDown(Qt::LeftButton, Qt::NoModifier, QPointF(101, 80));
    settle();
    GuideWindow* guide = host->guideWindow();
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->windowTitle(), "Guidage");
    EXPECT_EQ(guide->findChild<QPushButton*>("Commanddither")->text(), "Dither manuel");
    EXPECT_EQ(guide->findChild<QWidget*>("PictureXY")->toolTip(), "Nuage XY");
}

} // namespace
