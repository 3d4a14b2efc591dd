// A plug-in that says it is a camera and offers nothing else: every other call must be
// answered by the loader as missing.
#include "orrinel_plugin.h"

extern "C" orrinel_flag cap_IsCamDriver(void) {
    return 1;
}
