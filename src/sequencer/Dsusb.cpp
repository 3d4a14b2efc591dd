/*
 * Keeps the adapter's output byte in state_ and sends the whole byte through the port on each
 * change; opening clears the byte and tries product id 0x9021, then 0x9026.
 */
#include "sequencer/Dsusb.h"

namespace orrinel {

Dsusb::Dsusb(std::unique_ptr<HidOutputPort> port) : port_(std::move(port)) {}

bool Dsusb::DSUSB_Open() {
    state_ = 0;
    return port_->open(kVendorId, kProductId) || port_->open(kVendorId, kProductIdLater);
}

bool Dsusb::DSUSB_Close() {
    port_->close();
    return true;
}

bool Dsusb::DSUSB_Reset() {
    state_ = 0;
    return port_->write(state_);
}

bool Dsusb::change(std::uint8_t line, bool on) {
    state_ = static_cast<std::uint8_t>(on ? state_ | line : state_ & ~line);
    return port_->write(state_);
}

} // namespace orrinel
