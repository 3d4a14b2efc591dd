#pragma once
// The LMS adaptive filter that smooths the guide errors, one predictor per axis.
//
// Each axis runs a least-mean-squares linear predictor over its last kTaps raw errors (arc seconds).
// On every frame the prediction made on the previous frame is compared with the error that came,
// the weights move by alpha along the gradient of the squared miss, and the call returns the
// prediction for the next frame. A slow drift is predictable, so the output follows it; seeing
// noise is not, so the output damps it. The weights start as a plain average of kTaps frames,
// so the filter is a sensible smoother from its first frame on.
//
// The third argument (the program passes 1.0) is the reference input power in arc seconds squared.
// Up to that power the weights adapt with the plain step alpha; above it the step is divided by the
// power ratio (normalised LMS), so a burst of large errors (a slew, a lost star) cannot make the
// filter diverge: alpha * kTaps * reference stays far below the stability limit of 2.
//
// Calls: init_filter() resets both axes; RA_filter() and DEC_filter() take one error each per frame.
// Plain C++, no Qt; not thread-safe.

#include <array>

namespace orrinel {

class LmsPredictor {
public:
    static constexpr int kTaps = 8;

    void reset();
    // One frame: returns the smoothed error (the prediction for the next frame), arc seconds.
    float step(float error, float alpha, float referencePower);

private:
    std::array<double, kTaps> weights_{};
    std::array<double, kTaps> history_{}; // history_[0] is the newest error
    int filled_ = 0;
    double lastOutput_ = 0.0;
    bool initialised_ = false;
};

class AdaptiveFilter {
public:
    AdaptiveFilter() { init_filter(); }

    void init_filter();
    float RA_filter(float error, float alpha, float referencePower);
    float DEC_filter(float error, float alpha, float referencePower);

private:
    LmsPredictor ra_;
    LmsPredictor dec_;
};

} // namespace orrinel
