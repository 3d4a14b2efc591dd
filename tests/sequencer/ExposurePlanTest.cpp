/*
 * The tests pin down the pure helpers behind the camera timer's exposure sequence. They cover
 * turning seconds into hour-minute-second text, reading the 16-bit whole numbers of the time and
 * quantity lists, and expanding list rows into a plan of exposure lengths. They also cover the
 * total length of a sequence, a time of day that keeps counting past midnight, the share left on a
 * progress bar, and the checks on the lock-up and spooling boxes. Each helper is called directly
 * with literal inputs, so none of them needs a window, clock or port.
 */
#include "sequencer/ExposurePlan.h"

#include "support/QtPrinters.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace orrinel;

namespace {

// The cases show rounding to whole seconds half to even (0.5 gives 0s, 1.5 gives 2s, 199.8 gives
// 3m 20s). Negative and NaN inputs give 0s, and hours never roll into days: 90061 = 25 x 3600 + 60
// + 1 gives 25h 1m 1s.
TEST(ExposurePlan, TimeDisplay) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{45, "45s"},        {3725, "1h 2m 5s"}, {123, "2m 3s"},   {3605, "1h 0m 5s"}, {200, "3m 20s"},
                 {199.8, "3m 20s"},  {0, "0s"},          {0.5, "0s"},      {1.5, "2s"},        {-0.2, "0s"},
                 {std::numeric_limits<double>::quiet_NaN(), "0s"},         {90061, "25h 1m 1s"}};
    // Streaming the input seconds names the failing case in the test output.
    for (const auto& c : cases)
        EXPECT_EQ(timedisplay(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(ExposurePlan, WholeNumbersOfTheLists) {
    // Text is trimmed and rounded half to even, and the result must lie in the signed 16-bit
    // range, so 32767 passes while 32768 and -40000 do not.
    EXPECT_EQ(wholeNumber16("2.5"), 2); // halves to the even neighbour
    EXPECT_EQ(wholeNumber16("3.5"), 4);
    EXPECT_EQ(wholeNumber16(" 60 "), 60);
    EXPECT_EQ(wholeNumber16("32767"), 32767);
    // Any trailing unit, word, empty text or exponent form yields no value rather than a partial
    // number.
    for (const char* text : {"OFF", "", "abc", "60s", "32768", "-40000", "1e9"})
        EXPECT_FALSE(wholeNumber16(QString::fromUtf8(text)).has_value()) << text;
}

TEST(ExposurePlan, RowsInOrderEachTimeAsOftenAsItsQuantity) {
    // Rows expand in order, each time repeated by its quantity; "OFF" rows add nothing whatever
    // their quantity.
    EXPECT_EQ(buildPlan({PlanRow{"60", "3"}, {"OFF", "5"}, {"OFF", "1"}, {"OFF", "1"}}), (QList<int>{60, 60, 60}));
    // "2.5" rounds to 2 with quantity 1, while "120" with quantity 0 adds nothing.
    EXPECT_EQ(buildPlan({PlanRow{"OFF", "3"}, {"30", "2"}, {"2.5", "1"}, {"120", "0"}}), (QList<int>{30, 30, 2}));
    // Rows that are not usable are skipped: no number, zero or negative, out of range.
    EXPECT_TRUE(buildPlan({PlanRow{"0", "3"}, {"-5", "2"}, {"ten", "1"}, {"60", "many"}}).isEmpty());
    // "99999" is beyond 16 bits and "0.4" rounds to 0, so neither row is usable.
    EXPECT_TRUE(buildPlan({PlanRow{"99999", "1"}, {"60", "-1"}, {"", ""}, {"0.4", "2"}}).isEmpty());
}

TEST(ExposurePlan, SequenceLength) {
    const QList<int> threeMinutes{60, 60, 60};
    // 3 x 60 s plus 2 x 10 s between exposures gives 200; the gaps are one fewer than the
    // exposures.
    EXPECT_DOUBLE_EQ(sequenceSeconds(threeMinutes, 10, false, 5), 200.0);
    // The third argument switched on adds 5 s before each of the three exposures: 200 + 3 x 5 =
    // 215.
    EXPECT_DOUBLE_EQ(sequenceSeconds(threeMinutes, 10, true, 5), 215.0);
    // A single exposure has no gap, so the 900 is never added.
    EXPECT_DOUBLE_EQ(sequenceSeconds({45}, 900, true, 0), 45.0);
    EXPECT_DOUBLE_EQ(sequenceSeconds({}, 10, true, 5), 0.0);
}

TEST(ExposurePlan, CorrectedTimeRunsOnPastMidnight) {
    const QDate start(2026, 12, 31);
    // The day offset counts days from the start date: one day later 60 becomes 60 + 86400 = 86460,
    // two days later 172860. An invalid start date leaves the value as it is.
    EXPECT_DOUBLE_EQ(corrtimer(86340, start, start), 86340);
    EXPECT_DOUBLE_EQ(corrtimer(60, start.addDays(1), start), 86460); // also into a new month and year
    EXPECT_DOUBLE_EQ(corrtimer(60, start.addDays(2), start), 172860);
    EXPECT_DOUBLE_EQ(corrtimer(60, start, QDate()), 60);
}

TEST(ExposurePlan, RemainingShareOnlyStrictlyInsideTheBar) {
    // The share is (end - now) / (end - start) in percent: (300 - 150) / (300 - 100) = 75. Only a
    // point strictly inside the phase gives a value.
    EXPECT_EQ(remainingPercent(100, 300, 150), 75);
    EXPECT_FALSE(remainingPercent(100, 300, 100).has_value()); // 100 %: the bar keeps its value
    EXPECT_FALSE(remainingPercent(100, 300, 300).has_value());
    EXPECT_FALSE(remainingPercent(100, 100, 100).has_value()); // a phase of no length
    EXPECT_FALSE(remainingPercent(100, 300, 50).has_value());
}

TEST(ExposurePlan, LockupAndSpoolingBoxes) {
    // A box passes from 0 up to and including the maximum. Above it the result is TooBig, even for
    // "900.5" against 900, while negative, empty or non-numeric text is NotANumber.
    EXPECT_EQ(checkSecondsBox("10", 60), BoxCheck::Ok);
    EXPECT_EQ(checkSecondsBox("60", 60), BoxCheck::Ok);
    EXPECT_EQ(checkSecondsBox("0", 60), BoxCheck::Ok);
    EXPECT_EQ(checkSecondsBox("61", 60), BoxCheck::TooBig);
    EXPECT_EQ(checkSecondsBox("-1", 60), BoxCheck::NotANumber);
    EXPECT_EQ(checkSecondsBox("ten", 900), BoxCheck::NotANumber);
    EXPECT_EQ(checkSecondsBox("", 900), BoxCheck::NotANumber);
    EXPECT_EQ(checkSecondsBox("900.5", 900), BoxCheck::TooBig);
    // The box text is read as decimal seconds, and text that is not a number counts as 0.
    EXPECT_DOUBLE_EQ(secondsOfBox("7.5"), 7.5);
    EXPECT_DOUBLE_EQ(secondsOfBox("x"), 0.0);
}

} // namespace
