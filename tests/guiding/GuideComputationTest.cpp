/*
 * Exercises calcguide, which turns a star's pixel offset into arc-second errors, smoothed values,
 * pending mount corrections, running sums, statistics and guide-window labels. With an 800 mm
 * guidescope and 5.6 um pixels one pixel is 206 / 800 * 5.6 = 1.442 arc seconds. So an offset of 1
 * in x gives errRA -1.442, and an offset of 1 in y gives errDE -1.442. Corrections, sums,
 * statistics and alarms change only while guiding is active.
 */
#include "guiding/GuideComputation.h"
#include "guiding/GuideControls.h"
#include "support/AppFixture.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

// The guide computation on the usual 800 mm / 5.6 um set-up, one arc second per second calibration.
class CalcGuide : public ::testing::Test {
protected:
    // All four directions are enabled, and the clock starts at 3600 s so that the frame-rate
    // checks have a positive interval to measure.
    void SetUp() override {
        GuideSettings& s = app.ctx.settings;
        s.guidescope = 800;
        s.pixelX = s.pixelY = 5.6f;
        s.maxslewtime = 1000;
        s.EnableRAP = s.EnableRAM = s.EnableDEP = s.EnableDEM = true;
        app.ctx.g.LengthRA = 1;
        app.ctx.g.LengthDE = 1;
        app.clock.setTime(3600);
    }
    // Guiding counts as active exactly when the aggressiveness frame is visible, so the tests
    // switch it through that visibility.
    void activate(bool on) { app.ctx.form6.setVisible(form6::kFrameAggressivness, on); }
    QString label(const QString& name) const { return app.ctx.form6.text(name); }

    AppFixture app;
};

TEST_F(CalcGuide, InactiveGuidingShowsFiguresButChangesNoCorrectionOrStatistic) {
    activate(false);
    app.ctx.g.PendingRA = 3; // a manual move requested meanwhile
    app.ctx.guideComputation->calcguide(2, -1);
    const Globals& g = app.ctx.g;
    EXPECT_EQ(g.PendingRA, 3);
    EXPECT_EQ(g.PendingDE, 0);
    EXPECT_EQ(g.SumRA, 0);
    EXPECT_EQ(g.SumCount, 0);
    // Labels show two decimals: -2 * 1.442 = -2.884 becomes -2.88, and +1 * 1.442 becomes 1.44.
    EXPECT_EQ(label(form6::kLabelRA), "-2.88");
    EXPECT_EQ(label(form6::kLabelDE), "1.44");
    EXPECT_EQ(label(form6::kLabelRAAVER), ""); // statistics only while active
    EXPECT_FALSE(app.ctx.guideComputation->figures().active);
    EXPECT_NEAR(g.SmoothRA, -2.884, 1e-5); // smoothing runs regardless
}

TEST_F(CalcGuide, ActiveGuidingAddsCorrectionsSumsAndStatistics) {
    activate(true);
    app.ctx.form6.setValue(form6::kAggressivRA, 100);
    // DE aggressiveness 50 acts on a zero DE error, so PendingDE stays 0.
    app.ctx.form6.setValue(form6::kAgressivDE, 50);
    app.ctx.g.PendingRA = 7;
    app.ctx.guideComputation->calcguide(1, 0); // errRA -1.442, errDE 0
    const Globals& g = app.ctx.g;
    EXPECT_EQ(g.PendingRA, 7 - 144); // -1.442 / 1 * 100 truncated, added to what was there
    EXPECT_EQ(g.PendingDE, 0);
    // SumRA takes the same truncated -144, and its label shows it in arc seconds as -1.44.
    EXPECT_EQ(g.SumRA, -144);
    EXPECT_EQ(g.SumCount, 1);
    EXPECT_EQ(label(form6::kLabelSumRA), "-1.44");
    EXPECT_EQ(label(form6::kLabelRAAVER), "1.442");
    EXPECT_EQ(label(form6::kLabelDEAVER), "0.000");

    app.clock.setTime(3601.5);
    app.ctx.guideComputation->calcguide(-1, 0); // +1.442: RMS stays 1.442 over two frames
    EXPECT_EQ(label(form6::kLabelRAAVER), "1.442");
    // The rate is the 1.5 s between the frames at 3600 and 3601.5.
    EXPECT_EQ(label(form6::kLabeRate), "1.500");
    // The second frame's +144 cancels the first, so the pending value is back to the manual 7.
    EXPECT_EQ(app.ctx.guideComputation->figures().PendingRA, 7 - 144 + 144);

    // Statistics and sums are cleared by separate calls.
    app.ctx.guideComputation->resetStatistics();
    EXPECT_EQ(g.SumCount, 0);
    app.ctx.guideComputation->resetSums();
    EXPECT_EQ(g.SumRA, 0);
}

TEST_F(CalcGuide, AlarmOnlyWhileActive) {
    // Each axis alone, at 4 arc seconds, is under the limit of 5, yet the pair raises the alarm,
    // but only on an active frame.
    app.ctx.settings.Alarm = 5;
    // (4, 4) arc seconds: dx, dy for errRA = errDE = -4 at angle 0.
    const float d = static_cast<float>(4 / (206.0 / 800 * 5.6));
    activate(false);
    app.ctx.guideComputation->calcguide(d, d);
    EXPECT_EQ(app.ctx.g.warnstate, 0);
    activate(true);
    app.ctx.guideComputation->calcguide(d, d);
    EXPECT_EQ(app.ctx.g.warnstate, 2);
    EXPECT_TRUE(app.ctx.guideComputation->figures().alarm);
}

TEST_F(CalcGuide, FrameRateShowsNothingAcrossMidnight) {
    app.clock.setTime(86399.0);
    app.ctx.guideComputation->calcguide(0, 0);
    EXPECT_EQ(label(form6::kLabeRate), "");
    // From 86399 to 0.5 the difference is negative, so no rate is shown and interval stays false;
    // the next frame at 2.0 gives 1.5 again.
    app.clock.setTime(0.5); // the next day
    app.ctx.guideComputation->calcguide(0, 0);
    EXPECT_EQ(label(form6::kLabeRate), "");
    EXPECT_FALSE(app.ctx.guideComputation->figures().interval);
    app.clock.setTime(2.0);
    app.ctx.guideComputation->calcguide(0, 0);
    EXPECT_EQ(label(form6::kLabeRate), "1.500");
}

TEST_F(CalcGuide, FiguresFollowTheRegionalFormat) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    app.ctx.guideComputation->calcguide(1, 0);
    // The default locale is restored before the check so German formatting cannot leak into later
    // tests; the label was already formatted with a comma.
    QLocale::setDefault(saved);
    EXPECT_EQ(label(form6::kLabelRA), "-1,44");
}

TEST_F(CalcGuide, BrokenOpticsSettingsGiveNoCorrectionAndOneLogLine) {
    activate(true);
    app.ctx.settings.guidescope = 0;
    // Fifty frames with a zero focal length give no correction, and the problem is logged once
    // rather than once per frame.
    for (int i = 0; i < 50; ++i)
        app.ctx.guideComputation->calcguide(3, 3);
    EXPECT_EQ(app.ctx.g.PendingRA, 0);
    EXPECT_EQ(app.ctx.g.PendingDE, 0);
    EXPECT_EQ(
        app.eventsWith("log:Guide error not computed: focal length and pixel size must be positive").size(),
        1);
    app.ctx.settings.guidescope = 800; // mended: corrections resume
    app.ctx.guideComputation->calcguide(3, 3);
    EXPECT_NE(app.ctx.g.PendingRA, 0);
}

TEST_F(CalcGuide, FiguresAreHandedOnAfterEveryFrame) {
    int calls = 0;
    GuideFigures last;
    // The callback receives a copy of each frame's figures and counts how often it is called.
    app.ctx.guideComputation->onFigures = [&](const GuideFigures& f) {
        ++calls;
        last = f;
    };
    activate(true);
    app.ctx.form6.setValue(form6::kUpDownAverDE, 3);
    app.ctx.guideComputation->calcguide(0, 1);
    EXPECT_EQ(calls, 1);
    EXPECT_NEAR(last.errDE, -1.442, 1e-6);
    // With DE averaging 3, the first smoothed value is a third of the error.
    EXPECT_NEAR(last.SmoothDE, -1.442 / 3, 1e-5);
    EXPECT_EQ(last.averDE, 3);
    EXPECT_EQ(last.PendingDE, app.ctx.g.PendingDE);
}

TEST_F(CalcGuide, AdaptiveFilterWindowResetsTheFilterAndSetsItsSliders) {
    app.ctx.settings.AdaptiveFilter = true;
    GuideComputation& gc = *app.ctx.guideComputation;
    gc.openAdaptiveFilterWindow();
    EXPECT_TRUE(app.ctx.form8.isVisible(form8::kForm8));
    // Opening the window sets the RA slider to 50 and the DEC slider range to 5..100.
    EXPECT_EQ(app.ctx.form8.value(form8::kSliderAlphaRA), 50);
    EXPECT_EQ(app.ctx.form8.minimum(form8::kSliderAlphaDEC), 5);
    EXPECT_EQ(app.ctx.form8.maximum(form8::kSliderAlphaDEC), 100);

    // The smoothed errors are the filter's: a fresh filter's first output is the error itself.
    gc.calcguide(1, 0);
    EXPECT_NEAR(app.ctx.g.SmoothRA, -1.442, 1e-5);
    for (int i = 0; i < 20; ++i)
        gc.calcguide(5, 0);
    gc.closeAdaptiveFilterWindow();
    EXPECT_FALSE(app.ctx.form8.isVisible(form8::kForm8));
    // Twenty frames at offset 5 drag the filter far from -1.442, so matching the raw error again
    // after reopening shows the filter state was reset.
    gc.openAdaptiveFilterWindow(); // reopened: the filter starts afresh
    gc.calcguide(1, 0);
    EXPECT_NEAR(app.ctx.g.SmoothRA, -1.442, 1e-5);
}

} // namespace
