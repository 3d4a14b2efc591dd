/*
 * Turns calibration measurements into guiding parameters and plot lines. Each slot of L holds a
 * vector's length, and the same slot of A its angle in degrees. calcmove() combines slots 0 and 1
 * (or 4 and 5 with backlash) for DE and slots 2 and 3 for RA, through meanDirection(). From those
 * two directions it derives the camera angle, handedness, axis lengths and backlash.
 * plotOriginal() and plotComputed() draw the measured and the derived vectors on a 3000 by 3000
 * canvas centred at 1500, 1500, with the longest vector scaled to 700.
 */
#include "calibration/CalibrationMath.h"

#include <algorithm>
#include <cmath>

namespace orrinel {
namespace {
constexpr double kHalfPi = 1.570796326794895;

// Adds one turn to a negative angle, which is enough here because no input is more than a half
// turn below 0.
double wrap(double angle) {
    return angle < 0 ? angle + 360.0 : angle;
}

// The length-weighted mean of two directions, taken as directions: 359 and 1 average to 0, not to
// 180 as their plain mean would (a calibration whose vectors straddle 0 degrees would otherwise
// come out half a turn wrong). For directions less than half a turn apart it is the plain
// weighted mean to within a small fraction of a degree.
double meanDirection(double a1, double w1, double a2, double w2) {
    const double r = kPi / 180.0;
    const double x = w1 * std::cos(a1 * r) + w2 * std::cos(a2 * r);
    const double y = w1 * std::sin(a1 * r) + w2 * std::sin(a2 * r);
    double mean = std::atan2(y, x) / r;
    if (mean < 0) mean += 360.0;
    if (mean >= 360.0) mean -= 360.0;
    return mean;
}

// The y term is subtracted, so 90 degrees points towards smaller y; a negative radius draws the
// line the opposite way.
PlotLine fromCentre(double x, double y, double angleDeg, double radius, int colour) {
    const double a = angleDeg * kPi / 180.0;
    return PlotLine{x, y, x + radius * std::cos(a), y - radius * std::sin(a), colour};
}

std::vector<PlotLine> axes() {
    return {PlotLine{1500, 0, 1500, 3000, 0}, PlotLine{0, 1500, 3000, 1500, 0}};
}

constexpr int kLightBlue = 9;
constexpr int kCyan = 3;
} // namespace

// Moves angle by whole turns until it lies within half a turn of reference: 350 against 10 gives
// -10.
double sameTurn(double angle, double reference) {
    while (angle - reference > 180.0)
        angle -= 360.0;
    while (reference - angle > 180.0)
        angle += 360.0;
    return angle;
}

// Returns degrees from 0 to 360, turned half a turn from the usual atan2 direction. (1, 0) gives
// 180, (0, 1) gives 270, (-1, 0) gives 360, and a near-zero vector gives 180.
double VectorAngle(double y, double x) {
    double phi;
    if (std::fabs(x) < 1e-7) {
        if (std::fabs(y) < 1e-7)
            phi = 0.0;
        else
            phi = y > 0 ? kHalfPi : -kHalfPi;
    } else {
        phi = std::atan(y / x);
        if (x < 0 && y >= 0)
            phi += kPi;
        else if (x < 0 && y < 0)
            phi -= kPi;
    }
    return (phi + kPi) / kPi * 180.0;
}

MeasuredVector MeasureVector(double dx, double dy, double timeMs, double pixelX, double pixelY,
                             double guidescope) {
    MeasuredVector v;
    v.distance = std::sqrt(dx * dx + dy * dy);
    // Without a positive guidescope and time (NaN also fails the test), only the pixel distance
    // and angle are filled in and length keeps its default.
    if (!(guidescope > 0) || !(timeMs > 0)) {
        v.angle = VectorAngle(dy, dx);
        return v;
    }
    // Arc seconds, each held in single precision as the stored values are.
    const float ax = static_cast<float>(dx * pixelX * 206.0 / guidescope);
    const float ay = static_cast<float>(dy * pixelY * 206.0 / guidescope);
    // Arc seconds per second, with timeMs in milliseconds: ax 3 and ay 4 over 1000 ms give 5.
    v.length = std::sqrt(static_cast<double>(ax) * ax + static_cast<double>(ay) * ay) * 1000.0 / timeMs;
    v.angle = VectorAngle(ay, ax);
    return v;
}

CalcMoveResult calcmove(const CalcMoveInput& in) {
    CalcMoveResult r;
    const auto& L = in.L;
    const auto& A = in.A;
    // With backlash, the DE direction comes from slots 4 and 5 instead of 0 and 1.
    const int p = in.Backlash ? 4 : 0;
    const int m = in.Backlash ? 5 : 1;

    double betaDE = 0.0, betaRA = 0.0;
    if (in.EN_DE) {
        const double sum = L[p] + L[m];
        if (sum != 0)
            betaDE = meanDirection(wrap(A[m] - 180.0), L[m], A[p], L[p]);
        else
            r.unusable = true;
    }
    if (in.EN_RA) {
        const double sum = L[2] + L[3];
        if (sum != 0)
            betaRA = meanDirection(wrap(A[2] - 180.0), L[2], A[3], L[3]);
        else
            r.unusable = true;
    }

    bool h = false;
    if (in.EN_DE && in.EN_RA) {
        // The axes are flagged as parallel when their directions, parallel or opposite, differ by
        // less than kParallelLimitDeg: 10 and 185 differ by 5 degrees.
        const double apart = std::fmod(std::fabs(betaDE - betaRA), 180.0);
        r.axesParallel = !r.unusable && std::min(apart, 180.0 - apart) < kParallelLimitDeg;
        // h says whether DE lies within the half turn counterclockwise of RA. RA 10 with DE 100
        // gives true; RA 200 with DE 290 gives true, and with DE 110 gives false.
        if (betaRA < 180)
            h = betaRA < betaDE && betaDE < betaRA + 180;
        else
            h = !(betaRA - 180 < betaDE && betaDE < betaRA);
        r.CameraAngle = betaRA;
    } else if (in.EN_DE) {
        // With DE alone, the camera angle is set a quarter turn before the DE direction.
        r.CameraAngle = wrap(betaDE - 90.0);
        h = true;
    } else if (in.EN_RA) {
        r.CameraAngle = betaRA;
        h = true;
    } else {
        r.CameraAngle = in.CameraAngle;
    }
    r.handedness = h;

    if (in.EN_DE) {
        r.LengthDE = (L[p] + L[m]) / 2.0;
        if (!h) r.LengthDE = -r.LengthDE;
    } else {
        r.showLDE = false;
    }
    // The RA length is always stored negative; the DE length is negative only for the other
    // handedness.
    if (in.EN_RA)
        r.LengthRA = -(L[2] + L[3]) / 2.0;
    else
        r.showLRA = false;

    if (in.Backlash) {
        const double T = in.decTimeMs;
        // The shortfall of slot 0 relative to slot 4, times the pulse time: L[4] 100, L[0] 80 and
        // T 1000 give 200 ms.
        const double bN = L[4] != 0 ? (L[4] - L[0]) / L[4] * T : 0.0;
        const double bS = L[5] != 0 ? (L[5] - L[1]) / L[5] * T : 0.0;
        const double b = (bN + bS) / 2.0;
        r.backlashNorthMs = bN;
        r.backlashSouthMs = bS;
        r.backlashMs = b;
        // bN 300 and bS 200 give b 250 and (300 - 200) / 250 = 0.4, which is above 0.2.
        if (b > 0 && (bN - bS) / b > 0.2) r.warnings.push_back(BacklashWarning::Unsymmetric);
        if (b > 1000) r.warnings.push_back(BacklashWarning::Big);
        if (b < 0) r.warnings.push_back(BacklashWarning::Overcompensated);
        r.backlashRed = b < 0;
        // Stored in units of 10 ms, rounded: 254 ms gives 25. A NaN, or a count outside the 16-bit
        // range, gives 0.
        const double ticks = std::nearbyint(b / 10.0);
        r.BacklashDETicks = std::isfinite(ticks) && std::fabs(ticks) < 32767 ? static_cast<int>(ticks) : 0;
    }
    if (!std::isfinite(r.CameraAngle) || !std::isfinite(r.LengthRA) || !std::isfinite(r.LengthDE))
        r.unusable = true;
    return r;
}

std::vector<PlotLine> plotOriginal(const std::array<double, kCalSlots>& L, const std::array<double, kCalSlots>& A,
                                   bool EN_DE, bool EN_RA, bool Backlash) {
    std::vector<PlotLine> lines = axes();
    double a = 0.0;
    auto consider = [&a, &L](int slot) {
        if (L[slot] > a) a = L[slot];
    };
    if (EN_DE) {
        consider(0);
        consider(1);
        if (Backlash) {
            consider(4);
            consider(5);
        }
    }
    if (EN_RA) {
        consider(2);
        consider(3);
    }
    // The stored defaults are not plotted; nothing measured (a = 0) leaves the axes alone.
    if (a == 1.0 || !(a > 0) || !std::isfinite(a)) return lines;
    // The longest considered vector maps to 700 units: with a 4, a length of 2 is drawn 350 long.
    const double s = 700.0 / a;
    if (EN_DE) {
        for (int slot : {0, 1}) {
            const PlotLine first = fromCentre(1500, 1500, A[slot], s * L[slot], kLightBlue);
            lines.push_back(first);
            // Each backlash vector starts at the tip of its first vector, so the pair is drawn as
            // one continuous path.
            if (Backlash) {
                const int second = slot + 4;
                lines.push_back(fromCentre(first.x2, first.y2, A[second], s * L[second], kCyan));
            }
        }
    }
    if (EN_RA) {
        for (int slot : {2, 3})
            lines.push_back(fromCentre(1500, 1500, A[slot], s * L[slot], kCyan));
    }
    return lines;
}

std::vector<PlotLine> plotComputed(double LRA, double LDE, double cameraAngle) {
    std::vector<PlotLine> lines = axes();
    const double a = std::max(std::fabs(LRA), std::fabs(LDE));
    if (!(a > 0) || !std::isfinite(a) || !std::isfinite(cameraAngle)) return lines;
    // Each axis is drawn both ways from the centre, scaled by the longer axis length; a negative
    // length, as calcmove() gives for RA, flips the drawn direction.
    lines.push_back(fromCentre(1500, 1500, cameraAngle, 700.0 * LRA / a, kLightBlue));
    lines.push_back(fromCentre(1500, 1500, cameraAngle + 180, 700.0 * LRA / a, kLightBlue));
    lines.push_back(fromCentre(1500, 1500, cameraAngle + 90, 700.0 * LDE / a, kLightBlue));
    lines.push_back(fromCentre(1500, 1500, cameraAngle + 270, 700.0 * LDE / a, kLightBlue));
    return lines;
}

} // namespace orrinel
