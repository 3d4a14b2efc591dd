#pragma once
// The output lines of a one-byte USB HID adapter (the shutter and long-exposure boxes of vendor
// 0x134A): each line is a bit of the one byte the adapter holds. A change sets or clears its bits
// in the held byte and sends the whole byte; it answers whether the adapter took it. The held byte
// follows every change even when the adapter refused it, so the next report that gets through
// carries all the lines as they were asked for.

#include "platform/HidOutputPort.h"

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <memory>

namespace orrinel {

class HidOutputLines {
public:
    explicit HidOutputLines(std::unique_ptr<HidOutputPort> port);

    // Forgets the held byte and opens the first of the product ids that answers, tried in order.
    bool open(std::uint16_t vendorId, std::initializer_list<std::uint16_t> productIds);
    void close();
    bool isOpen() const { return port_->isOpen(); }
    // Every line released: the held byte cleared and sent.
    bool reset();
    // Sets (`on`) or clears the bits of `lines` in the held byte and sends it.
    bool set(std::uint8_t lines, bool on);
    // Sends the held byte again: false once the adapter is gone.
    bool refresh() { return port_->write(state_); }

    std::uint8_t state() const { return state_; }
    QString errorText() const { return port_->errorText(); }

private:
    std::unique_ptr<HidOutputPort> port_;
    std::uint8_t state_ = 0;
};

} // namespace orrinel
