#include "guiding/AdaptiveFilter.h"

#include <algorithm>
#include <cmath>

namespace orrinel {

void LmsPredictor::reset() {
    weights_.fill(1.0 / kTaps);
    history_.fill(0.0);
    filled_ = 0;
    lastOutput_ = 0.0;
    initialised_ = true;
}

float LmsPredictor::step(float error, float alpha, float referencePower) {
    if (!initialised_) reset();
    // A NaN or infinite error (no measurement) leaves the filter as it was.
    if (!std::isfinite(error)) return static_cast<float>(lastOutput_);
    const double mu = std::isfinite(alpha) ? std::clamp(static_cast<double>(alpha), 0.0, 1.0) : 0.0;
    const double ref = (std::isfinite(referencePower) && referencePower > 0.0f) ? referencePower : 1.0;
    const double e = error;

    if (filled_ == 0) {
        // The first error fills the history, so the filter starts from it rather than from zero.
        history_.fill(e);
        filled_ = 1;
    } else {
        // Adapt: the miss of the prediction made on the previous frame.
        double predicted = 0.0, power = 0.0;
        for (int i = 0; i < kTaps; ++i) {
            predicted += weights_[static_cast<std::size_t>(i)] * history_[static_cast<std::size_t>(i)];
            power += history_[static_cast<std::size_t>(i)] * history_[static_cast<std::size_t>(i)];
        }
        power /= kTaps;
        const double miss = e - predicted;
        const double gain = mu / std::max(1.0, power / ref);
        for (int i = 0; i < kTaps; ++i)
            weights_[static_cast<std::size_t>(i)] += gain * miss * history_[static_cast<std::size_t>(i)];
        for (int i = kTaps - 1; i > 0; --i)
            history_[static_cast<std::size_t>(i)] = history_[static_cast<std::size_t>(i - 1)];
        history_[0] = e;
    }

    double out = 0.0;
    for (int i = 0; i < kTaps; ++i)
        out += weights_[static_cast<std::size_t>(i)] * history_[static_cast<std::size_t>(i)];
    if (!std::isfinite(out)) {
        // Cannot happen with the normalised step; should it anyway, start over rather than emit NaN.
        reset();
        history_.fill(e);
        filled_ = 1;
        out = e;
    }
    lastOutput_ = out;
    return static_cast<float>(out);
}

void AdaptiveFilter::init_filter() {
    ra_.reset();
    dec_.reset();
}

float AdaptiveFilter::RA_filter(float error, float alpha, float referencePower) {
    return ra_.step(error, alpha, referencePower);
}

float AdaptiveFilter::DEC_filter(float error, float alpha, float referencePower) {
    return dec_.step(error, alpha, referencePower);
}

} // namespace orrinel
