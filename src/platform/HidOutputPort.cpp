/*
 * Drives a one-byte HID device through hidapi: open() starts the library and opens the first
 * device with the given vendor and product id, write() sends a two-byte report, and every failure
 * leaves hidapi's message, or a fallback text, in error_.
 */
#include "platform/HidOutputPort.h"

#include <hidapi/hidapi.h>

namespace orrinel {
namespace {

QString hidError(hid_device* device) {
    const wchar_t* text = hid_error(device);
    return text ? QString::fromWCharArray(text) : QString();
}

} // namespace

HidapiOutputPort::~HidapiOutputPort() {
    close();
}

bool HidapiOutputPort::open(std::uint16_t vendorId, std::uint16_t productId) {
    // Any device opened before is released first, so a failed open leaves the port closed.
    close();
    if (hid_init() != 0) {
        error_ = QStringLiteral("The USB HID library cannot start");
        return false;
    }
    hid_device* device = hid_open(vendorId, productId, nullptr);
    if (!device) {
        error_ = hidError(nullptr);
        // With no library message, the ids are named in four-digit hex, e.g. vendor 0x134A,
        // product 0x12 gives "No USB device 134a:0012".
        if (error_.isEmpty())
            error_ = QStringLiteral("No USB device %1:%2")
                         .arg(vendorId, 4, 16, QLatin1Char('0'))
                         .arg(productId, 4, 16, QLatin1Char('0'));
        return false;
    }
    device_ = device;
    error_.clear();
    return true;
}

void HidapiOutputPort::close() {
    if (device_) hid_close(static_cast<hid_device*>(device_));
    device_ = nullptr;
}

bool HidapiOutputPort::write(std::uint8_t value) {
    if (!device_) return false;
    // Report number 0 (the device has a single, unnumbered report), then the one data byte.
    const unsigned char report[2] = {0, value};
    // Success only when both bytes were written.
    if (hid_write(static_cast<hid_device*>(device_), report, sizeof report) ==
        static_cast<int>(sizeof report))
        return true;
    error_ = hidError(static_cast<hid_device*>(device_));
    return false;
}

} // namespace orrinel
