#pragma once
// A precise periodic timer on its own thread that posts each tick to the UI thread.
//
// The move timer counts running corrections down in 10 ms steps; a plain window timer drifts
// and coalesces under load, so a dedicated thread sleeps to absolute deadlines and posts one
// queued call per period to `receiver`. The tick itself always runs on the receiver's thread,
// so the code it calls needs no locking. To keep a stalled UI thread from piling up an unbounded
// queue, at most `maxQueued` ticks wait at any time; further ticks are dropped and counted.

#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace orrinel {

class PreciseTimer {
public:
    using Clock = std::chrono::steady_clock;
    // Tick k (1, 2, ...) is due at origin() + k periods.
    using TickHandler = std::function<void(std::int64_t tick)>;

    PreciseTimer() = default;
    ~PreciseTimer();
    PreciseTimer(const PreciseTimer&) = delete;
    PreciseTimer& operator=(const PreciseTimer&) = delete;

    // Starts (or restarts) ticking every periodMs; onTick runs on receiver's thread.
    void start(int periodMs, QObject* receiver, std::function<void()> onTick, int maxQueued = 20);
    // The same with the tick's number, so a receiver can tell ticks that were dropped. onTimerThread,
    // when given, runs on the timer's own thread at each tick's deadline, before the post (also for
    // ticks whose post is dropped); it must be quick and thread-safe.
    void start(int periodMs, QObject* receiver, TickHandler onTick, int maxQueued = 20,
               TickHandler onTimerThread = {});
    void stop();
    bool isRunning() const { return state_ && state_->active; }
    long long droppedTicks() const { return state_ ? state_->dropped.load() : 0; }
    // When the running timer started counting (the deadline of tick 0).
    Clock::time_point origin() const { return origin_; }

private:
    // Shared with the posted calls, which may still sit in the event queue after stop().
    struct State {
        std::atomic<bool> active{true};
        std::atomic<int> queued{0};
        std::atomic<long long> dropped{0};
        TickHandler onTick;
        TickHandler onTimerThread;
    };
    void run(int periodMs, std::shared_ptr<State> state, Clock::time_point origin);

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;
    int maxQueued_ = 20;
    QPointer<QObject> receiver_;
    std::shared_ptr<State> state_;
    Clock::time_point origin_{};
};

} // namespace orrinel
