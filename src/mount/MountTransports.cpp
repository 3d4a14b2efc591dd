/*
 * Supplies the default, immediate ask() of AscomTelescope and the forwarding calls that bind
 * LibraryPluginTelescope to the plug-in library.
 */
#include "mount/MountTransports.h"

#include "camera/PluginLibrary.h"

namespace orrinel {

// Connect and Disconnect both go through setConnected, so success answers true and failure answers
// nothing with lastError(). The reads pass straight through, and done runs before ask returns.
void AscomTelescope::ask(AscomAsk what, std::function<void(AscomAnswer)> done) {
    std::optional<bool> value;
    switch (what) {
    case AscomAsk::Connect:
    case AscomAsk::Disconnect:
        if (setConnected(what == AscomAsk::Connect)) value = true;
        break;
    case AscomAsk::CanPulseGuide:
        value = CanPulseGuide();
        break;
    case AscomAsk::CanMoveAxisRA:
        value = CanMoveAxis(0);
        break;
    case AscomAsk::IsPulseGuiding:
        value = IsPulseGuiding();
        break;
    case AscomAsk::Slewing:
        value = Slewing();
        break;
    }
    done(AscomAnswer{value, value ? 0 : lastError()});
}

// Each override forwards unchanged to the referenced library.
bool LibraryPluginTelescope::tele_IsTeleDriver() {
    return library_.tele_IsTeleDriver();
}
bool LibraryPluginTelescope::tele_IsConnected() {
    return library_.tele_IsConnected();
}
int LibraryPluginTelescope::tele_MOVE(int raMilliseconds, int decMilliseconds, bool sameTime) {
    return library_.tele_MOVE(raMilliseconds, decMilliseconds, sameTime);
}
bool LibraryPluginTelescope::tele_IsMovingRA() {
    return library_.tele_IsMovingRA();
}
bool LibraryPluginTelescope::tele_IsMovingDE() {
    return library_.tele_IsMovingDE();
}
void LibraryPluginTelescope::tele_Setup() {
    library_.tele_Setup();
}

} // namespace orrinel
