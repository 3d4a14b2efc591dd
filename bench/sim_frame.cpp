// The simulator's frames, through the camera's own calls as the plug-in makes them:
//
//   BM_SimFrame   one frame: startExposure, the clock moved past the exposure, readImage, with
//                 the frame rendered on the worker thread (star field where the mount has
//                 carried it, image motion, noise, hot pixels, quantisation). The time (wall
//                 clock) is the worker's render, render_cpu_ms its processor time; both must stay
//                 well below the exposure time, shortest exposure (0 = 100 ms) included, so every
//                 frame is ready when its exposure ends.
//   BM_SimRead    readImage alone, the frame already rendered: what the program's frame tick
//                 pays inside cap_ReadImage. It must be a copy, a small part of the 10 ms tick.
//
// Arguments: exposure (ms, 0 = the shortest), bits per pixel. Run from a Release build.
#include "sim/Simulator.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace orrinel::sim;

namespace {

struct Rig {
    Rig(int width, int height, int depth, bool noise) : sim(params(width, height, depth, noise), clock) {
        sim.camera().renderInBackground(true);
    }
    static SimParams params(int width, int height, int depth, bool noise) {
        SimParams p;
        p.camera.width = width;
        p.camera.height = height;
        p.camera.bitDepth = depth;
        p.camera.noise = noise;
        return p;
    }
    // Starts an exposure and moves the clock to its end.
    void expose(int exposureMs) {
        sim.camera().setExposureMs(exposureMs);
        sim.camera().startExposure();
        clock.advanceMs(exposureMs > 0 ? exposureMs : SimCamera::kShortestExposureMs);
    }
    ManualSimClock clock;
    Simulator sim;
};

void frame(benchmark::State& state, int width, int height, bool noise) {
    const int exposureMs = static_cast<int>(state.range(0));
    const int depth = static_cast<int>(state.range(1));
    Rig rig(width, height, depth, noise);
    std::vector<std::uint8_t> buffer(rig.sim.camera().frameBytes());
    double renderCpu = 0;
    for (auto _ : state) {
        rig.expose(exposureMs);
        if (rig.sim.camera().readImage(buffer.data()) != SimCamera::Written) state.SkipWithError("no frame");
        renderCpu += rig.sim.camera().lastRenderCpuSeconds();
        benchmark::ClobberMemory();
    }
    // The worker's processor time per frame: the render's cost without the machine's other load.
    state.counters["render_cpu_ms"] =
        benchmark::Counter(renderCpu * 1000.0 / static_cast<double>(state.iterations()));
}

void BM_SimFrame(benchmark::State& state) {
    frame(state, 1280, 960, true);
}
void BM_SimFrame_NoNoise(benchmark::State& state) {
    frame(state, 1280, 960, false);
}
void BM_SimFrame_Subframe200x200(benchmark::State& state) {
    frame(state, 200, 200, true);
}

void BM_SimRead(benchmark::State& state) {
    const int exposureMs = static_cast<int>(state.range(0));
    const int depth = static_cast<int>(state.range(1));
    Rig rig(1280, 960, depth, true);
    std::vector<std::uint8_t> buffer(rig.sim.camera().frameBytes());
    for (auto _ : state) {
        state.PauseTiming();
        rig.expose(exposureMs);
        rig.sim.camera().isExposing(); // waits for the worker: the frame is rendered
        state.ResumeTiming();
        if (rig.sim.camera().readImage(buffer.data()) != SimCamera::Written) state.SkipWithError("no frame");
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_SimFrame)
    ->ArgNames({"exposure_ms", "bits"})
    ->ArgsProduct({{0, 250, 1000, 4000}, {16, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimFrame_NoNoise)
    ->Args({1000, 16})
    ->ArgNames({"exposure_ms", "bits"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimFrame_Subframe200x200)
    ->Args({0, 16})
    ->ArgNames({"exposure_ms", "bits"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimRead)
    ->ArgNames({"exposure_ms", "bits"})
    ->ArgsProduct({{0, 1000}, {16, 8}})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
