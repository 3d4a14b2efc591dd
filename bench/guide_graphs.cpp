// The guide window's share of one guide frame, on this machine, single thread.
//
//   BM_GraphFrameInTick      the work inside the main tick: the graph sample, the XY point (the
//                            figures come from a real calcguide, which is included)
//   BM_GraphFramePaint       what the event loop then paints for that frame, at a high-DPI scale
//                            of 2: both error graphs and the brightness graph at their size in a
//                            980 x 560 guide window, the XY plot (one new point onto its kept
//                            raster) and the zoom picture
//   BM_XYPlotRedraw/N        the XY plot drawn anew with N points (after a resize or a clear)
//
// Goal: a frame's graph work well under a millisecond, so it never stretches the 10 ms tick.

#include "app/AppContext.h"
#include "guiding/GuideComputation.h"
#include "guiding/GuideControls.h"
#include "guiding/GuideGraphPainter.h"
#include "guiding/GuidePanel.h"
#include "guiding/StarMeasurement.h"
#include "platform/Clock.h"
#include "platform/ParallelPort.h"
#include "platform/Prompts.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cmath>

using namespace orrinel;

namespace {

struct Bench {
    Bench() {
        GuideSettings& s = ctx.settings;
        s.guidescope = 800;
        s.pixelX = s.pixelY = 5.6f;
        s.maxslewtime = 100;
        s.ShowGraphs = s.ShowXY = s.ShowZoom = true;
        ctx.form6.setVisible(form6::kFrameAggressivness, true);
        ctx.form6.setValue(form6::kUpDownAverRA, 3);
        ctx.form6.setValue(form6::kUpDownAverDE, 3);
        // A zoom picture to show: an (empty) 320 x 240 frame around the reference.
        ctx.g.WebcamConnected = true;
        ctx.imagelib.OpenStack(320, 240, 16);
        ctx.g.StarShape = 1.5f;
        ctx.measurement->drawzoom(160, 120, 160.4f, 119.7f);
    }
    // A wandering star: a different offset every frame, so no point repeats.
    void frame(int i) {
        const float dx = 0.6f * std::sin(i * 0.37f) + 0.2f * std::sin(i * 2.1f);
        const float dy = 0.5f * std::cos(i * 0.29f) + 0.2f * std::sin(i * 1.7f);
        ctx.g.PendingRA = ctx.g.PendingDE = 0;
        ctx.guideComputation->calcguide(dx, dy);
    }

    ManualClock clock{3600.0};
    ScriptedPrompts prompts;
    FakeParallelPort port;
    AppContext ctx{Services{clock, prompts, port}};
};

QImage deviceImage(QSize logical, qreal dpr) {
    QImage image(logical * dpr, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    return image;
}

void BM_GraphFrameInTick(benchmark::State& state) {
    Bench b;
    int i = 0;
    for (auto _ : state)
        b.frame(i++);
}
BENCHMARK(BM_GraphFrameInTick)->Unit(benchmark::kMicrosecond);

void BM_GraphFramePaint(benchmark::State& state) {
    Bench b;
    const qreal dpr = 2.0;
    QImage ra = deviceImage({440, 170}, dpr), de = ra, hell = deviceImage({440, 85}, dpr);
    QImage xy = deviceImage({300, 300}, dpr), zoom = deviceImage({300, 200}, dpr);
    XYPlotCanvas canvas;
    int i = 0;
    for (; i < 2000; ++i) // a guide window that has been open a while
        b.frame(i);
    for (auto _ : state) {
        b.frame(i++);
        const GuideGraphs& g = b.ctx.guidePanel->graphs();
        {
            QPainter p(&ra);
            paintErrorGraph(p, QRectF(0, 0, 440, 170), g, GraphAxis::RA);
        }
        {
            QPainter p(&de);
            paintErrorGraph(p, QRectF(0, 0, 440, 170), g, GraphAxis::DE);
        }
        {
            QPainter p(&hell);
            paintBrightnessGraph(p, QRectF(0, 0, 440, 85), g);
        }
        {
            QPainter p(&xy);
            canvas.paint(p, QRectF(0, 0, 300, 300), g);
        }
        {
            QPainter p(&zoom);
            b.ctx.measurement->paintZoom(p, xyPlotSquare(QRectF(0, 0, 300, 200)));
        }
        benchmark::DoNotOptimize(ra.constBits());
    }
    state.counters["xy_points"] = static_cast<double>(b.ctx.guidePanel->graphs().xyPoints().size());
}
BENCHMARK(BM_GraphFramePaint)->Unit(benchmark::kMicrosecond);

void BM_XYPlotRedraw(benchmark::State& state) {
    Bench b;
    for (int i = 0; i < state.range(0); ++i)
        b.frame(i);
    QImage xy = deviceImage({300, 300}, 2.0);
    for (auto _ : state) {
        XYPlotCanvas canvas; // nothing kept: everything is drawn
        QPainter p(&xy);
        canvas.paint(p, QRectF(0, 0, 300, 300), b.ctx.guidePanel->graphs());
    }
    state.counters["xy_points"] = static_cast<double>(b.ctx.guidePanel->graphs().xyPoints().size());
}
BENCHMARK(BM_XYPlotRedraw)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
