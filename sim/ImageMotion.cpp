#include "sim/ImageMotion.h"

#include <algorithm>
#include <cmath>

namespace orrinel::sim {

namespace {

constexpr double kShortestCorrelationS = 1e-3;

// Variance of the average over `seconds` of a stationary process of unit variance and
// correlation time tau: 2 (tau/T)^2 (T/tau - 1 + exp(-T/tau)).
double averagedVarianceFactor(double tau, double seconds) {
    if (seconds <= 0.0) return 1.0;
    const double u = seconds / tau;
    if (u < 1e-4) return 1.0 - u / 3.0; // the series: nothing to average yet
    return 2.0 * (u + std::expm1(-u)) / (u * u);
}

} // namespace

double imageMotionRms(const ImageMotionParams& params, double exposureS) {
    if (!(params.rms1s > 0.0)) return 0.0;
    const double tau = std::max(params.correlationS, kShortestCorrelationS);
    return params.rms1s *
           std::sqrt(averagedVarianceFactor(tau, exposureS) / averagedVarianceFactor(tau, 1.0));
}

ImageMotion::ImageMotion(const ImageMotionParams& params, std::size_t stars, std::uint64_t seed)
    : correlationS_(std::max(params.correlationS, kShortestCorrelationS)), random_(seed) {
    // The instantaneous variance that averages to rms1s over one second.
    const double rms = std::max(params.rms1s, 0.0);
    const double total = rms * rms / averagedVarianceFactor(correlationS_, 1.0);
    const double common = std::clamp(params.commonShare, 0.0, 1.0);
    processes_.assign(2, Process{0.0, total * common});
    processes_.resize(2 + 2 * stars, Process{0.0, total * (1.0 - common)});
}

// Exact transition of the process over a gap.
void ImageMotion::advance(Process& p, double seconds) {
    const double a = std::exp(-seconds / correlationS_);
    p.value = a * p.value +
              std::sqrt(p.variance * -std::expm1(-2.0 * seconds / correlationS_)) * random_.gaussian();
}

// Moves the process on by `seconds` and returns its mean over them, both drawn exactly from
// their joint distribution given the value at the start.
double ImageMotion::average(Process& p, double seconds) {
    if (seconds <= 0.0) return p.value;
    const double tau = correlationS_;
    const double u = seconds / tau;
    const double a = std::exp(-u);
    const double oneMinusA = -std::expm1(-u);
    const double s2 = p.variance;
    // Covariance of (end value, integral over the span) around their conditional means.
    const double endVariance = s2 * -std::expm1(-2.0 * u);
    const double integralVariance =
        std::max(0.0, 2.0 * s2 * tau * tau * (u - 2.0 * oneMinusA + 0.5 * (1.0 - a * a)));
    const double covariance = s2 * tau * oneMinusA * oneMinusA;
    const double g1 = random_.gaussian();
    const double g2 = random_.gaussian();
    double integral = p.value * tau * oneMinusA;
    if (endVariance > 0.0) {
        const double l11 = std::sqrt(endVariance);
        const double l21 = covariance / l11;
        const double l22 = std::sqrt(std::max(0.0, integralVariance - l21 * l21));
        integral += l21 * g1 + l22 * g2;
        p.value = a * p.value + l11 * g1;
    }
    return integral / seconds;
}

std::vector<MotionOffset> ImageMotion::expose(std::int64_t startMs, std::int64_t endMs) {
    if (!started_) {
        // Start from the stationary state, as if the sky had been moving all along.
        for (Process& p : processes_)
            p.value = std::sqrt(p.variance) * random_.gaussian();
        timeMs_ = startMs;
        started_ = true;
    }
    const double gap = static_cast<double>(std::max<std::int64_t>(startMs - timeMs_, 0)) / 1000.0;
    const double span = static_cast<double>(std::max<std::int64_t>(endMs - startMs, 0)) / 1000.0;
    std::vector<double> means(processes_.size());
    for (std::size_t i = 0; i < processes_.size(); ++i) {
        if (gap > 0.0) advance(processes_[i], gap);
        means[i] = average(processes_[i], span);
    }
    timeMs_ = std::max(timeMs_, endMs);

    std::vector<MotionOffset> offsets((processes_.size() - 2) / 2);
    for (std::size_t s = 0; s < offsets.size(); ++s)
        offsets[s] = {means[0] + means[2 + 2 * s], means[1] + means[3 + 2 * s]};
    return offsets;
}

} // namespace orrinel::sim
