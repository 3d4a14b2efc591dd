#pragma once
// The Shoestring LXUSB long-exposure adapter: four output lines for a modified webcam and a
// two-colour LED, set together by one output byte (USB 0x134A:0x9022). Each call changes its
// line in the byte the adapter holds and sends the whole byte; it answers whether the adapter
// took it. The call names are those of the adapter's own library.
//
//   LXUSB_Open()  then  LXUSB_Reset(), LXUSB_LEDGreen(), LXUSB_LEDOn()   (settings load)
//   LXUSB_CCDAmpAssert(), LXUSB_Frame1Assert() / ...Deassert(), ...       (exposures)

#include "platform/HidOutputLines.h"

#include <cstdint>

namespace orrinel {

class Lxusb : public HidOutputLines {
public:
    static constexpr std::uint16_t kVendorId = 0x134A;
    static constexpr std::uint16_t kProductId = 0x9022;
    enum Line : std::uint8_t {
        Frame1 = 0x01,
        Frame2 = 0x02,
        Shutter = 0x04,
        Amp = 0x08,
        LedRed = 0x10, // clear: green
        LedOn = 0x20,
    };

    using HidOutputLines::HidOutputLines;

    bool LXUSB_Open() { return open(kVendorId, {kProductId}); }
    bool LXUSB_Close() {
        close();
        return true;
    }
    // Every line released, the LED off.
    bool LXUSB_Reset() { return reset(); }
    bool LXUSB_LEDGreen() { return set(LedRed, false); }
    bool LXUSB_LEDRed() { return set(LedRed, true); }
    bool LXUSB_LEDOn() { return set(LedOn, true); }
    bool LXUSB_LEDOff() { return set(LedOn, false); }
    bool LXUSB_CCDAmpAssert() { return set(Amp, true); }
    bool LXUSB_CCDAmpDeassert() { return set(Amp, false); }
    bool LXUSB_Frame1Assert() { return set(Frame1, true); }
    bool LXUSB_Frame1Deassert() { return set(Frame1, false); }
    bool LXUSB_Frame2Assert() { return set(Frame2, true); }
    bool LXUSB_Frame2Deassert() { return set(Frame2, false); }
    bool LXUSB_ShutterAssert() { return set(Shutter, true); }
    bool LXUSB_ShutterDeassert() { return set(Shutter, false); }
};

} // namespace orrinel
