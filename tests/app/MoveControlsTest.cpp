/*
 * Drives the main window's move buttons, the time boxes, the inversion menu entries and the
 * adaptive filter window. It reads the results back from the engine's globals, the form models and
 * the settings file. Each test builds its own fixture and window and calls startup before touching
 * any widget.
 */
#include "app/widgets/MainWindow.h"
#include "guiding/GuideComputation.h"
#include "guiding/GuideControls.h"
#include "platform/ProfileFile.h"
#include "support/AppFixture.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

TEST(MoveControls, ButtonsBoxesAndInversionMenuReachTheExecutor) {
    AppFixture fx;
    MainWindow window(fx.ctx);
    window.startup(false); // the parallel port connects itself: the move frame shows

    window.findChild<QPushButton*>("Movement-0")->click(); // "N" with the box's 1000 ms
    // A click uses the time box's value: 1000 ms gives a pending 100 on DE. Below, 250 ms on W
    // gives -25 on RA, so W moves the negative way.
    EXPECT_EQ(fx.ctx.g.PendingDE, 100);
    EXPECT_TRUE(window.findChild<QPushButton*>("Movement-0")->styleSheet().contains("#ffff00"));
    // Text set through the form model reaches the widget, so model and widget stay in step both
    // ways.
    fx.ctx.form1.setText("TextMovetime", "250");
    EXPECT_EQ(window.findChild<QLineEdit*>("TextMovetime")->text(), "250");
    window.findChild<QPushButton*>("Movement-3")->click(); // "W"
    EXPECT_EQ(fx.ctx.g.PendingRA, -25);

    QAction* inv = window.findChild<QAction*>("menueInvRA");
    inv->trigger();
    EXPECT_TRUE(fx.ctx.form1.isChecked("menueInvRA"));
    EXPECT_TRUE(inv->isChecked());
    // Each trigger writes the new state to the settings at once, as 1 when checked and 0 when not.
    EXPECT_EQ(ProfileFile::readInt("Setup", "InvertRA", -1, fx.settingsFile()), 1);
    inv->trigger();
    EXPECT_FALSE(inv->isChecked());
    EXPECT_EQ(ProfileFile::readInt("Setup", "InvertRA", -1, fx.settingsFile()), 0);
}

TEST(MoveControls, ATimeBoxHoldingAnInvalidTimeKeepsTheFocus) {
    AppFixture fx;
    MainWindow window(fx.ctx);
    window.startup(false);
    window.show();
    window.activateWindow();
    QApplication::processEvents();
    auto* box = window.findChild<QLineEdit*>("TextFocusTime");
    auto* other = window.findChild<QLineEdit*>("TextMovetime");
    // "5" is refused as a time, so the box keeps the focus; "500" is accepted and lets it go.
    for (const auto& [text, keeps] :
         {std::pair<QString, bool>{"5", true}, std::pair<QString, bool>{"500", false}}) {
        box->setText(text);
        box->setFocus();
        // Processing events after each focus change delivers the focus events before the check is
        // made.
        QApplication::processEvents();
        other->setFocus(); // the user moves on
        QApplication::processEvents();
        EXPECT_EQ(box->hasFocus(), keeps) << text.toStdString();
    }
}

TEST(AdaptiveFilterWindow, ComesAndGoesWithTheGuideComputationsState) {
    AppFixture fx;
    MainWindow window(fx.ctx);
    window.startup(false);
    fx.ctx.guideComputation->openAdaptiveFilterWindow();
    auto* form8 = window.findChild<QWidget*>("Form8");
    ASSERT_NE(form8, nullptr);
    EXPECT_TRUE(form8->isVisible());
    EXPECT_EQ(form8->windowTitle(), "LMS Adaptive filter settings");
    // The filter window has no close button; it comes and goes only with the guide computation.
    EXPECT_FALSE(form8->windowFlags() & Qt::WindowCloseButtonHint);
    auto* slider = form8->findChild<QSlider*>("SliderAlphaDEC");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value(), 50);
    EXPECT_EQ(slider->minimum(), 5);
    slider->setValue(100);
    // A slider value of 100 reads back as an alphaDEC of 0.02.
    EXPECT_FLOAT_EQ(readGuideControls(fx.ctx.form6, fx.ctx.form8, fx.ctx.settings).alphaDEC, 0.02f);

    fx.ctx.guideComputation->closeAdaptiveFilterWindow();
    // Closing deletes the window later, so the pending deferred deletes are run here before the
    // look-up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the window goes at the next loop pass
    EXPECT_EQ(window.findChild<QWidget*>("Form8"), nullptr);
    // The window's placement is written to the settings file as it closes.
    EXPECT_GE(ProfileFile::readInt("WindowX2", "Form8", -1, fx.settingsFile()), 0); // placement stored
    fx.ctx.guideComputation->openAdaptiveFilterWindow(); // and back, sliders at their start again
    // The reopened window is a new one, so the slider is back at its start value rather than the
    // 100 set above.
    EXPECT_EQ(window.findChild<QSlider*>("SliderAlphaDEC")->value(), 50);
}

} // namespace
