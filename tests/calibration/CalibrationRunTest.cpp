// The calibration run on a scripted mount: the order of moves, the two-frame wait, the star found
// automatically or clicked, averaging over cycles, the minimum-movement check and aborts at every
// wait. A run that ends early leaves no trace in the configuration file.

#include "CalibrationFixture.h"

#include "platform/RegionalNumber.h"

#include "guiding/FrameCycle.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

using namespace orrinel;
using namespace orrinel::test;

namespace {

using Wait = CalibrationRun::Wait;

// Degrees between two directions (359.9 and 0.1 are 0.2 apart).
double angleApart(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

// What every run that did not finish must leave behind.
void expectCleanAbort(CalibrationFixture& f) {
    EXPECT_FALSE(f.run().running());
    EXPECT_EQ(f.g().MainStatus, StatusIdle);
    EXPECT_FALSE(f.g().clicked);
    EXPECT_FALSE(f.g().SlowDown);
    EXPECT_FALSE(f.result().isLoaded());
    EXPECT_FALSE(f.result().isShown());
    EXPECT_EQ(f.logLines().last(), QStringLiteral("Calibration abort"));
    EXPECT_FALSE(f.app.ctx.form1.isVisible(QStringLiteral("StatusBar1-4"), false));
    EXPECT_EQ(f.app.ctx.form1.cursor(QStringLiteral("Picture1")), 0);
    EXPECT_FALSE(f.configText().contains(QStringLiteral("Vector")));
    // The calibration in use is untouched.
    EXPECT_EQ(f.g().CameraAngle, 12.0f);
    EXPECT_EQ(f.g().LengthRA, 3.0f);
}

TEST(CalibrationRun, FullRunFindsTheCalibrationAndShowsTheResult) {
    CalibrationFixture f;
    f.start();
    EXPECT_EQ(f.g().MainStatus, StatusCalibrating);
    EXPECT_TRUE(f.g().SlowDown);
    EXPECT_TRUE(f.result().isLoaded());
    EXPECT_FALSE(f.result().isShown()); // loaded hidden
    ASSERT_EQ(f.app.prompts.script.records().size(), 1u);
    EXPECT_EQ(f.app.prompts.script.records()[0].text, QStringLiteral("Automatic star search?"));

    // Nothing happens until two frames have completed.
    EXPECT_EQ(f.run().waiting(), Wait::Frame);
    f.frame();
    EXPECT_TRUE(f.moves.isEmpty());
    ASSERT_TRUE(f.frames_until_idle_or_click());
    EXPECT_FALSE(f.run().running());

    EXPECT_EQ(f.moves, (QStringList{"DE+500", "DE-500", "RA-500", "RA+500"}));
    EXPECT_EQ(f.frames, 10); // two per star position
    const struct {
        int slot;
        double length, angle;
    } expected[] = {{0, 2.884, 90}, {1, 2.884, 270}, {2, 2.884, 360}, {3, 2.884, 180}, {4, 0, 0}, {5, 0, 0}};
    for (const auto& s : expected) {
        EXPECT_NEAR(f.result().slotLength(s.slot), s.length, 0.02) << s.slot;
        EXPECT_LT(angleApart(f.result().slotAngle(s.slot), s.angle), 0.5) << s.slot;
    }
    // East moves the star to +x and north to -y: the east vector reads 180, DE is clockwise of it.
    EXPECT_NEAR(f.g().CameraAngle, 180, 0.5);
    EXPECT_NEAR(f.g().LengthRA, -2.884, 0.02);
    EXPECT_NEAR(f.g().LengthDE, -2.884, 0.02);
    EXPECT_TRUE(f.result().isShown());
    EXPECT_EQ(f.app.ctx.form4.value(form4::kForm4), 1); // modal
    EXPECT_EQ(f.result().lines().size(), 6u);            // axes and four vectors plotted
    EXPECT_EQ(f.g().MainStatus, StatusIdle);
    EXPECT_FALSE(f.g().SlowDown);

    const QStringList log = f.logLines();
    EXPECT_EQ(log.first(), QStringLiteral("Calibration"));
    EXPECT_TRUE(log.contains(QStringLiteral("Timeform closed 5000 5000 Back:False")));
    EXPECT_TRUE(log.contains(QStringLiteral("Automatic find")));
    EXPECT_EQ(log.count(QStringLiteral("Clickcal: Click on reference star")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Clickcal: Click on star")), 4);
    EXPECT_EQ(log.filter(QStringLiteral("Cal Found: X=")).size(), 5);
    EXPECT_TRUE(log.contains(QStringLiteral("Calibration finished")));
    // Nothing is stored until the user saves.
    EXPECT_FALSE(f.configText().contains(QStringLiteral("Vector")));
}

TEST(CalibrationRun, BacklashCyclesAverageAndReturnTheStar) {
    CalibrationFixture f;
    f.app.ctx.settings.Backlash = true;
    f.app.ctx.settings.CalCycles = 3;
    // Each cycle moves at another speed: 100 %, 110 %, 90 %; the mean is the nominal speed.
    f.extra = [&f](bool ra, int ticks) {
        const double factor = std::array<double, 3>{0.0, 0.1, -0.1}[std::min(f.run().cycle(), 2)];
        return ra ? QPointF(f.raPerTick * ticks * factor, 0) : QPointF(0, -f.dePerTick * ticks * factor);
    };
    const double x0 = f.x, y0 = f.y;
    f.start();
    ASSERT_TRUE(f.frames_until_idle_or_click(500));
    ASSERT_FALSE(f.run().running());

    const QStringList cycle = {"DE-500", "DE+500", "DE+500", "DE-500", "DE-500", "RA-500", "RA+500", "DE+500"};
    EXPECT_EQ(f.moves, cycle + cycle + cycle);
    EXPECT_NEAR(f.x, x0, 1e-9); // every cycle brings the star back
    EXPECT_NEAR(f.y, y0, 1e-9);
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_NEAR(f.result().slotLength(slot), 2.884, 0.02) << slot;
    EXPECT_NEAR(f.result().slotAngle(4), 90, 0.5);
    EXPECT_NEAR(f.result().slotAngle(5), 270, 0.5);
    EXPECT_EQ(f.app.ctx.form4.text(form4::kTextDecTime), QStringLiteral("5000"));
    EXPECT_TRUE(f.app.ctx.form4.isVisible(form4::kFrame2));
    EXPECT_TRUE(f.result().isShown());
    EXPECT_TRUE(f.logLines().contains(QStringLiteral("Timeform closed 5000 5000 Back:True")));
}

TEST(CalibrationRun, CyclesAverageDirectionsAcrossZero) {
    CalibrationFixture f;
    f.app.ctx.settings.CalCycles = 2;
    // East moves the star to -x: the east vector points at 0 = 360 degrees, measured on either side.
    f.raPerTick = -0.02;
    f.extra = [&f](bool ra, int ticks) {
        const double tilt = f.run().cycle() == 0 ? 0.004 : -0.004; // +-0.2 degrees over 10 px
        return ra ? QPointF(0, tilt * ticks / 500.0 * 50) : QPointF();
    };
    f.start();
    ASSERT_TRUE(f.frames_until_idle_or_click(100));
    EXPECT_LT(angleApart(f.result().slotAngle(3), 0), 0.5);
    EXPECT_LT(angleApart(f.result().slotAngle(2), 180), 0.5);
    EXPECT_LT(angleApart(f.g().CameraAngle, 0), 0.5);
    EXPECT_NEAR(f.g().LengthRA, -2.884, 0.02);
    // North -y (90), east -x (0): DE is a quarter turn counter-clockwise of RA.
    EXPECT_NEAR(f.g().LengthDE, 2.884, 0.02);
}

TEST(CalibrationRun, DisabledAxesAreNotMoved) {
    const struct {
        bool EN_RA, EN_DE;
        QStringList moves;
        std::vector<int> zeroSlots;
    } cases[] = {
        {false, true, {"DE+500", "DE-500"}, {2, 3, 4, 5}},
        {true, false, {"RA-500", "RA+500"}, {0, 1, 4, 5}},
    };
    for (const auto& c : cases) {
        CalibrationFixture f;
        f.app.ctx.settings.EN_RA = c.EN_RA;
        f.app.ctx.settings.EN_DE = c.EN_DE;
        f.start();
        ASSERT_TRUE(f.frames_until_idle_or_click());
        EXPECT_EQ(f.moves, c.moves);
        for (int slot : c.zeroSlots) {
            EXPECT_EQ(f.app.ctx.form4.text(form4::Leng(slot)), QStringLiteral("0.000")) << slot;
            EXPECT_EQ(f.app.ctx.form4.text(form4::Angle(slot)), QStringLiteral("0.0")) << slot;
        }
        EXPECT_FALSE(f.app.ctx.form4.isVisible(form4::Leng(c.EN_RA ? 0 : 2)));
        if (!c.EN_RA) {
            EXPECT_EQ(f.g().LengthRA, 0.0f);
            EXPECT_FALSE(f.app.ctx.form4.isVisible(form4::kLRA));
            EXPECT_LT(angleApart(f.g().CameraAngle, 0), 0.5); // DE at 90, less 90
            EXPECT_NEAR(f.g().LengthDE, 2.884, 0.02);
        } else {
            EXPECT_EQ(f.g().LengthDE, 0.0f);
            EXPECT_FALSE(f.app.ctx.form4.isVisible(form4::kLDE));
            EXPECT_NEAR(f.g().CameraAngle, 180, 0.5);
        }
        EXPECT_TRUE(f.result().isShown());
    }
}

TEST(CalibrationRun, TooSmallMoveEndsTheRunWithItsMessage) {
    const QString ra = QStringLiteral("Error in RA move. Pixel difference too less, check that mount is slewing. ");
    const QString dec = QStringLiteral("Error in DEC move. Pixel difference too less, check that mount is slewing. ");
    const struct {
        const char* name;
        double raPerTick, dePerTick;
        bool backlash;
        QString text;
        double is;
        int movesBeforeAbort;
    } cases[] = {
        {"RA three pixels", 3.0 / 500, 0.02, false, ra, 3.0, 3},
        {"DEC does not move", 0.02, 0.0, false, dec, 0.0, 1},
        // With backlash detection only the second north move is checked.
        {"DEC does not move, backlash", 0.02, 0.0, true, dec, 0.0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CalibrationFixture f;
        f.raPerTick = c.raPerTick;
        f.dePerTick = c.dePerTick;
        f.app.ctx.settings.Backlash = c.backlash;
        f.start();
        ASSERT_TRUE(f.frames_until_idle_or_click());
        const QStringList messages = f.app.prompts.script.messages();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(c.text + QStringLiteral(" Is:"))) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].endsWith(QStringLiteral(" Min:4"))) << messages[0].toStdString();
        const QString is = messages[0].section(QStringLiteral(" Is:"), 1).section(QStringLiteral(" Min:"), 0, 0);
        EXPECT_NEAR(regionalToNumber(is).value_or(-1), c.is, 0.1);
        EXPECT_EQ(f.moves.size(), c.movesBeforeAbort);
        expectCleanAbort(f);
    }
}

TEST(CalibrationRun, AbortAtEveryWaitLeavesNothingBehind) {
    // A complete run with backlash detection first, to know its length.
    int total = 0;
    {
        CalibrationFixture f;
        f.app.ctx.settings.Backlash = true;
        f.start();
        ASSERT_TRUE(f.frames_until_idle_or_click());
        ASSERT_TRUE(f.result().isShown());
        total = f.frames;
    }
    std::set<Wait> seen;
    for (int k = 0; k < total; ++k) {
        SCOPED_TRACE(k);
        CalibrationFixture f;
        f.app.ctx.settings.Backlash = true;
        f.start();
        for (int i = 0; i < k; ++i)
            f.frame();
        ASSERT_TRUE(f.run().running());
        seen.insert(f.run().waiting());
        f.run().CommandCalibrate_Click(); // the second click
        expectCleanAbort(f);
        // The program goes on: more frames change nothing, a new run can start.
        f.frame();
        EXPECT_EQ(f.g().MainStatus, StatusIdle);
        f.start();
        EXPECT_TRUE(f.run().running());
    }
    EXPECT_TRUE(seen.count(Wait::Frame));
    EXPECT_TRUE(seen.count(Wait::BacklashReturn)); // the last frame hands over the final north move
}

TEST(CalibrationRun, AbortWhileTheFinalBacklashMoveRuns) {
    CalibrationFixture f;
    f.app.ctx.settings.Backlash = true;
    f.start();
    // Frames without executing the last move: stop when the run hands it over.
    for (int i = 0; i < 100 && f.run().waiting() != Wait::BacklashReturn; ++i)
        f.frame();
    ASSERT_EQ(f.run().waiting(), Wait::BacklashReturn);
    EXPECT_EQ(f.g().PendingDE, 500);
    f.run().poll();
    EXPECT_EQ(f.run().waiting(), Wait::BacklashReturn); // still pending
    f.run().CommandCalibrate_Click();
    expectCleanAbort(f);
}

TEST(CalibrationRun, ManualSearchWaitsForTheClick) {
    CalibrationFixture f;
    f.start(false);
    f.frame();
    f.frame();
    ASSERT_EQ(f.run().waiting(), Wait::Click);
    EXPECT_TRUE(f.g().clicked);
    EXPECT_EQ(f.app.ctx.form1.text(QStringLiteral("StatusBar1-4")), QStringLiteral("Status:Click on reference star"));
    EXPECT_EQ(f.app.ctx.form1.toolTip(QStringLiteral("Picture1")), QStringLiteral("Click on reference star"));
    EXPECT_EQ(f.app.ctx.form1.cursor(QStringLiteral("Picture1")), 2);
    f.frame(); // frames go on while the user chooses
    EXPECT_EQ(f.run().waiting(), Wait::Click);
    f.clickStar();
    EXPECT_EQ(f.run().waiting(), Wait::Frame);
    EXPECT_EQ(f.moves.size(), 0); // the move is pending now
    EXPECT_EQ(f.g().PendingDE, 500);
    EXPECT_FALSE(f.app.ctx.form1.isVisible(QStringLiteral("StatusBar1-4"), false));
    const QStringList log = f.logLines();
    EXPECT_TRUE(log.contains(QStringLiteral("Manual find")));
    EXPECT_TRUE(log.contains(QStringLiteral("Click manual")));
    EXPECT_TRUE(log.contains(QStringLiteral("...clicked")));

    f.frame();
    f.frame();
    ASSERT_EQ(f.run().waiting(), Wait::Click);
    f.run().CommandCalibrate_Click(); // aborted while the click is awaited
    expectCleanAbort(f);
}

TEST(CalibrationRun, StarNotFoundAutomaticallyAsksForAClick) {
    const struct {
        const char* name;
        std::function<bool(int)> visible; // frames 1-2: reference; 3-4: after the first move
    } cases[] = {
        {"star lost in the second frame after a move", [](int n) { return n != 4; }},
        {"star lost in both frames", [](int n) { return n < 3 || n > 4; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CalibrationFixture f;
        f.starVisible = c.visible;
        f.start();
        ASSERT_TRUE(f.frames_until_idle_or_click());
        ASSERT_EQ(f.run().waiting(), Wait::Click);
        EXPECT_EQ(f.frames, 4);
        EXPECT_EQ(f.app.ctx.form1.text(QStringLiteral("StatusBar1-4")), QStringLiteral("Status:Click on star"));
        EXPECT_TRUE(f.logLines().contains(QStringLiteral("Autoerr, trying Manual...")));
        f.frame(); // the star is back
        f.clickStar();
        EXPECT_TRUE(f.logLines().contains(QStringLiteral("...Clicked")));
        ASSERT_TRUE(f.frames_until_idle_or_click());
        EXPECT_FALSE(f.run().running());
        EXPECT_TRUE(f.result().isShown());
        EXPECT_NEAR(f.g().CameraAngle, 180, 0.5);
    }
}

TEST(CalibrationRun, StarLeavingTheFrameIsAskedForAndCanBeAbandoned) {
    CalibrationFixture f;
    f.x = 180; // the west move leaves it in the frame, the east move (too long) takes it out
    f.extra = [](bool ra, int ticks) { return ra && ticks > 0 ? QPointF(40, 0) : QPointF(); };
    f.start();
    ASSERT_TRUE(f.frames_until_idle_or_click());
    ASSERT_EQ(f.run().waiting(), Wait::Click);
    EXPECT_EQ(f.moves.last(), QStringLiteral("RA+500"));
    f.frame();
    f.clickStar(); // nothing there to pick: still waiting
    EXPECT_EQ(f.run().waiting(), Wait::Click);
    f.run().CommandCalibrate_Click();
    expectCleanAbort(f);
}

TEST(CalibrationRun, ParallelAxesAreShownWithAWarning) {
    CalibrationFixture f;
    // The RA moves shift the star along y, as the DE moves do.
    f.raPerTick = 0;
    f.extra = [](bool ra, int ticks) { return ra ? QPointF(0, 0.02 * ticks) : QPointF(); };
    f.start();
    ASSERT_TRUE(f.frames_until_idle_or_click());
    EXPECT_FALSE(f.run().running());
    const QStringList messages = f.app.prompts.script.messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("RA and DEC moved the star along the same line")));
    EXPECT_TRUE(f.result().isShown()); // the user discards it
    f.result().CommandDiscard_Click();
    EXPECT_FALSE(f.result().isShown());
    EXPECT_FALSE(f.configText().contains(QStringLiteral("Vector")));
}

TEST(CalibrationRun, ButtonStateFollowsTheRun) {
    CalibrationFixture f;
    f.app.ctx.form1.setChecked(QStringLiteral("mAscomConnect"), true);
    f.start();
    f.app.ctx.frameCycle->checkMainStatus();
    EXPECT_TRUE(f.app.ctx.form1.isEnabled(QStringLiteral("CommandCalibrate")));
    EXPECT_FALSE(f.app.ctx.form1.isEnabled(QStringLiteral("CommandGUIDE")));
    f.run().CommandCalibrate_Click();
    f.app.ctx.frameCycle->checkMainStatus();
    EXPECT_TRUE(f.app.ctx.form1.isEnabled(QStringLiteral("CommandGUIDE")));
}

} // namespace
