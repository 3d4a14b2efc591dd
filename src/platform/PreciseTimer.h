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
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace orrinel {

class PreciseTimer {
public:
    PreciseTimer() = default;
    ~PreciseTimer();
    PreciseTimer(const PreciseTimer&) = delete;
    PreciseTimer& operator=(const PreciseTimer&) = delete;

    // Starts (or restarts) ticking every periodMs; onTick runs on receiver's thread.
    void start(int periodMs, QObject* receiver, std::function<void()> onTick, int maxQueued = 20);
    void stop();
    bool isRunning() const { return state_ && state_->active; }
    long long droppedTicks() const { return state_ ? state_->dropped.load() : 0; }

private:
    // Shared with the posted calls, which may still sit in the event queue after stop().
    struct State {
        std::atomic<bool> active{true};
        std::atomic<int> queued{0};
        std::atomic<long long> dropped{0};
        std::function<void()> onTick;
    };
    void run(int periodMs, std::shared_ptr<State> state);

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;
    int maxQueued_ = 20;
    QPointer<QObject> receiver_;
    std::shared_ptr<State> state_;
};

} // namespace orrinel
