/*
 * Keeps the adapter's output byte in state_; each change sets or clears its line bits and writes
 * the whole byte, and both opening and resetting start from zero.
 */
#include "camera/Lxusb.h"

namespace orrinel {

Lxusb::Lxusb(std::unique_ptr<HidOutputPort> port) : port_(std::move(port)) {}

bool Lxusb::LXUSB_Open() {
    state_ = 0;
    return port_->open(kVendorId, kProductId);
}

bool Lxusb::LXUSB_Close() {
    port_->close();
    return true;
}

bool Lxusb::LXUSB_Reset() {
    state_ = 0;
    return port_->write(state_);
}

bool Lxusb::change(std::uint8_t line, bool on) {
    state_ = static_cast<std::uint8_t>(on ? state_ | line : state_ & ~line);
    return port_->write(state_);
}

} // namespace orrinel
