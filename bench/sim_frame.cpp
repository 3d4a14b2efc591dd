// How long the simulator takes to deliver one guide frame: the whole camera path of the plug-in
// (mount position averaged over the exposure, seeing, star field, noise, hot pixels, 16-bit
// quantisation, copy into the caller's buffer). It must stay far below the 100 ms of a 10 Hz
// loop. Run from a Release build.
#include "sim/Simulator.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace orrinel::sim;

namespace {

void frame(benchmark::State& state, int width, int height, int depth, bool noise) {
    SimParams params;
    params.camera.width = width;
    params.camera.height = height;
    params.camera.bitDepth = depth;
    params.camera.noise = noise;
    ManualSimClock clock;
    Simulator sim(params, clock);
    sim.camera().setExposureMs(1000);
    std::vector<std::uint8_t> buffer(sim.camera().frameBytes());
    for (auto _ : state) {
        sim.camera().startExposure();
        clock.advanceMs(1000);
        benchmark::DoNotOptimize(sim.camera().readImage(buffer.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}

void BM_SimFrame_1280x960x16(benchmark::State& state) {
    frame(state, 1280, 960, 16, true);
}
void BM_SimFrame_1280x960x8(benchmark::State& state) {
    frame(state, 1280, 960, 8, true);
}
void BM_SimFrame_1280x960x16_NoNoise(benchmark::State& state) {
    frame(state, 1280, 960, 16, false);
}
void BM_SimFrame_Subframe200x200x16(benchmark::State& state) {
    frame(state, 200, 200, 16, true);
}

} // namespace

BENCHMARK(BM_SimFrame_1280x960x16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimFrame_1280x960x8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimFrame_1280x960x16_NoNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimFrame_Subframe200x200x16)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
