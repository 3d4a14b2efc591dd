/*
 * Paints the two error graphs and the brightness graph afresh on every call, and keeps the XY plot
 * in a cached raster. Each graph painter saves the painter, turns antialiasing off, clips to the
 * rectangle and fills it with palette colour 7. It then draws one bar per column through
 * columnSpan and bar, which snap every edge to the device pixels reported by ratioOf, and finally
 * restores the painter. XYPlotCanvas redraws its raster in full only when the size, the pixel
 * ratio or the clear counter has changed, or the point list has shrunk; otherwise it adds just the
 * points past drawn_.
 */
#include "guiding/GuideGraphPainter.h"

#include "guiding/GuideGraphs.h"
#include "ui/ControlModel.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orrinel {
namespace {

const QColor kForeground(0, 0, 0);

// The painter's device pixel ratio, never below 1, and 1 when the painter has no device.
double ratioOf(const QPainter& p) {
    const QPaintDevice* d = p.device();
    return d ? std::max(1.0, d->devicePixelRatioF()) : 1.0;
}

// A logical coordinate moved onto the nearest device-pixel edge.
double snap(double logical, double dpr) {
    // Example: logical 10.3 at ratio 2 gives round(20.6) = 21 device pixels, which is 10.5
    // logical.
    return std::round(logical * dpr) / dpr;
}

// The horizontal span of graph column c (0..300) inside rect, on device-pixel edges; at least
// one device pixel wide, so every column shows however narrow the window.
QRectF columnSpan(const QRectF& rect, int column, double dpr) {
    // Example: a 602-wide rectangle at ratio 1 gives w = 2, so column 3 spans left+6 to left+8.
    const double w = rect.width() / GuideGraphs::kColumns;
    const double x0 = snap(rect.left() + column * w, dpr);
    double x1 = snap(rect.left() + (column + 1) * w, dpr);
    // When the rectangle is narrower than 301 device pixels, both edges can round to the same
    // pixel. The column is then widened to one device pixel, so it may overlap its neighbour.
    if (x1 <= x0) x1 = x0 + 1.0 / dpr;
    return QRectF(x0, rect.top(), x1 - x0, rect.height());
}

// A vertical bar from unit 0 to unit v of a picture whose units run from top to bottom.
void bar(QPainter& p, const QRectF& column, double top, double bottom, double v, const QColor& c, double dpr) {
    // NaN and infinite values draw nothing.
    if (!std::isfinite(v)) return;
    const auto y = [&](double units) {
        // Values beyond the picture are clamped to its edge, so an off-scale error still reaches
        // the border. Example: with top -50, bottom +50 and a height of 100, unit 0 maps to
        // column.top() + 50.
        const double clipped = std::clamp(units, top, bottom);
        return snap(column.top() + (clipped - top) / (bottom - top) * column.height(), dpr);
    };
    double y0 = y(0.0), y1 = y(v);
    // A negative value maps above the zero line, so the ends are ordered to keep the height
    // positive.
    if (y1 < y0) std::swap(y0, y1);
    if (y1 - y0 < 1.0 / dpr) {
        // A zero value draws nothing; a nonzero value thinner than a device pixel still gets one
        // pixel.
        if (v == 0.0) return;
        y1 = y0 + 1.0 / dpr; // the smallest error still leaves a mark
    }
    p.fillRect(QRectF(column.left(), y0, column.width(), y1 - y0), c);
}

void horizontalLine(QPainter& p, const QRectF& rect, double y, const QColor& c, double dpr) {
    // A line asked for at the very bottom is pulled up by one device pixel so the clip does not
    // remove it.
    const double y0 = std::min(snap(y, dpr), rect.bottom() - 1.0 / dpr);
    p.fillRect(QRectF(rect.left(), y0, rect.width(), 1.0 / dpr), c);
}

} // namespace

// Draws the zero line through the middle, then the raw bar of each filled column in the foreground
// colour, with the smoothed bar in colour 10 over it. The cursor column is filled last with colour
// 3, over any bar in that column.
void paintErrorGraph(QPainter& p, const QRectF& rect, const GuideGraphs& graphs, GraphAxis axis) {
    const double dpr = ratioOf(p);
    const double half = GuideGraphs::kErrorHalfHeight;
    // Saved and restored so the clip and the render hint do not leak to the caller.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setClipRect(rect);
    p.fillRect(rect, paletteColor(7));
    horizontalLine(p, rect, rect.top() + rect.height() / 2.0, kForeground, dpr);
    const QColor smoothColour = paletteColor(10);
    for (int c = 0; c < GuideGraphs::kColumns; ++c) {
        const std::optional<GuideGraphs::Bar>& b = axis == GraphAxis::RA ? graphs.ra(c) : graphs.de(c);
        if (!b) continue;
        const QRectF column = columnSpan(rect, c, dpr);
        bar(p, column, -half, half, b->raw, kForeground, dpr);
        if (b->smooth) bar(p, column, -half, half, *b->smooth, smoothColour, dpr);
    }
    // The cursor can be 301 or 302, past the last column; it is then not drawn.
    if (const std::optional<int> cursor = graphs.cursor(); cursor && *cursor < GuideGraphs::kColumns)
        p.fillRect(columnSpan(rect, *cursor, dpr), paletteColor(3));
    p.restore();
}

void paintBrightnessGraph(QPainter& p, const QRectF& rect, const GuideGraphs& graphs) {
    const double dpr = ratioOf(p);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setClipRect(rect);
    p.fillRect(rect, paletteColor(7));
    for (int c = 0; c < GuideGraphs::kColumns; ++c) {
        const float b = graphs.brightness(c);
        // Zero or negative brightness is skipped. The range -100..0 with the value negated makes
        // bars grow up from the bottom: 100 reaches the top, and larger values are clamped there.
        if (b <= 0.0f) continue;
        bar(p, columnSpan(rect, c, dpr), -GuideGraphs::kBrightnessHeight, 0.0, -static_cast<double>(b),
            kForeground, dpr);
    }
    p.restore();
}

// Example: a 400 × 300 rectangle gives a 300 square offset 50 from its left edge.
QRectF xyPlotSquare(const QRectF& rect) {
    const double side = std::min(rect.width(), rect.height());
    return QRectF(rect.center().x() - side / 2.0, rect.center().y() - side / 2.0, side, side);
}

void XYPlotCanvas::paint(QPainter& p, const QRectF& rect, const GuideGraphs& graphs) {
    const double dpr = ratioOf(p);
    // The device size is rounded. For an empty size nothing is painted and the raster is kept as
    // it is.
    const QSize device(static_cast<int>(std::lround(rect.width() * dpr)),
                       static_cast<int>(std::lround(rect.height() * dpr)));
    if (device.isEmpty()) return;
    // clears_ starts at all ones, unlike the source's first count, and the raster starts null.
    // Either condition forces a full redraw on the first paint. Fewer points than drawn means the
    // list was replaced.
    if (raster_.size() != device || raster_.devicePixelRatio() != dpr || clears_ != graphs.xyClears() ||
        drawn_ > graphs.xyPoints().size()) {
        raster_ = QImage(device, QImage::Format_RGB32);
        raster_.setDevicePixelRatio(dpr);
        clears_ = graphs.xyClears();
        redraw(graphs);
    } else if (drawn_ < graphs.xyPoints().size()) {
        drawPoints(graphs, drawn_);
    }
    // The raster carries the pixel ratio, so it covers exactly the logical rectangle.
    p.drawImage(QPointF(rect.left(), rect.top()), raster_);
}

void XYPlotCanvas::redraw(const GuideGraphs& graphs) {
    // A full redraw fills the raster black, draws both circles in colour 3 with a one-device-pixel
    // pen, then draws every point from the first.
    raster_.fill(Qt::black);
    QPainter p(&raster_);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double dpr = raster_.devicePixelRatio();
    const QRectF logical(0, 0, raster_.width() / dpr, raster_.height() / dpr);
    const QRectF square = xyPlotSquare(logical);
    // Pixels per plot unit: the square spans -250..+250, so a 500-pixel square gives 1.
    const double unit = square.width() / (2.0 * GuideGraphs::kXYOuter);
    QPen pen(paletteColor(3));
    pen.setCosmetic(true);
    pen.setWidthF(1.0);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Inset by half a device pixel so the outer circle's line stays inside the square.
    const double inset = 0.5 / dpr;
    for (const double r : {GuideGraphs::kXYOuter, GuideGraphs::kXYInner})
        p.drawEllipse(square.center(), r * unit - inset, r * unit - inset);
    p.end();
    drawn_ = 0;
    drawPoints(graphs, 0);
}

void XYPlotCanvas::drawPoints(const GuideGraphs& graphs, std::size_t from) {
    const std::vector<GuideGraphs::XYPoint>& points = graphs.xyPoints();
    QPainter p(&raster_);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double dpr = raster_.devicePixelRatio();
    const QRectF logical(0, 0, raster_.width() / dpr, raster_.height() / dpr);
    const QRectF square = xyPlotSquare(logical);
    const double unit = square.width() / (2.0 * GuideGraphs::kXYOuter);
    const double radius = GuideGraphs::kXYPointRadius * unit;
    // Clipped to the square so points near the edge do not spill outside the plot.
    p.setClipRect(square);
    p.setBrush(Qt::NoBrush);
    QPen pen;
    pen.setCosmetic(true);
    pen.setWidthF(1.0);
    // -1 matches no colour, so the pen is set on the first point and afterwards only when the
    // colour changes.
    int colour = -1;
    for (std::size_t i = from; i < points.size(); ++i) {
        const GuideGraphs::XYPoint& pt = points[i];
        if (pt.colour != colour) {
            colour = pt.colour;
            pen.setColor(paletteColor(colour));
            p.setPen(pen);
        }
        p.drawEllipse(QPointF(square.center().x() + pt.x * unit, square.center().y() + pt.y * unit), radius,
                      radius);
    }
    // Records how many points are now in the raster, so the next paint starts after them.
    drawn_ = points.size();
}

} // namespace orrinel
