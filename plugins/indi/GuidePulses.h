#pragma once
// Guide pulses on INDI's timed-guide properties, as plain values.
//
// A pulse goes out as a whole property: TELESCOPE_TIMED_GUIDE_NS with both TIMED_GUIDE_N and
// TIMED_GUIDE_S, TELESCOPE_TIMED_GUIDE_WE with TIMED_GUIDE_W and TIMED_GUIDE_E, the unused
// direction 0 (some drivers keep old values and act on the first non-zero one). Orrinel's signs:
// positive RA is east, positive DEC north.
//
// AxisPulse follows one axis's pulse from tele_MOVE to its end: queued (waiting to be sent, or
// for the DEC pulse to end when the axes run one after the other), sent (the driver has not yet
// answered), busy (the driver reports the property Busy) and back to idle when the driver reports
// it Ok, Idle or Alert. A driver that answers Ok at once (it applies the pulse in one step)
// still has the axis moving for the pulse's length. A driver that never answers, or keeps the property Busy, cannot hold the
// axis forever: `graceMs` after the pulse should have ended the axis counts as idle again and the
// step says why.

#include <cstdint>
#include <string>

namespace orrinel::indi {

struct TimedGuide {
    const char* property;
    const char* firstElement;
    const char* secondElement;
    double first = 0;  // milliseconds
    double second = 0; // milliseconds
};

// DEC: N for positive (north), S for negative.
TimedGuide decPulse(std::int32_t decMs);
// RA: E for positive (east), W for negative.
TimedGuide raPulse(std::int32_t raMs);

// What the driver reports for the pulse property (INDI's IPState values).
enum class PropertyState { Idle = 0, Ok = 1, Busy = 2, Alert = 3 };

class AxisPulse {
public:
    enum class Phase { Idle, Queued, Sent, Busy, Answered };

    // A new pulse of ms milliseconds (signed as in tele_MOVE); `afterOther`: wait until the other axis is idle.
    void queue(std::int32_t ms, bool afterOther);
    // True when the pulse may go out now.
    bool dueToSend(bool otherAxisIdle) const { return phase_ == Phase::Queued && (!afterOther_ || otherAxisIdle); }
    void sent(std::int64_t nowMs);
    // The property's new state; a text when the pulse ended badly.
    std::string stateReported(PropertyState state, std::int64_t nowMs);
    // Time passing; a text when the pulse was given up.
    std::string tick(std::int64_t nowMs, std::int64_t graceMs);
    // The connection went away: a pulse not yet sent is dropped, one sent is taken as done.
    void drop() { phase_ = Phase::Idle; }

    bool moving() const { return phase_ != Phase::Idle; }
    Phase phase() const { return phase_; }
    std::int32_t lengthMs() const { return lengthMs_; }
    // The pulse as queued, with its sign.
    std::int32_t signedMs() const { return signedMs_; }

private:
    Phase phase_ = Phase::Idle;
    bool afterOther_ = false;
    std::int32_t lengthMs_ = 0;
    std::int32_t signedMs_ = 0;
    std::int64_t sentAtMs_ = 0;
};

} // namespace orrinel::indi
