// The mount model on its own: pulse timing, sequential and simultaneous axes, backlash,
// periodic error and polar drift, in simulated time from the program's ManualClock.
#include "sim/SimMount.h"
#include "platform/Clock.h"
#include "sim/ImageMapping.h"
#include "sim/ProgramClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace orrinel::sim;

namespace {

MountParams still() {
    MountParams m;
    m.periodicErrorArcsec = 0;
    m.polarDriftArcsecPerMin = 0;
    m.backlashMs = 0;
    m.declinationDeg = 0;
    return m;
}

} // namespace

TEST(SimMount, PulsesRunForTheirDurationOnTheProgramClock) {
    orrinel::ManualClock programClock;
    ProgramClock clock(programClock);
    SimMount mount(still(), clock.nowMs());
    const double rate = 0.5 * kSiderealArcsecPerSecond / 1000.0;

    mount.move(800, -300, true, clock.nowMs());
    programClock.advanceMs(299);
    EXPECT_TRUE(mount.isMovingDE(clock.nowMs()));
    programClock.advanceMs(1);
    EXPECT_FALSE(mount.isMovingDE(clock.nowMs()));
    EXPECT_TRUE(mount.isMovingRA(clock.nowMs()));
    programClock.advanceMs(500);
    EXPECT_FALSE(mount.isMovingRA(clock.nowMs()));
    EXPECT_NEAR(mount.offsetAt(clock.nowMs()).ra, 800 * rate, 1e-9);
    EXPECT_NEAR(mount.offsetAt(clock.nowMs()).dec, -300 * rate, 1e-9);
    // Half way through the RA pulse the star had gone half the way.
    EXPECT_NEAR(mount.offsetAt(400).ra, 400 * rate, 1e-9);
}

TEST(SimMount, WithoutSameTimeRaWaitsForDec) {
    SimMount mount(still(), 0);
    mount.move(1000, 2000, false, 0);
    EXPECT_TRUE(mount.isMovingDE(1999));
    EXPECT_TRUE(mount.isMovingRA(1999)); // pending counts as moving: no new pulse may start
    EXPECT_EQ(mount.guideOffsetAt(2000).ra, 0.0);
    EXPECT_FALSE(mount.isMovingDE(2000));
    EXPECT_TRUE(mount.isMovingRA(2999));
    EXPECT_FALSE(mount.isMovingRA(3000));
    EXPECT_GT(mount.guideOffsetAt(3000).ra, 0.0);
}

TEST(SimMount, RaMotionShrinksWithCosineOfDeclination) {
    MountParams m = still();
    m.declinationDeg = 60;
    SimMount mount(m, 0);
    mount.move(2000, 2000, true, 0);
    const SkyOffset o = mount.guideOffsetAt(2000);
    EXPECT_NEAR(o.ra / o.dec, 0.5, 1e-9);
}

TEST(SimMount, DecBacklashSwallowsTheConfiguredTimeAfterAReversal) {
    MountParams m = still();
    m.backlashMs = 700;
    SimMount mount(m, 0);
    const double rate = 0.5 * kSiderealArcsecPerSecond / 1000.0;
    struct Step {
        int decMs;
        double movedMs; // guide time that actually moved the star
    };
    // Play starts taken up northwards; every reversal costs up to 700 ms, carried over when a
    // pulse is shorter than the play left.
    const Step steps[] = {{3000, 3000}, {-3000, -2300}, {-3000, -3000}, {500, 0}, {1000, 800}, {400, 400}};
    std::int64_t t = 0;
    double expected = 0;
    for (const Step& s : steps) {
        mount.move(0, s.decMs, true, t);
        t += std::abs(s.decMs);
        EXPECT_TRUE(mount.isMovingDE(t - 1)) << s.decMs; // the motor runs through the play too
        EXPECT_FALSE(mount.isMovingDE(t));
        expected += s.movedMs * rate;
        EXPECT_NEAR(mount.guideOffsetAt(t).dec, expected, 1e-9) << "after " << s.decMs;
        mount.forgetBefore(t);
        EXPECT_NEAR(mount.guideOffsetAt(t).dec, expected, 1e-9);
    }
}

TEST(SimMount, PeriodicErrorAndPolarDrift) {
    MountParams m = still();
    m.periodicErrorArcsec = 15;
    m.periodicErrorPeriodS = 480;
    m.declinationDeg = 40;
    m.polarDriftArcsecPerMin = 0.6;
    SimMount mount(m, 5000);
    const double cosDec = std::cos(40 * std::numbers::pi / 180);
    EXPECT_NEAR(mount.offsetAt(5000).ra, 0.0, 1e-12);
    EXPECT_NEAR(mount.offsetAt(5000 + 120000).ra, 7.5 * cosDec, 1e-9);  // quarter period: crest
    EXPECT_NEAR(mount.offsetAt(5000 + 360000).ra, -7.5 * cosDec, 1e-9); // three quarters: trough
    EXPECT_NEAR(mount.offsetAt(5000 + 480000).ra, 0.0, 1e-9);
    EXPECT_NEAR(mount.offsetAt(5000 + 600000).dec, 6.0, 1e-9); // 10 min at 0.6"/min
}

TEST(SimMount, MisalignedPolarAxisDriftsAsTheDriftMethodExpects) {
    // One arc minute of misalignment gives 0.2625" of DEC drift per minute where it shows fully
    // (the 3.81 of the drift method: 1 / 0.2625).
    struct Case {
        const char* what;
        double up, east, hourAngle, perMinute;
    } cases[] = {
        {"axis east, star on the meridian: south", 0, 10, 0, -2.625},
        {"axis west, star on the meridian: north", 0, -10, 0, 2.625},
        {"axis too high, star in the west: south", 10, 0, 90, -2.625},
        {"axis too high, star in the east: north", 10, 0, -90, 2.625},
        {"azimuth error, star in the west: no drift", 0, 10, 90, 0.0},
        {"altitude error, star on the meridian: no drift", 10, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        MountParams m = still();
        m.polarErrorUpArcmin = c.up;
        m.polarErrorEastArcmin = c.east;
        m.hourAngleDeg = c.hourAngle;
        SimMount mount(m, 1000);
        EXPECT_NEAR(mount.offsetAt(1000).dec, 0.0, 1e-12) << c.what;
        EXPECT_NEAR(mount.offsetAt(1000 + 60000).dec, c.perMinute, 0.01) << c.what;
        EXPECT_NEAR(mount.offsetAt(1000).ra, 0.0, 1e-12) << c.what;
    }
}

TEST(ImageMapping, CameraAngleAndMirrorTurnTheAxes) {
    CameraParams c;
    MountParams m;
    m.cameraAngleDeg = 90;
    const double scale = 3.75 * kArcsecPerRadian / 1000 / 240;
    ImageMapping turned(c, m);
    EXPECT_NEAR(turned.arcsecPerPixelX(), scale, 1e-12);
    PixelShift ra = turned.toPixels({scale, 0});
    EXPECT_NEAR(ra.dx, 0, 1e-12);
    EXPECT_NEAR(ra.dy, 1, 1e-12);
    PixelShift dec = turned.toPixels({0, scale});
    EXPECT_NEAR(dec.dx, -1, 1e-12);
    EXPECT_NEAR(dec.dy, 0, 1e-12);
    m.mirrorDec = true;
    dec = ImageMapping(c, m).toPixels({0, scale});
    EXPECT_NEAR(dec.dx, 1, 1e-12);
}
