#include "platform/PreciseTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

using orrinel::PreciseTimer;

namespace {

void app() {
    ASSERT_NE(QCoreApplication::instance(), nullptr);
} // made by the test programs' main

void pumpFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(PreciseTimer, TicksRunOnTheReceiversThreadAndStopForGood) {
    app();
    QObject receiver;
    PreciseTimer timer;
    int ticks = 0;
    bool wrongThread = false;
    timer.start(10, &receiver, [&] {
        ++ticks;
        if (QThread::currentThread() != receiver.thread()) wrongThread = true;
    });
    pumpFor(300);
    timer.stop();
    EXPECT_FALSE(wrongThread);
    EXPECT_GT(ticks, 5); // about 30 expected; a loaded machine may lose some
    const int atStop = ticks;
    pumpFor(100);
    EXPECT_EQ(ticks, atStop); // ticks queued before stop() are dropped
}

TEST(PreciseTimer, AStalledReceiverGetsABoundedQueueAndDestructionIsSafe) {
    app();
    QObject receiver;
    int ticks = 0;
    {
        auto timer = std::make_unique<PreciseTimer>();
        timer->start(
            2, &receiver, [&] { ++ticks; }, 5);
        QThread::msleep(150); // the UI thread does not pump: posts pile up to the limit
        EXPECT_GT(timer->droppedTicks(), 0);
    } // destroyed with posts still queued
    pumpFor(50);
    EXPECT_EQ(ticks, 0);
}

TEST(PreciseTimer, NumberedTicksShowWhatAStalledReceiverMissedAndTheHookRunsOnTime) {
    app();
    QObject receiver;
    PreciseTimer timer;
    std::vector<std::int64_t> delivered;
    std::atomic<std::int64_t> hookTicks{0};
    std::atomic<bool> hookOnReceiverThread{false};
    QThread* uiThread = receiver.thread();
    timer.start(
        2, &receiver, [&](std::int64_t tick) { delivered.push_back(tick); }, 3,
        [&](std::int64_t tick) {
            hookTicks = tick;
            if (QThread::currentThread() == uiThread) hookOnReceiverThread = true;
        });
    QThread::msleep(100); // the receiver does not pump: most posts are dropped, the hook still runs
    EXPECT_GT(timer.droppedTicks(), 0);
    pumpFor(20);
    timer.stop();
    ASSERT_FALSE(delivered.empty());
    EXPECT_FALSE(hookOnReceiverThread);
    EXPECT_GE(hookTicks.load(), 10);
    EXPECT_GE(delivered.back(), 10); // the numbers go on counting across the dropped posts
    EXPECT_TRUE(std::is_sorted(delivered.begin(), delivered.end()));
}

} // namespace
