#pragma once
// The simulator's sense of time: a monotonic millisecond counter.
//
// The simulator runs inside the plug-in library, where the program's own clock cannot reach it
// through the C contract, so it has this small clock of its own: SteadySimClock follows the real
// monotonic clock (the plug-in in normal use), ManualSimClock moves only when told to (tests,
// and the plug-in's test-only time control). Everything in the model takes time from here.

#include <cstdint>

namespace orrinel::sim {

class SimClock {
public:
    virtual ~SimClock() = default;
    virtual std::int64_t nowMs() const = 0;
};

class SteadySimClock final : public SimClock {
public:
    std::int64_t nowMs() const override;
};

class ManualSimClock final : public SimClock {
public:
    explicit ManualSimClock(std::int64_t startMs = 0) : nowMs_(startMs) {}
    std::int64_t nowMs() const override { return nowMs_; }
    void setMs(std::int64_t ms) { nowMs_ = ms; }
    void advanceMs(std::int64_t ms) { nowMs_ += ms; }

private:
    std::int64_t nowMs_;
};

} // namespace orrinel::sim
