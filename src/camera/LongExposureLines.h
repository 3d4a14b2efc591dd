#pragma once
// The control lines of a webcam with the long-exposure modification, as plain values: which
// lines each adapter switches, in which order, for the exposing and the read-out state.
//
//   line        exposing   read-out
//   shutter     clear      set
//   amplifier   set        set
//   frame 1     clear      set
//   frame 2     clear      set
//
// The parallel port switches the shutter bit, then (only with the advanced wiring) the
// amplifier, frame 1 and frame 2 bits, each a read-modify-write of the whole data byte so the
// other lines on the port keep their values. The serial port drives one handshake line, off while
// exposing and on for read-out (the other way round when inverted).

#include <cstdint>
#include <vector>

namespace orrinel {

enum class LinePhase { Exposing, ReadOut };

// Bit numbers 0..7 of the SC lines on the port's data byte.
struct ScPortWiring {
    int shutter = 0;
    int amp = 0;
    int frame1 = 0;
    int frame2 = 0;
    bool advanced = false; // amplifier and frame lines are wired too
};

struct PortBitChange {
    int bit = 0;
    bool set = false;
    bool operator==(const PortBitChange&) const = default;
};

// The bit changes of a switch to `phase`, in the order they go to the port.
std::vector<PortBitChange> parallelLineChanges(LinePhase phase, const ScPortWiring& wiring);

// Read-modify-write helpers of the port byte: value OR 2^bit, and value AND 255 AND NOT 2^bit.
// A bit outside 0..7 names no line of the byte and leaves the value as it was.
int lptSetBit(int value, int bit);
int lptClearBit(int value, int bit);

// The serial handshake line's state in `phase`.
bool serialLineOn(LinePhase phase, bool inverted);

} // namespace orrinel
