// The LMS filter must follow a slow drift, damp seeing noise, keep the axes apart and survive
// absurd input.
#include "guiding/AdaptiveFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace orrinel;

namespace {

struct Track {
    double rmsRaw = 0.0;      // raw error about the true drift
    double rmsFiltered = 0.0; // filter output about the true drift, one frame ahead
    double meanLag = 0.0;     // mean of (true - output), last half
};

// Drift of `rate` arcsec per frame (a sine of long period) plus white seeing noise.
Track run(AdaptiveFilter& f, double alpha, double noise, int frames, bool useRa = true) {
    std::mt19937 rng(42);
    std::normal_distribution<double> seeing(0.0, noise);
    Track t;
    int n = 0;
    for (int k = 0; k < frames; ++k) {
        const double truth = 3.0 * std::sin(2.0 * M_PI * k / 400.0);
        const double next = 3.0 * std::sin(2.0 * M_PI * (k + 1) / 400.0);
        const double raw = truth + seeing(rng);
        const double out = useRa ? f.RA_filter(float(raw), float(alpha), 1.0f)
                                 : f.DEC_filter(float(raw), float(alpha), 1.0f);
        if (k >= frames / 2) {
            t.rmsRaw += (raw - next) * (raw - next);
            t.rmsFiltered += (out - next) * (out - next);
            t.meanLag += next - out;
            ++n;
        }
    }
    t.rmsRaw = std::sqrt(t.rmsRaw / n);
    t.rmsFiltered = std::sqrt(t.rmsFiltered / n);
    t.meanLag /= n;
    return t;
}

} // namespace

TEST(AdaptiveFilter, FollowsDriftAndDampsSeeing) {
    for (double alpha : {0.001, 0.01, 0.02}) {
        AdaptiveFilter f;
        const Track t = run(f, alpha, 0.8, 4000);
        EXPECT_LT(t.rmsFiltered, 0.7 * t.rmsRaw) << alpha;
        EXPECT_LT(std::fabs(t.meanLag), 0.1) << alpha;
    }
}

TEST(AdaptiveFilter, ConvergesOnAConstantOffsetAndAStraightDrift) {
    AdaptiveFilter f;
    float out = 0;
    for (int k = 0; k < 300; ++k)
        out = f.RA_filter(2.5f, 0.01f, 1.0f);
    EXPECT_NEAR(out, 2.5f, 1e-3);
    // A steady ramp of 0.02"/frame: the prediction one frame ahead catches up with it.
    f.init_filter();
    for (int k = 0; k < 3000; ++k)
        out = f.DEC_filter(0.02f * k, 0.02f, 1.0f);
    EXPECT_NEAR(out, 0.02f * 3000, 0.05);
}

TEST(AdaptiveFilter, AxesAreIndependentAndInitResetsBoth) {
    AdaptiveFilter f;
    for (int k = 0; k < 50; ++k) {
        f.RA_filter(5.0f, 0.01f, 1.0f);
        f.DEC_filter(-1.0f, 0.01f, 1.0f);
    }
    EXPECT_NEAR(f.RA_filter(5.0f, 0.01f, 1.0f), 5.0f, 0.01);
    EXPECT_NEAR(f.DEC_filter(-1.0f, 0.01f, 1.0f), -1.0f, 0.01);
    f.init_filter();
    // After a reset the first error is taken as it is.
    EXPECT_FLOAT_EQ(f.RA_filter(0.5f, 0.01f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(f.DEC_filter(0.25f, 0.01f, 1.0f), 0.25f);
}

TEST(AdaptiveFilter, SurvivesBurstsAndNonsense) {
    AdaptiveFilter f;
    for (int k = 0; k < 100; ++k)
        f.RA_filter(0.5f, 0.02f, 1.0f);
    // A slew-sized burst must not blow the weights up.
    for (int k = 0; k < 20; ++k)
        EXPECT_TRUE(std::isfinite(f.RA_filter(k % 2 ? 500.0f : -500.0f, 0.02f, 1.0f)));
    float out = 0;
    for (int k = 0; k < 400; ++k)
        out = f.RA_filter(0.5f, 0.02f, 1.0f);
    EXPECT_NEAR(out, 0.5f, 0.05);
    // NaN error: the last output stands; NaN, negative or zero alpha and reference are harmless.
    EXPECT_FLOAT_EQ(f.RA_filter(NAN, 0.02f, 1.0f), out);
    EXPECT_TRUE(std::isfinite(f.RA_filter(1.0f, NAN, NAN)));
    EXPECT_TRUE(std::isfinite(f.RA_filter(1.0f, -1.0f, 0.0f)));
    EXPECT_TRUE(std::isfinite(f.RA_filter(1e30f, 1.0f, 1e-30f)));
}
