// The main tick's own work, on this machine, single thread.
//
//   BM_TickIdleNoCamera      a tick with nothing to do (no camera connected)
//   BM_TickIdleExposing      a tick while the plug-in camera exposes (the usual idle tick)
//   BM_TickFrameArrives      the work of the tick on which a 1280x960 16-bit frame arrives while
//                            guiding: load into the image library, display at zoom 1, measure the
//                            guide star (three-centre search, sub-pixel fit), mark it, draw the
//                            zoom picture. The camera's own download time is not included.
//
// Goals: a tick with a frame well under 10 ms; an idle tick under 50 microseconds.

#include "app/AppContext.h"
#include "app/MainView.h"
#include "app/Program.h"
#include "guiding/FrameCycle.h"
#include "guiding/StarMeasurement.h"
#include "imageview/PictureView.h"
#include "platform/Clock.h"
#include "platform/ParallelPort.h"
#include "platform/Prompts.h"
#include "sim/StarFrame.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

using namespace orrinel;

namespace {

class NullView final : public MainView {
public:
    void showDebugLog() override {}
    void showSplash() override {}
    void applyLanguage() override {}
    void restoreWindowPlacement() override {}
    void storeWindowPlacement() override {}
    void openHelp(const QString&) override {}
    void showToolWindow(const QString&) override {}
    QString windowCaption() const override { return QStringLiteral("Orrinel"); }
    void quit() override {}
};

struct Bench {
    ManualClock clock;
    ScriptedPrompts prompts;
    FakeParallelPort port;
    NullView view;
    AppContext ctx{Services{clock, prompts, port}};
    Program program{ctx, view};
};

std::vector<std::uint8_t> starFrameBytes(double x, double y) {
    sim::FrameSpec frameSpec;
    frameSpec.width = 1280;
    frameSpec.height = 960;
    frameSpec.bitsPerPixel = 16;
    frameSpec.background = 200;
    frameSpec.readNoise = 8;
    return sim::renderStarFrame(frameSpec,
                                {sim::SimStar{x, y, 60000, 3.0}, sim::SimStar{200.3, 700.6, 20000, 3.0}})
        .bytes();
}

void BM_TickIdleNoCamera(benchmark::State& state) {
    Bench b;
    b.ctx.settings.CaptureDriver = CaptureVideo;
    for (auto _ : state)
        b.program.Timer1_Timer();
}
BENCHMARK(BM_TickIdleNoCamera);

void BM_TickIdleExposing(benchmark::State& state) {
    Bench b;
    // A plug-in camera without a library behind it answers every call with 0: the frame stays
    // in flight and each tick runs the exposing branch of the step.
    b.ctx.settings.CaptureDriver = CapturePlugin;
    b.ctx.g.WebcamConnected = true;
    b.ctx.g.picval = 2;
    for (auto _ : state) {
        b.program.Timer1_Timer();
        if (b.ctx.g.picval > 30000) b.ctx.g.picval = 2;
    }
}
BENCHMARK(BM_TickIdleExposing);

void BM_TickFrameArrives(benchmark::State& state) {
    Bench b;
    Globals& g = b.ctx.g;
    b.ctx.settings.maxerror = 10;
    g.WebcamConnected = true;
    g.ImageWidth = 1280;
    g.ImageHeight = 960;
    b.ctx.imagelib.OpenStack(1280, 960, 16);
    b.ctx.pictureView->resizePicture();
    g.MainStatus = StatusGuiding;
    g.Xsoll = g.Xlast = g.Xexpected = 640.5f;
    g.Ysoll = g.Ylast = g.Yexpected = 480.5f;
    const std::vector<std::uint8_t> frames[2] = {starFrameBytes(641.2, 480.9), starFrameBytes(640.1, 481.4)};
    int i = 0;
    for (auto _ : state) {
        const auto& bytes = frames[i++ & 1];
        std::memcpy(b.ctx.imagelib.GetBufPointer(true), bytes.data(), bytes.size());
        b.ctx.imagelib.CommitBuffer();
        b.ctx.pictureView->showFrame();
        const auto star = b.ctx.measurement->measure();
        if (!star)
            state.SkipWithError("guide star not found");
        else {
            b.ctx.measurement->drawzoom(640, 480, star->x, star->y);
            b.ctx.pictureView->drawcross(star->x, star->y, 14, false, 2, 10);
            b.ctx.pictureView->drawcross(g.Xsoll, g.Ysoll, 12, false, 2, 10);
        }
    }
}
BENCHMARK(BM_TickFrameArrives)->Unit(benchmark::kMillisecond);

// The parts of the frame tick, to see where the time goes.
void BM_PartLoad(benchmark::State& state) {
    Bench b;
    b.ctx.imagelib.OpenStack(1280, 960, 16);
    const auto bytes = starFrameBytes(641.2, 480.9);
    for (auto _ : state) {
        std::memcpy(b.ctx.imagelib.GetBufPointer(true), bytes.data(), bytes.size());
        b.ctx.imagelib.CommitBuffer();
    }
}
BENCHMARK(BM_PartLoad)->Unit(benchmark::kMillisecond);

void BM_PartDisplay(benchmark::State& state) {
    Bench b;
    b.ctx.g.ImageWidth = 1280;
    b.ctx.g.ImageHeight = 960;
    b.ctx.imagelib.OpenStack(1280, 960, 16);
    const auto bytes = starFrameBytes(641.2, 480.9);
    std::memcpy(b.ctx.imagelib.GetBufPointer(true), bytes.data(), bytes.size());
    b.ctx.imagelib.CommitBuffer();
    b.ctx.pictureView->resizePicture();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(b.ctx.imagelib.GetBufPointer(true), bytes.data(), bytes.size());
        b.ctx.imagelib.CommitBuffer();
        state.ResumeTiming();
        b.ctx.pictureView->showFrame();
    }
}
BENCHMARK(BM_PartDisplay)->Unit(benchmark::kMillisecond);

void BM_PartMeasure(benchmark::State& state) {
    Bench b;
    Globals& g = b.ctx.g;
    b.ctx.imagelib.OpenStack(1280, 960, 16);
    const auto bytes = starFrameBytes(641.2, 480.9);
    std::memcpy(b.ctx.imagelib.GetBufPointer(true), bytes.data(), bytes.size());
    b.ctx.imagelib.CommitBuffer();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(b.ctx.imagelib.GetBufPointer(true), bytes.data(), bytes.size());
        b.ctx.imagelib.CommitBuffer();
        state.ResumeTiming();
        g.Xsoll = g.Xlast = g.Xexpected = 640.5f;
        g.Ysoll = g.Ylast = g.Yexpected = 480.5f;
        benchmark::DoNotOptimize(b.ctx.measurement->measure());
    }
}
BENCHMARK(BM_PartMeasure)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication::setAttribute(Qt::AA_Use96Dpi);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
