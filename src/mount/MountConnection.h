#pragma once
// Opening and closing the selected mount interface (GuideSettings::Interface), the COM-port
// probe and the ASCOM check. The Telescope menu's "Connect" check mark (mAscomConnect) is the
// connected state every subsystem asks; the first status-bar panel shows the mount.
//
// Built so far: the parallel port (1) and the plug-in library (6), which connect themselves when
// the settings are loaded. ASCOM, GPUSB, Master Mount and LX200 log their choice and stay
// disconnected until their transports arrive.

#include "mount/MountTransports.h"

#include <QString>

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
    bool connected() const;

    // Set by CheckAscomPlatform: an ASCOM platform was found.
    bool AscomAvailable = false;
    // What the correction executor moves the mount through (the plug-in library from the start;
    // the others once their connection code opens them).
    MountTransports transports;

private:
    void setStatus(const QString& text);

    AppContext& ctx_;
};

} // namespace orrinel
