/*
 * Keeps the adapter's whole output byte in state_ and sends it on every change, under mutex_ so
 * the timer thread and the UI thread never interleave writes. The first failed write after an open
 * queues onLost to uiThread_'s thread.
 */
#include "mount/Gpusb.h"

#include <QMetaObject>

namespace orrinel {

Gpusb::Gpusb(std::unique_ptr<HidOutputPort> port) : port_(std::move(port)) {}

bool Gpusb::GPUSB_Open() {
    std::lock_guard lock(mutex_);
    // Opening forgets the old byte and re-enables the loss report.
    state_ = 0;
    lostReported_ = false;
    return port_->open(kVendorId, kProductId);
}

bool Gpusb::GPUSB_Close() {
    std::lock_guard lock(mutex_);
    port_->close();
    return true;
}

bool Gpusb::GPUSB_Reset() {
    // Mask 0xFF with no bits set turns every relay and the LED off.
    return change(0xFF, 0);
}

QString Gpusb::errorText() const {
    std::lock_guard lock(mutex_);
    return port_->errorText();
}

std::uint8_t Gpusb::report() const {
    std::lock_guard lock(mutex_);
    return state_;
}

bool Gpusb::change(std::uint8_t mask, std::uint8_t bits) {
    QString why;
    {
        std::lock_guard lock(mutex_);
        if (!port_->isOpen()) return false;
        // Example: state 0x21 with change(RAPlus, RAPlus) gives (0x21 & ~0x02) | 0x02 = 0x23.
        const auto next = static_cast<std::uint8_t>((state_ & ~mask) | (bits & mask));
        // state_ changes only when the write succeeds, so it always holds the last byte the
        // adapter accepted.
        if (port_->write(next)) {
            state_ = next;
            return true;
        }
        // Later failures return false without reporting again.
        if (lostReported_) return false;
        lostReported_ = true;
        why = QStringLiteral("GPUSB: ") + port_->errorText();
    }
    // Any thread: the handler runs on the UI thread after this call has returned.
    QMetaObject::invokeMethod(
        &uiThread_,
        [this, why] {
            if (onLost) onLost(why);
        },
        Qt::QueuedConnection);
    return false;
}

} // namespace orrinel
