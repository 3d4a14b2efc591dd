// Frames rendered on the worker thread: the same frame as on the caller's thread, never handed
// out before it is whole, re-rendered when the exposure changes, and a thread that ends cleanly.
#include "sim/FrameWorker.h"
#include "sim/Simulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

using namespace orrinel::sim;

namespace {

SimParams smallCamera() {
    SimParams p;
    p.camera.width = 320;
    p.camera.height = 240;
    return p;
}

// A simulator with its own clock.
struct Rig {
    explicit Rig(const SimParams& params) : sim(params, clock) {}
    ManualSimClock clock;
    Simulator sim;
};

ExposureJob bigJob(std::uint64_t id) {
    ExposureJob job;
    job.id = id;
    job.width = 2000;
    job.height = 2000;
    job.skyElectrons = 50;
    job.stars = {{1000.3, 999.6, 1e6, 3.0}};
    job.sensor.readNoise = 5;
    job.sensor.seed = id;
    return job;
}

} // namespace

// The same seed and the same calls give the same frames whichever thread renders them, also
// when a pulse or a subframe changes an exposure on its way.
TEST(FrameWorker, FramesAreTheSameWhicheverThreadRendersThem) {
    Rig inline_(smallCamera());
    Rig worker(smallCamera());
    worker.sim.camera().renderInBackground(true);
    ASSERT_TRUE(worker.sim.camera().rendersInBackground());
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE(frame);
        std::vector<std::vector<std::uint8_t>> frames;
        for (Rig* rig : {&inline_, &worker}) {
            SimCamera& camera = rig->sim.camera();
            camera.setExposureMs(500 + 250 * frame);
            ASSERT_TRUE(camera.startExposure());
            rig->clock.advanceMs(200);
            if (frame == 2) rig->sim.mount().move(300, -200, true, rig->clock.nowMs());
            if (frame == 4) camera.setSubframe(100, 60, 120, 100);
            rig->clock.advanceMs(300 + 250 * frame);
            EXPECT_FALSE(camera.isExposing());
            std::vector<std::uint8_t> bytes(camera.frameBytes());
            ASSERT_EQ(camera.readImage(bytes.data()), SimCamera::Written);
            EXPECT_EQ(camera.readImage(bytes.data()), SimCamera::NoExposure); // read once
            frames.push_back(bytes);
            rig->clock.advanceMs(1000);
        }
        EXPECT_EQ(frames[0], frames[1]);
    }
}

// In real time a frame the worker has not finished keeps the camera exposing; nothing is
// written until the whole frame is there.
TEST(FrameWorker, AFrameIsLateRatherThanHalfDone) {
    Rig sync(smallCamera());
    Rig rig(smallCamera());
    rig.sim.camera().renderInBackground(false);
    for (Rig* r : {&sync, &rig}) {
        ASSERT_TRUE(r->sim.camera().startExposure());
        r->clock.advanceMs(1000);
    }
    std::vector<std::uint8_t> expected(sync.sim.camera().frameBytes());
    ASSERT_EQ(sync.sim.camera().readImage(expected.data()), SimCamera::Written);

    SimCamera& camera = rig.sim.camera();
    std::vector<std::uint8_t> buffer(camera.frameBytes(), 0xAB);
    const std::vector<std::uint8_t> untouched = buffer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (camera.isExposing() && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(camera.readImage(buffer.data()), SimCamera::StillExposing);
        ASSERT_EQ(buffer, untouched);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_FALSE(camera.isExposing());
    ASSERT_EQ(camera.readImage(buffer.data()), SimCamera::Written);
    EXPECT_EQ(buffer, expected);
}

TEST(FrameWorker, ANewJobOvertakesTheOneInProgress) {
    FrameWorker worker;
    worker.submit(bigJob(1));
    worker.submit(bigJob(2));
    EXPECT_EQ(worker.state(1), FrameWorker::Unknown);
    ASSERT_EQ(worker.wait(2), FrameWorker::Done);
    std::vector<std::uint8_t> bytes(bigJob(2).frameBytes());
    EXPECT_FALSE(worker.copyFrame(1, bytes.data(), bytes.size()));
    EXPECT_FALSE(worker.copyFrame(2, bytes.data(), bytes.size() - 1)); // the wrong size is refused
    ASSERT_TRUE(worker.copyFrame(2, bytes.data(), bytes.size()));
    EXPECT_EQ(bytes, renderExposure(bigJob(2)));
}

TEST(FrameWorker, StopsMidRenderAndStartsAgain) {
    FrameWorker worker;
    worker.submit(bigJob(1));
    worker.stop(); // whether the render had begun or not, it is dropped and the thread is gone
    EXPECT_FALSE(worker.running());
    EXPECT_EQ(worker.state(1), FrameWorker::Unknown);
    EXPECT_EQ(worker.wait(1), FrameWorker::Unknown); // nothing to wait for: returns at once

    worker.submit(bigJob(3));
    EXPECT_TRUE(worker.running());
    worker.cancel();
    EXPECT_EQ(worker.wait(3), FrameWorker::Unknown);
    worker.submit(bigJob(4));
    EXPECT_EQ(worker.wait(4), FrameWorker::Done);
    // The destructor ends the thread with a job in flight.
    worker.submit(bigJob(5));
}

TEST(FrameWorker, ClosingTheCameraMidExposureEndsTheThread) {
    Rig rig(smallCamera());
    SimCamera& camera = rig.sim.camera();
    camera.renderInBackground(false);
    ASSERT_TRUE(camera.startExposure());
    rig.clock.advanceMs(300);
    camera.abortExposure();
    EXPECT_FALSE(camera.isExposing());
    std::vector<std::uint8_t> buffer(camera.frameBytes());
    EXPECT_EQ(camera.readImage(buffer.data()), SimCamera::NoExposure);
    // The next exposure brings the thread back.
    ASSERT_TRUE(camera.startExposure());
    rig.clock.advanceMs(1000);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (camera.isExposing() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(camera.readImage(buffer.data()), SimCamera::Written);
}
