#pragma once
// The Shoestring LXUSB long-exposure adapter: four output lines for a modified webcam and a
// two-colour LED, set together by one output byte (USB 0x134A:0x9022). Each call changes its
// line in the byte the adapter holds and sends the whole byte; it answers whether the adapter
// took it. The call names are those of the adapter's own library.
//
//   LXUSB_Open()  then  LXUSB_Reset(), LXUSB_LEDGreen(), LXUSB_LEDOn()   (settings load)
//   LXUSB_CCDAmpAssert(), LXUSB_Frame1Assert() / ...Deassert(), ...       (exposures)

#include "platform/HidOutputPort.h"

#include <cstdint>
#include <memory>

namespace orrinel {

class Lxusb {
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

    explicit Lxusb(std::unique_ptr<HidOutputPort> port);

    bool LXUSB_Open();
    bool LXUSB_Close();
    bool isOpen() const { return port_->isOpen(); }
    // Every line released, the LED off.
    bool LXUSB_Reset();
    bool LXUSB_LEDGreen() { return change(LedRed, false); }
    bool LXUSB_LEDRed() { return change(LedRed, true); }
    bool LXUSB_LEDOn() { return change(LedOn, true); }
    bool LXUSB_LEDOff() { return change(LedOn, false); }
    bool LXUSB_CCDAmpAssert() { return change(Amp, true); }
    bool LXUSB_CCDAmpDeassert() { return change(Amp, false); }
    bool LXUSB_Frame1Assert() { return change(Frame1, true); }
    bool LXUSB_Frame1Deassert() { return change(Frame1, false); }
    bool LXUSB_Frame2Assert() { return change(Frame2, true); }
    bool LXUSB_Frame2Deassert() { return change(Frame2, false); }
    bool LXUSB_ShutterAssert() { return change(Shutter, true); }
    bool LXUSB_ShutterDeassert() { return change(Shutter, false); }

    std::uint8_t state() const { return state_; }
    QString errorText() const { return port_->errorText(); }

private:
    bool change(std::uint8_t line, bool on);

    std::unique_ptr<HidOutputPort> port_;
    std::uint8_t state_ = 0;
};

} // namespace orrinel
