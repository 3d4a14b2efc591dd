#pragma once
// Stand-ins for the ASCOM driver, the GPUSB adapter and the serial port of the serial mounts:
// each records exactly what would go on the wire and when, and can be told to fail. Tests check
// the executor against them; the program uses them for nothing.
//
// "When" is wire().at, in microseconds of the time source given by setTimeSource() (by default the
// steady clock), so tests on a manual clock see their own time. All calls are serialised, so stop
// calls may come from the move timer's thread.

#include "mount/MountTransports.h"

#include <QStringList>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace orrinel {

struct WireEvent {
    QString what;          // a call with its arguments, or the bytes written
    std::int64_t atUs = 0; // time source, microseconds
};

class WireRecorder {
public:
    void setTimeSource(std::function<std::int64_t()> microseconds);
    std::vector<WireEvent> wire() const;
    QStringList texts() const; // wire() without the times
    void clearWire();

protected:
    void record(const QString& what);
    std::int64_t nowUs() const;
    mutable std::recursive_mutex mutex_;

private:
    std::vector<WireEvent> wire_;
    std::function<std::int64_t()> time_;
};

// An ASCOM telescope driver. PulseGuide starts a pulse that IsPulseGuiding reports as running until
// its duration has passed on the time source.
class RecordingAscomTelescope final : public AscomTelescope, public WireRecorder {
public:
    std::optional<bool> Connected() override;
    bool setConnected(bool connected) override;
    std::optional<bool> CanPulseGuide() override;
    std::optional<bool> CanMoveAxis(int axis) override;
    std::optional<bool> IsPulseGuiding() override;
    std::optional<bool> Slewing() override;
    bool PulseGuide(int direction, int durationMs) override;
    bool MoveAxis(int axis, double rateDegPerSec) override;
    int lastError() const override;
    bool stopsFromTimerThread() const override { return offThreadStops; }

    // Behaviour.
    bool connected = true;
    bool canPulseGuide = true;
    bool canMoveAxis = true;
    bool answersIsPulseGuiding = true; // false: IsPulseGuiding cannot be read
    bool pulseNeverEnds = false;       // IsPulseGuiding stays true
    bool failMoves = false;            // PulseGuide and MoveAxis fail with "not connected" (0x407)
    bool offThreadStops = false;

private:
    bool fail(int error);
    std::int64_t pulseEndUs_ = 0;
    int lastError_ = 0;
};

// The GPUSB adapter as its one-byte output report: RA- 0x01, RA+ 0x02, Dec- 0x04, Dec+ 0x08,
// LED red 0x10, LED on 0x20. Each call that reaches the adapter records its name and the report
// it leaves ("GPUSB_RAMAssert 0x21").
class RecordingGpusb final : public GpusbAdapter, public WireRecorder {
public:
    bool GPUSB_Open() override;
    bool GPUSB_Close() override;
    bool GPUSB_Reset() override;
    bool GPUSB_RAPAssert() override;
    bool GPUSB_RAMAssert() override;
    bool GPUSB_DecPAssert() override;
    bool GPUSB_DecMAssert() override;
    bool GPUSB_RAPDeassert() override;
    bool GPUSB_RAMDeassert() override;
    bool GPUSB_DecPDeassert() override;
    bool GPUSB_DecMDeassert() override;
    bool GPUSB_AllDirDeassert() override;
    bool GPUSB_LEDOn() override;
    bool GPUSB_LEDOff() override;
    bool GPUSB_LEDRed() override;
    bool GPUSB_LEDGreen() override;
    bool stopsFromTimerThread() const override { return offThreadStops; }

    std::uint8_t report() const;
    // Calls whose names are listed here fail (return false and change nothing).
    QStringList failing;
    // Every call fails from now on (the adapter was unplugged).
    bool unplugged = false;
    bool offThreadStops = true;

private:
    bool apply(const char* name, std::uint8_t clear, std::uint8_t set);
    std::uint8_t report_ = 0;
};

// The serial port of the MasterMount and LX200 interfaces: records each write as its bytes.
class RecordingSerialLine final : public MountSerialLine, public WireRecorder {
public:
    bool isOpen() const override;
    bool write(const QByteArray& bytes) override;
    bool stopsFromTimerThread() const override { return offThreadStops; }

    bool open = true;
    bool failWrites = false;
    bool offThreadStops = true;
};

} // namespace orrinel
