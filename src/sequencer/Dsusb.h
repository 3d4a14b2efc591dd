#pragma once
// The Shoestring DSUSB shutter adapter of a DSLR: a shutter line, a focus line and a two-colour
// LED, set together by one output byte (USB 0x134A:0x9021, or 0x9026 for the later model). Each
// call changes its line in the byte the adapter holds and sends the whole byte; it answers
// whether the adapter took it. The call names are those of the adapter's own library, where
// "ShutterOpen" starts an exposure (the release contact closes) and "ShutterClose" ends it.

#include "platform/HidOutputPort.h"

#include <cstdint>
#include <memory>

namespace orrinel {

class Dsusb {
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

    explicit Dsusb(std::unique_ptr<HidOutputPort> port);

    // True when either model answers.
    bool DSUSB_Open();
    bool DSUSB_Close();
    bool isOpen() const { return port_->isOpen(); }
    // Every line released, the LED off.
    bool DSUSB_Reset();
    bool DSUSB_ShutterOpen() { return change(Shutter, true); }
    bool DSUSB_ShutterClose() { return change(Shutter, false); }
    bool DSUSB_FocusAssert() { return change(Focus, true); }
    bool DSUSB_FocusDeassert() { return change(Focus, false); }
    bool DSUSB_LEDGreen() { return change(LedRed, false); }
    bool DSUSB_LEDRed() { return change(LedRed, true); }
    bool DSUSB_LEDOn() { return change(LedOn, true); }
    bool DSUSB_LEDOff() { return change(LedOn, false); }
    // Sends the byte it holds again: false once the adapter is gone.
    bool refresh() { return port_->write(state_); }

    std::uint8_t state() const { return state_; }
    QString errorText() const { return port_->errorText(); }

private:
    bool change(std::uint8_t line, bool on);

    std::unique_ptr<HidOutputPort> port_;
    std::uint8_t state_ = 0;
};

} // namespace orrinel
