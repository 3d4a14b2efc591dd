#pragma once
// Runs the simulator on the program's own clock (platform/Clock.h): engine tests that drive the
// program with a ManualClock can hand the same clock to an in-process Simulator, so frames,
// pulses and the program's ticks share one time line. (Header only; include it where the
// engine is linked, as the simulator library itself does not know the program.)

#include "platform/Clock.h"
#include "sim/SimClock.h"

namespace orrinel::sim {

class ProgramClock final : public SimClock {
public:
    explicit ProgramClock(const orrinel::Clock& clock) : clock_(clock) {}
    std::int64_t nowMs() const override { return clock_.monotonicMs(); }

private:
    const orrinel::Clock& clock_;
};

} // namespace orrinel::sim
