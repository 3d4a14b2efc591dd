#pragma once
// The Shoestring DSUSB shutter adapter of a DSLR: a shutter line, a focus line and a two-colour
// LED, set together by one output byte (USB 0x134A:0x9021, or 0x9026 for the later model). Each
// call changes its line in the byte the adapter holds and sends the whole byte; it answers
// whether the adapter took it. The call names are those of the adapter's own library, where
// "ShutterOpen" starts an exposure (the release contact closes) and "ShutterClose" ends it.

#include "platform/HidOutputLines.h"

#include <cstdint>

namespace orrinel {

class Dsusb : public HidOutputLines {
public:
    static constexpr std::uint16_t kVendorId = 0x134A;
    static constexpr std::uint16_t kProductId = 0x9021;
    static constexpr std::uint16_t kProductIdLater = 0x9026;
    enum Line : std::uint8_t {
        Shutter = 0x01,
        Focus = 0x02,
        LedRed = 0x10, // clear: green
        LedOn = 0x20,
    };

    using HidOutputLines::HidOutputLines;

    // True when either model answers.
    bool DSUSB_Open() { return open(kVendorId, {kProductId, kProductIdLater}); }
    bool DSUSB_Close() {
        close();
        return true;
    }
    // Every line released, the LED off.
    bool DSUSB_Reset() { return reset(); }
    bool DSUSB_ShutterOpen() { return set(Shutter, true); }
    bool DSUSB_ShutterClose() { return set(Shutter, false); }
    bool DSUSB_FocusAssert() { return set(Focus, true); }
    bool DSUSB_FocusDeassert() { return set(Focus, false); }
    bool DSUSB_LEDGreen() { return set(LedRed, false); }
    bool DSUSB_LEDRed() { return set(LedRed, true); }
    bool DSUSB_LEDOn() { return set(LedOn, true); }
    bool DSUSB_LEDOff() { return set(LedOn, false); }
};

} // namespace orrinel
