// The calibration arithmetic: one move's vector, the angle convention, the results from the six
// slots (camera angle, handedness, signed speeds, backlash and its warnings), the pictures.

#include "calibration/CalibrationMath.h"
#include "guiding/GuideArithmetic.h" // both headers in one file: their shared constants come from one place

#include <gtest/gtest.h>

#include <cmath>

using namespace orrinel;

namespace {

TEST(VectorAngle, IsTheMovementTurnedByHalfATurn) {
    const struct {
        double y, x, degrees;
    } cases[] = {
        {0, 1, 180},   // towards +x
        {0, -1, 360},  // towards -x
        {1, 0, 270},   // towards +y (down the image)
        {-1, 0, 90},   // towards -y
        {0, 0, 180},   // no movement at all
        {1, 1, 225},   {-1, 1, 135}, {1, -1, 315}, {-1, -1, 45},
        {1e-8, 1e-8, 180}, // below the threshold on both axes
    };
    for (const auto& c : cases)
        EXPECT_NEAR(VectorAngle(c.y, c.x), c.degrees, 1e-9) << "y=" << c.y << " x=" << c.x;
}

TEST(MeasureVector, GivesSpeedAngleAndPixelDistance) {
    const struct {
        double dx, dy, timeMs, length, angle, distance;
    } cases[] = {
        {10, 0, 5000, 2.884, 180, 10},    // ax = 14.42 arc seconds in 5 s
        {0, -10, 5000, 2.884, 90, 10},
        {-3, 4, 1000, 7.21, 306.87, 5},   // 5 px = 7.21 arc seconds in 1 s
        {0, 0, 5000, 0, 180, 0},
    };
    for (const auto& c : cases) {
        const MeasuredVector v = MeasureVector(c.dx, c.dy, c.timeMs, 5.6, 5.6, 800);
        EXPECT_NEAR(v.length, c.length, 0.001) << c.dx << "," << c.dy;
        EXPECT_NEAR(v.angle, c.angle, 0.01) << c.dx << "," << c.dy;
        EXPECT_NEAR(v.distance, c.distance, 1e-9);
    }
    // No focal length or no move time: no speed, never a division by zero.
    EXPECT_EQ(MeasureVector(10, 0, 5000, 5.6, 5.6, 0).length, 0.0);
    EXPECT_EQ(MeasureVector(10, 0, 0, 5.6, 5.6, 800).length, 0.0);
    EXPECT_EQ(MeasureVector(10, 0, 0, 5.6, 5.6, 800).distance, 10.0);
}

CalcMoveInput slotInput(std::array<double, 6> L, std::array<double, 6> A) {
    CalcMoveInput in;
    in.L = L;
    in.A = A;
    return in;
}

TEST(Calcmove, CameraAngleHandednessAndSignedLengths) {
    // North 10 at 0, south 10 at 180, west 5 at 270, east 5 at 90: DE at 0, RA at 90, DE clockwise
    // of RA.
    CalcMoveInput in = slotInput({10, 10, 5, 5, 0, 0}, {0, 180, 270, 90, 0, 0});
    CalcMoveResult r = calcmove(in);
    EXPECT_NEAR(r.CameraAngle, 90, 1e-9);
    EXPECT_FALSE(r.handedness);
    EXPECT_NEAR(r.LengthRA, -5, 1e-9);
    EXPECT_NEAR(r.LengthDE, -10, 1e-9);
    EXPECT_TRUE(r.showLRA && r.showLDE);
    EXPECT_FALSE(r.backlashMs);
    EXPECT_FALSE(r.axesParallel);

    // Only DE calibrated: the angle is the DE direction less 90, RA is 0 and hidden.
    in.EN_RA = false;
    r = calcmove(in);
    EXPECT_NEAR(r.CameraAngle, 270, 1e-9);
    EXPECT_NEAR(r.LengthDE, 10, 1e-9);
    EXPECT_EQ(r.LengthRA, 0);
    EXPECT_FALSE(r.showLRA);
    EXPECT_TRUE(r.showLDE);

    // Only RA: the angle is the RA direction, DE 0 and hidden.
    in.EN_RA = true;
    in.EN_DE = false;
    r = calcmove(in);
    EXPECT_NEAR(r.CameraAngle, 90, 1e-9);
    EXPECT_EQ(r.LengthDE, 0);
    EXPECT_FALSE(r.showLDE);

    // Neither: the angle stays.
    in.EN_RA = false;
    in.CameraAngle = 42;
    EXPECT_NEAR(calcmove(in).CameraAngle, 42, 1e-9);
}

TEST(Calcmove, HandednessOnBothSidesOfTheRaDirection) {
    const struct {
        double raEast, deNorth;
        bool h;
    } cases[] = {
        {180, 270, true},  // the simulator's camera: east +x, north +y
        {180, 90, false},  // mirrored DEC
        {90, 180, true},   {90, 0, false},
        {300, 30, true},   // counter-clockwise across 360
        {300, 210, false},
        {10, 100, true},   {10, 280, false},
    };
    for (const auto& c : cases) {
        const double west = std::fmod(c.raEast + 180, 360), south = std::fmod(c.deNorth + 180, 360);
        const CalcMoveResult r = calcmove(slotInput({4, 4, 3, 3, 0, 0}, {c.deNorth, south, west, c.raEast, 0, 0}));
        EXPECT_EQ(r.handedness, c.h) << c.raEast << " " << c.deNorth;
        EXPECT_NEAR(r.LengthDE, c.h ? 4 : -4, 1e-9);
        EXPECT_NEAR(r.CameraAngle, c.raEast, 1e-6);
    }
}

TEST(Calcmove, WeightsTheAnglesByLength) {
    // East at 100 (length 3) and the reversed west at 90 (length 1): 97.5.
    const CalcMoveResult r = calcmove(slotInput({1, 1, 1, 3, 0, 0}, {10, 190, 270, 100, 0, 0}));
    EXPECT_NEAR(r.CameraAngle, 97.5, 0.01);
    EXPECT_NEAR(r.LengthRA, -2, 1e-9);
}

TEST(Calcmove, DirectionsOnBothSidesOfZeroAverageNearZero) {
    // East at 359.8 and west at 180.1 (reversed: 0.1) average to 359.95, not to 179.95.
    // A plain mean would put RA or DE half a turn off and guide the wrong way.
    const struct {
        std::array<double, 6> A;
        double angle;
        bool h;
    } cases[] = {
        {{270.3, 90.2, 180.1, 359.8, 0, 0}, 359.95, false}, // RA straddles 0
        {{0.3, 180.2, 90.4, 270.4, 0, 0}, 270.4, true},     // DE straddles 0
        {{359.7, 180.2, 270.4, 90.4, 0, 0}, 90.4, false},   // DE straddles 0, the other hand
    };
    for (const auto& c : cases) {
        const CalcMoveResult r = calcmove(slotInput({5, 5, 4, 4, 0, 0}, c.A));
        EXPECT_NEAR(r.CameraAngle, c.angle, 0.01);
        EXPECT_EQ(r.handedness, c.h);
        EXPECT_FALSE(r.axesParallel);
    }
    EXPECT_NEAR(sameTurn(0.2, 359.8), 360.2, 1e-9);
    EXPECT_NEAR(sameTurn(359.8, 0.2), -0.2, 1e-9);
    EXPECT_NEAR(sameTurn(90, 100), 90, 1e-9);
}

TEST(Calcmove, Backlash) {
    CalcMoveInput in = slotInput({8, 9, 5, 5, 10, 10}, {0, 180, 270, 90, 0, 180});
    in.Backlash = true;
    in.decTimeMs = 5000;
    CalcMoveResult r = calcmove(in);
    ASSERT_TRUE(r.backlashMs);
    EXPECT_NEAR(r.backlashNorthMs, 1000, 1e-9);
    EXPECT_NEAR(r.backlashSouthMs, 500, 1e-9);
    EXPECT_NEAR(*r.backlashMs, 750, 1e-9);
    EXPECT_EQ(r.BacklashDETicks, 75);
    EXPECT_EQ(r.warnings, std::vector<BacklashWarning>{BacklashWarning::Unsymmetric});
    EXPECT_FALSE(r.backlashRed);
    EXPECT_NEAR(r.LengthDE, -10, 1e-9); // the second moves' lengths

    // Overcompensated: -100 ms, the field turns red.
    in.L = {10.2, 10.2, 5, 5, 10, 10};
    r = calcmove(in);
    EXPECT_NEAR(*r.backlashMs, -100, 1e-9);
    EXPECT_EQ(r.warnings, std::vector<BacklashWarning>{BacklashWarning::Overcompensated});
    EXPECT_TRUE(r.backlashRed);
    EXPECT_EQ(r.BacklashDETicks, -10);

    // Big and symmetric: 1500 ms each way.
    in.L = {7, 7, 5, 5, 10, 10};
    r = calcmove(in);
    EXPECT_NEAR(*r.backlashMs, 1500, 1e-9);
    EXPECT_EQ(r.warnings, std::vector<BacklashWarning>{BacklashWarning::Big});
}

TEST(Calcmove, NothingMeasuredGivesZerosNotNaN) {
    CalcMoveInput in = slotInput({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0});
    in.Backlash = true;
    const CalcMoveResult r = calcmove(in);
    EXPECT_TRUE(r.unusable);
    EXPECT_FALSE(r.axesParallel);
    EXPECT_EQ(r.LengthRA, 0);
    EXPECT_EQ(r.LengthDE, 0);
    EXPECT_TRUE(std::isfinite(r.CameraAngle));
    ASSERT_TRUE(r.backlashMs);
    EXPECT_EQ(*r.backlashMs, 0);
}

TEST(Calcmove, ParallelAxesAreReported) {
    const struct {
        double deNorth;
        bool parallel;
    } cases[] = {{180, true}, {0, true}, {200, true}, {215, false}, {270, false}, {90, false}};
    for (const auto& c : cases) {
        const CalcMoveResult r =
            calcmove(slotInput({4, 4, 3, 3, 0, 0}, {c.deNorth, std::fmod(c.deNorth + 180, 360), 0, 180, 0, 0}));
        EXPECT_EQ(r.axesParallel, c.parallel) << c.deNorth;
    }
}

TEST(Plots, MeasuredVectorsScaledToTheLongest) {
    const auto lines = plotOriginal({10, 5, 4, 4, 0, 0}, {90, 270, 0, 180, 0, 0}, true, true, false);
    ASSERT_EQ(lines.size(), 6u); // two axes, four vectors
    EXPECT_EQ(lines[0].colour, 0);
    // North: 700 units straight up (y drawn upward).
    EXPECT_NEAR(lines[2].x2, 1500, 1e-6);
    EXPECT_NEAR(lines[2].y2, 800, 1e-6);
    EXPECT_EQ(lines[2].colour, 9);
    EXPECT_NEAR(lines[3].y2, 1850, 1e-6); // south, half as long
    EXPECT_NEAR(lines[4].x2, 1780, 1e-6); // west at 0 degrees
    EXPECT_EQ(lines[4].colour, 3);

    // With backlash the second moves continue from the tips of the first ones.
    const auto withBacklash = plotOriginal({10, 10, 4, 4, 10, 10}, {90, 270, 0, 180, 90, 270}, true, true, true);
    ASSERT_EQ(withBacklash.size(), 8u);
    EXPECT_NEAR(withBacklash[3].y1, withBacklash[2].y2, 1e-9);
    EXPECT_NEAR(withBacklash[3].y2, 100, 1e-6);
}

TEST(Plots, DefaultsOrNothingMeasuredDrawOnlyTheAxes) {
    EXPECT_EQ(plotOriginal({1, 1, 1, 1, 1, 1}, {90, 270, 0, 180, 90, 270}, true, true, true).size(), 2u);
    EXPECT_EQ(plotOriginal({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, true, true, true).size(), 2u);
    EXPECT_EQ(plotComputed(0, 0, 90).size(), 2u);
    const auto computed = plotComputed(-6.5, 7.5, 180);
    ASSERT_EQ(computed.size(), 6u);
    // LRA at 180 with a negative length points the other way: +x. LDE at 270: down.
    EXPECT_NEAR(computed[2].x2, 1500 + 700 * 6.5 / 7.5, 1e-6);
    EXPECT_NEAR(computed[4].y2, 2200, 1e-6);
}

} // namespace
