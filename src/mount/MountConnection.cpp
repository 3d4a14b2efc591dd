#include "mount/MountConnection.h"

namespace orrinel {

void MountConnection::portabfragen() {}
void MountConnection::CheckAscomPlatform() {}
void MountConnection::DisconnectFromTeleskope() {}
void MountConnection::InitTelescope() {}

} // namespace orrinel
