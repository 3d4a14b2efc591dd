#include "mount/MountConnection.h"

namespace orrinel {

void MountConnection::portabfragen() {}
void MountConnection::CheckAscomPlatform() {}
void MountConnection::DisconnectFromTeleskope() {}

} // namespace orrinel
