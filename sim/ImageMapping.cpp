/*
 * Turns sky offsets in arc seconds into pixel shifts using a per-axis plate scale and unit vectors
 * of +RA and +DEC in the image. For example, 3.75 um pixels at 500 mm give 1.547 arc seconds per
 * pixel.
 */
#include "sim/ImageMapping.h"

#include <cmath>
#include <numbers>

namespace orrinel::sim {

ImageMapping::ImageMapping(const CameraParams& camera, const MountParams& mount)
    : scaleX_(camera.pixelWidthUm * kArcsecPerRadian / 1000.0 / mount.focalLengthMm),
      scaleY_(camera.pixelHeightUm * kArcsecPerRadian / 1000.0 / mount.focalLengthMm) {
    const double a = mount.cameraAngleDeg * std::numbers::pi / 180.0;
    raX_ = std::cos(a);
    raY_ = std::sin(a);
    const double mirror = mount.mirrorDec ? -1.0 : 1.0;
    // +DEC is +RA turned 90 degrees, giving (-sin, cos), and negated when mirrored.
    decX_ = -raY_ * mirror;
    decY_ = raX_ * mirror;
}

PixelShift ImageMapping::toPixels(SkyOffset offset) const {
    const double x = offset.ra * raX_ + offset.dec * decX_;
    const double y = offset.ra * raY_ + offset.dec * decY_;
    return {x / scaleX_, y / scaleY_};
}

} // namespace orrinel::sim
