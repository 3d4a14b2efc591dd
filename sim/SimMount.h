#pragma once
// The simulated mount: where the guide star sits on the sky relative to where it started.
//
// The offset has two parts, in arc seconds on the sky:
//   - RA: guide pulses at GuideRateRA x sidereal, plus the periodic error of the RA worm
//     (a sine of the configured peak-to-peak amplitude and period, zero at the start); both are
//     motions of the RA axis, so on the sky they shrink with cos(declination);
//   - DEC: guide pulses at GuideRateDE x sidereal, plus a steady drift (PolarDrift), plus the
//     drift of a misaligned polar axis (polarErrorDrift below).
// DEC backlash: the DEC gear has play worth `backlashMs` of guiding. A pulse first takes up the
// play in its direction and moves the star only after that; pulses in the same direction as
// the last one lose nothing. The play starts taken up towards north (positive DEC).
//
// Pulses run for their duration from the call that starts them. With sameTime both axes start
// at once; otherwise DEC runs first and RA follows when DEC ends. A pulse for an axis that is
// still moving queues behind the running one. Positive pulses move the star towards +RA / +DEC.
//
// Motion is kept as timed segments so offsetAt() can answer for any moment back to the last
// forgetBefore() (the camera averages the position over an exposure that is already over).

#include "sim/SimParams.h"

#include <cstdint>
#include <vector>

namespace orrinel::sim {

struct SkyOffset {
    double ra = 0.0;  // arc seconds on the sky along RA
    double dec = 0.0; // arc seconds along DEC
};

inline constexpr double kSiderealDaySeconds = 86164.0905;

// The DEC drift in arc seconds after `seconds`, of a star that starts at hour angle H0, on a
// mount whose axis points e_up arc minutes above and e_east east of the pole:
//   e_up (cos H - cos H0) - e_east (sin H - sin H0), H = H0 + sidereal turn.
// Near the meridian an axis east of the pole lets the star drift south; in the west an axis too
// high lets it drift south, in the east north: the rates are -e_east w and -+e_up w.
double polarErrorDrift(const MountParams& params, double seconds);

class SimMount {
public:
    SimMount(const MountParams& params, std::int64_t epochMs);

    void move(std::int32_t raMs, std::int32_t decMs, bool sameTime, std::int64_t nowMs);
    bool isMovingRA(std::int64_t nowMs) const { return nowMs < raBusyUntil_; }
    bool isMovingDE(std::int64_t nowMs) const { return nowMs < decBusyUntil_; }

    SkyOffset offsetAt(std::int64_t ms) const;
    // Guide motion alone, without periodic error and drift (tests, calibration checks).
    SkyOffset guideOffsetAt(std::int64_t ms) const;
    // Folds segments that ended before `ms` into the running total; earlier moments can no
    // longer be asked for afterwards.
    void forgetBefore(std::int64_t ms);

    const MountParams& params() const { return params_; }
    // Counts the moves: a frame made before a move may have to be made again.
    std::uint64_t revision() const { return revision_; }
    std::int64_t epochMs() const { return epochMs_; }
    // On-sky arc seconds per millisecond of guiding at the configured rates.
    double raArcsecPerMs() const;
    double decArcsecPerMs() const;

private:
    struct Segment {
        bool ra = true;
        std::int64_t startMs = 0;
        std::int64_t endMs = 0;
        double arcsecPerMs = 0.0; // signed
    };

    std::int64_t addPulse(bool ra, std::int32_t ms, std::int64_t startMs);

    MountParams params_;
    std::int64_t epochMs_;
    double cosDec_;
    std::vector<Segment> segments_;
    SkyOffset settled_; // sum of the segments already folded
    std::int64_t raBusyUntil_ = 0;
    std::int64_t decBusyUntil_ = 0;
    std::uint64_t revision_ = 0;
    double decPlayMs_; // how far the DEC gear sits from its north flank, 0..backlashMs
};

} // namespace orrinel::sim
