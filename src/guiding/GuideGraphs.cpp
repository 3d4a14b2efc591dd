/*
 * Holds the graphs' columns and the XY plot's points in picture units. addGraphSample advances
 * GraphX_, then writes the brightness, erases the column ahead, moves the cursor and stores the RA
 * and DE bars, bumping graphRevision_. addXYPoint scales a point and drops it when it lies off the
 * plot or repeats the colour already marked in its half-unit cell of xyCells_. clearXY empties the
 * points and zeroes the cells, bumping xyClears_, which the canvas watches to know when to redraw.
 */
#include "guiding/GuideGraphs.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orrinel {
namespace {

// Half-unit cells over the part of the plot a point can still touch (centre within the outer
// circle's box plus the point's radius).
constexpr float kXYReach = GuideGraphs::kXYOuter + GuideGraphs::kXYPointRadius;
constexpr int kXYCellsPerUnit = 2;
// kXYReach is 254, so the grid is 254 × 2 × 2 + 1 = 1017 cells each way.
constexpr int kXYCellsAcross = static_cast<int>(kXYReach) * 2 * kXYCellsPerUnit + 1;

} // namespace

GraphScaleStep graphScaleStep(int position) {
    struct Entry {
        const char* label;
        float scale;
    };
    // The scale is 50 divided by the label's value; for example "5" gives 10, so a 5-arcsecond
    // error reaches 50 units, the graph edge.
    static constexpr std::array<Entry, 10> kTable = {{{"0.5", 100.0f},
                                                      {"1", 50.0f},
                                                      {"2", 25.0f},
                                                      {"5", 10.0f},
                                                      {"10", 5.0f},
                                                      {"20", 2.5f},
                                                      {"50", 1.0f},
                                                      {"100", 0.5f},
                                                      {"200", 0.25f},
                                                      {"500", 0.1f}}};
    const int p = std::clamp(position, kScaleMin, kScaleMax);
    // The position is clamped to 1..10 first, so the index is always 0..9.
    const Entry& e = kTable[static_cast<std::size_t>(p - 1)];
    return GraphScaleStep{p, QString::fromLatin1(e.label), e.scale};
}

// 301 empty bar slots per error graph and 301 zero brightness values.
GuideGraphs::GuideGraphs() : ra_(kColumns), de_(kColumns), hell_(kColumns, 0.0f) {}

void GuideGraphs::clearGraphs() {
    std::fill(ra_.begin(), ra_.end(), std::nullopt);
    std::fill(de_.begin(), de_.end(), std::nullopt);
    std::fill(hell_.begin(), hell_.end(), 0.0f);
    // After a clear there is no cursor until the next sample.
    GraphX_ = 0;
    cursor_.reset();
    ++graphRevision_;
}

void GuideGraphs::addGraphSample(const Sample& s, float GraphScale) {
    // The counter is advanced before use, so the first sample after a clear lands in column 1.
    // When it reaches 301, no brightness is written and it wraps to 0. Brightness is therefore
    // written only in columns 1..300, while the error bars go to columns 0..300.
    ++GraphX_;
    if (GraphX_ <= kWidth) {
        // The new bar replaces the column's old one, so a star that fades after the first pass
        // shows its fall instead of hiding behind the taller bars of the previous pass.
        const double b = std::isfinite(s.brightness) ? std::clamp(s.brightness, 0.0, 1000.0) : 0.0;
        hell_[static_cast<std::size_t>(GraphX_)] = static_cast<float>(b);
    }
    if (GraphX_ > kWidth) GraphX_ = 0;

    const int x = GraphX_;
    // The column ahead is erased, except after column 300, where there is none.
    if (x + 1 <= kWidth) {
        ra_[static_cast<std::size_t>(x + 1)].reset();
        de_[static_cast<std::size_t>(x + 1)].reset();
    }
    // The cursor goes two ahead, which is 301 or 302 near the right end; the painter skips those.
    cursor_ = x + 2;

    const auto bar = [GraphScale](double raw, float smooth, bool showSmooth) {
        Bar b;
        // The sign flips so that a positive error points up. Example: an error of 0.2 arcseconds
        // at scale 10 gives -2.
        b.raw = static_cast<float>(-raw * GraphScale);
        // The smoothed value is stored only when it is to be shown; otherwise the painter draws
        // only the raw bar.
        if (showSmooth) b.smooth = static_cast<float>(-static_cast<double>(smooth) * GraphScale);
        return b;
    };
    ra_[static_cast<std::size_t>(x)] = bar(s.errRA, s.SmoothRA, s.showSmoothRA);
    de_[static_cast<std::size_t>(x)] = bar(s.errDE, s.SmoothDE, s.showSmoothDE);
    ++graphRevision_;
}

void GuideGraphs::clearXY() {
    xy_.clear();
    // shrink_to_fit releases the point memory. The cell grid keeps its size and is only zeroed.
    xy_.shrink_to_fit();
    std::fill(xyCells_.begin(), xyCells_.end(), std::uint8_t{0});
    ++xyClears_;
}

void GuideGraphs::addXYPoint(double p, double q, float GraphScale, int colour) {
    // Scaled by GraphScale × 5 with q negated, so positive DEC goes up. Example: p = 1 at scale 10
    // gives x = 50.
    const double x = p * GraphScale * 5.0;
    const double y = -q * GraphScale * 5.0;
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    // A point at 254 units or more from the centre in either direction cannot touch the plot, so
    // it is dropped.
    if (std::abs(x) >= kXYReach || std::abs(y) >= kXYReach) return; // not a pixel of it shows
    const auto cell = [](double v) {
        // Maps -254..+254 to cells 0..1016. Since |v| < 254, the rounding never goes past the last
        // cell.
        return static_cast<int>(std::lround((v + kXYReach) * kXYCellsPerUnit));
    };
    // The grid of 1017² bytes is allocated on the first point only.
    if (xyCells_.empty()) xyCells_.assign(static_cast<std::size_t>(kXYCellsAcross) * kXYCellsAcross, 0);
    const std::size_t index = static_cast<std::size_t>(cell(y)) * kXYCellsAcross + static_cast<std::size_t>(cell(x));
    // The colour is clamped to 0..15 and stored plus one, so 0 in a cell means nothing has been
    // drawn there.
    const auto mark = static_cast<std::uint8_t>(std::clamp(colour, 0, 15) + 1);
    // The same colour in the same cell is skipped. A different colour overwrites the mark and is
    // kept, so colours that alternate in one cell are stored each time.
    if (xyCells_[index] == mark) return;
    xyCells_[index] = mark;
    xy_.push_back(XYPoint{static_cast<float>(x), static_cast<float>(y), static_cast<std::uint8_t>(mark - 1)});
}

} // namespace orrinel
