#pragma once
// The GPUSB guide-port adapter (USB 0x134A:0x9020): four relay lines for the mount's guide port
// and a two-colour LED, set together by the one output byte the adapter holds. Each call changes
// its bits and sends the whole byte; it answers whether the adapter took it.
//
//   RA- 0x01   RA+ 0x02   Dec- 0x04   Dec+ 0x08   LED red 0x10 (clear: green)   LED on 0x20
//
// The adapter is looked up afresh on every GPUSB_Open, so one plugged in after the start is found
// by the next "Connect". Calls are serialised: a stop may come from the move timer's thread.
// The first report the adapter refuses after an opening (unplugged mid-move) calls onLost on the
// UI thread, once.

#include "mount/MountTransports.h"
#include "platform/HidOutputPort.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace orrinel {

class Gpusb final : public GpusbAdapter {
public:
    static constexpr std::uint16_t kVendorId = 0x134A;
    static constexpr std::uint16_t kProductId = 0x9020;
    enum Line : std::uint8_t {
        RAMinus = 0x01,
        RAPlus = 0x02,
        DecMinus = 0x04,
        DecPlus = 0x08,
        LedRed = 0x10,
        LedOn = 0x20,
    };

    explicit Gpusb(std::unique_ptr<HidOutputPort> port);

    bool GPUSB_Open() override;
    bool GPUSB_Close() override;
    bool GPUSB_Reset() override;
    bool GPUSB_RAPAssert() override { return change(RAPlus, RAPlus); }
    bool GPUSB_RAMAssert() override { return change(RAMinus, RAMinus); }
    bool GPUSB_DecPAssert() override { return change(DecPlus, DecPlus); }
    bool GPUSB_DecMAssert() override { return change(DecMinus, DecMinus); }
    bool GPUSB_RAPDeassert() override { return change(RAPlus, 0); }
    bool GPUSB_RAMDeassert() override { return change(RAMinus, 0); }
    bool GPUSB_DecPDeassert() override { return change(DecPlus, 0); }
    bool GPUSB_DecMDeassert() override { return change(DecMinus, 0); }
    bool GPUSB_AllDirDeassert() override { return change(RAMinus | RAPlus | DecMinus | DecPlus, 0); }
    bool GPUSB_LEDOn() override { return change(LedOn, LedOn); }
    bool GPUSB_LEDOff() override { return change(LedOn, 0); }
    bool GPUSB_LEDRed() override { return change(LedRed, LedRed); }
    bool GPUSB_LEDGreen() override { return change(LedRed, 0); }
    bool stopsFromTimerThread() const override { return true; }

    QString errorText() const;
    std::uint8_t report() const;
    // Called on the UI thread after the first refused report of an opening.
    std::function<void(const QString& why)> onLost;

private:
    // Sets the bits of `mask` to those of `bits` and sends the byte.
    bool change(std::uint8_t mask, std::uint8_t bits);

    std::unique_ptr<HidOutputPort> port_;
    QObject uiThread_;
    mutable std::mutex mutex_;
    std::uint8_t state_ = 0;
    bool lostReported_ = false;
};

} // namespace orrinel
