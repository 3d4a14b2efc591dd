#pragma once
// The guide computation (calcguide), once per displayed frame while guiding: turns the star's
// offset from the reference into RA and DEC errors, smooths them (averaging, or the adaptive
// filter), and while guiding is active adds the corrections to PendingRA / PendingDE, raises
// the huge-error alarm and keeps the statistics. Then it fills the guide window's figures and
// hands them on (graphs, XY plot, guide log).
//
// The arithmetic is in GuideArithmetic.h; this class reads the settings, the calibration and the
// guide-window controls (GuideControls.h), and keeps the state in Globals (SmoothRA, SumRA,
// SumSqRA, SumCount, LastGuideTime ...).
//
//   ctx.guideComputation->calcguide(dx, dy);       // from the frame cycle's guiding branch
//   ctx.guideComputation->figures();               // the last frame's figures as plain values
//   ctx.guideComputation->onFigures = [](const GuideFigures&) { ... };  // graphs, XY, log
//
// The adaptive-filter window (Form8): openAdaptiveFilterWindow() when the guide window loads with
// the adaptive filter on (resets both filters, sliders back to 50), closeAdaptiveFilterWindow()
// when the guide window closes. Its state is ctx.form8; the window itself mirrors it.

#include "guiding/AdaptiveFilter.h"

#include <QString>
#include <functional>
#include <optional>

namespace orrinel {
class AppContext;

// What one call of calcguide produced, for the guide window's graphs, XY plot and log.
struct GuideFigures {
    double errRA = 0.0; // raw errors, arc seconds
    double errDE = 0.0;
    float SmoothRA = 0.0f; // smoothed errors, arc seconds
    float SmoothDE = 0.0f;
    double brightness = 0.0; // Get_MaxHell / 2.55, percent
    int PendingRA = 0;       // pending corrections after this frame, ticks
    int PendingDE = 0;
    long long SumRA = 0; // corrections since the guide start, ticks
    long long SumDE = 0;
    std::optional<double> rmsRA; // statistics, arc seconds; nothing before the first active frame
    std::optional<double> rmsDE;
    std::optional<double> interval; // seconds since the previous frame; nothing across midnight
    bool active = false;            // corrections were computed
    bool alarm = false;             // the huge-error warning was raised by this frame
    int averRA = 1;                 // averaging counts in use
    int averDE = 1;
    bool adaptive = false; // the adaptive filter smoothed the errors
};

class GuideComputation {
public:
    explicit GuideComputation(AppContext& ctx) : ctx_(ctx) {}

    void calcguide(float dx, float dy);

    const GuideFigures& figures() const { return figures_; }
    int calls() const { return calls_; }
    // Called at the end of each calcguide with its figures (guide window graphs, XY plot, log).
    std::function<void(const GuideFigures&)> onFigures;

    // Guide start: the sums of corrections begin again.
    void resetSums();
    // A click on the statistics labels or the error graphs.
    void resetStatistics();

    void openAdaptiveFilterWindow();
    void closeAdaptiveFilterWindow();
    AdaptiveFilter& adaptiveFilter() { return filter_; }

private:
    void showFigures(bool active);

    AppContext& ctx_;
    AdaptiveFilter filter_;
    GuideFigures figures_;
    int calls_ = 0;
    QString lastOpticsProblem_;
};

} // namespace orrinel
