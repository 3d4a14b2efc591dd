#pragma once
// The move timer: ticks every 10 ms while corrections run, independent of the main timer.
//
// PreciseMoveTimer is the program's: a precise periodic thread (PreciseTimer) that posts each tick
// to the UI thread, like a multimedia timer posting its message to a window. ManualMoveTimer is for
// tests, which fire the ticks themselves.
//
// Every tick has a number k = 1, 2, ... counted from start(). onTimerThread(k) runs on the timer's
// own thread at the tick's deadline (a thread-safe, quick hook: the scheduled stops of running
// moves); onTick(k) then runs on the UI thread whenever the UI gets to it. A UI thread that was busy
// may get tick k after a gap (posts are bounded and the surplus dropped): the number tells it how
// many ticks it has to catch up.

#include "platform/PreciseTimer.h"

#include <QObject>
#include <cstdint>
#include <functional>

namespace orrinel {

class MoveTimer {
public:
    using TickHandler = std::function<void(std::int64_t tick)>;
    virtual ~MoveTimer() = default;
    // Starts (or restarts, counting from 1 again) ticking every periodMs.
    virtual void start(int periodMs, TickHandler onTick, TickHandler onTimerThread) = 0;
    // Stops for good: no hook runs after it returns, and ticks still queued are dropped.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // False when the timer's thread could not get real-time scheduling (ticks may then come late
    // while the computer is busy).
    virtual bool realtimeGranted() const { return true; }
    // Gets ready at start-up, so the first move does not wait for the timer to be set up.
    virtual void prepare() {}
};

class PreciseMoveTimer final : public MoveTimer {
public:
    // Real-time scheduling is asked for unless told otherwise (a benchmark compares both).
    explicit PreciseMoveTimer(bool realtime = true) { timer_.setRealtime(realtime); }
    void start(int periodMs, TickHandler onTick, TickHandler onTimerThread) override;
    void stop() override;
    bool isRunning() const override { return timer_.isRunning(); }
    // The deadline of tick 0 of the running timer (tick k is due k periods later).
    PreciseTimer::Clock::time_point origin() const { return timer_.origin(); }
    bool realtimeGranted() const override { return timer_.realtimeGranted(); }
    void prepare() override { timer_.prepare(); }

private:
    QObject receiver_; // lives on the thread that created the timer: the UI thread
    PreciseTimer timer_;
};

class ManualMoveTimer final : public MoveTimer {
public:
    void start(int periodMs, TickHandler onTick, TickHandler onTimerThread) override;
    void stop() override;
    bool isRunning() const override { return running_; }

    // Runs n whole ticks: the timer thread's part (when timerThreadPart is set), then the UI's part.
    void fire(int n = 1);
    // A busy UI thread: the timer thread's part of the next n ticks runs, the UI's part waits ...
    void fireTimerThreadOnly(int n = 1);
    // ... and then arrives in one post carrying the last tick's number.
    void deliverUi();

    // Off by default, so tests see every wire call made by the UI thread in the log's order.
    bool timerThreadPart = false;
    int periodMs() const { return period_; }
    int starts() const { return starts_; }
    int stops() const { return stops_; }
    std::int64_t lastTick() const { return tick_; }

private:
    TickHandler onTick_;
    TickHandler onTimerThread_;
    bool running_ = false;
    int period_ = 0;
    int starts_ = 0;
    int stops_ = 0;
    std::int64_t tick_ = 0;
    bool uiPending_ = false;
};

} // namespace orrinel
