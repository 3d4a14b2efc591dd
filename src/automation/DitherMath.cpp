/*
 * Maps r1, r2 in [0, 1) to offsets in [-amount, amount) around the origin, turned along the camera
 * angle for RA only, then clamped inside the frame.
 */
#include "automation/DitherMath.h"

#include <algorithm>
#include <cmath>

namespace orrinel {

DitherTarget ditherTarget(const DitherInput& in) {
    double dx, dy;
    if (in.raOnly) {
        // For example, r1 0.75 with amount 4 gives 0.75 × 8 - 4 = 2 px; at 90° that is dx ≈ 0, dy
        // = 2.
        const double r = in.r1 * 2.0 * in.amount - in.amount;
        const double a = in.cameraAngle * 3.14159265358979 / 180.0;
        dx = r * std::cos(a);
        dy = r * std::sin(a);
    } else {
        dx = in.r1 * 2.0 * in.amount - in.amount;
        dy = in.r2 * 2.0 * in.amount - in.amount;
    }
    double x = in.originX + dx, y = in.originY + dy;
    // Same margins as the guide window's dither: at most width - 5, at least 5.
    x = std::max(5.0, std::min(x, in.width - 5.0));
    y = std::max(5.0, std::min(y, in.height - 5.0));
    return DitherTarget{static_cast<float>(x), static_cast<float>(y)};
}

} // namespace orrinel
