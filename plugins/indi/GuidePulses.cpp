/*
 * Builds the timed-guide property values for each axis. It also follows one axis's pulse through
 * the phases Idle, Queued, Sent, Busy and Answered, driven by queue, sent, stateReported and tick.
 * All times come from the caller's millisecond clock.
 */
#include "GuidePulses.h"

#include <cstdlib>

namespace orrinel::indi {

TimedGuide decPulse(std::int32_t decMs) {
    // A north pulse goes into TIMED_GUIDE_N and a south pulse into TIMED_GUIDE_S, as a positive
    // length. For example, -300 gives N 0, S 300.
    TimedGuide g{"TELESCOPE_TIMED_GUIDE_NS", "TIMED_GUIDE_N", "TIMED_GUIDE_S"};
    if (decMs > 0) g.first = decMs;
    if (decMs < 0) g.second = -static_cast<double>(decMs);
    return g;
}

TimedGuide raPulse(std::int32_t raMs) {
    // West is the first element here, so 250 gives W 0, E 250.
    TimedGuide g{"TELESCOPE_TIMED_GUIDE_WE", "TIMED_GUIDE_W", "TIMED_GUIDE_E"};
    if (raMs < 0) g.first = -static_cast<double>(raMs);
    if (raMs > 0) g.second = raMs;
    return g;
}

void AxisPulse::queue(std::int32_t ms, bool afterOther) {
    lengthMs_ = static_cast<std::int32_t>(std::llabs(ms));
    signedMs_ = ms;
    afterOther_ = afterOther;
    // A zero length leaves the axis idle, so dueToSend never sends it.
    phase_ = lengthMs_ > 0 ? Phase::Queued : Phase::Idle;
}

void AxisPulse::sent(std::int64_t nowMs) {
    if (phase_ != Phase::Queued) return;
    phase_ = Phase::Sent;
    sentAtMs_ = nowMs;
}

std::string AxisPulse::stateReported(PropertyState state, std::int64_t nowMs) {
    // Reports that arrive while nothing of ours is out, such as another client's pulse, change
    // nothing.
    if (phase_ != Phase::Sent && phase_ != Phase::Busy && phase_ != Phase::Answered) return {};
    switch (state) {
    case PropertyState::Busy:
        phase_ = Phase::Busy;
        return {};
    case PropertyState::Alert:
        phase_ = Phase::Idle;
        return "the driver refused the pulse";
    case PropertyState::Ok:
    case PropertyState::Idle:
        // For example, a pulse sent at 1000 for 500 ms that gets Ok at 1100 becomes Answered, and
        // tick ends it at 1500.
        if (phase_ == Phase::Busy || nowMs - sentAtMs_ >= lengthMs_)
            phase_ = Phase::Idle;
        else
            phase_ = Phase::Answered; // done at once by the driver; over when its time is
        return {};
    }
    return {};
}

std::string AxisPulse::tick(std::int64_t nowMs, std::int64_t graceMs) {
    if (phase_ == Phase::Answered && nowMs - sentAtMs_ >= lengthMs_) phase_ = Phase::Idle;
    if (phase_ != Phase::Sent && phase_ != Phase::Busy) return {};
    // With a length of 500 and a grace of 2000, a pulse sent at 1000 is given up at 3500.
    if (nowMs - sentAtMs_ < lengthMs_ + graceMs) return {};
    const bool busy = phase_ == Phase::Busy;
    phase_ = Phase::Idle;
    return busy ? "the pulse property stays Busy long after the pulse" : "the driver did not answer the pulse";
}

} // namespace orrinel::indi
