// Saving of one displayed frame, through the real calls of the save step (ImageSaver::
// saveDisplayed): the view as displayed taken into FreeImage, converted to 24 bits, encoded and
// written (JPEG at its four quality levels, TIFF), or the camera frame written as FITS by the
// image library. A 1280x960 16-bit frame shown at zoom 1, written into a temporary folder.
//
//   BM_SaveFrame/<SaveFormat>   0..3 JPEG very good .. small, 4 TIFF, 5 FITS
//
// The save runs inside the main tick after the frame is shown, on the UI thread (the move timer
// ends pulses on its own thread, so a save never lengthens a correction). The goal is a save
// well inside the shortest practical guide-frame period: under 100 ms for every format, JPEG and
// FITS under 20 ms of processor time. TIFF is the slowest: its files are LZW-compressed.

#include "app/AppContext.h"
#include "imageview/ImageSaver.h"
#include "imageview/PictureView.h"
#include "platform/Clock.h"
#include "platform/ParallelPort.h"
#include "platform/Prompts.h"
#include "sim/StarFrame.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstring>

using namespace orrinel;

namespace {

struct Bench {
    ManualClock clock;
    ScriptedPrompts prompts;
    FakeParallelPort port;
    AppContext ctx{Services{clock, prompts, port}};
};

void showStarFrame(AppContext& ctx) {
    sim::FrameSpec frameSpec;
    frameSpec.width = 1280;
    frameSpec.height = 960;
    frameSpec.bitsPerPixel = 16;
    frameSpec.background = 200;
    frameSpec.readNoise = 8;
    const std::vector<std::uint8_t> bytes =
        sim::renderStarFrame(frameSpec, {sim::SimStar{640.3, 480.6, 60000, 3.0}, sim::SimStar{200.3, 700.6, 20000, 3.0}})
            .bytes();
    ctx.imagelib.OpenStack(frameSpec.width, frameSpec.height, 16);
    ctx.g.ImageWidth = frameSpec.width;
    ctx.g.ImageHeight = frameSpec.height;
    std::memcpy(ctx.imagelib.GetBufPointer(true), bytes.data(), std::min(bytes.size(), ctx.imagelib.GetBufSize()));
    ctx.imagelib.CommitBuffer();
    ctx.pictureView->showFrame();
}

void BM_SaveFrame(benchmark::State& state) {
    const int format = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    Bench b;
    showStarFrame(b.ctx);
    ImageSaver& saver = *b.ctx.imageSaver;
    saver.MenueSavePics_Click();
    for (int i = 0; i < 6; ++i)
        saver.form12().setChecked(form12::optionStoreas(i), i == format);
    b.prompts.answer(dir.filePath(QStringLiteral("frame.xyz")));
    saver.CommandOk_Click();
    for (auto _ : state) {
        saver.saveDisplayed();
        if (saver.SaveCounter() >= 20) { // keep the folder small: the same names again
            state.PauseTiming();
            saver.MenueSavePics_Click();
            saver.MenueSavePics_Click();
            b.prompts.answer(dir.filePath(QStringLiteral("frame.xyz")));
            saver.CommandOk_Click();
            state.ResumeTiming();
        }
    }
    state.SetLabel(format < 4 ? "JPEG" : format == 4 ? "TIFF" : "FITS");
}
BENCHMARK(BM_SaveFrame)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
