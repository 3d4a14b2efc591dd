#pragma once
// A USB HID device driven by one-byte output reports (the guide-port, long-exposure and shutter
// adapters of vendor 0x134A), through hidapi's hidraw back end; tests use a recording fake.

#include <QString>
#include <cstdint>

namespace orrinel {

class HidOutputPort {
public:
    virtual ~HidOutputPort() = default;
    // Opens the first device with these ids (closing one opened before); false when none answers.
    virtual bool open(std::uint16_t vendorId, std::uint16_t productId) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // Sends `value` as the device's output report; false when the device did not take it.
    virtual bool write(std::uint8_t value) = 0;
    virtual QString errorText() const = 0;
};

class HidapiOutputPort final : public HidOutputPort {
public:
    HidapiOutputPort() = default;
    ~HidapiOutputPort() override;
    HidapiOutputPort(const HidapiOutputPort&) = delete;
    HidapiOutputPort& operator=(const HidapiOutputPort&) = delete;

    bool open(std::uint16_t vendorId, std::uint16_t productId) override;
    bool isOpen() const override { return device_ != nullptr; }
    void close() override;
    bool write(std::uint8_t value) override;
    QString errorText() const override { return error_; }

private:
    void* device_ = nullptr; // hid_device*
    QString error_;
};

} // namespace orrinel
