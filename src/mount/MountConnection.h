#pragma once
// Opening and closing the selected mount interface (GuideSettings::Interface), the COM-port
// probe and the ASCOM check. The Telescope menu's "Connect" check mark (mAscomConnect) is the
// connected state every subsystem asks; the first status-bar panel shows the mount.
//
//   0 ASCOM         an Alpaca telescope device ([ASCOM] Scope = "host:port/N"); the user connects
//   1 parallel port ppdev; connects itself when the settings are loaded
//   2 GPUSB         the USB guide-port adapter through hidapi; the user connects
//   3 Master Mount  serial port MasterMountPort; the user connects
//   4 LX200         serial port LX200Port; the user connects; "#:RG#" first, "#:Q#" last
//   6 plug-in       the plug-in library's telescope; connects itself
//
// The ASCOM connection runs over the network: ConnectToTeleskope starts it and the device's
// answers carry it on (engine states, nothing waits on the UI thread); until it ends the status
// bar says "Telescope: connecting...". Disconnecting or reloading the settings meanwhile drops it.
//
// A transport that goes away while connected (a serial adapter unplugged, the GPUSB pulled, an
// Alpaca device that stops answering) unticks "Connect" with a log line; the user is told once
// per connection.
//
// The parallel port is opened before it counts as connected: on a machine without one (or
// without the permission to use it) the mount stays disconnected, the log and the status bar say
// why, and a message says it once per run (the settings loader connects again on every load).

#include "mount/MountTransports.h"
#include "platform/SerialPorts.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orrinel {
class AppContext;
class Gpusb;
class HidOutputPort;
class SerialMountPort;

class MountConnection {
public:
    explicit MountConnection(AppContext& ctx);
    ~MountConnection();
    void portabfragen();
    void CheckAscomPlatform();
    // Prepares the chosen interface after every settings load.
    void InitTelescope();
    void ConnectToTeleskope();
    void DisconnectFromTeleskope();
    bool ConnectPluginTelescope();
    // Telescope > Connect.
    void mAscomConnect_Click();
    // Telescope > Setup: the plug-in mount's own set-up dialog.
    void mTeleSetup_Click();
    bool connected() const;
    // An ASCOM connection has been started and the device has not answered all of it yet.
    bool connecting() const { return ascomConnecting_; }

    // Set by CheckAscomPlatform: an ASCOM platform was found.
    bool AscomAvailable = false;
    // Set by portabfragen: COM n (index 1..25) can be opened; the options dialog offers only these.
    std::array<bool, kComPortCount + 1> ComPortAvailable{};
    // How portabfragen tries a serial device (tests replace the real open and close).
    std::function<bool(const QString& device, QString* error)> serialProbe = probeSerialDevice;
    // The ASCOM telescope chooser behind the options dialog's "Setup" button: shows the choice
    // with `current` preselected and returns the identifier chosen ("" when cancelled), or sets
    // `error` to a non-zero error number. The window layer installs the Alpaca chooser.
    std::function<QString(const QString& current, int* error)> ascomChooser;

    // The outside world, replaceable by tests.
    // The ASCOM platform's version text; nothing when there is no platform.
    std::function<std::optional<QString>()> ascomPlatformVersion;
    // The driver for an identifier, or nothing with `error` set (unknown identifier).
    std::function<std::shared_ptr<AscomTelescope>(const QString& identifier, int* error)> makeAscomTelescope;
    std::function<std::shared_ptr<SerialMountPort>()> makeSerialPort;
    // Time limits of the Alpaca device's calls (tests shorten them).
    int alpacaCallTimeoutMs = 3000;
    int alpacaConnectTimeoutMs = 10000;
    std::function<std::unique_ptr<HidOutputPort>()> makeGpusbPort;

    // What the correction executor moves the mount through (the plug-in library from the start;
    // the others once their connection code opens them).
    MountTransports transports;

    // The number reported for a serial port number that stands for no device.
    static constexpr int kInvalidPortNumber = 8002;

private:
    void setStatus(const QString& text);
    bool openParallelPort();
    void showMoveFrames();
    QString command(const QString& key, const QString& english) const;

    void setSerialPort(int port, const QString& logPrefix);
    bool openSerialPort(const QString& logPrefix);
    void serialPortMessage(int port, const QString& detail);
    void connectGpusb();
    void connectAscom();
    void ascomCapabilityAnswered(const std::shared_ptr<AscomTelescope>& scope, int generation, AscomAnswer answer);
    void ascomProbeAnswered(int generation, AscomAnswer answer);
    void ascomError(int error);
    void disconnectAscom();
    void transportLost(int interfaceCode, const QString& why);

    AppContext& ctx_;
    bool parallelPortWarned_ = false;
    std::shared_ptr<SerialMountPort> serial_;
    int serialPortNumber_ = 0;
    QString serialDevice_;
    int serialSetError_ = 0;
    std::shared_ptr<Gpusb> gpusb_;
    std::vector<std::weak_ptr<class AlpacaTelescope>> alpacas_; // made here, let go of on destruction
    bool ascomConnecting_ = false;
    int ascomGeneration_ = 0;
    bool lossTold_ = false;
};

} // namespace orrinel
