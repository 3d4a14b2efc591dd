#pragma once
// A precise periodic timer on its own thread that posts each tick to the UI thread.
//
// The move timer counts running corrections down in 10 ms steps; a plain window timer drifts
// and coalesces under load, so a dedicated thread sleeps to absolute deadlines and posts one
// queued call per period to `receiver`. The tick itself always runs on the receiver's thread,
// so the code it calls needs no locking. To keep a stalled UI thread from piling up an unbounded
// queue, at most `maxQueued` ticks wait at any time; further ticks are dropped and counted.
//
// The thread is made once (prepare(), or the first start()) and waits between runs, so a run's
// first ticks do not wait for a new thread to be created and scheduled on a busy machine.

#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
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

    // Asks for real-time scheduling of the timer's thread, so that its ticks keep time on a loaded
    // machine (the thread sleeps between ticks and does little at each). Takes effect when the
    // thread is made; where the system does not allow it the thread runs at normal priority.
    void setRealtime(bool on) { realtime_ = on; }
    // Makes the waiting thread now rather than at the first start().
    void prepare();

    // Starts (or restarts) ticking every periodMs; onTick runs on receiver's thread.
    void start(int periodMs, QObject* receiver, std::function<void()> onTick, int maxQueued = 20);
    // The same with the tick's number, so a receiver can tell ticks that were dropped. onTimerThread,
    // when given, runs on the timer's own thread at each tick's deadline, before the post (also for
    // ticks whose post is dropped); it must be quick and thread-safe.
    void start(int periodMs, QObject* receiver, TickHandler onTick, int maxQueued = 20,
               TickHandler onTimerThread = {});
    // No onTimerThread hook runs once stop() has returned, and ticks still queued are dropped.
    void stop();
    bool isRunning() const;
    long long droppedTicks() const;
    // When the running timer started counting (the deadline of tick 0).
    Clock::time_point origin() const;
    // The thread got real-time scheduling.
    bool realtimeGranted() const { return realtimeGranted_.load(); }

private:
    // One run's state, shared with the posted calls, which may still sit in the event queue after stop().
    struct Run {
        std::atomic<bool> active{true};
        std::atomic<int> queued{0};
        std::atomic<long long> dropped{0};
        TickHandler onTick;
        TickHandler onTimerThread;
        QPointer<QObject> receiver;
        int maxQueued = 20;
        Clock::duration period{};
        Clock::time_point origin{};
    };
    void loop();
    void runTicks(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Run>& run,
                  std::uint64_t generation);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    std::shared_ptr<Run> run_;     // the current run, null when stopped
    std::uint64_t generation_ = 0; // changes with every start and stop
    bool inHook_ = false;
    bool quit_ = false;
    bool realtime_ = false;
    std::atomic<bool> realtimeGranted_{false};
};

} // namespace orrinel
