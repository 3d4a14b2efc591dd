// The camera timer window as a widget: opened from the menu, ticks driven by its own timers,
// the shutter released when it is closed mid-sequence.

#include "FakeEos.h"
#include "sequencer/widgets/CameraTimerWindow.h"
#include "support/AppFixture.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

TEST(CameraTimerWindow, RunsASequenceAndReleasesTheShutterWhenClosed) {
    AppFixture fx;
    fx.ctx.paths.SettingsFilePath = fx.settingsFile();
    fx.ctx.settings.DLSR = 1;
    fx.ctx.settings.LPTPortDLSR = 888;
    fx.ctx.settings.CAMTIMER = 0;
    QWidget main;
    main.resize(800, 600);
    main.show();
    CameraTimerWindow* window = openCameraTimer(fx.ctx, &main, ShutterDevices{});
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(openCameraTimer(fx.ctx, &main, ShutterDevices{}), window); // one window
    EXPECT_EQ(window->objectName(), "Form5");
    EXPECT_EQ(window->windowTitle(), "Camera Timer");
    auto* time = window->findChild<QComboBox*>("Combo1-0");
    auto* quantity = window->findChild<QComboBox*>("Combo2-0");
    ASSERT_TRUE(time && quantity);
    EXPECT_EQ(time->currentText(), "OFF");
    EXPECT_EQ(time->count(), 2);
    auto* lockup = window->findChild<QLineEdit*>("TextLockuptime");
    EXPECT_FALSE(lockup->isVisible());
    window->findChild<QCheckBox*>("CheckMirrorLockup")->click();
    EXPECT_TRUE(lockup->isVisible()); // lock-up of 10 s before each exposure

    time->setCurrentIndex(1); // 60
    quantity->setEditText("3");
    window->findChild<QPushButton*>("Start")->click();
    auto* stop = window->findChild<QPushButton*>("Bexit");
    EXPECT_TRUE(stop->isVisible());
    EXPECT_FALSE(window->findChild<QPushButton*>("Start")->isVisible());
    EXPECT_FALSE(time->isEnabled());
    // A few ticks of simulated time, as the window's timer would run them.
    for (int i = 0; i < 60; ++i) {
        fx.clock.advanceMs(200);
        window->engine().Timer1_Timer();
    }
    EXPECT_EQ(window->findChild<QLabel*>("LabelExposure")->text(), "Exposure: 1m 0s");
    // 3 x 60 s, 2 x 10 s spooling, 3 x 10 s lock-up: 230 s, 12 s of it gone.
    EXPECT_EQ(window->findChild<QLabel*>("LabelRemainSum")->text(), "Remain sum: 3m 38s");
    EXPECT_EQ(fx.port.port.Inp32(888) & 1, 1);
    keepScreenshot(window, "camera-timer.png");

    window->close(); // mid-exposure
    EXPECT_EQ(fx.port.port.Inp32(888) & 1, 0);
    EXPECT_EQ(fx.eventsWith("log:CAMERA closed "), QStringList{"log:CAMERA closed 1"});
}

// A window still open when the program ends releases the shutter and keeps its place.
TEST(CameraTimerWindow, EndOfTheProgramWithTheWindowOpen) {
    AppFixture fx;
    fx.ctx.paths.SettingsFilePath = fx.settingsFile();
    fx.ctx.settings.DLSR = 1;
    fx.ctx.settings.LPTPortDLSR = 888;
    fx.ctx.settings.CAMTIMER = 2;
    {
        QWidget main;
        CameraTimerWindow* window = openCameraTimer(fx.ctx, &main, ShutterDevices{});
        window->findChild<QComboBox*>("Combo1-1")->setCurrentIndex(1);
        window->findChild<QPushButton*>("Start")->click();
        fx.clock.advanceMs(200);
        window->engine().Timer1_Timer();
        ASSERT_EQ(fx.port.port.Inp32(888) & 4, 4);
    }
    EXPECT_EQ(fx.port.port.Inp32(888) & 4, 0);
    EXPECT_EQ(fx.eventsWith("log:CAMERA closed ").size(), 1);
    QFile ini(fx.settingsFile());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("Form5="));
}

} // namespace
