/*
 * Implements the per-frame guide arithmetic as stateless free functions of plain values.
 * guideErrors rotates and scales a pixel offset into arc seconds, and averageError smooths it.
 * decAmount and raAmount turn a smoothed error into a tick amount; both finish through
 * limitedAmount, which truncates, limits and applies the direction enables. addToPending folds an
 * amount into a 16-bit counter. Nothing is kept between calls, so the functions can be called in
 * any order.
 */
#include "guiding/GuideArithmetic.h"

#include <algorithm>
#include <cmath>

namespace orrinel {
namespace {

// One test rejects NaN, infinities, zero and negatives; the focal length divides and the pixel
// sizes scale.
bool positiveFinite(float v) {
    return std::isfinite(v) && v > 0.0f;
}

// Truncation toward zero, the +-maxslewtime limit and the enables, in that order. `raw` is the
// amount before truncation, in double so that nothing overflows before the limit applies.
int limitedAmount(double raw, const AxisLimits& limits) {
    // A negative maxslewtime becomes 0, which keeps the clamp range valid and makes every amount
    // 0.
    const double limit = std::max(0, limits.maxslewtime);
    double amount = std::trunc(raw);
    // Example: raw 123.9 with maxslewtime 100 truncates to 123 and is limited to 100; the int cast
    // that follows is then always in range.
    amount = std::clamp(amount, -limit, limit);
    const int ticks = static_cast<int>(amount);
    // The enables act after the limit, so a disabled direction gives 0 rather than nothing, and
    // the caller adds that 0.
    if (ticks < 0 && !limits.enableMinus) return 0;
    if (ticks > 0 && !limits.enablePlus) return 0;
    return ticks;
}

} // namespace

bool opticsUsable(const GuideOptics& optics) {
    return positiveFinite(optics.guidescope) && positiveFinite(optics.pixelX) &&
           positiveFinite(optics.pixelY) && std::isfinite(optics.CameraAngle);
}

std::optional<GuideErrors> guideErrors(float dx, float dy, const GuideOptics& optics) {
    if (!opticsUsable(optics) || !std::isfinite(dx) || !std::isfinite(dy)) return std::nullopt;
    // Example with angle 0: f = 1000 mm, pixelX = 5 µm and dx = 2 px give k = -0.206, x = 10 and
    // errRA = -2.06 arc seconds.
    const double theta = optics.CameraAngle * kPi / 180.0;
    const double k = -kPlateConstant / optics.guidescope;
    const double x = static_cast<double>(dx) * optics.pixelX;
    const double y = static_cast<double>(dy) * optics.pixelY;
    GuideErrors e;
    e.errRA = k * (x * std::cos(theta) + y * std::sin(theta));
    e.errDE = k * (-x * std::sin(theta) + y * std::cos(theta));
    return e;
}

float averageError(float smooth, double error, int count) {
    // Example: smooth 1.0, error 4.0 and count 3 give (1.0 * 2 + 4.0) / 3 = 2.0; the clamp keeps n
    // at 1 or more, so there is no division by zero.
    const int n = std::clamp(count, 1, 19);
    return static_cast<float>((static_cast<double>(smooth) * (n - 1) + error) / n);
}

std::optional<int> decAmount(float SmoothDE, float LengthDE, const DecControls& controls,
                             const AxisLimits& limits) {
    if (!std::isfinite(SmoothDE) || !std::isfinite(LengthDE) || LengthDE == 0.0f) return std::nullopt;
    // The negated comparison also treats a NaN dead band as inside, giving no correction.
    if (!(std::fabs(SmoothDE) > limits.deadBand)) return std::nullopt;
    double f = 1.0;
    if (controls.dynamic)
        f = std::min(1.0, std::fabs(static_cast<double>(SmoothDE) * controls.GraphScale / 50.0));
    const double raw = -static_cast<double>(SmoothDE) / LengthDE * (f * controls.aggressiveness);
    if (!std::isfinite(raw)) return std::nullopt;
    return limitedAmount(raw, limits);
}

std::optional<int> raAmount(float SmoothRA, float LengthRA, int aggressiveness, const AxisLimits& limits) {
    if (!std::isfinite(SmoothRA) || !std::isfinite(LengthRA) || LengthRA == 0.0f) return std::nullopt;
    if (!(std::fabs(SmoothRA) > limits.deadBand)) return std::nullopt;
    const double q = static_cast<double>(SmoothRA) / LengthRA;
    if (!std::isfinite(q)) return std::nullopt;
    // Example: q = 2 with aggressiveness 50 gives 100. q = 400 gives 30000, which the limit then
    // reduces to maxslewtime.
    const double raw = std::fabs(q) > 300.0 ? std::copysign(30000.0, q) : q * aggressiveness;
    return limitedAmount(raw, limits);
}

bool alarmRaised(double errRA, double errDE, float Alarm) {
    // An Alarm of 0 or less never raises.
    return Alarm > 0.0f && std::sqrt(errRA * errRA + errDE * errDE) > Alarm;
}

// The sum is widened to long long first, so it cannot overflow int before the clamp.
int addToPending(int pending, long long amount) {
    return static_cast<int>(std::clamp(static_cast<long long>(pending) + amount,
                                       static_cast<long long>(kPendingMin),
                                       static_cast<long long>(kPendingMax)));
}

std::optional<double> frameInterval(double lastGuideTime, double now) {
    // A lastGuideTime of 0 means no frame yet. Example: last 86399.5 and now 0.5 give nothing.
    if (lastGuideTime > 0.0 && now > lastGuideTime) return now - lastGuideTime;
    return std::nullopt;
}

} // namespace orrinel
