#pragma once
// The guide interfaces as the correction executor sees them: one narrow interface per transport,
// with exactly the calls the start and stop primitives issue. The connection code (MountConnection)
// creates and replaces the objects behind them; the executor only uses what is there.
//
//   interface 0  AscomTelescope   the late-bound ASCOM telescope driver (PulseGuide, MoveAxis)
//   interface 1  ParallelPort     (platform/ParallelPort.h) with LptSetBit / LptClearMask
//   interface 2  GpusbAdapter     the GPUSB guide-port adapter's calls
//   interface 3  MountSerialLine  the serial port of the MasterMount ...
//   interface 4  MountSerialLine  ... and of the LX200 (the same port control serves both)
//   interface 6  PluginTelescope  the plug-in library's telescope entry points
//
// Threads. Every call comes from the UI thread, except the stop calls of a running move on a
// transport that declares stopsFromTimerThread(): those come from the move timer's own thread at
// the move's scheduled tick, so a busy UI thread cannot make a pulse long. Such a transport
// serialises its own calls. A call that fails reports it through its result and never throws.
//
// Objects are held by shared_ptr: a stop scheduled on the timer thread keeps its transport alive
// even if the connection code replaces it meanwhile.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace orrinel {

class PluginLibrary;

// What the connection procedure asks of an ASCOM driver, one step at a time. The answer comes
// later for a driver over the network, at once for one that answers in-process.
enum class AscomAsk { Connect, Disconnect, CanPulseGuide, CanMoveAxisRA, IsPulseGuiding, Slewing };
struct AscomAnswer {
    std::optional<bool> value; // nothing: the driver could not be asked, see error
    int error = 0;
};

// The ASCOM telescope driver (on Linux: an Alpaca device). Reads answer nothing when the driver
// could not be asked; actions answer false when they failed. lastError() is the driver's error
// number of the last failed call.
//
// A driver over the network answers the synchronous calls from what it last heard (actions are
// sent in order and their failures come later, through the log and lastError()); the connection
// procedure uses ask(), whose default asks the synchronous calls at once.
class AscomTelescope {
public:
    virtual ~AscomTelescope() = default;
    virtual std::optional<bool> Connected() = 0;
    virtual bool setConnected(bool connected) = 0;
    virtual std::optional<bool> CanPulseGuide() = 0;
    virtual std::optional<bool> CanMoveAxis(int axis) = 0;
    virtual std::optional<bool> IsPulseGuiding() = 0;
    virtual std::optional<bool> Slewing() = 0;
    // direction 0 north, 1 south, 2 east, 3 west; the driver times the pulse.
    virtual bool PulseGuide(int direction, int durationMs) = 0;
    // axis 0 RA, 1 DEC; rate in degrees per second, 0 stops the axis.
    virtual bool MoveAxis(int axis, double rateDegPerSec) = 0;
    virtual int lastError() const = 0;
    virtual bool stopsFromTimerThread() const { return false; }
    // Runs `done` with the answer on the UI thread (possibly before returning).
    virtual void ask(AscomAsk what, std::function<void(AscomAnswer)> done);
};

// The GPUSB adapter's calls; each answers whether it reached the adapter.
class GpusbAdapter {
public:
    virtual ~GpusbAdapter() = default;
    virtual bool GPUSB_Open() = 0;
    virtual bool GPUSB_Close() = 0;
    virtual bool GPUSB_Reset() = 0;
    virtual bool GPUSB_RAPAssert() = 0;
    virtual bool GPUSB_RAMAssert() = 0;
    virtual bool GPUSB_DecPAssert() = 0;
    virtual bool GPUSB_DecMAssert() = 0;
    virtual bool GPUSB_RAPDeassert() = 0;
    virtual bool GPUSB_RAMDeassert() = 0;
    virtual bool GPUSB_DecPDeassert() = 0;
    virtual bool GPUSB_DecMDeassert() = 0;
    virtual bool GPUSB_AllDirDeassert() = 0;
    virtual bool GPUSB_LEDOn() = 0;
    virtual bool GPUSB_LEDOff() = 0;
    virtual bool GPUSB_LEDRed() = 0;
    virtual bool GPUSB_LEDGreen() = 0;
    virtual bool stopsFromTimerThread() const { return false; }
};

// The serial port of the MasterMount and LX200 interfaces (9600 baud, 8N1). Nothing is read back.
class MountSerialLine {
public:
    virtual ~MountSerialLine() = default;
    virtual bool isOpen() const = 0;
    // The bytes as they go on the wire; false when the write failed.
    virtual bool write(const QByteArray& bytes) = 0;
    virtual bool stopsFromTimerThread() const { return false; }
};

// The plug-in library's telescope entry points (the library times the pulses itself).
class PluginTelescope {
public:
    virtual ~PluginTelescope() = default;
    virtual bool tele_IsTeleDriver() = 0;
    virtual bool tele_IsConnected() = 0;
    virtual int tele_MOVE(int raMilliseconds, int decMilliseconds, bool sameTime) = 0;
    virtual bool tele_IsMovingRA() = 0;
    virtual bool tele_IsMovingDE() = 0;
    virtual void tele_Setup() = 0;
};

// The real plug-in telescope: the loaded plug-in library.
class LibraryPluginTelescope final : public PluginTelescope {
public:
    explicit LibraryPluginTelescope(PluginLibrary& library) : library_(library) {}
    bool tele_IsTeleDriver() override;
    bool tele_IsConnected() override;
    int tele_MOVE(int raMilliseconds, int decMilliseconds, bool sameTime) override;
    bool tele_IsMovingRA() override;
    bool tele_IsMovingDE() override;
    void tele_Setup() override;

private:
    PluginLibrary& library_;
};

// The transports of the current connection. An empty pointer is a transport that is not there
// ("scope is nothing", no adapter opened, no serial port).
struct MountTransports {
    std::shared_ptr<AscomTelescope> AscomScope;
    // The driver answered IsPulseGuiding (PulseGuide) or Slewing (MoveAxis) after connecting.
    bool IsPulseGuidingValid = false;
    std::shared_ptr<GpusbAdapter> gpusb;
    std::shared_ptr<MountSerialLine> MastermountCOM;
    std::shared_ptr<PluginTelescope> plugin;
};

} // namespace orrinel
