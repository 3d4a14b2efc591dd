#include "platform/PreciseTimer.h"

#include <QMetaObject>

namespace orrinel {

PreciseTimer::~PreciseTimer() {
    stop();
}

void PreciseTimer::start(int periodMs, QObject* receiver, std::function<void()> onTick, int maxQueued) {
    start(
        periodMs, receiver, [onTick = std::move(onTick)](std::int64_t) { onTick(); }, maxQueued);
}

void PreciseTimer::start(int periodMs, QObject* receiver, TickHandler onTick, int maxQueued,
                         TickHandler onTimerThread) {
    stop();
    receiver_ = receiver;
    maxQueued_ = maxQueued;
    state_ = std::make_shared<State>();
    state_->onTick = std::move(onTick);
    state_->onTimerThread = std::move(onTimerThread);
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = false;
    }
    origin_ = Clock::now();
    thread_ = std::thread([this, periodMs, state = state_, origin = origin_] { run(periodMs, state, origin); });
}

void PreciseTimer::stop() {
    if (state_) state_->active = false;
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void PreciseTimer::run(int periodMs, std::shared_ptr<State> state, Clock::time_point origin) {
    auto deadline = origin;
    const auto period = std::chrono::milliseconds(periodMs > 0 ? periodMs : 1);
    std::int64_t tick = 0;
    std::unique_lock lock(mutex_);
    while (!stopRequested_) {
        deadline += period;
        if (wake_.wait_until(lock, deadline, [this] { return stopRequested_; })) break;
        if (Clock::now() - deadline > period * 50) deadline = Clock::now(); // resynchronise after a stall
        ++tick;
        if (state->onTimerThread) {
            lock.unlock();
            state->onTimerThread(tick);
            lock.lock();
            if (stopRequested_) break;
        }
        QObject* target = receiver_.data();
        if (!target) continue;
        if (state->queued.load() >= maxQueued_) {
            ++state->dropped;
            continue;
        }
        ++state->queued;
        QMetaObject::invokeMethod(
            target,
            [state, tick] {
                --state->queued;
                // A tick posted before stop() is dropped once the timer no longer runs.
                if (state->active && state->onTick) state->onTick(tick);
            },
            Qt::QueuedConnection);
    }
}

} // namespace orrinel
