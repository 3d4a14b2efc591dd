/*
 * Stateless functions: texts are parsed through regionalToNumber, and every result depends only on
 * the arguments.
 */
#include "sequencer/ExposurePlan.h"

#include "platform/RegionalNumber.h"

#include <cmath>

namespace orrinel {

std::optional<int> wholeNumber16(const QString& text) {
    const std::optional<double> value = regionalToNumber(text);
    if (!value) return std::nullopt;
    const double rounded = std::nearbyint(*value); // the default rounding: halves to even
    // The range is checked after rounding, so "32767.4" passes as 32767 while "32767.5" rounds to
    // the even 32768 and fails.
    if (rounded < -32768.0 || rounded > 32767.0) return std::nullopt;
    return static_cast<int>(rounded);
}

QList<int> buildPlan(const std::array<PlanRow, 4>& rows) {
    QList<int> plan;
    for (const PlanRow& row : rows) {
        const std::optional<int> time = wholeNumber16(row.time);
        const std::optional<int> quantity = wholeNumber16(row.quantity);
        // Example: rows (30, 2), ("OFF", 5), (60, 1), (10, 0) give [30, 30, 60]; "OFF" and a
        // quantity of 0 skip their rows.
        if (!time || !quantity || *time <= 0 || *quantity <= 0) continue;
        for (int i = 0; i < *quantity; ++i)
            plan.append(*time);
    }
    return plan;
}

double sequenceSeconds(const QList<int>& plan, double spoolingSeconds, bool mirrorLockup, double lockupSeconds) {
    if (plan.isEmpty()) return 0.0;
    double total = 0.0;
    for (int t : plan)
        total += t;
    // Example: [30, 30, 60] with 10 s spooling and 5 s lock-up gives 120 + 2·10 + 3·5 = 155 s.
    total += (plan.size() - 1) * spoolingSeconds;
    if (mirrorLockup) total += plan.size() * lockupSeconds;
    return total;
}

double corrtimer(double secondsSinceMidnight, const QDate& today, const QDate& startDate) {
    const qint64 days = startDate.isValid() && today.isValid() ? startDate.daysTo(today) : 0;
    // An invalid date counts as no day passed, and a start date after today is clamped to 0 days.
    return secondsSinceMidnight + 86400.0 * static_cast<double>(std::max<qint64>(days, 0));
}

QString timedisplay(double t) {
    // The negated test also turns NaN into "0s".
    if (!(t >= 0.0)) return QStringLiteral("0s");
    const long long h = static_cast<long long>(t / 3600.0);
    const long long m = static_cast<long long>((t - 3600.0 * h) / 60.0);
    const long long s = static_cast<long long>(std::nearbyint(t - 3600.0 * h - 60.0 * m));
    if (h > 0) return QStringLiteral("%1h %2m %3s").arg(h).arg(m).arg(s);
    if (m > 0) return QStringLiteral("%1m %2s").arg(m).arg(s);
    return QStringLiteral("%1s").arg(s);
}

std::optional<int> remainingPercent(double start, double end, double now) {
    // Example: start 100, end 200, now 150 gives 50; end equal to start divides by zero and yields
    // nullopt.
    const double p = (end - now) / (end - start) * 100.0;
    if (!(p > 0.0 && p < 100.0)) return std::nullopt;
    return static_cast<int>(p); // a progress bar takes whole percents
}

BoxCheck checkSecondsBox(const QString& text, double maximum) {
    const std::optional<double> value = regionalToNumber(text);
    // A negative number is reported as NotANumber, not as out of range.
    if (!value || *value < 0.0) return BoxCheck::NotANumber;
    if (*value > maximum) return BoxCheck::TooBig;
    return BoxCheck::Ok;
}

double secondsOfBox(const QString& text) {
    const std::optional<double> value = regionalToNumber(text);
    return value && *value >= 0.0 ? *value : 0.0;
}

} // namespace orrinel
