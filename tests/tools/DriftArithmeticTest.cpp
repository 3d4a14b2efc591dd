// The drift assistant's arithmetic: corrections by method, the holds, the target limits and the
// axis lines.

#include "tools/DriftArithmetic.h"

#include <gtest/gtest.h>

using namespace orrinel;

namespace {

// A pole-height star; in the cases below, only its side, West or East, matters.
DriftStar poleHeight(bool west) {
    DriftStar s;
    s.method = DriftMethod::PoleHeight;
    s.inWest = west;
    return s;
}

// Latitude 48 and declination 15 are the same defaults the assistant falls back to in
// DriftAlignmentTest.
DriftStar azimuth(bool north, double latitude = 48, double declination = 15) {
    DriftStar s;
    s.method = DriftMethod::Azimuth;
    s.inNorth = north;
    s.latitude = latitude;
    s.declination = declination;
    return s;
}

// A 240 mm guide scope with 3.75 um pixels on a 320 x 240 frame.
DriftView view(float angle = 0.0f) {
    DriftView v;
    v.optics = GuideOptics{240.0f, 3.75f, 3.75f, angle};
    v.ImageWidth = 320;
    v.ImageHeight = 240;
    return v;
}

// The side of the star only flips the sign: -6" over 120 s reads -11.43 in the West and +11.43 in
// the East, and 3" over 60 s reads -6.44 in the South and +6.44 in the North. VerifyCameraAngle
// gets the azimuth figures.
TEST(DriftCorrection, FollowsTheMethodAndTheSideOfTheStar) {
    struct Case {
        const char* what;
        DriftStar star;
        double errDE, t, expected;
    } cases[] = {
        {"pole height, star in the West", poleHeight(true), -6, 120, -11.43},
        {"pole height, star in the East", poleHeight(false), -6, 120, 11.43},
        {"azimuth, star in the South", azimuth(false), 3, 60, -6.44},
        {"azimuth, star in the North", azimuth(true), 3, 60, 6.44},
        {"camera-angle check uses the azimuth rule", [] { auto s = azimuth(false); s.method = DriftMethod::VerifyCameraAngle; return s; }(), 3, 60, -6.44},
        {"star at the latitude: nothing to turn", azimuth(false, 30, 30), 5, 60, 0.0},
    };
    for (const Case& c : cases) {
        const std::optional<double> corr = driftCorrection(c.errDE, c.t, c.star);
        ASSERT_TRUE(corr) << c.what;
        EXPECT_NEAR(*corr, c.expected, 0.005) << c.what;
    }
}

TEST(DriftCorrection, NoFigureBeforeTimeHasPassedOrAtThePole) {
    // An empty result, not a division, when t is 0 or negative.
    EXPECT_FALSE(driftCorrection(-6, 0, poleHeight(true)));
    EXPECT_FALSE(driftCorrection(-6, -1, poleHeight(true)));
    EXPECT_FALSE(driftCorrection(3, 60, azimuth(false, 48, 90))); // cos(dec) = 0 would divide
}

TEST(DriftHold, FixedAggressivenessDeadBandLimitsAndEnables) {
    DriftHoldLimits open{0.5f, 100, true, true};
    // RA: integer part of errRA / LengthRA x 40.
    EXPECT_EQ(driftHoldRA(1.0, 6.5f, open), 6);   // 6.15
    EXPECT_EQ(driftHoldRA(-1.0, 6.5f, open), -6); // toward zero
    EXPECT_EQ(driftHoldRA(0.5, 6.5f, open), 0);   // not above the dead band
    EXPECT_EQ(driftHoldRA(5.0, 0.0f, open), 0);   // RA not calibrated
    EXPECT_EQ(driftHoldRA(100.0, 6.5f, open), 100);
    EXPECT_EQ(driftHoldRA(-1e30, 6.5f, open), -100);
    // Huge errors and tiny lengths still give the bound 100, not an overflowed integer.
    EXPECT_EQ(driftHoldRA(1e300, 1e-30f, open), 100); // no overflow
    // DEC: integer part of -errDE / LengthDE x 30.
    EXPECT_EQ(driftHoldDE(2.0, 5.0f, open), -12);
    // The DEC sign comes from -errDE / LengthDE: with 5.0 it is -2 / 5 x 30 = -12, and with -7.0
    // it is 8.57, cut to 8.
    EXPECT_EQ(driftHoldDE(2.0, -7.0f, open), 8); // 8.57
    EXPECT_EQ(driftHoldDE(2.0, 0.0f, open), 0);

    // The enables act on the sign of the computed move: RA -6 is dropped in noMinus and +6 in
    // noPlus, and DEC -12 is dropped in noMinus.
    DriftHoldLimits noMinus{0.0f, 100, true, false}, noPlus{0.0f, 100, false, true};
    EXPECT_EQ(driftHoldRA(-1.0, 6.5f, noMinus), 0);
    EXPECT_EQ(driftHoldRA(1.0, 6.5f, noMinus), 6);
    EXPECT_EQ(driftHoldRA(1.0, 6.5f, noPlus), 0);
    EXPECT_EQ(driftHoldDE(2.0, 5.0f, noPlus), -12);
    EXPECT_EQ(driftHoldDE(2.0, 5.0f, noMinus), 0);
}

TEST(DriftTarget, ACorrectionOutsideTheImageIsPulledOntoTheMargin) {
    const double margin = 10;
    struct Case {
        const char* what;
        DriftMethod method;
        float angle;
        double r;
    } cases[] = {
        {"RA axis, left", DriftMethod::Azimuth, 0, 2000},
        {"RA axis, right", DriftMethod::Azimuth, 0, -2000},
        {"RA axis turned 30 degrees", DriftMethod::Azimuth, 30, 3000},
        {"RA axis turned 100 degrees", DriftMethod::Azimuth, 100, -3000},
        {"DEC axis, up", DriftMethod::PoleHeight, 0, 2000},
        {"DEC axis, down", DriftMethod::PoleHeight, 0, -2000},
        {"DEC axis turned 60 degrees", DriftMethod::PoleHeight, 60, 5000},
    };
    // Each case asks for a target far outside the 320 x 240 frame. limitTarget must shrink r, keep
    // its sign, and land the point exactly on the 10 px margin.
    for (const Case& c : cases) {
        const DriftView v = view(c.angle);
        const double r = limitTarget(c.method, c.r, margin, 160, 120, v);
        const QPointF p = driftTarget(c.method, r, 160, 120, v.optics);
        EXPECT_LT(std::abs(r), std::abs(c.r)) << c.what;
        EXPECT_GT(r * c.r, 0) << c.what << ": same direction";
        EXPECT_GE(p.x(), margin - 1e-6) << c.what;
        EXPECT_LE(p.x(), 320 - margin + 1e-6) << c.what;
        EXPECT_GE(p.y(), margin - 1e-6) << c.what;
        EXPECT_LE(p.y(), 240 - margin + 1e-6) << c.what;
        const bool onMargin = std::abs(p.x() - margin) < 1e-6 || std::abs(p.x() - (320 - margin)) < 1e-6 ||
                              std::abs(p.y() - margin) < 1e-6 || std::abs(p.y() - (240 - margin)) < 1e-6;
        EXPECT_TRUE(onMargin) << c.what << ": " << p.x() << ", " << p.y();
    }
    // Inside the image nothing changes.
    EXPECT_DOUBLE_EQ(checklimra(50, margin, 160, 120, view()), 50);
    EXPECT_DOUBLE_EQ(checklimde(-50, margin, 160, 120, view()), -50);
}

TEST(DriftTarget, AnAxisParallelToTheViolatedBorderGivesNoEndlessValue) {
    // At 90 degrees the RA axis runs along y: a reference left of the margin cannot be helped by
    // moving along it.
    const double r = checklimra(100, 10, 5, 120, view(90));
    EXPECT_TRUE(std::isfinite(r));
    const double r2 = checklimde(100, 10, 160, 5, view(90));
    EXPECT_TRUE(std::isfinite(r2));
    // Unusable optics: no target at all.
    DriftView broken = view();
    broken.optics.guidescope = 0;
    EXPECT_TRUE(std::isfinite(checklimra(100, 10, 160, 120, broken)));
    // With guidescope 0, the target falls back to the reference point itself.
    EXPECT_EQ(driftTarget(DriftMethod::Azimuth, 100, 160, 120, broken.optics), QPointF(160, 120));
}

TEST(DriftTarget, PointsAlongTheAxisOfTheMethod) {
    const GuideOptics o = view(0).optics; // 0.3107 px per arc second
    // 60" along RA at angle 0 moves x left by 60 x 0.3107 = 18.64 px and leaves y alone; along
    // DEC, y moves up by the same amount.
    const QPointF ra = driftTarget(DriftMethod::Azimuth, 60, 160, 120, o);
    EXPECT_NEAR(ra.x(), 160 - 60 * 240 / 206.0 / 3.75, 1e-9);
    EXPECT_DOUBLE_EQ(ra.y(), 120);
    const QPointF de = driftTarget(DriftMethod::PoleHeight, 60, 160, 120, o);
    EXPECT_NEAR(de.x(), 160, 1e-9);
    EXPECT_NEAR(de.y(), 120 - 60 * 240 / 206.0 / 3.75, 1e-9);
}

TEST(DriftClick, ShiftAlongRAInArcMinutes) {
    const GuideOptics o = view(0).optics;
    // 10 pixels to the right: 10 x 3.75 x 206 / 240 arc seconds.
    EXPECT_NEAR(clickedShift(160, 120, 170, 120, o), 10 * 3.75 * 206 / 240.0 / 60.0, 1e-9);
    EXPECT_NEAR(clickedShift(160, 120, 160, 150, o), 0.0, 1e-9); // across RA: no shift
    GuideOptics broken = o;
    broken.pixelX = 0;
    // A zero pixel size gives a shift of 0 instead of a division.
    EXPECT_EQ(clickedShift(160, 120, 170, 120, broken), 0.0);
}

// Both ends run from (100, 50) to the border. At 45 degrees, one direction reaches y = 240 after
// 190 px each way, at x = 290, and the other reaches y = 0 after 50, at x = 50, before either side
// border.
TEST(DriftAxisLines, RunFromThePointToTheBorder) {
    struct Case {
        const char* what;
        bool ra;
        float angle;
        QPointF a, b;
    } cases[] = {
        {"RA at 0 degrees is horizontal", true, 0, {320, 50}, {0, 50}},
        {"DEC at 0 degrees is vertical", false, 0, {100, 240}, {100, 0}},
        {"RA at 90 degrees is vertical", true, 90, {100, 240}, {100, 0}},
        {"DEC at 270 degrees is horizontal", false, 270, {320, 50}, {0, 50}},
        {"RA at 45 degrees ends on the first border met", true, 45, {290, 240}, {50, 0}},
    };
    for (const Case& c : cases) {
        const auto [a, b] = axisLineEnds(c.ra, 100, 50, view(c.angle));
        EXPECT_NEAR(a.x(), c.a.x(), 1e-6) << c.what;
        EXPECT_NEAR(a.y(), c.a.y(), 1e-6) << c.what;
        EXPECT_NEAR(b.x(), c.b.x(), 1e-6) << c.what;
        EXPECT_NEAR(b.y(), c.b.y(), 1e-6) << c.what;
    }
}

} // namespace
