#pragma once
// Finding the guide star in each completed frame, picking a star by click, and the zoom picture
// of the guide window.
//
//   measure()      per frame while guiding or drift-aligning: searches around the expected, the
//                  last and the reference position, refines to sub-pixel accuracy; on success the
//                  refined position is returned.
//   pickClick()    a left click on the image (image pixels): refreshes the noise level and, while
//                  a pick is awaited (Globals::clicked), picks the star near the click.
//   shiftClick()   a shift-click: the next frame searches there first.
//   drawzoom()     the 200 x 200 zoom picture (PictureZoom) around the reference position;
//                  paintZoom() paints it into any rectangle, the lines and circle drawn at the
//                  device's own resolution.
//   onPicked       called when a click has picked a star (Globals::clicked cleared), so whoever
//                  waits for the pick goes on.

#include <QImage>
#include <QRectF>
#include <functional>
#include <optional>

class QPainter;

namespace orrinel {

class AppContext;

struct StarPosition {
    float x = 0.0f;
    float y = 0.0f;
};

class StarMeasurement {
public:
    explicit StarMeasurement(AppContext& ctx);

    std::optional<StarPosition> measure();
    void pickClick(float x, float y);
    void shiftClick(float x, float y);
    void drawzoom(int Xcenter, int Ycenter, float Xcross, float Ycross);

    // The guide window's zoom picture (200 x 200).
    const QImage& PictureZoom() const { return zoom_; }
    void paintZoom(QPainter& p, const QRectF& rect) const;

    std::function<void()> onPicked;

private:
    struct ZoomCross {
        double u = 100.0; // crossing of the lines, zoom units
        double v = 100.0;
        double radius = 0.0;
    };
    AppContext& ctx_;
    QImage zoom_;
    QImage zoomBase_; // the enlarged surroundings without the lines
    std::optional<ZoomCross> cross_;
};

} // namespace orrinel
