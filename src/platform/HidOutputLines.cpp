/*
 * Holds one byte of line states and sends the whole byte through the owned port after every
 * change.
 */
#include "platform/HidOutputLines.h"

namespace orrinel {

HidOutputLines::HidOutputLines(std::unique_ptr<HidOutputPort> port) : port_(std::move(port)) {}

bool HidOutputLines::open(std::uint16_t vendorId, std::initializer_list<std::uint16_t> productIds) {
    // Cleared before trying ids, so a new opening starts with every line released.
    state_ = 0;
    for (const std::uint16_t productId : productIds)
        if (port_->open(vendorId, productId)) return true;
    return false;
}

void HidOutputLines::close() {
    port_->close();
}

bool HidOutputLines::reset() {
    state_ = 0;
    return port_->write(state_);
}

bool HidOutputLines::set(std::uint8_t lines, bool on) {
    // E.g. held 0x05: set(0x02, true) gives 0x07, then set(0x04, false) gives 0x03.
    state_ = static_cast<std::uint8_t>(on ? state_ | lines : state_ & ~lines);
    return port_->write(state_);
}

} // namespace orrinel
