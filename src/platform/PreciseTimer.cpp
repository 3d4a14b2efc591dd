#include "platform/PreciseTimer.h"

#include <QMetaObject>
#include <chrono>

namespace orrinel {

PreciseTimer::~PreciseTimer() {
    stop();
}

void PreciseTimer::start(int periodMs, QObject* receiver, std::function<void()> onTick, int maxQueued) {
    stop();
    receiver_ = receiver;
    maxQueued_ = maxQueued;
    state_ = std::make_shared<State>();
    state_->onTick = std::move(onTick);
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = false;
    }
    thread_ = std::thread([this, periodMs, state = state_] { run(periodMs, state); });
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

void PreciseTimer::run(int periodMs, std::shared_ptr<State> state) {
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now();
    const auto period = std::chrono::milliseconds(periodMs > 0 ? periodMs : 1);
    std::unique_lock lock(mutex_);
    while (!stopRequested_) {
        deadline += period;
        if (wake_.wait_until(lock, deadline, [this] { return stopRequested_; })) break;
        if (clock::now() - deadline > period * 50) deadline = clock::now(); // resynchronise after a stall
        QObject* target = receiver_.data();
        if (!target) continue;
        if (state->queued.load() >= maxQueued_) {
            ++state->dropped;
            continue;
        }
        ++state->queued;
        QMetaObject::invokeMethod(
            target,
            [state] {
                --state->queued;
                // A tick posted before stop() is dropped once the timer no longer runs.
                if (state->active && state->onTick) state->onTick();
            },
            Qt::QueuedConnection);
    }
}

} // namespace orrinel
