#pragma once
// Opening and closing the selected mount interface (GuideSettings::Interface), the COM-port
// probe and the ASCOM check. The Telescope menu's "Connect" check mark (mAscomConnect) is the
// connected state every subsystem asks; the first status-bar panel shows the mount.
//
// Built so far: the parallel port (1) and the plug-in library (6), which connect themselves when
// the settings are loaded. ASCOM, GPUSB, Master Mount and LX200 log their choice and stay
// disconnected until their transports arrive.
//
// The parallel port is opened before it counts as connected: on a machine without one (or
// without the permission to use it) the mount stays disconnected, the log and the status bar say
// why, and a message says it once per run (the settings loader connects again on every load).

#include "mount/MountTransports.h"
#include "platform/SerialPorts.h"

#include <QString>
#include <array>
#include <functional>

namespace orrinel {
class AppContext;

class MountConnection {
public:
    explicit MountConnection(AppContext& ctx);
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

    // Set by CheckAscomPlatform: an ASCOM platform was found.
    bool AscomAvailable = false;
    // Set by portabfragen: COM n (index 1..25) can be opened; the options dialog offers only these.
    std::array<bool, kComPortCount + 1> ComPortAvailable{};
    // How portabfragen tries a serial device (tests replace the real open and close).
    std::function<bool(const QString& device, QString* error)> serialProbe = probeSerialDevice;
    // The ASCOM telescope chooser behind the options dialog's "Setup" button: shows the choice
    // with `current` preselected and returns the identifier chosen ("" when cancelled), or sets
    // `error` to a non-zero error number. Installed by the ASCOM transport; empty until then.
    std::function<QString(const QString& current, int* error)> ascomChooser;
    // What the correction executor moves the mount through (the plug-in library from the start;
    // the others once their connection code opens them).
    MountTransports transports;

private:
    void setStatus(const QString& text);
    bool openParallelPort();

    AppContext& ctx_;
    bool parallelPortWarned_ = false;
};

} // namespace orrinel
