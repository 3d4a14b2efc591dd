#pragma once
// The simulated mount as the device peers (the Alpaca telescope, the LX200 serial peer) drive it.
//
// Pulses are timed moves at the guide rate: move(raMs, decMs) with positive values towards east
// and north. Start/stop motions (LX200 ":Mn#" ... ":Qn#", Alpaca MoveAxis) are turned into timed
// moves of the same length by AxisMotion when they stop, scaled by their rate.
//
//   SimPeerMount  a SimMount on a SimClock (the stand-alone peers, on the real clock)
//   tests put the simulator plug-in's own mount behind this interface, so the guide camera sees
//   the pulses the peers receive.

#include "sim/SimClock.h"
#include "sim/SimMount.h"
#include "sim/SimParams.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace orrinel::sim {

class PeerMount {
public:
    virtual ~PeerMount() = default;
    virtual std::int64_t nowMs() const = 0;
    virtual void move(std::int32_t raMs, std::int32_t decMs, bool sameTime) = 0;
    virtual bool isMovingRA() const = 0;
    virtual bool isMovingDE() const = 0;
    // The guide rate of an axis in degrees per second (MoveAxis rates are measured against it).
    virtual double guideRateDegPerSec(bool ra) const = 0;
};

// Start/stop motion of the two axes on top of a PeerMount.
class AxisMotion {
public:
    explicit AxisMotion(PeerMount& mount) : mount_(mount) {}
    // rate in degrees per second, signed (east / north positive); 0 stops the axis.
    void start(bool ra, double rateDegPerSec);
    void stop(bool ra);
    bool moving(bool ra) const { return axes_[ra ? 0 : 1].moving; }

private:
    struct Axis {
        bool moving = false;
        std::int64_t sinceMs = 0;
        double rate = 0.0;
    };
    PeerMount& mount_;
    std::array<Axis, 2> axes_{};
};

constexpr double kSiderealArcsecPerSec = 15.041;

class SimPeerMount final : public PeerMount {
public:
    SimPeerMount(const MountParams& params, const SimClock& clock)
        : clock_(clock), mount_(params, clock.nowMs()) {}
    std::int64_t nowMs() const override { return clock_.nowMs(); }
    void move(std::int32_t raMs, std::int32_t decMs, bool sameTime) override;
    bool isMovingRA() const override { return mount_.isMovingRA(clock_.nowMs()); }
    bool isMovingDE() const override { return mount_.isMovingDE(clock_.nowMs()); }
    double guideRateDegPerSec(bool ra) const override;
    SimMount& mount() { return mount_; }
    // Told of every move (the stand-alone peers print it).
    std::function<void(const std::string&)> log;

private:
    const SimClock& clock_;
    SimMount mount_;
};

} // namespace orrinel::sim
