// The seeing's image motion on its own, with many exposures: the scatter of the exposure means
// follows the averaging of a process with exponential memory, the motion carries on between
// exposures, and stars share the configured part of it.
#include "sim/ImageMotion.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orrinel::sim;

TEST(ImageMotion, ScatterAndMemoryFollowTheModel) {
    const ImageMotionParams params{1.5, 0.3, 0.8};
    struct Case {
        int exposureMs;
        int gapMs;
    };
    // Far-apart exposures for the scatter; back to back ones for the memory between them.
    for (const Case c :
         {Case{100, 5000}, Case{250, 5000}, Case{1000, 5000}, Case{4000, 5000}, Case{250, 0}}) {
        SCOPED_TRACE(testing::Message() << c.exposureMs << " ms, gap " << c.gapMs);
        ImageMotion motion(params, 2, 42);
        const int n = 20000;
        double s2 = 0, lag = 0, cross = 0;
        MotionOffset last;
        std::int64_t t = 0;
        for (int i = 0; i < n; ++i) {
            const auto stars = motion.expose(t, t + c.exposureMs);
            t += c.exposureMs + c.gapMs;
            s2 += stars[0].x * stars[0].x;
            cross += stars[0].x * stars[1].x;
            lag += stars[0].x * last.x;
            last = stars[0];
        }
        const double tau = 0.3, T = c.exposureMs / 1000.0;
        auto averaged = [tau](double t) {
            return 2 * (tau / t) * (tau / t) * (t / tau - 1 + std::exp(-t / tau));
        };
        const double variance = 1.5 * 1.5 * averaged(T) / averaged(1.0);
        EXPECT_NEAR(std::sqrt(s2 / n), std::sqrt(variance), 0.03 * std::sqrt(variance));
        EXPECT_NEAR(cross / s2, 0.8, 0.03);
        EXPECT_NEAR(imageMotionRms(params, T), std::sqrt(variance), 1e-9);
        // Covariance of the means of two adjacent windows of length T, over the variance.
        const double total = 1.5 * 1.5 / averaged(1.0);
        const double adjacent =
            c.gapMs == 0 ? total * std::pow(tau / T * (1 - std::exp(-T / tau)), 2) / variance : 0;
        EXPECT_NEAR(lag / s2, adjacent, 0.03);
    }
}

TEST(ImageMotion, AStillSkyDoesNotMove) {
    ImageMotion motion({0.0, 0.3, 0.8}, 3, 1);
    for (const MotionOffset& o : motion.expose(0, 1000)) {
        EXPECT_EQ(o.x, 0.0);
        EXPECT_EQ(o.y, 0.0);
    }
    EXPECT_EQ(imageMotionRms({0.0, 0.3, 0.8}, 1.0), 0.0);
}
