/*
 * Finds the guide star in each frame through the image library, picks a new star from a click, and
 * draws the enlarged surroundings of the star with a cross and a circle. measure() and pickClick()
 * work on the Globals shared with the rest of guiding: measure() moves the expected and last
 * positions on to each found star, and pickClick() clears the awaited pick and calls onPicked.
 * drawzoom() fills the 200 x 200 picture and keeps an unmarked copy plus the cross position in
 * zoom units, which paintZoom() scales into any rectangle, drawing the marks again at the device's
 * resolution.
 */
#include "guiding/StarMeasurement.h"

#include "app/AppContext.h"
#include "imageview/PictureView.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orrinel {

// Filled black so the picture shows nothing before the first drawzoom().
StarMeasurement::StarMeasurement(AppContext& ctx) : ctx_(ctx), zoom_(200, 200, QImage::Format_RGB32) {
    zoom_.fill(Qt::black);
}

std::optional<StarPosition> StarMeasurement::measure() {
    Globals& g = ctx_.g;
    ImageLib& lib = ctx_.imagelib;
    // The noise level is recomputed only while the profile is still being learned, that is, until
    // a pick clears recalcprofile.
    if (g.recalcprofile) lib.calculateSigma();
    // Each search runs only if the one before it failed, and a search counts as a hit when
    // FindMaxHell returns at least 1.0.
    bool found = lib.FindMaxHell(10, g.Xexpected, g.Yexpected) >= 1.0f;
    if (!found) found = lib.FindMaxHell(10, g.Xlast, g.Ylast) >= 1.0f;
    if (!found) found = lib.FindMaxHell(10, g.Xsoll, g.Ysoll) >= 1.0f;
    if (!found) return std::nullopt;

    // Both the expected and the last position follow the maximum that was found, so the next frame
    // searches here first.
    g.Xlast = g.Xexpected = lib.Get_Xmax();
    g.Ylast = g.Yexpected = lib.Get_Ymax();
    if (g.recalcprofile) g.StarShape = lib.calculateGausshape();
    // A nonzero result from the sub-pixel step fails the frame, even though Xlast and Xexpected
    // have already moved.
    if (lib.calculateGaussSub() != 0) return std::nullopt;
    return StarPosition{lib.Get_Xmax(), lib.Get_Ymax()};
}

void StarMeasurement::pickClick(float x, float y) {
    Globals& g = ctx_.g;
    ImageLib& lib = ctx_.imagelib;
    // The noise level is refreshed on every click, even when no pick is awaited.
    lib.calculateSigma();
    if (!g.clicked) return;
    // A pick succeeds only if the search hits and the sub-pixel step returns 0. On any failure
    // warnstate becomes 1 and clicked stays set, so the next click tries again.
    if (lib.FindMaxHell(10, x, y) >= 1.0f) {
        g.StarShape = lib.calculateGausshape();
        if (lib.calculateGaussSub() == 0) {
            ctx_.pictureView->drawcross(lib.Get_Xmax(), lib.Get_Ymax(), 14, true, 1, ctx_.settings.maxerror);
            g.clicked = false;
            // Clearing recalcprofile freezes the shape and noise level for the following measure()
            // calls.
            g.recalcprofile = false;
            g.holdframes = 50;
            g.warnstate = 0;
            if (onPicked) onPicked();
            return;
        }
    }
    g.warnstate = 1;
}

void StarMeasurement::shiftClick(float x, float y) {
    ctx_.g.Xexpected = x;
    ctx_.g.Yexpected = y;
}

void StarMeasurement::drawzoom(int Xcenter, int Ycenter, float Xcross, float Ycross) {
    // Without a camera the previous picture stays as it was.
    if (!ctx_.g.WebcamConnected) return;
    zoom_.fill(Qt::black);
    QPainter p(&zoom_);
    p.save();
    ctx_.imagelib.DisplayImageZoom(p, Xcenter, Ycenter);
    p.restore();
    // The copy is taken before the lines are drawn, and paintZoom() scales this copy.
    zoomBase_ = zoom_.copy();
    // Lines land on whole pixels, the nearest to the exact position.
    const double u = std::round(100.0 + (static_cast<double>(Xcross) - Xcenter) * 10.0);
    const double v = std::round(100.0 + (static_cast<double>(Ycross) - Ycenter) * 10.0);
    // The unrounded position is kept so that paintZoom() can place the marks at its own
    // resolution.
    cross_ = ZoomCross{100.0 + (static_cast<double>(Xcross) - Xcenter) * 10.0,
                       100.0 + (static_cast<double>(Ycross) - Ycenter) * 10.0, ctx_.g.StarShape * 10.0};
    p.setPen(paletteColor(14));
    p.drawLine(QPointF(u, 0), QPointF(u, 200));
    p.drawLine(QPointF(0, v), QPointF(200, v));
    p.setPen(paletteColor(1));
    p.setBrush(Qt::NoBrush);
    // The radius is ten times StarShape. A shape of 2.5 gives a circle of 25 zoom pixels.
    const double r = ctx_.g.StarShape * 10.0;
    p.drawEllipse(QPointF(u, v), r, r);
}

void StarMeasurement::paintZoom(QPainter& p, const QRectF& rect) const {
    p.save();
    // The black fill shows through when drawzoom() has never run and zoomBase_ is still null.
    p.fillRect(rect, Qt::black);
    if (!zoomBase_.isNull()) {
        // Image pixels stay sharp squares at any size.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(rect, zoomBase_);
    }
    if (cross_) {
        // Zoom units are scaled to the rectangle. In a 400 x 400 rectangle sx is 2, so u = 113.7
        // lands 227.4 from its left edge.
        const double sx = rect.width() / 200.0, sy = rect.height() / 200.0;
        const double x = rect.left() + cross_->u * sx, y = rect.top() + cross_->v * sy;
        // The clip keeps the lines and the circle inside the rectangle when the cross is near an
        // edge.
        p.setClipRect(rect);
        // One device pixel wide, on whole device pixels.
        const double dpr = p.device() ? std::max(1.0, p.device()->devicePixelRatioF()) : 1.0;
        const double px = 1.0 / dpr;
        p.fillRect(QRectF(std::floor(x * dpr) / dpr, rect.top(), px, rect.height()), paletteColor(14));
        p.fillRect(QRectF(rect.left(), std::floor(y * dpr) / dpr, rect.width(), px), paletteColor(14));
        p.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(paletteColor(1));
        // The cosmetic pen keeps the circle's outline width unchanged by the painter's
        // transformation.
        pen.setCosmetic(true);
        pen.setWidthF(1.0);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(x, y), cross_->radius * sx, cross_->radius * sy);
    }
    p.restore();
}

} // namespace orrinel
