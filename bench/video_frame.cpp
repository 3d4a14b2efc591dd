// The per-frame work of the webcam drivers, on this machine, single thread.
//
//   BM_LumaYUYV/<width>      a YUYV frame converted to 8-bit luminance (the capture thread's work
//                            for the most common webcam format)
//   BM_LumaRGB24/<width>     the same for 24-bit RGB (the heaviest format converted here)
//   BM_TickVideoFrame/<width> the main tick on which a plain video frame (exposure 0) arrives from
//                            the first video device: take the frame, put it in the hidden picture,
//                            load it into the image library and display it at zoom 1
//
// Widths 640 (640 x 480) and 1280 (1280 x 960). Goal: a tick with a frame well under 10 ms.

#include "BenchSupport.h"
#include "app/AppContext.h"
#include "app/MainView.h"
#include "app/Program.h"
#include "camera/LumaConversion.h"
#include "camera/VideoCapture.h"
#include "platform/Clock.h"
#include "platform/ParallelPort.h"
#include "platform/Prompts.h"
#include "sim/StarFrame.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <memory>

using namespace orrinel;

namespace {

LumaFrame starFrame(int width, int height) {
    sim::FrameSpec frameSpec;
    frameSpec.width = width;
    frameSpec.height = height;
    frameSpec.bitsPerPixel = 8;
    frameSpec.background = 20;
    frameSpec.gain = 4;
    const sim::Frame f = sim::renderStarFrame(frameSpec, {sim::SimStar{width / 2.0, height / 2.0, 20000, 3.0}});
    LumaFrame out;
    out.width = f.width;
    out.height = f.height;
    out.pixels.assign(f.pixels.begin(), f.pixels.end());
    return out;
}

// A camera whose next frame is always in already.
class ReadyDevice final : public VideoDevice {
public:
    explicit ReadyDevice(LumaFrame frame) : frame_(std::move(frame)) {}
    const VideoDeviceInfo& info() const override { return info_; }
    std::optional<VideoMode> mode() override {
        return VideoMode{fourcc('Y', 'U', 'Y', 'V'), frame_.width, frame_.height};
    }
    std::vector<VideoPixelFormat> pixelFormats() override { return {}; }
    std::vector<VideoMode> frameSizes(std::uint32_t) override { return {}; }
    bool setMode(const VideoMode&) override { return false; }
    std::vector<VideoControl> controls() override { return {}; }
    bool setControl(std::uint32_t, int) override { return false; }
    void requestFrame() override { requested_ = true; }
    GrabStatus grabStatus() override { return requested_ ? GrabStatus::Ready : GrabStatus::Idle; }
    LumaFrame takeFrame() override {
        requested_ = false;
        return frame_;
    }
    QString lastError() const override { return {}; }
    int lastErrorCode() const override { return 0; }

private:
    VideoDeviceInfo info_{QStringLiteral("/dev/video0"), QStringLiteral("Bench camera"), {}, {}, false};
    LumaFrame frame_;
    bool requested_ = false;
};

class ReadySystem final : public VideoSystem {
public:
    ReadySystem(int width, int height) : width_(width), height_(height) {}
    std::vector<VideoDeviceInfo> devices(int* error) override {
        if (error) *error = 0;
        return {
            VideoDeviceInfo{QStringLiteral("/dev/video0"), QStringLiteral("Bench camera"), {}, {}, false}};
    }
    std::unique_ptr<VideoDevice> open(const VideoDeviceInfo&, QString*) override {
        return std::make_unique<ReadyDevice>(starFrame(width_, height_));
    }

private:
    int width_, height_;
};

// Bytes of a frame in a packed format, the luminance of `frame` in every pixel.
std::vector<std::uint8_t> packed(const LumaFrame& frame, int bytesPerPixel) {
    std::vector<std::uint8_t> out(frame.pixels.size() * static_cast<std::size_t>(bytesPerPixel), 128);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i)
        for (int b = 0; b < bytesPerPixel; b += bytesPerPixel == 2 ? 2 : 1)
            out[i * static_cast<std::size_t>(bytesPerPixel) + static_cast<std::size_t>(b)] = frame.pixels[i];
    return out;
}

void convert(benchmark::State& state, std::uint32_t format, int bytesPerPixel) {
    const int width = static_cast<int>(state.range(0));
    const int height = width * 3 / 4;
    const std::vector<std::uint8_t> bytes = packed(starFrame(width, height), bytesPerPixel);
    LumaFrame out;
    for (auto _ : state) {
        convertToLuma(bytes.data(), bytes.size(), format, width, height, 0, out);
        benchmark::DoNotOptimize(out.pixels.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}

void BM_LumaYUYV(benchmark::State& state) {
    convert(state, fourcc('Y', 'U', 'Y', 'V'), 2);
}
BENCHMARK(BM_LumaYUYV)->Arg(640)->Arg(1280)->Unit(benchmark::kMicrosecond);

void BM_LumaRGB24(benchmark::State& state) {
    convert(state, fourcc('R', 'G', 'B', '3'), 3);
}
BENCHMARK(BM_LumaRGB24)->Arg(640)->Arg(1280)->Unit(benchmark::kMicrosecond);

void BM_TickVideoFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    ManualClock clock;
    ScriptedPrompts prompts;
    FakeParallelPort port;
    bench::NullView view;
    AppContext ctx{Services{clock, prompts, port}};
    Program program{ctx, view};
    ctx.settings.CaptureDriver = CaptureVideo;
    ctx.video->setVideoSystem(std::make_unique<ReadySystem>(width, width * 3 / 4));
    ctx.video->mControlClick(5);
    if (!ctx.g.WebcamConnected) {
        state.SkipWithError("camera did not connect");
        return;
    }
    for (auto _ : state) {
        ctx.g.picval = 0; // a frame is requested and arrives on this tick
        program.Timer1_Timer();
    }
}
BENCHMARK(BM_TickVideoFrame)->Arg(640)->Arg(1280)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
