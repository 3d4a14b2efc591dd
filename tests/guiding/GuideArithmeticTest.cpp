/*
 * Checks the guide arithmetic one function at a time: pixel offsets turned into RA and DEC
 * arcseconds through the optics, the running average of errors, correction amounts in ticks with
 * dead band, enables and slew limit, the alarm threshold, clamping of pending counters and the
 * frame interval. Results that can be missing (errors, amounts, intervals) are tested as empty
 * rather than as zero.
 */
#include "guiding/GuideArithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orrinel;

namespace {

// The expected 1.442 below is 206 × 5.6 / 800, the arcseconds per pixel of these optics; the angle
// starts at 0 and each case sets its own.
const GuideOptics k800mm{800.0f, 5.6f, 5.6f, 0.0f};

TEST(GuideErrors, PixelsBecomeArcSecondsAlongTheCameraAngle) {
    struct Case {
        float angle, dx, dy;
        double errRA, errDE;
    };
    // At angle 0 a positive pixel offset gives a negative error on its own axis; 90 swaps the
    // axes, with x turning positive on DEC, and 180 flips the RA sign.
    const Case cases[] = {
        {0, 1, 0, -1.442, 0},  {0, 0, 1, 0, -1.442},      {90, 1, 0, 0, 1.442},
        {90, 0, 1, -1.442, 0}, {0, -2, 3, 2.884, -4.326}, {180, 1, 0, 1.442, 0},
    };
    for (const Case& c : cases) {
        GuideOptics optics = k800mm;
        optics.CameraAngle = c.angle;
        const auto e = guideErrors(c.dx, c.dy, optics);
        ASSERT_TRUE(e);
        EXPECT_NEAR(e->errRA, c.errRA, 1e-6) << c.angle << " " << c.dx << " " << c.dy;
        EXPECT_NEAR(e->errDE, c.errDE, 1e-6) << c.angle << " " << c.dx << " " << c.dy;
    }
}

TEST(GuideErrors, UnusableOpticsGiveNoErrorRatherThanAWrongOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A zero or negative focal length or pixel size, or NaN in any field, must give an empty
    // result, never a number.
    const GuideOptics bad[] = {{0, 5.6f, 5.6f, 0}, {-800, 5.6f, 5.6f, 0}, {800, 0, 5.6f, 0},
                               {800, 5.6f, -1, 0}, {nan, 5.6f, 5.6f, 0},  {800, 5.6f, 5.6f, nan}};
    for (const GuideOptics& o : bad)
        EXPECT_FALSE(guideErrors(1, 1, o)) << o.guidescope << " " << o.pixelX << " " << o.pixelY;
    EXPECT_FALSE(guideErrors(nan, 0, k800mm));
}

TEST(Averaging, ConvergesOnAConstantErrorFromZero) {
    const double e = 2.7;
    float smooth = 0;
    // Each step closes a third of the remaining gap: e/3, then e/3 + (e − e/3)/3 = 5e/9, then
    // 19e/27.
    const double expected[] = {e / 3, 5 * e / 9, 19 * e / 27, 65 * e / 81};
    for (double want : expected) {
        smooth = averageError(smooth, e, 3);
        EXPECT_NEAR(smooth, want, 1e-6);
    }
    EXPECT_FLOAT_EQ(averageError(1.5f, -0.8, 1), -0.8f); // a count of 1 passes the error through
    EXPECT_FLOAT_EQ(averageError(1.5f, -0.8, 0), -0.8f); // counts outside 1..19 are held to it
    // A count of 40 is held to 19, so 0 + (19 − 0)/19 = 1.
    EXPECT_NEAR(averageError(0.0f, 19.0, 40), 1.0, 1e-6);
}

// Builds AxisLimits as dead band, maxslew in ticks, then the plus and minus enables; the defaults
// allow both senses up to 100 ticks.
AxisLimits limits(int maxslew = 100, float deadBand = 0, bool plus = true, bool minus = true) {
    return AxisLimits{deadBand, maxslew, plus, minus};
}

TEST(Amounts, DecAmountWithAndWithoutDynamicAggressiveness) {
    // SmoothDE 2", LengthDE 4"/s, aggressiveness 50 %: -25 ticks; dynamic at full scale 5" (scale 10): f 0.4.
    EXPECT_EQ(decAmount(2, 4, DecControls{50, false, 10}, limits()), -25);
    EXPECT_EQ(decAmount(2, 4, DecControls{50, true, 10}, limits()), -10);
    // f is at most 1: an error beyond full scale gets the plain amount.
    EXPECT_EQ(decAmount(8, 4, DecControls{50, true, 10}, limits(1000)), -100);
    // Truncation toward zero on both sides.
    EXPECT_EQ(decAmount(0.99f, 4, DecControls{10, false, 10}, limits()), -2);
    // 0.99 / 4 × 100 × 10 % = 2.475 is cut to 2, and DEC gives the opposite sign to the error.
    EXPECT_EQ(decAmount(-0.99f, 4, DecControls{10, false, 10}, limits()), 2);
}

TEST(Amounts, RaSaturatesAt300SecondsAndIsLimitedToMaxslewtime) {
    // q = 10 / 0.02 = 500 > 300: 30000, then the 1000 ms limit (100 ticks).
    EXPECT_EQ(raAmount(10, 0.02f, 50, limits(100)), 100);
    EXPECT_EQ(raAmount(-10, 0.02f, 50, limits(100)), -100);
    // With a 40000 limit the saturated 30000 passes untouched.
    EXPECT_EQ(raAmount(10, 0.02f, 50, limits(40000)), 30000);
    EXPECT_EQ(raAmount(10, 1e-30f, 100, limits(40000)), 30000); // LengthRA near 0 cannot overflow
    EXPECT_EQ(raAmount(3, 2, 50, limits()), 75);                // no minus sign on RA
    // DEC has no saturation but is computed in floating point before the limit.
    EXPECT_EQ(decAmount(10, 1e-30f, DecControls{100, false, 10}, limits(100)), -100);
}

TEST(Amounts, DeadBandIsStrictAndUncalibratedAxesGiveNothing) {
    EXPECT_FALSE(raAmount(0.5f, 1, 50, limits(100, 0.5f)));
    EXPECT_TRUE(raAmount(0.51f, 1, 50, limits(100, 0.5f)));
    EXPECT_FALSE(decAmount(-0.5f, 1, DecControls{}, limits(100, 0.5f)));
    // A length of 0, or NaN on DEC, counts as an uncalibrated axis and gives no amount.
    EXPECT_FALSE(raAmount(5, 0, 50, limits()));
    EXPECT_FALSE(decAmount(5, 0, DecControls{}, limits()));
    EXPECT_FALSE(decAmount(5, std::numeric_limits<float>::quiet_NaN(), DecControls{}, limits()));
}

TEST(Amounts, EnablesDropOneSenseAndMaxslewtimeZeroDropsAll) {
    struct Case {
        float smoothRA;
        bool plus, minus;
        int maxslew;
        int amount;
    };
    // A positive amount needs the plus enable and a negative one the minus enable; a maxslew of 0
    // or below gives 0 for either sign. −2 at length 1 and 50 % is −100.
    const Case cases[] = {
        {2, false, true, 100, 0},  {-2, false, true, 100, -100}, {2, true, false, 100, 100},
        {-2, true, false, 100, 0}, {2, true, true, 0, 0},        {-2, true, true, -5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(raAmount(c.smoothRA, 1, 50, limits(c.maxslew, 0, c.plus, c.minus)), c.amount)
            << c.smoothRA << c.plus << c.minus << c.maxslew;
}

TEST(Alarm, RawErrorLengthAboveTheThreshold) {
    EXPECT_TRUE(alarmRaised(4, 4, 5));    // sqrt(32) = 5.66
    EXPECT_FALSE(alarmRaised(3, 4, 5));   // exactly 5 is not above
    EXPECT_FALSE(alarmRaised(40, 40, 0)); // 0 = off
}

// The sum is clamped to the 16-bit range, 32767 and −32768, instead of wrapping.
TEST(Pending, SumsStayInsideTheSixteenBitCounters) {
    EXPECT_EQ(addToPending(32767, 100), 32767);
    EXPECT_EQ(addToPending(-32768, -1), -32768);
    EXPECT_EQ(addToPending(30000, -100), 29900);
}

// Times are seconds of the day; a previous time of 0 means no earlier frame, and a later time
// below the earlier one means midnight passed, so neither gives an interval.
TEST(FrameRate, IntervalButNotAcrossMidnightOrAtTheFirstFrame) {
    EXPECT_NEAR(*frameInterval(100.0, 101.25), 1.25, 1e-12);
    EXPECT_FALSE(frameInterval(0.0, 101.25));
    EXPECT_FALSE(frameInterval(86399.5, 0.5));
}

} // namespace
