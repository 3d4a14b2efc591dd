#pragma once
// Recording fakes of the serial handshake lines and of a one-byte USB HID adapter (a pseudo
// terminal carries no DTR/RTS and this machine has no virtual HID). Each change is reported to
// the recorder ("DTR=1", "RTS=0", "hid=0x2c") so tests see it in order with everything else.

#include "platform/HidOutputPort.h"
#include "platform/SerialLines.h"

#include <QString>
#include <algorithm>
#include <functional>
#include <vector>

namespace orrinel::test {

using Recorder = std::function<void(const QString&)>;

class FakeSerialLines final : public SerialLines {
public:
    explicit FakeSerialLines(Recorder record = {}) : record_(std::move(record)) {}
    int openError = 0; // what open() answers
    QString device;    // the device last opened
    bool dtr = false;
    bool rts = false;
    int opens = 0;
    int closes = 0;

    int open(const QString& path) override {
        device = path;
        ++opens;
        open_ = openError == 0;
        return openError;
    }
    bool isOpen() const override { return open_; }
    void close() override {
        if (open_) ++closes;
        open_ = false;
    }
    bool setDTR(bool on) override {
        if (!open_) return false;
        dtr = on;
        if (record_) record_(QStringLiteral("DTR=%1").arg(on ? 1 : 0));
        return true;
    }
    bool setRTS(bool on) override {
        if (!open_) return false;
        rts = on;
        if (record_) record_(QStringLiteral("RTS=%1").arg(on ? 1 : 0));
        return true;
    }
    QString errorText() const override {
        return openError ? QStringLiteral("No such file or directory") : QString();
    }

private:
    Recorder record_;
    bool open_ = false;
};

class FakeHidPort final : public HidOutputPort {
public:
    explicit FakeHidPort(Recorder record = {}) : record_(std::move(record)) {}
    bool present = true;     // a device answers open()
    bool failWrites = false; // the device stopped taking reports
    std::vector<std::uint16_t> absentProducts; // product ids that never answer
    std::uint16_t vendor = 0, product = 0;     // the ids last asked for
    std::vector<std::uint16_t> productsTried;  // every product id asked for, in order
    std::vector<std::uint8_t> writes;

    bool open(std::uint16_t vendorId, std::uint16_t productId) override {
        vendor = vendorId;
        product = productId;
        productsTried.push_back(productId);
        open_ = present && std::find(absentProducts.begin(), absentProducts.end(), productId) ==
                               absentProducts.end();
        return open_;
    }
    bool isOpen() const override { return open_; }
    void close() override { open_ = false; }
    bool write(std::uint8_t value) override {
        if (!open_ || failWrites) return false;
        writes.push_back(value);
        if (record_) record_(QStringLiteral("hid=0x%1").arg(value, 2, 16, QLatin1Char('0')));
        return true;
    }
    QString errorText() const override {
        return open_ ? QStringLiteral("write failed") : QStringLiteral("not found");
    }

private:
    Recorder record_;
    bool open_ = false;
};

} // namespace orrinel::test
