#include "platform/PreciseTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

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

} // namespace
