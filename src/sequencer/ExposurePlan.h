#pragma once
// The arithmetic of the camera timer, on plain values: the exposure plan built from the four rows
// of time and quantity lists, the length of a whole sequence, the corrected time that runs on past
// midnight, the remaining-time texts and the share of a phase still to run.

#include <QDate>
#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace orrinel {

// Room of the plan: a start asking for more exposures is refused.
constexpr int kMaxExposures = 100;
// Limits of the lock-up and spooling boxes, seconds.
constexpr double kMaxLockupSeconds = 60.0;
constexpr double kMaxSpoolingSeconds = 900.0;

// A text as a 16-bit whole number: a number in the regional (or plain) format, rounded to the
// nearest whole number with halves to the even neighbour ("2.5" is 2). nullopt for a text that is
// not a number ("OFF", "") and for one outside -32768..32767.
std::optional<int> wholeNumber16(const QString& text);

struct PlanRow {
    QString time;     // the exposure-time list's text, seconds ("OFF" for none)
    QString quantity; // the quantity list's text
};

// The exposure times in order: each usable row (time and quantity whole numbers above 0) adds its
// time as often as its quantity says. Rows that are not usable are skipped.
QList<int> buildPlan(const std::array<PlanRow, 4>& rows);

// Seconds of a whole sequence: the exposures, a spooling wait between each two, and the lock-up
// wait before each exposure when mirror lock-up is on.
double sequenceSeconds(const QList<int>& plan, double spoolingSeconds, bool mirrorLockup, double lockupSeconds);

// The time of the sequence clock: seconds since midnight, plus a day for every midnight since the
// sequence started on `startDate`.
double corrtimer(double secondsSinceMidnight, const QDate& today, const QDate& startDate);

// "1h 0m 5s", "2m 3s", "45s"; "0s" for a negative (or not a) number. Seconds are rounded, halves
// to the even neighbour.
QString timedisplay(double seconds);

// Percent of [start, end] still to run at `now`; nullopt unless strictly between 0 and 100 (the
// bar then keeps its value).
std::optional<int> remainingPercent(double start, double end, double now);

// The lock-up and spooling boxes when they are left.
enum class BoxCheck { Ok, NotANumber, TooBig };
BoxCheck checkSecondsBox(const QString& text, double maximum);
// The box's value in seconds (0 for a text that is not a number).
double secondsOfBox(const QString& text);

} // namespace orrinel
