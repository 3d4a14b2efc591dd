#pragma once
// The stops of running moves, scheduled on the move timer's own thread.
//
// The move timer's ticks reach the UI thread through its event queue, behind whatever the UI is
// doing (a frame being displayed and measured takes several ticks' worth of time). A pulse whose
// stop waited in that queue would run long. So when a move starts on a transport that can be
// stopped from another thread, its stop primitive is armed here for the tick on which the move is
// due to stop, and the timer thread issues it at that tick's deadline. The UI thread's own tick
// handler still does all the counting, logging and lamp work when it gets to the tick; its stop
// then finds the wire already stopped and does not repeat it.
//
//   arm(line, tick, stop)   UI thread, before the timer starts or while it runs
//   rearm(line, tick)       UI thread: the pending amount of a running move was set anew
//   onTimerTick(tick)       timer thread, at each tick's deadline: issues the stops that are due
//   stopNow(line)           UI thread, at the stop tick: issues the stop unless it already ran
//   clear()                 UI thread, once the timer has stopped
//
// A stop runs exactly once, whichever thread gets to it first; both hold the same lock while it runs.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace orrinel {

class EarlyStops {
public:
    enum Line { Focus = 0, RA = 1, DE = 2 };
    using Clock = std::chrono::steady_clock;
    // The stop primitive's wire part; false when the transport reported a failure.
    using StopAction = std::function<bool()>;

    struct Outcome {
        bool armed = false;     // the line had a scheduled stop (else: issue the primitive yourself)
        bool early = false;     // the timer thread had already issued it
        bool ok = true;         // the wire call succeeded
        Clock::time_point at{}; // when it was issued
    };

    void arm(Line line, std::int64_t tick, StopAction stop);
    // False when the stop has already been issued (the new amount can no longer be honoured).
    bool rearm(Line line, std::int64_t tick);
    void onTimerTick(std::int64_t tick);
    // Timer thread: a stop is due at this tick (its hook must run on time).
    bool due(std::int64_t tick) const;
    Outcome stopNow(Line line);
    void clear();
    bool armed(Line line) const;

private:
    struct Entry {
        bool armed = false;
        bool issued = false;
        bool ok = true;
        std::int64_t tick = 0;
        StopAction stop;
        Clock::time_point at{};
    };
    void issue(Entry& e);

    mutable std::mutex mutex_;
    std::array<Entry, 3> lines_{};
};

} // namespace orrinel
