// Guiding end to end on the simulator: the Guide button, the choice, a click on the star, then
// minutes of simulated frames and corrections through the plug-in mount, with the guide log on.

#include "camera/PluginCamera.h"
#include "camera/PluginLibrary.h"
#include "guiding/GuideComputation.h"
#include "guiding/GuideControl.h"
#include "guiding/GuideControls.h"
#include "guiding/GuideLog.h"
#include "guiding/GuidePanel.h"
#include "imageview/PictureView.h"
#include "mount/MountConnection.h"
#include "support/AppFixture.h"
#include "support/SimPlugin.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

class GuidingOnSimulator : public ::testing::Test {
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
        s.EnableRAP = s.EnableRAM = s.EnableDEP = s.EnableDEM = true;
        s.ShowGraphs = s.ShowXY = s.ShowZoom = true;
        s.CheckGuideimmediatelly = true;
        // The simulator's mount at half the sidereal rate, declination 30: RA 6.5 and DEC 7.5
        // arc seconds per second of correction; +DEC moves the star down the image.
        app.ctx.g.CameraAngle = 0;
        app.ctx.g.LengthRA = 6.51f;
        app.ctx.g.LengthDE = -7.52f;
        app.ctx.form1.setText("TextStack", "0");
        app.ctx.plugin->cap_SetExposureTime(500);
        app.ctx.pluginCamera->ConnectPluginCamera();
        ASSERT_TRUE(app.ctx.g.WebcamConnected);
        app.ctx.mount->InitTelescope();
        ASSERT_TRUE(app.ctx.mount->connected());
    }
    void tick() {
        nowMs += 10;
        sim.setTimeMs(nowMs);
        app.clock.advanceMs(10);
        app.tick();
    }
    void runSeconds(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 100); ++i)
            tick();
    }

    AppFixture app;
    SimPlugin sim;
    std::int64_t nowMs = 0;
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
    const GuideFigures& f = app.ctx.guideComputation->figures();
    ASSERT_TRUE(f.rmsRA && f.rmsDE);
    // Periodic error and drift are corrected: the errors stay near the seeing.
    EXPECT_LT(*f.rmsRA, 1.5);
    EXPECT_LT(*f.rmsDE, 1.5);
    EXPECT_NEAR(app.ctx.g.Xlast, app.ctx.g.Xsoll, 1.5);
    EXPECT_NEAR(app.ctx.g.Ylast, app.ctx.g.Ysoll, 1.5);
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
