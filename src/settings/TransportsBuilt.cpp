/*
 * Answers, for each setting code, whether this build has a transport for that choice of the
 * options dialog; each answer is a fixed comparison with no state, so it can be asked at any time.
 */
#include "settings/TransportsBuilt.h"

#include "settings/GuideSettings.h"

namespace orrinel {

bool mountInterfaceBuilt(int interfaceCode) {
    return interfaceCode == InterfaceAscom || interfaceCode == InterfaceParallel || interfaceCode == InterfaceGpusb ||
           interfaceCode == InterfaceMasterMount || interfaceCode == InterfaceLx200 || interfaceCode == InterfacePlugin;
}

bool captureDriverBuilt(int captureDriver) {
    return captureDriver == CapturePlugin;
}

bool longExposureBuilt(int webcamMode) {
    return webcamMode == 0;
}

// True for every code from 0 to 4 inclusive; a negative code or any code above 4 gives false.
bool shutterControlBuilt(int dlsrMode) {
    return dlsrMode >= 0 && dlsrMode <= 4;
}

} // namespace orrinel
