/*
 * Lets start/stop axis motions end as single timed guide-rate moves, and backs SimPeerMount with a
 * SimMount read on its clock, logging where each move leaves the guide offset.
 */
#include "sim/peers/PeerMount.h"

#include <cmath>
#include <cstdio>

namespace orrinel::sim {

void AxisMotion::start(bool ra, double rateDegPerSec) {
    if (rateDegPerSec == 0.0) {
        stop(ra);
        return;
    }
    // Stopping first books the time already run at the old rate as a move, so the new rate counts
    // from now.
    stop(ra); // a new rate ends the motion at the old one
    Axis& a = axes_[ra ? 0 : 1];
    a = Axis{true, mount_.nowMs(), rateDegPerSec};
}

void AxisMotion::stop(bool ra) {
    Axis& a = axes_[ra ? 0 : 1];
    if (!a.moving) return;
    a.moving = false;
    const double guideRate = mount_.guideRateDegPerSec(ra);
    if (guideRate <= 0.0) return;
    // Elapsed time is scaled by rate over guide rate: 1500 ms at twice the guide rate becomes a
    // 3000 ms move, and a negative rate a negative one.
    const double ms = static_cast<double>(mount_.nowMs() - a.sinceMs) * a.rate / guideRate;
    const auto guideMs = static_cast<std::int32_t>(std::lround(ms));
    if (guideMs == 0) return;
    mount_.move(ra ? guideMs : 0, ra ? 0 : guideMs, true);
}

void SimPeerMount::move(std::int32_t raMs, std::int32_t decMs, bool sameTime) {
    mount_.move(raMs, decMs, sameTime, clock_.nowMs());
    if (!log) return;
    // The offset is read at now plus both durations added, after the whole move.
    const SkyOffset o = mount_.guideOffsetAt(clock_.nowMs() + std::abs(raMs) + std::abs(decMs));
    char line[160];
    std::snprintf(line, sizeof line, "move RA %+d ms, DEC %+d ms -> guide offset RA %+.2f\", DEC %+.2f\"", raMs, decMs,
                  o.ra, o.dec);
    log(line);
}

double SimPeerMount::guideRateDegPerSec(bool ra) const {
    const MountParams& p = mount_.params();
    // The parameter is taken as a fraction of the sidereal rate: arcseconds per second over 3600
    // gives degrees per second.
    return (ra ? p.guideRateRA : p.guideRateDE) * kSiderealArcsecPerSec / 3600.0;
}

} // namespace orrinel::sim
