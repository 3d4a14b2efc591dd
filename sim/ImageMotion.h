#pragma once
// Seeing as a guide camera sees it: the atmosphere moves the image of every star about its true
// place, continuously, and an exposure records the average of that motion over its duration.
//
// The motion along each image axis is a random process in time (Ornstein-Uhlenbeck: Gaussian,
// with an exponential memory of `correlationS` seconds). It has a part all stars share (the
// whole field moving) and a part of each star's own, each an independent process of the same
// kind. Three numbers describe it:
//   - rms1s:       RMS per axis of the star's position averaged over a 1 s exposure, arc seconds
//                  (the figure a user can measure: the frame-to-frame scatter at 1 s);
//   - correlationS: the memory of the motion; exposures much shorter than it freeze the motion
//                  (scatter near its instantaneous RMS), longer ones average it down
//                  (scatter ~ 1 / sqrt(exposure));
//   - commonShare: the share of the motion's variance all stars have in common, 0..1; the
//                  correlation between two stars' motions.
//
// Use: ImageMotion motion(params, stars, seed); per exposure, expose(startMs, endMs) gives each
// star's mean displacement over it. Exposures are taken in time order; the motion carries on
// between them (the gap is bridged exactly), so the same seed and the same exposure times give
// the same motion, however long the gaps.

#include "sim/StarField.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orrinel::sim {

struct ImageMotionParams {
    double rms1s = 1.5;        // arc seconds RMS per axis at a 1 s exposure
    double correlationS = 0.3; // seconds
    double commonShare = 0.8;  // 0..1
};

struct MotionOffset {
    double x = 0.0; // arc seconds on the sky along the image x axis
    double y = 0.0; // along the image y axis
};

// The RMS per axis of the exposure-averaged position for an exposure of `exposureS` seconds
// (the model's figure the frame-to-frame scatter follows). 0 for a still sky.
double imageMotionRms(const ImageMotionParams& params, double exposureS);

class ImageMotion {
public:
    ImageMotion(const ImageMotionParams& params, std::size_t stars, std::uint64_t seed);

    // Each star's mean displacement over [startMs, endMs] (one entry per star, in the order
    // given at construction). An exposure starting before the end of the last one continues
    // from where the last one ended.
    std::vector<MotionOffset> expose(std::int64_t startMs, std::int64_t endMs);

private:
    // One axis of one part of the motion: its value now and its stationary variance.
    struct Process {
        double value = 0.0;
        double variance = 0.0;
    };

    void advance(Process& p, double seconds);
    double average(Process& p, double seconds);

    double correlationS_;
    std::vector<Process> processes_; // common x, common y, then x and y of each star
    std::int64_t timeMs_ = 0;
    bool started_ = false;
    SimRandom random_;
};

} // namespace orrinel::sim
