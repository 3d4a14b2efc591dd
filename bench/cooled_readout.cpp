// The cooled camera's line readout of one 765 x 510 frame through the real loading path (the fake
// SBIG driver library from plugins/fakesbig, built beside this program in testplugins/sbig/),
// single thread. The library's own work per line (copying a rendered line) is included; the
// rendering of the simulated exposure is not.
//
//   BM_FrameReadoutGuarded   510 guarded readout-line calls, each line handed to the image library:
//                            what the program does per frame
//   BM_FrameReadoutRaw       the same 510 lines from the entry point with no guard and no image
//                            library: the library's share, for comparison
//
// Goal: the program's share (guarded minus raw) of a frame well under one 10 ms tick, so that
// the guard costs nothing a user could notice next to the camera's own readout time.

#include "camera/SbigDriver.h"
#include "imagelib/ImageLib.h"
#include "ui/DebugLogger.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <dlfcn.h>
#include <vector>

using namespace orrinel;

namespace {

constexpr int kWidth = 765;
constexpr int kHeight = 510;

QString fakeLibrary() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/testplugins/sbig/libsbigudrv.so");
}

struct Camera {
    DebugLogger log;
    SbigDriver driver{&log};
    void (*setTime)(std::int64_t) = nullptr;
    std::int64_t now = 0;
    bool ready = false;

    Camera() {
        driver.setLibraryPath(fakeLibrary());
        if (!driver.load()) return;
        void* handle = dlopen(fakeLibrary().toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle) return;
        setTime = reinterpret_cast<void (*)(std::int64_t)>(dlsym(handle, "fakesbig_SetTimeMs"));
        auto reset = reinterpret_cast<void (*)()>(dlsym(handle, "fakesbig_Reset"));
        if (!setTime || !reset) return;
        reset();
        ready = driver.openDriver() == 0 && driver.openDevice(sbig::kDeviceUsb, 0, 0) == 0 &&
                driver.establishLink() == 0;
    }
    // A new exposed frame waiting to be read.
    bool expose() {
        if (driver.startExposure(1) != 0) return false;
        now += 100;
        setTime(now);
        return driver.endExposure() == 0;
    }
};

void BM_FrameReadoutGuarded(benchmark::State& state) {
    Camera c;
    if (!c.ready) return state.SkipWithError("fake SBIG library not found beside the benchmark");
    ImageLib lib;
    lib.OpenStack(kWidth, kHeight, 16);
    std::vector<std::uint16_t> line(kWidth);
    for (auto _ : state) {
        state.PauseTiming();
        const bool exposed = c.expose();
        state.ResumeTiming();
        if (!exposed) return state.SkipWithError("exposure failed");
        for (int i = 0; i < kHeight; ++i) {
            if (c.driver.readoutLine(0, kWidth, line.data()) == 0) lib.GetLine(line.data(), kWidth, i, true);
        }
    }
    state.counters["lines"] = kHeight;
}
BENCHMARK(BM_FrameReadoutGuarded)->Unit(benchmark::kMicrosecond);

void BM_FrameReadoutRaw(benchmark::State& state) {
    Camera c;
    if (!c.ready) return state.SkipWithError("fake SBIG library not found beside the benchmark");
    void* handle = dlopen(fakeLibrary().toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    auto entry = reinterpret_cast<sbig::EntryPoint>(dlsym(handle, sbig::kEntryPointName));
    std::vector<std::uint16_t> line(kWidth);
    sbig::ReadoutLineParams p{};
    p.pixelLength = kWidth;
    for (auto _ : state) {
        state.PauseTiming();
        const bool exposed = c.expose();
        state.ResumeTiming();
        if (!exposed) return state.SkipWithError("exposure failed");
        for (int i = 0; i < kHeight; ++i)
            benchmark::DoNotOptimize(entry(sbig::CmdReadoutLine, &p, line.data()));
    }
}
BENCHMARK(BM_FrameReadoutRaw)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
