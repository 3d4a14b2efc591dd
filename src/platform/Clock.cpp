/*
 * SystemClock reads the wall clock and the steady clock; ManualClock changes only through
 * advanceMs and setTime.
 */
#include "platform/Clock.h"

#include <QDateTime>
#include <QTime>
#include <chrono>

namespace orrinel {

double SystemClock::secondsSinceMidnight() const {
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

QDate SystemClock::date() const {
    return QDate::currentDate();
}

std::int64_t SystemClock::monotonicMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void ManualClock::advanceMs(std::int64_t ms) {
    monotonicMs_ += ms;
    seconds_ += ms / 1000.0;
    // E.g. 86399.5 s plus 1000 ms gives 86400.5, then 0.5 s on the next date; the loop handles
    // advances of several days.
    while (seconds_ >= 86400.0) {
        seconds_ -= 86400.0;
        date_ = date_.addDays(1);
    }
}

} // namespace orrinel
