#pragma once
// The whole simulated set-up in one object: a mount carrying a star field in front of a camera,
// all on one clock. The plug-in holds one of these; tests build their own on a ManualSimClock.
//
//   ManualSimClock clock;
//   Simulator sim(params, clock);
//   sim.mount().move(500, 0, true, clock.nowMs());
//   sim.camera().startExposure(); clock.advanceMs(1000); sim.camera().readImage(buffer);

#include "sim/SimCamera.h"
#include "sim/SimClock.h"
#include "sim/SimMount.h"
#include "sim/SimParams.h"

namespace orrinel::sim {

class Simulator {
public:
    Simulator(const SimParams& params, const SimClock& clock)
        : params_(params), clock_(clock), mount_(params.mount, clock.nowMs()),
          camera_(params, clock, mount_) {}
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    const SimParams& params() const { return params_; }
    const SimClock& clock() const { return clock_; }
    SimMount& mount() { return mount_; }
    SimCamera& camera() { return camera_; }

private:
    SimParams params_;
    const SimClock& clock_;
    SimMount mount_;
    SimCamera camera_;
};

} // namespace orrinel::sim
