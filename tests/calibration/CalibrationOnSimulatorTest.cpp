// A calibration run through the simulator plug-in in simulated time: the real frame cycle, the
// plug-in's mount with its DEC backlash and periodic error, the automatic star search; then the
// result saved and guiding started on it.

#include "calibration/CalibrationResult.h"
#include "calibration/CalibrationRun.h"
#include "guiding/GuideControl.h"
#include "imageview/PictureView.h"
#include "platform/ProfileFile.h"
#include "support/SimulatorSession.h"

#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

class CalibrationOnSimulator : public ::testing::Test, public SimulatorSession {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startSimulator(simulatorIni(0.5)));
        prepareCalibration();
        app.ctx.settings.CheckGuideimmediatelly = true;
        ASSERT_NO_FATAL_FAILURE(connectCameraAndMount());
    }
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
    ASSERT_NO_FATAL_FAILURE(expectStarHeld());
}

} // namespace
