/*
 * Pure arithmetic for drift alignment. It turns guide errors into hold moves and the DEC drift
 * over time into a misalignment. It also places targets and axis lines on the image using the
 * guide optics and camera angle. None of these functions keeps state; every input arrives as an
 * argument. Non-finite or degenerate inputs give 0 or no value instead of propagating. The
 * driftTarget and limit functions share one geometry: a distance r in arcseconds moves a point by
 * the pixels per arcsecond, split along the camera angle.
 */
#include "tools/DriftArithmetic.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orrinel {
namespace {

// Converts with kPi, the constant the other angle code here uses.
double radians(double degrees) {
    return degrees * kPi / 180.0;
}

// Scales the error, limits it to ±maxslewtime, then truncates toward zero. For example 3.7 with a
// limit of 2 gives 2, and 0.9 gives 0. A negative maxslewtime counts as 0.
int hold(double q, double aggressiveness, const DriftHoldLimits& limits) {
    if (std::isnan(q)) return 0;
    const double limit = std::max(0, limits.maxslewtime);
    // Limited before the conversion, so no value can overflow the integer.
    const int n = static_cast<int>(std::trunc(std::clamp(q * aggressiveness, -limit, limit)));
    // A direction that is switched off yields no move rather than a move the other way.
    if (n < 0 && !limits.enableMinus) return 0;
    if (n >= 1 && !limits.enablePlus) return 0;
    return n;
}

// r such that `offset - k r` equals `target`; 0 when k is (nearly) zero: the point does not
// move along this direction at all.
double solve(double numerator, double k) {
    // A tiny or non-finite slope would give a huge or undefined r, so 0 is returned: the point
    // stays at the offset.
    if (!std::isfinite(k) || std::fabs(k) < 1e-12) return 0.0;
    const double r = numerator / k;
    return std::isfinite(r) ? r : 0.0;
}

} // namespace

int driftHoldRA(double errRA, float LengthRA, const DriftHoldLimits& limits) {
    // The negated form also treats a NaN error as inside the deadband. A zero length would divide
    // by zero.
    if (!(std::fabs(errRA) > limits.deadBand) || LengthRA == 0.0f) return 0;
    return hold(errRA / LengthRA, kDriftHoldRA, limits);
}

int driftHoldDE(double errDE, float LengthDE, const DriftHoldLimits& limits) {
    if (!(std::fabs(errDE) > limits.deadBand) || LengthDE == 0.0f) return 0;
    // DEC is corrected with the opposite sign to RA.
    return hold(-errDE / LengthDE, kDriftHoldDE, limits);
}

std::optional<double> driftCorrection(double errDE, double t, const DriftStar& star) {
    // A non-positive time would divide by zero or reverse the sign.
    if (!(t > 0.0) || !std::isfinite(errDE)) return std::nullopt;
    double c = 0.0;
    if (star.method == DriftMethod::PoleHeight) {
        c = errDE * (star.inWest ? kDriftFactor : -kDriftFactor) / t;
    } else {
        const double phi = radians(star.latitude), delta = radians(star.declination);
        if (std::fabs(std::cos(delta)) < 1e-9) return std::nullopt; // a star at the pole does not drift
        // The drift per unit time, scaled by sin(latitude − declination) / cos(declination). The
        // sign depends on whether the star is in the north.
        c = std::sin(phi - delta) * (errDE * (star.inNorth ? kDriftFactor : -kDriftFactor) / t) / std::cos(delta);
    }
    if (!std::isfinite(c)) return std::nullopt;
    return c;
}

double pixelsPerArcsecX(const GuideOptics& optics) {
    // 0 for unusable optics: every target then falls on its offset, and solve() returns 0.
    return opticsUsable(optics) ? optics.guidescope / kPlateConstant / optics.pixelX : 0.0;
}

double pixelsPerArcsecY(const GuideOptics& optics) {
    return opticsUsable(optics) ? optics.guidescope / kPlateConstant / optics.pixelY : 0.0;
}

QPointF driftTarget(DriftMethod method, double r, double xoff, double yoff, const GuideOptics& optics) {
    const double a = radians(optics.CameraAngle);
    const double kx = pixelsPerArcsecX(optics), ky = pixelsPerArcsecY(optics);
    // Azimuth moves the point against the camera angle's direction; the other methods move it
    // along the perpendicular.
    if (method == DriftMethod::Azimuth) return {xoff - kx * r * std::cos(a), yoff - ky * r * std::sin(a)};
    return {xoff + kx * r * std::sin(a), yoff - ky * r * std::cos(a)};
}

double checklimra(double rsoll, double dist, double xoff, double yoff, const DriftView& view) {
    const double a = radians(view.optics.CameraAngle);
    const double kxc = pixelsPerArcsecX(view.optics) * std::cos(a);
    const double kys = pixelsPerArcsecY(view.optics) * std::sin(a);
    const double W = view.ImageWidth, H = view.ImageHeight;
    double r = std::isfinite(rsoll) ? rsoll : 0.0;
    // Each round sets r so the point sits exactly dist inside the border it crossed, then checks
    // again. Fixing x can push y out. For example xoff 320, slope 2, dist 20, r 200 gives x = −80,
    // so r becomes 150 and x = 20. Ten rounds at most.
    for (int round = 0; round < 10; ++round) {
        const double x = xoff - kxc * r;
        if (x < dist) {
            r = solve(xoff - dist, kxc);
        } else if (x > W - dist) {
            r = solve(xoff - W + dist, kxc);
        } else {
            const double y = yoff - kys * r;
            if (y < dist)
                r = solve(yoff - dist, kys);
            else if (y > H - dist)
                r = solve(yoff - H + dist, kys);
            else
                break;
        }
    }
    return r;
}

// Does the same for the perpendicular direction that driftTarget() uses for non-Azimuth methods.
double checklimde(double rsoll, double dist, double xoff, double yoff, const DriftView& view) {
    const double a = radians(view.optics.CameraAngle);
    const double kxs = pixelsPerArcsecX(view.optics) * std::sin(a);
    const double kyc = pixelsPerArcsecY(view.optics) * std::cos(a);
    const double W = view.ImageWidth, H = view.ImageHeight;
    double r = std::isfinite(rsoll) ? rsoll : 0.0;
    for (int round = 0; round < 10; ++round) {
        const double x = xoff + kxs * r;
        if (x < dist) {
            r = solve(dist - xoff, kxs);
        } else if (x > W - dist) {
            r = solve(W - dist - xoff, kxs);
        } else {
            const double y = yoff - kyc * r;
            if (y < dist)
                r = solve(yoff - dist, kyc);
            else if (y > H - dist)
                r = solve(yoff - H + dist, kyc);
            else
                break;
        }
    }
    return r;
}

double limitTarget(DriftMethod method, double rsoll, double dist, double xoff, double yoff, const DriftView& view) {
    return method == DriftMethod::Azimuth ? checklimra(rsoll, dist, xoff, yoff, view)
                                          : checklimde(rsoll, dist, xoff, yoff, view);
}

double clickedShift(double Xsoll, double Ysoll, double x, double y, const GuideOptics& optics) {
    if (!opticsUsable(optics)) return 0.0;
    const double a = radians(optics.CameraAngle);
    // The pixel offset from the reference, projected on the camera angle and converted to
    // arcseconds with the opposite sign.
    const double shift = -kPlateConstant / optics.guidescope *
                         ((Xsoll - x) * optics.pixelX * std::cos(a) + (Ysoll - y) * optics.pixelY * std::sin(a));
    return std::isfinite(shift) ? shift / 60.0 : 0.0;
}

std::pair<QPointF, QPointF> axisLineEnds(bool ra, double x, double y, const DriftView& view) {
    const double angle = view.optics.CameraAngle;
    // At exactly 90° or 270° the direction is set by hand, because cos of the converted angle is
    // not exactly zero.
    const bool quarter = angle == 90.0f || angle == 270.0f;
    const double a = radians(angle);
    QPointF d = ra ? QPointF(std::cos(a), std::sin(a)) : QPointF(-std::sin(a), std::cos(a));
    if (quarter) d = ra ? QPointF(0.0, 1.0) : QPointF(1.0, 0.0);
    const double W = view.ImageWidth, H = view.ImageHeight;
    // Along `dir` from (x, y) to the first border line met.
    auto toBorder = [&](QPointF dir) {
        double t = std::numeric_limits<double>::infinity();
        if (dir.x() > 1e-12) t = std::min(t, (W - x) / dir.x());
        if (dir.x() < -1e-12) t = std::min(t, -x / dir.x());
        if (dir.y() > 1e-12) t = std::min(t, (H - y) / dir.y());
        if (dir.y() < -1e-12) t = std::min(t, -y / dir.y());
        // A point outside the image gives a negative t; the end then stays at the point.
        if (!std::isfinite(t) || t < 0.0) t = 0.0;
        return QPointF(x, y) + dir * t;
    };
    return {toBorder(d), toBorder(-d)};
}

} // namespace orrinel
