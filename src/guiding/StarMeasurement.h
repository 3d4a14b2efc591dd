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
//   drawzoom()     the 200 x 200 zoom picture (PictureZoom) around the reference position.

#include <QImage>
#include <optional>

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

private:
    AppContext& ctx_;
    QImage zoom_;
};

} // namespace orrinel
