/*
 * Turns move amounts in 10 ms ticks into drive senses, tick counts, predicted star shifts and
 * serial command texts, and steps the move counters by one timer tick. None of the functions keeps
 * state: moveTick changes only the counters it is given, and the caller copies them back and
 * carries out the stops it reports.
 */
#include "mount/MoveArithmetic.h"

#include "guiding/GuideArithmetic.h"
#include "platform/RegionalNumber.h"

#include <cmath>
#include <cstdlib>

namespace orrinel {
namespace {

// VB's Str(): a blank before a non-negative number, the minus sign before a negative one.
QByteArray signedField(long long value) {
    return value < 0 ? QByteArray::number(value) : QByteArray(" ") + QByteArray::number(value);
}

// Steps one running axis by one tick. A pending count of 3 becomes 2, and -3 becomes -2. The stop
// is flagged only on the tick that finds the count already at 0. An axis that is not moving is
// left alone, including its pending count.
void stepTowardZero(int& pending, bool& moving, bool& stop) {
    if (!moving) return;
    if (pending > 0)
        --pending;
    else if (pending < 0)
        ++pending;
    else {
        moving = false;
        stop = true;
    }
}

} // namespace

Sense driveSense(int amount, bool inverted) {
    // An amount of 0 gives Negative whether the axis is inverted or not. An amount of 5 on an
    // inverted axis gives Negative.
    return (amount > 0 && !inverted) || (amount < 0 && inverted) ? Sense::Positive : Sense::Negative;
}

int settleTicksFor(double delayafterslewMs) {
    if (!std::isfinite(delayafterslewMs) || !(delayafterslewMs > 0.0)) return 0;
    // Truncated, not rounded: 25 ms gives 2 ticks and 9 ms gives 0.
    const double ticks = std::trunc(delayafterslewMs / kTickMs);
    return ticks > kPendingMax ? kPendingMax : static_cast<int>(ticks);
}

int manualMoveTicks(double ms) {
    if (!std::isfinite(ms)) return 0;
    // Examples: 15 ms gives 1.5, which rounds to 2; 25 ms gives 2.5, which also rounds to 2.
    const double ticks = std::nearbyint(ms / kTickMs); // the default rounding mode: halves to even
    if (ticks > kPendingMax) return kPendingMax;
    if (ticks < kPendingMin) return kPendingMin;
    return static_cast<int>(ticks);
}

std::optional<double> acceptedMoveTime(const QString& text) {
    const std::optional<double> value = regionalToNumber(text);
    if (!value || *value < 10.0 || *value > 32767.0) return std::nullopt;
    return value;
}

MovePrediction predictMove(int PendingDE, int PendingRA, float LengthDE, float LengthRA, float CameraAngleDeg,
                           float guidescope, float pixelX, float pixelY) {
    MovePrediction p;
    const GuideOptics optics{guidescope, pixelX, pixelY, CameraAngleDeg};
    // When the optics are unusable or a calibration length is not finite, the prediction keeps its
    // defaults: valid false and every figure 0.
    if (!opticsUsable(optics) || !std::isfinite(LengthDE) || !std::isfinite(LengthRA)) return p;
    const double a = CameraAngleDeg * kPi / 180.0;
    const double kx = guidescope / 20600.0 / pixelX;
    const double ky = guidescope / 20600.0 / pixelY;
    const double de = static_cast<double>(PendingDE) * LengthDE;
    const double ra = static_cast<double>(PendingRA) * LengthRA;
    // Both pairs rotate the same DE and RA products by the camera angle, but with opposite signs
    // on one term. At angle 0: logDx = -kx·ra, logDy = ky·de, shiftX = kx·ra and shiftY = -ky·de.
    p.logDx = kx * (de * std::sin(a) - ra * std::cos(a));
    p.logDy = ky * (de * std::cos(a) + ra * std::sin(a));
    p.shiftX = kx * (de * std::sin(a) + ra * std::cos(a));
    p.shiftY = ky * (-de * std::cos(a) + ra * std::sin(a));
    p.valid = std::isfinite(p.shiftX) && std::isfinite(p.shiftY);
    return p;
}

QByteArray lx200MoveCommand(Axis axis, Sense sense, int amount, bool guideRateMove) {
    const char direction =
        axis == Axis::DE ? (sense == Sense::Positive ? 'n' : 's') : (sense == Sense::Positive ? 'e' : 'w');
    if (!guideRateMove) return QByteArray("#:M") + direction + '#';
    // The pulse length uses the absolute amount, so the sign lives only in the direction letter.
    // For example, 123 ticks with the negative sense on DE gives "#:Mgs1230#".
    const long long ms = std::llabs(static_cast<long long>(amount)) * kTickMs;
    return QByteArray("#:Mg") + direction + QByteArray::number(ms) + '#';
}

QByteArray lx200StopCommand(Axis axis) {
    return axis == Axis::RA ? QByteArray("#:Qw##:Qe#") : QByteArray("#:Qn##:Qs#");
}

QString lx200StopLogText(Axis axis) {
    return axis == Axis::RA ? QStringLiteral("#:Qw#,#:Qe#") : QStringLiteral("#:Qn#,#:Qs#");
}

QByteArray masterMountCommand(int raTicks, int deTicks) {
    // Ticks are widened to long long before the multiplication by 10, so a large tick count does
    // not overflow int.
    return QByteArray(":PGE? ") + signedField(static_cast<long long>(raTicks) * kTickMs) + ' ' +
           signedField(static_cast<long long>(deTicks) * kTickMs);
}

MoveTickResult moveTick(MoveCounters& c) {
    MoveTickResult r;
    stepTowardZero(c.PendingFocus, c.MovingFocus, r.stopFocus);
    stepTowardZero(c.PendingRA, c.MovingRA, r.stopRA);
    stepTowardZero(c.PendingDE, c.MovingDE, r.stopDE);
    // The settle count runs only once all three moves are off, starting on the tick that stopped
    // the last one. With SettleTicks 2, timerDone comes two ticks after that tick.
    if (!c.MovingFocus && !c.MovingRA && !c.MovingDE) {
        if (c.SettleTicks <= 0)
            r.timerDone = true;
        else
            --c.SettleTicks;
    }
    return r;
}

} // namespace orrinel
