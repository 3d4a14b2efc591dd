/*
 * Computes the port changes that switch a long-exposure webcam's lines, as plain values with no
 * port access.
 */
#include "camera/LongExposureLines.h"

namespace orrinel {

std::vector<PortBitChange> parallelLineChanges(LinePhase phase, const ScPortWiring& wiring) {
    const bool readOut = phase == LinePhase::ReadOut;
    std::vector<PortBitChange> changes{{wiring.shutter, readOut}};
    if (wiring.advanced) {
        changes.push_back({wiring.amp, true});
        changes.push_back({wiring.frame1, readOut});
        changes.push_back({wiring.frame2, readOut});
    }
    return changes;
}

int lptSetBit(int value, int bit) {
    if (bit < 0 || bit > 7) return value;
    return value | (1 << bit);
}

int lptClearBit(int value, int bit) {
    if (bit < 0 || bit > 7) return value;
    // The AND with 255 keeps the result within a byte even if value has higher bits, e.g. value
    // 0x1FF with bit 2 gives 0xFB.
    return value & 255 & ~(1 << bit);
}

bool serialLineOn(LinePhase phase, bool inverted) {
    const bool on = phase == LinePhase::ReadOut;
    return inverted ? !on : on;
}

} // namespace orrinel
