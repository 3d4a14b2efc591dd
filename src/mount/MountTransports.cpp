#include "mount/MountTransports.h"

#include "camera/PluginLibrary.h"

namespace orrinel {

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
