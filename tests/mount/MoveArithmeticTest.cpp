/*
 * Pins down the plain arithmetic behind moves. It covers the drive sense from the sign and
 * inversion, settle ticks from the delay after a move, manual move ticks and which time-box texts
 * are accepted, LX200 and MasterMount command strings, the predicted star shift for a move, and
 * moveTick, the per-tick countdown over MoveCounters. None of it needs the application fixture.
 */
#include "mount/MoveArithmetic.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orrinel;

namespace {

TEST(MoveArithmetic, DriveSenseFollowsSignAndInversion) {
    EXPECT_EQ(driveSense(5, false), Sense::Positive);
    EXPECT_EQ(driveSense(-5, false), Sense::Negative);
    EXPECT_EQ(driveSense(5, true), Sense::Negative);
    EXPECT_EQ(driveSense(-5, true), Sense::Positive);
}

// Ticks are 10 ms and are truncated: 55 ms gives 5 and 9.9 ms gives 0. Negative, NaN and infinite
// delays give 0, while a huge finite delay is capped at 32767.
TEST(MoveArithmetic, SettleTicksFromTheDelayAfterAMove) {
    struct Case {
        double ms;
        int ticks;
    };
    const Case cases[] = {{55, 5},
                          {50, 5},
                          {9.9, 0},
                          {0, 0},
                          {-100, 0},
                          {1e12, 32767},
                          {std::numeric_limits<double>::quiet_NaN(), 0},
                          {std::numeric_limits<double>::infinity(), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(settleTicksFor(c.ms), c.ticks) << c.ms;
}

TEST(MoveArithmetic, ManualMovesRoundHalvesToEvenAndTheBoxesKeepTheirRange) {
    // The box time in ms is divided by 10 and halves round to even: 25 gives 2.5 and rounds to 2,
    // 35 gives 3.5 and rounds to 4, and 32767 gives 3276.7 and rounds to 3277.
    EXPECT_EQ(manualMoveTicks(1000), 100);
    EXPECT_EQ(manualMoveTicks(25), 2);
    EXPECT_EQ(manualMoveTicks(35), 4);
    EXPECT_EQ(manualMoveTicks(32767), 3277);
    struct Case {
        const char* text;
        bool accepted;
    };
    // Only whole numbers from 10 to 32767 are accepted, with surrounding spaces trimmed; decimals,
    // empty text and letters are refused.
    const Case cases[] = {{"10", true}, {"32767", true}, {"1000", true},   {" 250 ", true},
                          {"5", false}, {"9.9", false},  {"40000", false}, {"32768", false},
                          {"", false},  {"abc", false}};
    for (const Case& c : cases)
        EXPECT_EQ(acceptedMoveTime(QString::fromLatin1(c.text)).has_value(), c.accepted) << c.text;
}

TEST(MoveArithmetic, SerialMountCommands) {
    // Both amounts are multiplied by 10: 50 becomes 500 and -12 becomes -120.
    EXPECT_EQ(masterMountCommand(50, -12), QByteArray(":PGE?  500 -120"));
    EXPECT_EQ(masterMountCommand(0, -30), QByteArray(":PGE?  0 -300"));
    // With the last argument true, the amount times 10 follows the direction letter (123 gives
    // 1230); with false, a plain move is sent with no amount.
    EXPECT_EQ(lx200MoveCommand(Axis::DE, Sense::Positive, 123, true), QByteArray("#:Mgn1230#"));
    EXPECT_EQ(lx200MoveCommand(Axis::RA, Sense::Positive, 50, true), QByteArray("#:Mge500#"));
    // The direction comes from the sense and not from the amount's sign, so -7 is written as 70,
    // and -32768 is written as 327680 on a positive sense.
    EXPECT_EQ(lx200MoveCommand(Axis::RA, Sense::Negative, -7, true), QByteArray("#:Mgw70#"));
    EXPECT_EQ(lx200MoveCommand(Axis::DE, Sense::Negative, 7, false), QByteArray("#:Ms#"));
    EXPECT_EQ(lx200MoveCommand(Axis::DE, Sense::Positive, -32768, true), QByteArray("#:Mgn327680#"));
    // The stop for an axis joins both directions' stop commands in one write, while the log text
    // separates them with a comma.
    EXPECT_EQ(lx200StopCommand(Axis::RA), QByteArray("#:Qw##:Qe#"));
    EXPECT_EQ(lx200StopLogText(Axis::DE), QString("#:Qn#,#:Qs#"));
}

TEST(MoveArithmetic, PredictionOfTheStarShift) {
    // 800 mm, 5.6 um: kx = 800 / 20600 / 5.6. Angle 0: RA moves x, DEC moves -y.
    const double k = 800.0 / 20600.0 / 5.6;
    // With k = 800 / 20600 / 5.6 ≈ 0.006935, shiftX is k × (-60) ≈ -0.416 and shiftY is k × (-20)
    // ≈ -0.139 pixels.
    MovePrediction p = predictMove(10, -20, 2, 3, 0, 800, 5.6f, 5.6f);
    ASSERT_TRUE(p.valid);
    EXPECT_NEAR(p.shiftX, k * (-20 * 3), 1e-6);
    EXPECT_NEAR(p.shiftY, k * (-10 * 2), 1e-6);
    EXPECT_NEAR(p.logDx, k * (20 * 3), 1e-6); // the log line's figure has the RA term's sign turned
    EXPECT_NEAR(p.logDy, k * (10 * 2), 1e-6);
    // At an angle of 90 only the RA amount is given, and it lands on x: k × 20 ≈ 0.139.
    p = predictMove(10, 0, 2, 3, 90, 800, 5.6f, 5.6f);
    EXPECT_NEAR(p.shiftX, k * 20, 1e-6);
    EXPECT_NEAR(p.shiftY, 0, 1e-6);
    // A focal length of zero, a negative pixel size or an infinite length gives an invalid
    // prediction.
    EXPECT_FALSE(predictMove(10, 10, 1, 1, 0, 0, 5.6f, 5.6f).valid);
    EXPECT_FALSE(predictMove(10, 10, 1, 1, 0, 800, -5.6f, 5.6f).valid);
    EXPECT_FALSE(predictMove(10, 10, std::numeric_limits<float>::infinity(), 1, 0, 800, 5.6f, 5.6f).valid);
}

// The DE amount of 1 stops on tick 2 and the RA amount of 3 (taken as a magnitude) on tick 4; the
// two settle ticks then end the timer on tick 6.
TEST(MoveTick, AMoveOfNTicksStopsOnTickNPlusOneThenSettles) {
    MoveCounters c;
    c.PendingRA = -3;
    c.MovingRA = true;
    c.PendingDE = 1;
    c.MovingDE = true;
    c.SettleTicks = 2;
    QStringList seen;
    for (int tick = 1; tick <= 10; ++tick) {
        const MoveTickResult r = moveTick(c);
        if (r.stopRA) seen << QStringLiteral("RA@%1").arg(tick);
        if (r.stopDE) seen << QStringLiteral("DE@%1").arg(tick);
        if (r.timerDone) {
            seen << QStringLiteral("done@%1").arg(tick);
            break;
        }
    }
    EXPECT_EQ(seen, QStringList({"DE@2", "RA@4", "done@6"}));
    EXPECT_EQ(c.PendingRA, 0);
}

// An axis that is not moving keeps its pending amount; only moving axes count down.
TEST(MoveTick, PendingAmountsOfStoppedAxesAreLeftAlone) {
    MoveCounters c;
    c.PendingRA = 5; // waiting for the gate: not moving
    c.PendingFocus = 2;
    c.MovingFocus = true;
    moveTick(c);
    EXPECT_EQ(c.PendingRA, 5);
    EXPECT_EQ(c.PendingFocus, 1);
    // After the first tick the focus count is 1, the next tick brings it to 0, and the third tick
    // stops it; with no settle ticks the timer ends on that same tick.
    c.SettleTicks = 0;
    moveTick(c);
    const MoveTickResult r = moveTick(c);
    EXPECT_TRUE(r.stopFocus);
    EXPECT_TRUE(r.timerDone); // the same tick, with no settle time
}

} // namespace
