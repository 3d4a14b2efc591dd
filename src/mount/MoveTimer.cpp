/*
 * Implements both move timers. The precise one forwards start and stop to PreciseTimer with the
 * UI-thread receiver; the manual one stores the hooks and runs them only when a test fires.
 */
#include "mount/MoveTimer.h"

namespace orrinel {

void PreciseMoveTimer::start(int periodMs, TickHandler onTick, TickHandler onTimerThread, TickQuery onTime) {
    timer_.start(periodMs, &receiver_, std::move(onTick), 20, std::move(onTimerThread), std::move(onTime));
}

void PreciseMoveTimer::stop() {
    timer_.stop();
}

void ManualMoveTimer::start(int periodMs, TickHandler onTick, TickHandler onTimerThread, TickQuery) {
    onTick_ = std::move(onTick);
    onTimerThread_ = std::move(onTimerThread);
    running_ = true;
    period_ = periodMs;
    // A restart counts from tick 1 again and drops any undelivered UI part.
    tick_ = 0;
    uiPending_ = false;
    ++starts_;
}

void ManualMoveTimer::stop() {
    if (running_) ++stops_;
    running_ = false;
    uiPending_ = false;
}

void ManualMoveTimer::fire(int n) {
    for (int i = 0; i < n && running_; ++i) {
        ++tick_;
        if (timerThreadPart && onTimerThread_) onTimerThread_(tick_);
        // running_ is checked again because the timer-thread hook may have stopped the timer.
        if (running_ && onTick_) onTick_(tick_);
    }
}

void ManualMoveTimer::fireTimerThreadOnly(int n) {
    for (int i = 0; i < n && running_; ++i) {
        ++tick_;
        if (onTimerThread_) onTimerThread_(tick_);
        uiPending_ = true;
    }
}

void ManualMoveTimer::deliverUi() {
    if (!running_ || !uiPending_) return;
    uiPending_ = false;
    // fireTimerThreadOnly(3) after tick 2 runs the hook for ticks 3, 4 and 5; deliverUi then calls
    // onTick(5) once.
    if (onTick_) onTick_(tick_);
}

} // namespace orrinel
