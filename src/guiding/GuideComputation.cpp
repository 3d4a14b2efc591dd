/*
 * Runs the per-frame guide computation against the shared Globals. calcguide takes a snapshot of
 * the guide-window controls, converts the offset to errors, and smooths them with either the
 * adaptive filter or the running average. While guiding is active it adds each axis amount to its
 * sum and pending counter and accumulates the squared errors. showFigures then copies that state
 * into figures_, writes the labels and stamps LastGuideTime, and only after that does onFigures
 * receive the figures. resetSums and resetStatistics clear their two accumulators independently.
 */
#include "guiding/GuideComputation.h"

#include "app/AppContext.h"
#include "guiding/GuideArithmetic.h"
#include "guiding/GuideControls.h"
#include "platform/Clock.h"
#include "platform/RegionalNumber.h"

#include <cmath>

namespace orrinel {

void GuideComputation::calcguide(float dx, float dy) {
    // Counted on every call, including those that return early below.
    ++calls_;
    Globals& g = ctx_.g;
    const GuideSettings& s = ctx_.settings;
    const GuideControlValues controls = readGuideControls(ctx_.form6, ctx_.form8, s);

    const GuideOptics optics{s.guidescope, s.pixelX, s.pixelY, g.CameraAngle};
    const std::optional<GuideErrors> errors = guideErrors(dx, dy, optics);
    // An early return leaves the smoothed errors, sums, figures_ and LastGuideTime untouched and
    // skips onFigures. The next good frame's interval therefore spans the skipped frames.
    if (!errors) {
        // Said once per distinct cause, so a night with a broken setting keeps a short log.
        const QString problem =
            opticsUsable(optics)
                ? QStringLiteral("Guide error not computed: the star offset is not a number")
                : QStringLiteral("Guide error not computed: focal length and pixel size must be positive "
                                 "(guidescope=%1 pixelX=%2 pixelY=%3)")
                      .arg(numberToRegional(s.guidescope), numberToRegional(s.pixelX),
                           numberToRegional(s.pixelY));
        if (problem != lastOpticsProblem_) ctx_.DebugLog(problem);
        lastOpticsProblem_ = problem;
        return;
    }
    // Clearing the problem text means a later recurrence of the same problem is logged again.
    lastOpticsProblem_.clear();
    const double errRA = errors->errRA;
    const double errDE = errors->errDE;

    // The averaging path uses the previous SmoothRA and SmoothDE as its history.
    if (s.AdaptiveFilter) {
        g.SmoothRA = filter_.RA_filter(static_cast<float>(errRA), controls.alphaRA, 1.0f);
        g.SmoothDE = filter_.DEC_filter(static_cast<float>(errDE), controls.alphaDEC, 1.0f);
    } else {
        g.SmoothRA = averageError(g.SmoothRA, errRA, controls.averRA);
        g.SmoothDE = averageError(g.SmoothDE, errDE, controls.averDE);
    }

    // Reset so that the alarm flag and rms values of an earlier frame do not carry over;
    // showFigures sets rms again only when SumCount is positive.
    figures_ = GuideFigures{};
    figures_.errRA = errRA;
    figures_.errDE = errDE;
    figures_.active = controls.active;
    figures_.averRA = controls.averRA;
    figures_.averDE = controls.averDE;
    figures_.adaptive = s.AdaptiveFilter;

    if (controls.active) {
        // This only ever sets warnstate to 2; nothing here clears it.
        if (alarmRaised(errRA, errDE, s.Alarm)) {
            g.warnstate = 2;
            figures_.alarm = true;
        }
        const DecControls dec{controls.AgressivDE, controls.dynamic, g.GraphScale};
        const AxisLimits decLimits{s.minerrorDE, s.maxslewtime, s.EnableDEP, s.EnableDEM};
        // No amount (dead band, uncalibrated) leaves the sums and pending counters as they are.
        if (const std::optional<int> amount = decAmount(g.SmoothDE, g.LengthDE, dec, decLimits)) {
            g.SumDE += *amount;
            g.PendingDE = addToPending(g.PendingDE, *amount);
        }
        const AxisLimits raLimits{s.minerrorRA, s.maxslewtime, s.EnableRAP, s.EnableRAM};
        if (const std::optional<int> amount =
                raAmount(g.SmoothRA, g.LengthRA, controls.AggressivRA, raLimits)) {
            g.SumRA += *amount;
            g.PendingRA = addToPending(g.PendingRA, *amount);
        }
        // Statistics grow only on active frames, so the rms covers active frames alone.
        g.SumSqRA += errRA * errRA;
        g.SumSqDE += errDE * errDE;
        ++g.SumCount;
    }
    // This runs even when inactive, so the raw errors, sums, brightness and rate labels keep
    // updating.
    showFigures(controls.active);
    if (onFigures) onFigures(figures_);
}

void GuideComputation::showFigures(bool active) {
    Globals& g = ctx_.g;
    ControlModel& ui = ctx_.form6;
    figures_.SmoothRA = g.SmoothRA;
    figures_.SmoothDE = g.SmoothDE;
    figures_.PendingRA = g.PendingRA;
    figures_.PendingDE = g.PendingDE;
    figures_.SumRA = g.SumRA;
    figures_.SumDE = g.SumDE;
    // A maximum of 255 shows as 100 percent.
    figures_.brightness = ctx_.imagelib.Get_MaxHell() / 2.55;
    if (g.SumCount > 0) {
        // The root mean square of the raw errors since the statistics were last cleared.
        figures_.rmsRA = std::sqrt(g.SumSqRA / g.SumCount);
        figures_.rmsDE = std::sqrt(g.SumSqDE / g.SumCount);
    }

    // The rms labels are written only while active; otherwise they keep their last text.
    if (active && figures_.rmsRA) {
        ui.setText(form6::kLabelRAAVER, fixedToRegional(*figures_.rmsRA, 3));
        ui.setText(form6::kLabelDEAVER, fixedToRegional(*figures_.rmsDE, 3));
    }
    ui.setText(form6::kLabelRA, fixedToRegional(figures_.errRA, 2));
    ui.setText(form6::kLabelDE, fixedToRegional(figures_.errDE, 2));
    // Sums are in 10 ms ticks, so SumRA 250 shows as 2.50 seconds.
    ui.setText(form6::kLabelSumRA, fixedToRegional(static_cast<double>(g.SumRA) / 100.0, 2));
    ui.setText(form6::kLabelSumDE, fixedToRegional(static_cast<double>(g.SumDE) / 100.0, 2));
    ui.setText(form6::kLabelHell, fixedToRegional(figures_.brightness, 1));

    const double now = ctx_.clock.secondsSinceMidnight();
    figures_.interval = frameInterval(g.LastGuideTime, now);
    if (figures_.interval) ui.setText(form6::kLabeRate, fixedToRegional(*figures_.interval, 3));
    // Stamped after the interval is taken, even when no rate was shown, so a midnight crossing
    // costs only one rate.
    g.LastGuideTime = now;
}

void GuideComputation::resetSums() {
    ctx_.g.SumRA = 0;
    ctx_.g.SumDE = 0;
}

// SumRA and SumDE are not touched here; only resetSums clears them.
void GuideComputation::resetStatistics() {
    ctx_.g.SumSqRA = 0.0;
    ctx_.g.SumSqDE = 0.0;
    ctx_.g.SumCount = 0;
}

void GuideComputation::openAdaptiveFilterWindow() {
    ControlModel& ui = ctx_.form8;
    // Both sliders go back to 50 before the filter is reset, so the next frame reads alpha 50 /
    // 5000 = 0.01.
    for (const QString& slider : {form8::kSliderAlphaRA, form8::kSliderAlphaDEC}) {
        ui.setRange(slider, form8::kAlphaMin, form8::kAlphaMax);
        ui.setValue(slider, form8::kAlphaStart);
    }
    filter_.init_filter();
    ui.setVisible(form8::kForm8, true);
}

void GuideComputation::closeAdaptiveFilterWindow() {
    ctx_.form8.setVisible(form8::kForm8, false);
}

} // namespace orrinel
