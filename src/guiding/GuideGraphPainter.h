#pragma once
// Paints the guide window's graphs and XY plot from GuideGraphs into any rectangle, at the
// resolution of the device painted on: the pictures' units (0..300 across, -50..+50 down for the
// error graphs; -250..+250 for the XY plot) are logical coordinates, and every column edge and
// line is placed on whole device pixels, so the graphs stay sharp at any window size and on a
// high-DPI screen.
//
//   paintErrorGraph(painter, rect, graphs, GraphAxis::RA);   // PictureRA
//   paintBrightnessGraph(painter, rect, graphs);             // PictureHell
//   xyCanvas.paint(painter, rect, graphs);                   // PictureXY (keeps a raster, adds
//                                                            // only the new points per frame)
//
// Colours: the classic 16-colour palette for everything the drawing names (cyan cursor and
// circles, light-green smoothed bars, light-grey raw points, light-cyan smoothed points); the
// graphs' own background is the light grey the cursor erases with, their foreground black.

#include <QImage>
#include <QRectF>
#include <cstddef>
#include <cstdint>

class QPainter;

namespace orrinel {

class GuideGraphs;

enum class GraphAxis { RA, DE };

void paintErrorGraph(QPainter& p, const QRectF& rect, const GuideGraphs& graphs, GraphAxis axis);
void paintBrightnessGraph(QPainter& p, const QRectF& rect, const GuideGraphs& graphs);

// The square the XY plot is drawn in: the largest one centred in rect.
QRectF xyPlotSquare(const QRectF& rect);

class XYPlotCanvas {
public:
    void paint(QPainter& p, const QRectF& rect, const GuideGraphs& graphs);
    // Points drawn into the raster so far (for tests and the benchmark).
    std::size_t drawnPoints() const { return drawn_; }

private:
    void redraw(const GuideGraphs& graphs);
    void drawPoints(const GuideGraphs& graphs, std::size_t from);

    QImage raster_;
    std::uint64_t clears_ = ~std::uint64_t{0};
    std::size_t drawn_ = 0;
};

} // namespace orrinel
