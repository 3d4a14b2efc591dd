// A calibration run through the simulator plug-in in simulated time: the real frame cycle, the
// plug-in's mount with its DEC backlash and periodic error, the automatic star search; then the
// result saved and guiding started on it.

#include "calibration/CalibrationResult.h"
#include "calibration/CalibrationRun.h"
#include "camera/PluginCamera.h"
#include "camera/PluginLibrary.h"
#include "guiding/GuideComputation.h"
#include "guiding/GuideControl.h"
#include "imageview/PictureView.h"
#include "mount/MountConnection.h"
#include "platform/ProfileFile.h"
#include "support/AppFixture.h"
#include "support/SimPlugin.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

class CalibrationOnSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.load(app.ctx));
        QFile ini(app.home.file("simulator.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Camera]\nWidth=320\nHeight=240\n[Sky]\nSeeing=0.5\n");
        ini.close();
        app.ctx.paths.SettingsFilePath = app.settingsFile();
        app.ctx.paths.ConfigFilePath = app.home.file("config1.ini");
        app.ctx.plugin->cap_Init(app.ctx.paths.ConfigFilePath);
        GuideSettings& s = app.ctx.settings;
        s.CaptureDriver = CapturePlugin;
        s.Interface = InterfacePlugin;
        s.maxerror = 10;
        s.guidescope = 240;
        s.pixelX = s.pixelY = 3.75f;
        s.maxslewtime = 100;
        s.RATime = s.DETime = 5000;
        s.EN_RA = s.EN_DE = s.Backlash = true;
        s.CalCycles = 1;
        s.warnings = false; // at this seeing the backlash halves may differ by more than 20 %
        s.EnableRAP = s.EnableRAM = s.EnableDEP = s.EnableDEM = true;
        s.CheckGuideimmediatelly = true;
        app.ctx.g.CameraAngle = 0;
        app.ctx.g.LengthRA = app.ctx.g.LengthDE = 1;
        app.ctx.form1.setText("TextStack", "0");
        app.ctx.form1.setChecked("mAscomConnect", true);
        app.ctx.plugin->cap_SetExposureTime(500);
        app.ctx.pluginCamera->ConnectPluginCamera();
        ASSERT_TRUE(app.ctx.g.WebcamConnected);
        app.ctx.mount->InitTelescope();
        ASSERT_TRUE(app.ctx.mount->connected());
    }
    void runSeconds(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 100); ++i) {
            nowMs += 10;
            sim.setTimeMs(nowMs);
            app.clock.advanceMs(10);
            app.tick();
        }
    }

    AppFixture app;
    SimPlugin sim;
    std::int64_t nowMs = 0;
};

TEST_F(CalibrationOnSimulator, FindsTheSimulatorsMountAndGuidesOnIt) {
    runSeconds(2);
    app.prompts.script.answer(true);
    app.ctx.calibration->CommandCalibrate_Click();
    for (int s = 0; s < 180 && app.ctx.calibration->running(); ++s)
        runSeconds(1);
    ASSERT_FALSE(app.ctx.calibration->running());
    ASSERT_TRUE(app.ctx.calibrationResult->isShown());
    EXPECT_TRUE(app.prompts.script.messages().isEmpty()) << app.prompts.script.messages().join('|').toStdString();
    EXPECT_FALSE(app.ctx.calibration->running());

    // Camera angle 0 and DEC not mirrored: east moves the star to +x (180 here), north to +y.
    // Guide rate 0.5 x sidereal at declination 30; the plate-scale constant is 206 here. One cycle
    // of 5 s moves at 0.5" seeing and 0.5 s exposures measures to a few per cent.
    const double scale = 206.0 / 206.265;
    const double ra = 0.5 * 15.041067 * std::cos(30 * kPi / 180) * scale, de = 0.5 * 15.041067 * scale;
    EXPECT_NEAR(app.ctx.g.CameraAngle, 180, 2.0);
    EXPECT_NEAR(app.ctx.g.LengthRA, -ra, 0.08 * ra);
    EXPECT_NEAR(app.ctx.g.LengthDE, de, 0.08 * de);
    EXPECT_NEAR(app.ctx.g.BacklashDETicks * 10, 400, 250); // the simulator's DEC play

    app.ctx.calibrationResult->CommandSave_Click();
    EXPECT_FALSE(app.ctx.calibrationResult->isShown());
    EXPECT_EQ(ProfileFile::readString("Vector", "CameraAngle", "", 20, app.ctx.paths.ConfigFilePath),
              app.ctx.form4.text(form4::kCameraWinkel));

    // Guiding on the new calibration holds the star (once the last north move has brought it back).
    runSeconds(8);
    ASSERT_GE(app.ctx.imagelib.FindMaxHell(0, 0, 0), 1.0f);
    const float x = app.ctx.imagelib.Get_Xmax(), y = app.ctx.imagelib.Get_Ymax();
    app.ctx.guideControl->CommandGUIDE_Click();
    app.ctx.guideControl->selectionMade(1);
    app.ctx.pictureView->mouseDown(Qt::LeftButton, Qt::NoModifier, QPointF(x, y));
    ASSERT_EQ(app.ctx.g.MainStatus, StatusGuiding);
    runSeconds(90);
    const GuideFigures& f = app.ctx.guideComputation->figures();
    ASSERT_TRUE(f.rmsRA && f.rmsDE);
    EXPECT_LT(*f.rmsRA, 1.5);
    EXPECT_LT(*f.rmsDE, 1.5);
    EXPECT_NEAR(app.ctx.g.Xlast, app.ctx.g.Xsoll, 1.5);
    EXPECT_NEAR(app.ctx.g.Ylast, app.ctx.g.Ysoll, 1.5);
}

} // namespace
