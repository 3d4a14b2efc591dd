#pragma once
// Turning the measured image into something to look at.
//
// An 8-bit camera's values are shown as they are (a stack as the mean of its frames); 16-bit frames
// are stretched linearly from just below the sky (median - 2 sigma) to the 99.95th percentile, so
// the sky and faint stars both show. The stretch comes from a sparse sample of the frame (about
// 16000 pixels), so finding it costs far less than drawing.
// renderRgb32() draws straight into the scanlines of an RGB32 picture of any size, nearest
// neighbour: target pixel (i, j) shows the image pixel under its centre, ((i + 0.5) / factor,
// (j + 0.5) / factor). displayGrey() gives the same grey values as an 8-bit picture.
// drawZoom() draws the 20 x 20 pixels around (x, y) ten times enlarged: pixel (u, v) fills the
// 10 x 10 box at (100 + (u - x) * 10, 100 + (v - y) * 10); pixels outside the frame are black.

#include "imagelib/ImageView.h"

#include <QImage>

class QPainter;

namespace orrinel {

// Grey value of an image value: clamp((value - black) * scale + 0.5, 0, 255), truncated.
struct DisplayStretch {
    float black = 0.0f;
    float scale = 1.0f;
};

DisplayStretch displayStretch(const ImageView& view, int cameraBits);
// False when the view or the target is unusable; target must be RGB32 (any size).
bool renderRgb32(const ImageView& view, const DisplayStretch& stretch, double factor, QImage& target);
QImage displayGrey(const ImageView& view, const DisplayStretch& stretch);
void drawZoom(QPainter& painter, const ImageView& view, const DisplayStretch& stretch, int x, int y);

} // namespace orrinel
