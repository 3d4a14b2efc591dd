// The drift assistant's and the focus assistant's share of a displayed frame, on this machine,
// single thread, on a 1280 x 960 16-bit frame at display zoom 1.
//
//   BM_DriftMeasuringFrame   state 12: calcdrift (hold, correction) and the overlay (the large
//                            reference cross, the target limited to the image, line and boxed
//                            cross), through the real calls
//   BM_DriftAdjustingFrame   state 14: the target with its dotted axis line and dotted circle,
//                            drawn as dots of a few units each
//   BM_FocusFrame            state 3: the search, the width, the zoom picture, the chart row and
//                            the star's marker
//
// Goal: each well under a millisecond, so the frame's tick stays far inside its 10 ms.

#include "BenchSupport.h"
#include "app/AppContext.h"
#include "imageview/PictureView.h"
#include "platform/Clock.h"
#include "platform/ParallelPort.h"
#include "platform/Prompts.h"
#include "sim/StarFrame.h"
#include "tools/DriftAlignment.h"
#include "tools/FocusAssistant.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cstring>

using namespace orrinel;

namespace {

struct Bench {
    Bench() {
        GuideSettings& s = ctx.settings;
        s.guidescope = 240;
        s.pixelX = s.pixelY = 3.75f;
        s.maxerror = 10;
        s.maxslewtime = 100;
        s.EnableRAP = s.EnableRAM = s.EnableDEP = s.EnableDEM = true;
        Globals& g = ctx.g;
        g.LengthRA = 6.5f;
        g.LengthDE = -7.5f;
        g.WebcamConnected = true;
        g.ImageWidth = 1280;
        g.ImageHeight = 960;
        sim::FrameSpec frameSpec;
        frameSpec.width = 1280;
        frameSpec.height = 960;
        frameSpec.bitsPerPixel = 16;
        frameSpec.background = 200;
        frameSpec.readNoise = 8;
        const auto bytes = sim::renderStarFrame(frameSpec, {sim::SimStar{641.2, 480.9, 60000, 3.0}}).bytes();
        ctx.imagelib.OpenStack(1280, 960, 16);
        std::memcpy(ctx.imagelib.GetBufPointer(true), bytes.data(), bytes.size());
        ctx.imagelib.CommitBuffer();
        ctx.pictureView->resizePicture();
        ctx.pictureView->showFrame();
        ctx.drift->load();
        ctx.drift->OptionSelectType_Click(1);
    }
    // Measuring for 100 s, with the star 2 pixels off in DEC: a correction of some arc minutes.
    void measuring() {
        clock.setTime(1000);
        ctx.g.MainStatus = StatusDriftMeasuring;
        ctx.g.Xsoll = 640;
        ctx.g.Ysoll = 480;
        ctx.drift->measuringStarted();
        clock.setTime(1100);
    }

    ManualClock clock;
    ScriptedPrompts prompts;
    FakeParallelPort port;
    AppContext ctx{Services{clock, prompts, port}};
};

void BM_DriftMeasuringFrame(benchmark::State& state) {
    Bench b;
    b.measuring();
    for (auto _ : state) {
        b.ctx.g.PendingRA = 0;
        b.ctx.drift->calcdrift(0.4f, 2.0f);
        b.ctx.drift->drawDriftOverlay();
    }
    state.counters["arcmin"] = b.ctx.drift->LabelCorr();
}
BENCHMARK(BM_DriftMeasuringFrame)->Unit(benchmark::kMicrosecond);

void BM_DriftAdjustingFrame(benchmark::State& state) {
    Bench b;
    b.measuring();
    b.ctx.drift->calcdrift(0.4f, 2.0f);
    b.ctx.g.MainStatus = StatusDriftAdjusting;
    for (auto _ : state)
        b.ctx.drift->drawAdjustTarget();
    state.counters["arcmin"] = b.ctx.drift->LabelCorr();
}
BENCHMARK(BM_DriftAdjustingFrame)->Unit(benchmark::kMicrosecond);

void BM_FocusFrame(benchmark::State& state) {
    Bench b;
    b.ctx.g.MainStatus = StatusFocusing;
    b.ctx.g.Xsoll = b.ctx.g.Xlast = 641;
    b.ctx.g.Ysoll = b.ctx.g.Ylast = 481;
    for (auto _ : state)
        b.ctx.focus->measure();
    state.counters["rows"] = b.ctx.focus->chart().rowCount();
}
BENCHMARK(BM_FocusFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return orrinel::bench::runOffscreenBenchmarks(argc, argv);
}
