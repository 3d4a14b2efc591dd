// The main tick's own work, on this machine, single thread.
//
//   BM_TickIdleNoCamera      a tick with nothing to do (no camera connected)
//   BM_TickIdleExposing      a tick while the simulator plug-in's camera exposes (the usual idle
//                            tick): cap_IsExposing answers that the exposure runs on
//   BM_TickFrameArrives      the tick on which a 1280x960 16-bit frame of the simulator plug-in
//                            arrives while guiding, the whole main tick through the real calls:
//                            cap_IsExposing, cap_ReadImage (the frame was rendered during the
//                            exposure, so the read is a copy), loading into the image library,
//                            display at zoom 1, the guide-star measurement (three-centre search,
//                            sub-pixel fit), the markers and the zoom picture, the correction
//   BM_TickFrameArrives8Bit  the same with the simulator's 8-bit camera
//
// The simulator plug-in (interface.so beside this program) runs on simulated time here, so its
// exposures end when the benchmark says; between timed ticks the benchmark waits, untimed, until
// the plug-in's worker has rendered the frame, as it has in real use by the end of the exposure.
//
// Goals: the frame-arrival tick under 3 ms, camera read included; an idle tick under 50
// microseconds.

#include "BenchSupport.h"
#include "app/AppContext.h"
#include "app/MainView.h"
#include "app/Program.h"
#include "camera/PluginCamera.h"
#include "camera/PluginLibrary.h"
#include "guiding/FrameCycle.h"
#include "guiding/StarMeasurement.h"
#include "imageview/PictureView.h"
#include "platform/Clock.h"
#include "platform/ParallelPort.h"
#include "platform/Prompts.h"
#include "sim/StarFrame.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <optional>

using namespace orrinel;

namespace {

struct Bench {
    ManualClock clock;
    ScriptedPrompts prompts;
    FakeParallelPort port;
    bench::NullView view;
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

// The program with the simulator plug-in as its camera, on simulated time.
class SimCameraBench {
public:
    // False (with the reason in `error`) when the plug-in is missing or does not connect.
    bool start(int bitDepth, int exposureMs) {
        home_.emplace();
        QFile ini(QDir(home_->path()).filePath(QStringLiteral("simulator.ini")));
        if (!ini.open(QIODevice::WriteOnly)) return fail("cannot write simulator.ini");
        ini.write(QStringLiteral("[Camera]\nBitDepth = %1\n").arg(bitDepth).toUtf8());
        ini.close();
        const QString path = PluginLibrary::findPluginFile(QString());
        if (path.isEmpty() || !b.ctx.plugin->load(path))
            return fail("simulator plug-in interface.so not found");
        handle_ = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
        setTime_ =
            handle_ ? reinterpret_cast<void (*)(std::int64_t)>(dlsym(handle_, "sim_SetTimeMs")) : nullptr;
        if (!setTime_) return fail("interface.so is not the simulator");
        setTime_(0);
        b.ctx.plugin->cap_Exit(); // a fresh simulation on simulated time
        b.ctx.plugin->cap_Init(QDir(home_->path()).filePath(QStringLiteral("config1.ini")));
        b.ctx.settings.CaptureDriver = CapturePlugin;
        b.ctx.settings.maxerror = 10;
        b.ctx.form1.setText(QStringLiteral("TextStack"), QStringLiteral("0"));
        b.ctx.plugin->cap_SetExposureTime(exposureMs);
        exposureMs_ = exposureMs;
        b.ctx.pluginCamera->ConnectPluginCamera();
        if (!b.ctx.g.WebcamConnected) return fail("the simulator camera did not connect");
        return true;
    }
    ~SimCameraBench() {
        b.ctx.plugin->cap_Close();
        b.ctx.plugin->cap_Exit();
        if (handle_) dlclose(handle_);
    }

    // One 10 ms tick, the simulated sky moving on by as much.
    void tick() {
        advance(10);
        b.program.Timer1_Timer();
    }
    void advance(int ms) {
        nowMs_ += ms;
        setTime_(nowMs_);
        b.clock.advanceMs(ms);
    }
    // Ticks until a frame is requested and its exposure started.
    bool startFrame() {
        Globals& g = b.ctx.g;
        g.PendingRA = g.PendingDE = g.PendingFocus = 0;
        g.MovingRA = g.MovingDE = g.MovingFocus = false;
        g.SettleTicks = 0;
        g.holdframes = 0;
        for (int i = 0; i < 100 && g.picval < 2; ++i)
            tick();
        return g.picval >= 2;
    }
    // The exposure's end, and the plug-in's frame rendered (cap_IsExposing waits for it on
    // simulated time). The next tick is the frame-arrival tick.
    void endExposure() {
        advance(exposureMs_);
        b.ctx.plugin->cap_IsExposing();
    }

    Bench b;
    const char* error = "";

private:
    bool fail(const char* why) {
        error = why;
        return false;
    }
    std::optional<QTemporaryDir> home_;
    void* handle_ = nullptr;
    void (*setTime_)(std::int64_t) = nullptr;
    std::int64_t nowMs_ = 0;
    int exposureMs_ = 1000;
};

void BM_TickIdleExposing(benchmark::State& state) {
    SimCameraBench sim;
    if (!sim.start(16, 3600000) || !sim.startFrame()) {
        state.SkipWithError(sim.error);
        return;
    }
    Globals& g = sim.b.ctx.g;
    for (auto _ : state) {
        sim.b.program.Timer1_Timer();
        if (g.picval > 30000) g.picval = 2;
    }
    if (!sim.b.ctx.plugin->cap_IsExposing()) state.SkipWithError("the exposure ended");
}
BENCHMARK(BM_TickIdleExposing);

void frameArrives(benchmark::State& state, int bitDepth) {
    SimCameraBench sim;
    if (!sim.start(bitDepth, 1000)) {
        state.SkipWithError(sim.error);
        return;
    }
    Globals& g = sim.b.ctx.g;
    g.MainStatus = StatusGuiding;
    g.LengthRA = g.LengthDE = 7.0f;
    g.Xsoll = g.Xlast = g.Xexpected = 640.4f; // the simulator's guide star
    g.Ysoll = g.Ylast = g.Yexpected = 479.8f;
    int missed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!sim.startFrame()) {
            state.SkipWithError("no frame was requested");
            break;
        }
        sim.endExposure();
        state.ResumeTiming();
        sim.b.program.Timer1_Timer();
        if (g.picval != 0) ++missed;
    }
    if (missed > 0) state.SkipWithError("a frame did not arrive on its tick");
    if (g.warnstate == 1) state.SkipWithError("the guide star was lost");
}

void BM_TickFrameArrives(benchmark::State& state) {
    frameArrives(state, 16);
}
BENCHMARK(BM_TickFrameArrives)->Unit(benchmark::kMillisecond);

void BM_TickFrameArrives8Bit(benchmark::State& state) {
    frameArrives(state, 8);
}
BENCHMARK(BM_TickFrameArrives8Bit)->Unit(benchmark::kMillisecond);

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
    return orrinel::bench::runOffscreenBenchmarks(argc, argv);
}
