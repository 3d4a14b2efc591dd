#include "imagelib/ImageLib.h"

#include <cmath>

namespace orrinel {

void ImageLib::setscalefactor(float factor) {
    if (std::isfinite(factor) && factor > 0.0f) scaleFactor_ = factor;
}

} // namespace orrinel
