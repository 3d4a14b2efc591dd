// Guiding end to end on the simulator: the Guide button, the choice, a click on the star, then
// minutes of simulated frames and corrections through the plug-in mount, with the guide log on.

#include "guiding/GuideComputation.h"
#include "guiding/GuideControl.h"
#include "guiding/GuideControls.h"
#include "guiding/GuideLog.h"
#include "guiding/GuidePanel.h"
#include "imageview/PictureView.h"
#include "support/SimulatorSession.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

class GuidingOnSimulator : public ::testing::Test, public SimulatorSession {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startSimulator(simulatorIni(0.5)));
        GuideSettings& s = app.ctx.settings;
        s.ShowGraphs = s.ShowXY = s.ShowZoom = true;
        s.CheckGuideimmediatelly = true;
        useSimulatorCalibration();
        ASSERT_NO_FATAL_FAILURE(connectCameraAndMount());
    }
};

TEST_F(GuidingOnSimulator, HoldsTheStarForMinutesAndLogsEveryFrame) {
    runSeconds(2); // the first frames
    ASSERT_GE(app.ctx.imagelib.FindMaxHell(0, 0, 0), 1.0f);
    const float x = app.ctx.imagelib.Get_Xmax(), y = app.ctx.imagelib.Get_Ymax();

    app.ctx.guideControl->CommandGUIDE_Click();
    app.ctx.guideControl->selectionMade(1);
    runSeconds(1); // frames go on while the pick is awaited
    EXPECT_EQ(app.ctx.g.MainStatus, StatusPickGuideStar);
    app.ctx.pictureView->mouseDown(Qt::LeftButton, Qt::NoModifier, QPointF(x, y));
    ASSERT_EQ(app.ctx.g.MainStatus, StatusGuiding);

    app.prompts.script.answer(app.home.file("night.dat"));
    app.ctx.guidePanel->CheckWriteFile_Click();
    ASSERT_EQ(app.ctx.form6.value(form6::kCheckWriteFile), 2);
    const int callsAtStart = app.ctx.guideComputation->calls();

    runSeconds(120);
    const int calls = app.ctx.guideComputation->calls() - callsAtStart;
    EXPECT_GT(calls, 100);
    // Periodic error and drift are corrected: the errors stay near the seeing.
    ASSERT_NO_FATAL_FAILURE(expectStarHeld());
    EXPECT_GT(app.ctx.guidePanel->graphs().xyPoints().size(), 10u);

    // The star is lost for many frames (all three search centres on empty sky): no correction,
    // no record, the dim-star warning, and guiding goes on.
    Globals& g = app.ctx.g;
    const float sx = g.Xsoll, sy = g.Ysoll;
    g.Xsoll = g.Xlast = g.Xexpected = 20;
    g.Ysoll = g.Ylast = g.Yexpected = 20;
    const int callsBeforeLoss = app.ctx.guideComputation->calls();
    runSeconds(20);
    EXPECT_EQ(app.ctx.guideComputation->calls(), callsBeforeLoss);
    EXPECT_EQ(g.warnstate, 1);
    EXPECT_EQ(g.MainStatus, StatusGuiding);
    g.Xsoll = sx;
    g.Ysoll = sy; // the star is searched around the reference again and found
    runSeconds(5);
    EXPECT_GT(app.ctx.guideComputation->calls(), callsBeforeLoss);
    EXPECT_EQ(g.warnstate, 0);

    const int records = app.ctx.guideComputation->calls() - callsAtStart;
    app.ctx.guideControl->CommandGUIDE_Click(); // stop: the window closes, the log with it
    EXPECT_FALSE(app.ctx.guideLog->isOpen());
    QFile log(app.home.file("night.dat"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    ASSERT_EQ(lines.size(), records + 2); // header, records, and the empty piece after the last line end
    EXPECT_EQ(lines.front(), GuideLog::header().toLatin1());
    for (int i = 1; i <= records; ++i)
        ASSERT_EQ(lines[i].split(' ').size(), 9) << lines[i].constData();
}

} // namespace
