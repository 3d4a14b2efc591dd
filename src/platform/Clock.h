#pragma once
// Time as the program sees it. Time stamps of events are seconds since local midnight;
// intervals are measured on a monotonic millisecond counter. Tests use ManualClock.

#include <QDate>
#include <cstdint>

namespace orrinel {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double secondsSinceMidnight() const = 0;
    virtual QDate date() const = 0;
    virtual std::int64_t monotonicMs() const = 0;
};

class SystemClock final : public Clock {
public:
    double secondsSinceMidnight() const override;
    QDate date() const override;
    std::int64_t monotonicMs() const override;
};

// A clock that moves only when told to; advance() crosses midnight into the next date.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double secondsSinceMidnight = 0.0, QDate date = QDate(2026, 1, 1))
        : seconds_(secondsSinceMidnight), date_(date) {}
    double secondsSinceMidnight() const override { return seconds_; }
    QDate date() const override { return date_; }
    std::int64_t monotonicMs() const override { return monotonicMs_; }
    void advanceMs(std::int64_t ms);
    void setTime(double secondsSinceMidnight) { seconds_ = secondsSinceMidnight; }

private:
    double seconds_;
    QDate date_;
    std::int64_t monotonicMs_ = 0;
};

// Differences of seconds-since-midnight time stamps that come out negative crossed midnight.
inline double elapsedSeconds(double from, double to) {
    double d = to - from;
    if (d < 0) d += 86400.0;
    return d;
}

} // namespace orrinel
