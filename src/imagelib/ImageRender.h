#pragma once
// Turning the measured image into something to look at.
//
// displayGrey() maps the image to 8-bit grey: an 8-bit camera's values are shown as they are
// (a stack as the mean of its frames); 16-bit frames are stretched linearly from just below the
// sky (median - 2 sigma) to the 99.95th percentile, so the sky and faint stars both show.
// drawZoom() draws the 20 x 20 pixels around (x, y) ten times enlarged: pixel (u, v) fills the
// 10 x 10 box at (100 + (u - x) * 10, 100 + (v - y) * 10); pixels outside the frame are black.

#include "imagelib/ImageView.h"

#include <QImage>

class QPainter;

namespace orrinel {

QImage displayGrey(const ImageView& view, int cameraBits);
void drawZoom(QPainter& painter, const QImage& grey, int x, int y);

} // namespace orrinel
