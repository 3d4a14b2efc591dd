/*
 * Keeps guide pulses as timed segments, each with a signed rate on one axis. offsetAt() sums every
 * segment up to a moment and adds periodic error and the two drifts. move() queues each pulse
 * behind its axis's busy time, and DEC pulses lose time to backlash before any segment begins.
 * forgetBefore() folds finished segments into settled_. revision_ counts moves so the camera can
 * tell when to remake a frame.
 */
#include "sim/SimMount.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orrinel::sim {

SimMount::SimMount(const MountParams& params, std::int64_t epochMs)
    : params_(params), epochMs_(epochMs), cosDec_(std::cos(params.declinationDeg * std::numbers::pi / 180.0)),
      raBusyUntil_(epochMs), decBusyUntil_(epochMs), decPlayMs_(0.0) {}

double SimMount::raArcsecPerMs() const {
    // The RA rate shrinks with cos(declination): at declination 60 degrees it is half the DEC rate
    // for the same guide rate.
    return params_.guideRateRA * kSiderealArcsecPerSecond / 1000.0 * cosDec_;
}

double SimMount::decArcsecPerMs() const {
    return params_.guideRateDE * kSiderealArcsecPerSecond / 1000.0;
}

void SimMount::move(std::int32_t raMs, std::int32_t decMs, bool sameTime, std::int64_t nowMs) {
    // Counted even when both durations are 0.
    ++revision_;
    std::int64_t decEnd = nowMs;
    if (decMs != 0) decEnd = addPulse(false, decMs, std::max(nowMs, decBusyUntil_));
    if (raMs != 0) {
        std::int64_t start = std::max(nowMs, raBusyUntil_);
        // With decMs 0, decEnd is nowMs and RA does not wait.
        if (!sameTime) start = std::max(start, decEnd);
        addPulse(true, raMs, start);
    }
}

std::int64_t SimMount::addPulse(bool ra, std::int32_t ms, std::int64_t startMs) {
    // Taking the absolute value in 64 bits keeps the most negative int32 from overflowing.
    const std::int64_t length = std::abs(static_cast<std::int64_t>(ms));
    const std::int64_t endMs = startMs + length;
    const double sign = ms > 0 ? 1.0 : -1.0;
    std::int64_t movingFrom = startMs;
    if (ra) {
        raBusyUntil_ = endMs;
    } else {
        decBusyUntil_ = endMs;
        // decPlayMs_ is how far the gear sits from the north flank; a northward pulse first
        // closes that gap, a southward one first opens the remaining play.
        const double backlash = params_.backlashMs;
        double dead = 0.0;
        // Example with backlash 200 starting at play 0: south 300 ms loses 200 and moves 100 ms,
        // leaving play 200. Then north 150 ms loses all 150, leaving play 50, and moves nothing.
        if (sign > 0) {
            dead = std::min<double>(length, decPlayMs_);
            decPlayMs_ -= dead;
        } else {
            dead = std::min<double>(length, backlash - decPlayMs_);
            decPlayMs_ += dead;
        }
        movingFrom = startMs + static_cast<std::int64_t>(std::llround(dead));
    }
    // A pulse swallowed by backlash adds no segment, though the axis still reads busy until endMs.
    if (movingFrom < endMs)
        segments_.push_back({ra, movingFrom, endMs, sign * (ra ? raArcsecPerMs() : decArcsecPerMs())});
    return endMs;
}

SkyOffset SimMount::guideOffsetAt(std::int64_t ms) const {
    SkyOffset offset = settled_;
    for (const Segment& s : segments_) {
        // Elapsed time clamped to the segment: nothing before its start, the full length after its
        // end.
        const std::int64_t ran = std::clamp<std::int64_t>(ms - s.startMs, 0, s.endMs - s.startMs);
        (s.ra ? offset.ra : offset.dec) += s.arcsecPerMs * static_cast<double>(ran);
    }
    return offset;
}

SkyOffset SimMount::offsetAt(std::int64_t ms) const {
    SkyOffset offset = guideOffsetAt(ms);
    const double t = static_cast<double>(ms - epochMs_);
    // Phase 0 at the epoch, so the error starts at zero; half the peak-to-peak value is the sine's
    // amplitude.
    const double phase = 2.0 * std::numbers::pi * t / (params_.periodicErrorPeriodS * 1000.0);
    offset.ra += params_.periodicErrorArcsec / 2.0 * std::sin(phase) * cosDec_;
    offset.dec += params_.polarDriftArcsecPerMin * t / 60000.0;
    offset.dec += polarErrorDrift(params_, t / 1000.0);
    return offset;
}

double polarErrorDrift(const MountParams& params, double seconds) {
    // A well-aligned axis skips the trigonometry.
    if (params.polarErrorUpArcmin == 0.0 && params.polarErrorEastArcmin == 0.0) return 0.0;
    // A small tilt of the axis towards hour angle Hp by e changes the star's distance from it by
    // e cos(H - Hp); up is towards the meridian (Hp = 0), east towards Hp = -90 degrees. The sky
    // turns at the sidereal rate.
    const double h0 = params.hourAngleDeg * std::numbers::pi / 180.0;
    // The hour angle advances one full turn per sidereal day.
    const double h = h0 + 2.0 * std::numbers::pi * seconds / kSiderealDaySeconds;
    const double arcmin = params.polarErrorUpArcmin * (std::cos(h) - std::cos(h0)) -
                          params.polarErrorEastArcmin * (std::sin(h) - std::sin(h0));
    return arcmin * 60.0;
}

void SimMount::forgetBefore(std::int64_t ms) {
    // Only segments already over by `ms` fold in; running ones stay, so offsets from `ms` on are
    // unchanged.
    std::erase_if(segments_, [&](const Segment& s) {
        if (s.endMs > ms) return false;
        (s.ra ? settled_.ra : settled_.dec) += s.arcsecPerMs * static_cast<double>(s.endMs - s.startMs);
        return true;
    });
}

} // namespace orrinel::sim
