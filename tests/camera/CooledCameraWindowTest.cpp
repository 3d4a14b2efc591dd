// The main window's side of the cooled camera: the binning list, the Cooling entry and the panels,
// with the fake SBIG driver library behind it.
#include "app/widgets/MainWindow.h"
#include "camera/CooledCamera.h"

#include "FakeSbig.h"
#include "support/AppFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

TEST(CooledCameraWindow, ShowsTheBinningListAndTheCoolingEntry) {
    ASSERT_NE(QApplication::instance(), nullptr);
    FakeSbig fake;
    AppFixture fx;
    MainWindow window(fx.ctx);
    window.resize(1000, 720);
    window.startup(false);
    fx.ctx.settings.CaptureDriver = CaptureCooled;
    fx.ctx.settings.CFWNR = 0;
    fx.ctx.cooledCamera->driver().setLibraryPath(FakeSbig::path());
    window.show();

    auto* list = window.findChild<QComboBox*>("ComboBinning");
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isVisibleTo(&window)); // its frame is hidden until a camera is connected

    window.findChild<QAction*>("mControl-5")->trigger();
    ASSERT_TRUE(fx.ctx.g.WebcamConnected);
    EXPECT_TRUE(list->isVisibleTo(&window));
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(1), "2x2");
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_TRUE(window.findChild<QAction*>("mCooling")->isVisible());
    EXPECT_EQ(window.findChild<QLabel*>("StatusBar1-2")->text(),
              "Camera:Simulated cooled CCD Driver: Simulated universal driver");

    // Choosing 2x2 in the window reaches the engine.
    list->setCurrentIndex(1);
    EXPECT_EQ(fx.ctx.form1.value("ComboBinning", -1), 1);

    // The Cooling entry asks for the set point and ticks itself.
    fx.prompts.script.answer("-10");
    window.findChild<QAction*>("mCooling")->trigger();
    EXPECT_TRUE(window.findChild<QAction*>("mCooling")->isChecked());
    EXPECT_EQ(fake.journalOf(5), QStringList({"5 1 2168"}));

    // A frame in the view.
    fx.tick(); // the exposure starts
    fake.setTimeMs(6000);
    for (int t = 0; t < 10 && fx.ctx.g.picval != 0; ++t)
        fx.tick();
    EXPECT_EQ(fx.ctx.imagelib.stackedFrames(), 1);
    EXPECT_EQ(fx.ctx.g.ImageWidth, 382);

    fake.setTemperature(2048, 255);
    fx.tick(51);
    EXPECT_EQ(window.findChild<QLabel*>("StatusBar1-3")->text(), "Temp = -6.9Power = 100%");

    QApplication::processEvents();
    const QString dir = qEnvironmentVariable("ORRINEL_SCREENSHOT_DIR");
    if (!dir.isEmpty()) window.grab().save(QDir(dir).filePath("main-window-cooled-camera.png"));
}
