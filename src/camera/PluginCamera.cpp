#include "camera/PluginCamera.h"

namespace orrinel {

void PluginCamera::ConnectPluginCamera() {}
void PluginCamera::extcamdisconnect() {}

} // namespace orrinel
