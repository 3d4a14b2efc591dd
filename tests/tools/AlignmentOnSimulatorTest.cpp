// Drift alignment and focusing end to end on the simulator: a mount whose polar axis is off by a
// known amount drifts in DEC, and the assistant reads the misalignment from that drift; the
// simulated focuser blurs the star, and the focus window's width follows.

#include "imageview/PictureView.h"
#include "platform/RegionalNumber.h"
#include "support/SimulatorSession.h"
#include "tools/DriftAlignment.h"
#include "tools/FocusAssistant.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

class OnSimulator : public ::testing::Test, public SimulatorSession {
protected:
    // The simulator with the given [Mount] lines; seeing small, no periodic error or backlash.
    void start(const QByteArray& mount) {
        ASSERT_NO_FATAL_FAILURE(startSimulator(simulatorIni(0.3, kQuietMount + mount)));
        useSimulatorCalibration();
        ASSERT_NO_FATAL_FAILURE(connectCameraAndMount());
        runSeconds(2); // the first frames
        ASSERT_GE(app.ctx.imagelib.FindMaxHell(0, 0, 0), 1.0f);
        starX = app.ctx.imagelib.Get_Xmax();
        starY = app.ctx.imagelib.Get_Ymax();
    }
    // Runs until MainStatus becomes `state` (at most `seconds`); true when it did.
    bool runUntil(int state, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 100); ++i) {
            if (app.ctx.g.MainStatus == state) return true;
            tick();
        }
        return app.ctx.g.MainStatus == state;
    }
    void clickAt(float x, float y) {
        app.ctx.pictureView->mouseDown(Qt::LeftButton, Qt::NoModifier, QPointF(x, y) * app.ctx.g.ZoomFactor);
    }
    bool mountQuiet() const {
        const Globals& g = app.ctx.g;
        return !g.MovingRA && !g.MovingDE && g.PendingRA == 0 && g.PendingDE == 0;
    }
    double figure(const char* label) const {
        return regionalToNumber(app.ctx.drift->form11().text(label)).value_or(NAN);
    }

    // The pole-height method on a mount with the given misalignment, to the end of one Finish.
    void poleHeight(const QByteArray& mount, int side, double expected) {
        start(mount);
        DriftAlignment& drift = *app.ctx.drift;
        drift.MenueDrift_Click();
        drift.OptionSelectType_Click(1);
        drift.OptionAltitude_Click(side);
        drift.CommandStart_Click();
        clickAt(starX, starY);
        ASSERT_EQ(app.ctx.g.MainStatus, StatusDriftCentring);
        // The star is brought to the middle, then measured while RA is held.
        ASSERT_TRUE(runUntil(StatusDriftMeasuring, 60));
        EXPECT_NEAR(app.ctx.g.Xsoll, 160, 10);
        EXPECT_NEAR(app.ctx.g.Ysoll, 120, 10);
        runSeconds(300);
        EXPECT_GT(app.eventsWith("log:Scheiner mode-2:12").size(), 100);
        EXPECT_NEAR(figure("LabelTime"), 300, 1.0);
        EXPECT_NEAR(figure("LabelRA"), 0, 1.5); // RA held
        EXPECT_NEAR(drift.LabelCorr(), expected, std::abs(expected) * 0.1);

        // Finish: back to the middle, then the click on the star where it stands now.
        drift.CommandStop_Click();
        EXPECT_EQ(app.ctx.g.MainStatus, StatusDriftRecentring);
        ASSERT_TRUE(runUntil(StatusDriftAdjusting, 60));
        EXPECT_EQ(drift.wait(), DriftAlignment::Wait::AdjustClick);
        runSeconds(3); // the target is drawn on every frame meanwhile
        ASSERT_GE(app.ctx.imagelib.FindMaxHell(10, app.ctx.g.Xlast, app.ctx.g.Ylast), 1.0f);
        app.prompts.script.answer(false);
        clickAt(app.ctx.imagelib.Get_Xmax(), app.ctx.imagelib.Get_Ymax());
        EXPECT_EQ(app.eventsWith("question:Another improvement loop?").size(), 1);
        EXPECT_EQ(app.ctx.g.MainStatus, StatusDriftIdle);
        runSeconds(2);
        EXPECT_TRUE(mountQuiet());
    }

    float starX = 0, starY = 0;
};

// The sign convention: in the pole-height method the reading is the axis' error in altitude, in
// arc minutes, positive when the axis points too high; with the star in the East as in the West.
TEST_F(OnSimulator, PoleHeightInTheWestReadsAnAxisTooHigh) {
    poleHeight("PolarErrorUp=10\nHourAngle=90\n", 1, 10.0);
}

TEST_F(OnSimulator, PoleHeightInTheEastReadsAnAxisTooLow) {
    poleHeight("PolarErrorUp=-6\nHourAngle=-90\n", 0, -6.0);
}

TEST_F(OnSimulator, AzimuthReadsTheAxisErrorThroughTheDriftRule) {
    // Axis 10' east of the pole, star on the meridian in the south at declination 30, latitude 48:
    // the drift rule gives sin(48 - 30) / cos(30) x -10' as the star's travel.
    start("PolarErrorEast=10\nHourAngle=0\n");
    DriftAlignment& drift = *app.ctx.drift;
    drift.MenueDrift_Click();
    drift.form11().setText("TextStarDec", "30");
    drift.TextStarDec_Change();
    drift.CommandStart_Click();
    clickAt(starX, starY);
    ASSERT_TRUE(runUntil(StatusDriftMeasuring, 60));
    runSeconds(300);
    const double expected = -10.0 * std::sin(18 * M_PI / 180) / std::cos(30 * M_PI / 180);
    EXPECT_NEAR(drift.LabelCorr(), expected, std::abs(expected) * 0.1);
}

TEST_F(OnSimulator, ClosingTheWindowWhileCentringLeavesTheMountStill) {
    start("PolarErrorUp=10\nHourAngle=90\n");
    DriftAlignment& drift = *app.ctx.drift;
    drift.MenueDrift_Click();
    drift.CommandStart_Click();
    clickAt(starX, starY);
    ASSERT_EQ(app.ctx.g.MainStatus, StatusDriftCentring);
    // Run until a centring move is under way, then close.
    for (int i = 0; i < 2000 && !app.ctx.g.MovingRA && !app.ctx.g.MovingDE; ++i)
        tick();
    ASSERT_TRUE(app.ctx.g.MovingRA || app.ctx.g.MovingDE);
    drift.unload();
    EXPECT_EQ(app.ctx.g.MainStatus, StatusIdle);
    runSeconds(3);
    EXPECT_TRUE(mountQuiet());
    EXPECT_EQ(app.ctx.g.MainStatus, StatusIdle);
}

TEST_F(OnSimulator, TheFocuserChangesTheWidthTheFocusWindowShows) {
    start("");
    FocusAssistant& focus = *app.ctx.focus;
    focus.Commandfocus_Click();
    runSeconds(1);
    clickAt(starX, starY);
    ASSERT_EQ(app.ctx.g.MainStatus, StatusFocusing);
    auto width = [&] {
        // The mean of the chart's last ten rows, in pixels as the window shows them.
        const std::vector<double> v = focus.chart().values();
        const int row = focus.chart().row();
        double sum = 0;
        for (int i = 0; i < 10; ++i)
            sum += v[static_cast<std::size_t>((row - 1 - i + 100) % 100)];
        return sum / 10 / 10;
    };
    runSeconds(12);
    ASSERT_GE(focus.chart().rowCount(), 10);
    const double sharp = width();
    sim.setDefocus(8); // FWHM 6" -> 10"
    runSeconds(12);
    const double blurred = width();
    sim.setDefocus(0);
    runSeconds(12);
    const double again = width();
    // The profile width plus one grows with the star's size on the sky.
    EXPECT_NEAR((blurred + 1) / (sharp + 1), 10.0 / 6.0, 0.25);
    EXPECT_NEAR(again, sharp, 0.2);
    EXPECT_NE(focus.form13().text("LabelFocus"), "XXX");
    EXPECT_EQ(app.ctx.g.warnstate, 0);
}

} // namespace
