#pragma once
// How arc seconds on the sky become pixels on the simulated sensor.
//
// Plate scale: pixel size (um) x 206.265 / focal length (mm) arc seconds per pixel, separately
// for pixel width and height. The camera angle turns the RA direction away from the image x axis
// towards +y; DEC is RA turned a further 90 degrees, or the opposite way when the DEC image is
// mirrored. So with angle 0 and no mirror, +RA is +x and +DEC is +y.

#include "sim/SimMount.h"
#include "sim/SimParams.h"

namespace orrinel::sim {

struct PixelShift {
    double dx = 0.0;
    double dy = 0.0;
};

class ImageMapping {
public:
    ImageMapping(const CameraParams& camera, const MountParams& mount);

    PixelShift toPixels(SkyOffset offset) const;
    double arcsecPerPixelX() const { return scaleX_; }
    double arcsecPerPixelY() const { return scaleY_; }

private:
    double scaleX_;
    double scaleY_;
    double raX_, raY_;   // unit vector of +RA in the image
    double decX_, decY_; // unit vector of +DEC
};

} // namespace orrinel::sim
