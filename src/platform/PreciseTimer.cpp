/*
 * Drives a periodic tick from one long-lived worker thread that sleeps to absolute deadlines and
 * posts each tick as a queued call to the receiver's thread. start() installs a shared Run and
 * bumps generation_, which ends the worker's current run so loop() picks up the new one. stop()
 * clears run_, bumps generation_ again and waits until no timer-thread hook is executing. All
 * worker state is guarded by mutex_.
 */
#include "platform/PreciseTimer.h"

#include <QMetaObject>

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

namespace orrinel {

PreciseTimer::~PreciseTimer() {
    // stop() comes first, so no hook is still running when quit_ ends loop() and the join below
    // returns.
    stop();
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void PreciseTimer::prepare() {
    if (thread_.joinable()) return;
    bool ready = false;
    thread_ = std::thread([this, &ready] {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); // wake at the deadline, not up to 50 us later
        if (realtime_) {
            sched_param param{};
            param.sched_priority = 10;
            realtimeGranted_ = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
        }
        {
            std::lock_guard lock(mutex_);
            ready = true;
        }
        wake_.notify_all();
        loop();
    });
    // Back only once the thread runs with its priority settled.
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&ready] { return ready; });
}

void PreciseTimer::start(int periodMs, QObject* receiver, std::function<void()> onTick, int maxQueued) {
    start(
        periodMs, receiver, [onTick = std::move(onTick)](std::int64_t) { onTick(); }, maxQueued);
}

void PreciseTimer::start(int periodMs, QObject* receiver, TickHandler onTick, int maxQueued,
                         TickHandler onTimerThread) {
    stop();
    prepare();
    auto run = std::make_shared<Run>();
    run->onTick = std::move(onTick);
    run->onTimerThread = std::move(onTimerThread);
    run->receiver = receiver;
    run->maxQueued = maxQueued;
    run->period = std::chrono::milliseconds(periodMs > 0 ? periodMs : 1);
    run->origin = Clock::now();
    {
        std::lock_guard lock(mutex_);
        run_ = std::move(run);
        // The changed generation makes over() true for the previous run, so runTicks() returns and
        // loop() enters the new run_.
        ++generation_;
    }
    wake_.notify_all();
}

void PreciseTimer::stop() {
    std::unique_lock lock(mutex_);
    if (run_) run_->active = false;
    run_.reset();
    ++generation_;
    wake_.notify_all();
    // runTicks() clears inHook_ and notifies after each hook, so once this wait ends no
    // onTimerThread call is in progress.
    wake_.wait(lock, [this] { return !inHook_; });
}

bool PreciseTimer::isRunning() const {
    std::lock_guard lock(mutex_);
    return run_ != nullptr;
}

long long PreciseTimer::droppedTicks() const {
    std::lock_guard lock(mutex_);
    return run_ ? run_->dropped.load() : 0;
}

PreciseTimer::Clock::time_point PreciseTimer::origin() const {
    std::lock_guard lock(mutex_);
    return run_ ? run_->origin : Clock::time_point{};
}

void PreciseTimer::loop() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        wake_.wait(lock, [this] { return quit_ || run_ != nullptr; });
        if (quit_) break;
        runTicks(lock, run_, generation_);
    }
}

void PreciseTimer::runTicks(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Run>& run,
                            std::uint64_t generation) {
    const auto over = [this, generation] { return quit_ || generation_ != generation; };
    auto deadline = run->origin;
    std::int64_t tick = 0;
    while (!over()) {
        deadline += run->period;
        // Deadlines are absolute, so time spent per tick adds no drift; a late thread finds
        // wait_until already due and the overdue ticks fire back to back. With a 10 ms period, a
        // 200 ms stall gives 20 quick ticks, while a 600 ms stall exceeds 50 periods and
        // resynchronises.
        if (wake_.wait_until(lock, deadline, over)) break;
        if (Clock::now() - deadline > run->period * 50)
            deadline = Clock::now(); // resynchronise after a stall
        ++tick;
        if (run->onTimerThread) {
            inHook_ = true;
            lock.unlock();
            run->onTimerThread(tick);
            lock.lock();
            inHook_ = false;
            wake_.notify_all();
            if (over()) break;
        }
        QObject* target = run->receiver.data();
        if (!target) continue;
        // queued falls again when a posted call runs, so a stalled receiver turns further ticks
        // into dropped ones rather than a growing event queue.
        if (run->queued.load() >= run->maxQueued) {
            ++run->dropped;
            continue;
        }
        ++run->queued;
        // The closure keeps its own reference to run, so active stays readable after stop() has
        // reset run_.
        QMetaObject::invokeMethod(
            target,
            [run, tick] {
                --run->queued;
                // A tick posted before stop() is dropped once the timer no longer runs.
                if (run->active && run->onTick) run->onTick(tick);
            },
            Qt::QueuedConnection);
    }
}

} // namespace orrinel
