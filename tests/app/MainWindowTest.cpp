#include "app/widgets/MainWindow.h"
#include "camera/PluginCamera.h"
#include "camera/PluginLibrary.h"
#include "guiding/StarMeasurement.h"
#include "imageview/PictureView.h"
#include "support/AppFixture.h"
#include "support/BrokenPlugin.h"
#include "support/SimPlugin.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

void app() {
    ASSERT_NE(QApplication::instance(), nullptr);
} // made by the test programs' main

TEST(MainWindow, MirrorsTheEngineAndSendsClicksToIt) {
    app();
    AppFixture fx;
    MainWindow window(fx.ctx);
    window.startup(false);

    // Start-up state as designed, shown by the widgets.
    EXPECT_EQ(window.windowTitle(), "Orrinel_2.0.25");
    EXPECT_FALSE(window.findChild<QPushButton*>("CommandGUIDE")->isEnabled());
    EXPECT_FALSE(window.findChild<QMenu*>("mnufilter")->menuAction()->isVisible());
    EXPECT_FALSE(window.findChild<QAction*>("mSetSubframearea")->isVisible());
    EXPECT_EQ(window.findChild<QAction*>("menueZoomIn")->shortcut(), QKeySequence("Ctrl+A"));
    EXPECT_EQ(window.findChild<QAction*>("menueZoomOut")->shortcut(), QKeySequence("Ctrl+B"));
    EXPECT_EQ(window.findChild<QAction*>("mhilfe")->shortcut(), QKeySequence(Qt::Key_F1));

    // A click on the Darkframe button goes to the engine, and its colour comes back.
    window.findChild<QPushButton*>("Darkframe")->click();
    EXPECT_EQ(fx.ctx.form1.color("Darkframe"), QColor(255, 0, 0));
    EXPECT_TRUE(window.findChild<QPushButton*>("Darkframe")->styleSheet().contains("#ff0000"));

    // Moving the exposure slider is a user change: the label follows and the position is stored.
    window.findChild<QSlider*>("Exposuretime")->setValue(6);
    EXPECT_EQ(fx.ctx.form1.text("ExLabel"), "1.5 sec");
    EXPECT_EQ(fx.ctx.form1.color("Darkframe"), QColor(255, 255, 0)); // a new exposure drops the dark frame

    // Zoom entries.
    window.findChild<QAction*>("menueZoomIn")->trigger();
    EXPECT_FLOAT_EQ(fx.ctx.g.ZoomFactor, 1.5f);
}

// Zoom + is Ctrl+A, which a focused text box would otherwise keep as "select all".
TEST(MainWindow, MenuShortcutsWorkWhileATextBoxHasTheFocus) {
    app();
    AppFixture fx;
    MainWindow window(fx.ctx);
    window.startup(false);
    for (const char* name : {"TextMovetime", "TextFocusTime", "TextStack"}) {
        auto* box = window.findChild<QLineEdit*>(name);
        ASSERT_NE(box, nullptr) << name;
        QKeyEvent zoomIn(QEvent::ShortcutOverride, Qt::Key_A, Qt::ControlModifier);
        zoomIn.ignore();
        QApplication::sendEvent(box, &zoomIn);
        EXPECT_FALSE(zoomIn.isAccepted()) << name; // left to the menu entry
        QKeyEvent copy(QEvent::ShortcutOverride, Qt::Key_C, Qt::ControlModifier);
        copy.ignore();
        QApplication::sendEvent(box, &copy);
        EXPECT_TRUE(copy.isAccepted()) << name; // the box's own keys stay its own
    }
}

TEST(MainWindow, TelescopeSetupOpensThePluginMountsOwnDialog) {
    app();
    AppFixture fx;
    BrokenPlugin plugin; // a mount that has a set-up dialog
    ASSERT_TRUE(plugin.load(fx.ctx, BrokenLongTexts));
    QFile config(fx.home.file("config1.ini"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[Guide]\nInterface=6\n");
    config.close();
    MainWindow window(fx.ctx);
    window.startup(false);
    QAction* setup = window.findChild<QAction*>("mTeleSetup");
    ASSERT_NE(setup, nullptr);
    EXPECT_TRUE(setup->isVisible());
    setup->trigger();
    EXPECT_EQ(plugin.setupCalls(), 1);
}

// Runs the program on the simulator camera in the real window and marks a star the way a pick by
// mouse does (the click is awaited by hand here: the guide-star choice of the Guide button sets it).
TEST(MainWindow, ShowsSimulatedStarsAndAPickedStar) {
    app();
    AppFixture fx;
    SimPlugin sim;
    ASSERT_TRUE(sim.load(fx.ctx));
    MainWindow window(fx.ctx);
    window.resize(1000, 720);
    window.startup(false);
    window.show();
    fx.ctx.settings.CaptureDriver = CapturePlugin;
    fx.ctx.settings.maxerror = 10;
    fx.ctx.plugin->cap_SetExposureTime(250);
    fx.ctx.pluginCamera->ConnectPluginCamera();
    ASSERT_TRUE(fx.ctx.g.WebcamConnected);

    std::int64_t now = 0;
    auto runUntilFrame = [&] {
        const auto frames = fx.eventsWith("log:ext cam Pic downloadtime").size();
        for (int i = 0; i < 2000 && fx.eventsWith("log:ext cam Pic downloadtime").size() == frames; ++i) {
            now += 10;
            sim.setTimeMs(now);
            fx.tick();
        }
    };
    runUntilFrame();
    ASSERT_GE(fx.ctx.imagelib.FindMaxHell(0, 0, 0), 1.0f);
    const float x = fx.ctx.imagelib.Get_Xmax(), y = fx.ctx.imagelib.Get_Ymax();

    fx.ctx.g.clicked = true;
    fx.ctx.pictureView->mouseDown(Qt::LeftButton, Qt::NoModifier, QPointF(x, y));
    EXPECT_FALSE(fx.ctx.g.clicked);
    const QImage& picture = fx.ctx.pictureView->picture();
    EXPECT_EQ(picture.pixelColor(static_cast<int>((x + 1) + 1 + 10), static_cast<int>((y + 1) + 1)),
              paletteColor(14)); // the right end of the yellow box
}

} // namespace
