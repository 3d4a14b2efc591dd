#pragma once
// Loads the simulator plug-in (build/bin/interface.so) into a program context through the real
// loader, and runs its clock by hand: setTimeMs() moves the simulated sky and camera.

#include "app/AppContext.h"
#include "camera/PluginLibrary.h"

#include <QString>
#include <cstdint>
#include <dlfcn.h>

namespace orrinel::test {

inline QString simPluginPath() {
    return QStringLiteral(ORRINEL_BIN_DIR "/interface.so");
}

class SimPlugin {
public:
    // True when the plug-in loaded; the simulation then stands at time 0 until setTimeMs().
    bool load(AppContext& ctx) {
        if (!ctx.plugin->load(simPluginPath())) return false;
        handle_ = dlopen(simPluginPath().toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle_) return false;
        setTime_ = reinterpret_cast<void (*)(std::int64_t)>(dlsym(handle_, "sim_SetTimeMs"));
        if (setTime_) setTime_(0);
        setDefocus_ = reinterpret_cast<void (*)(double)>(dlsym(handle_, "sim_SetDefocus"));
        return setTime_ != nullptr;
    }
    ~SimPlugin() {
        if (handle_) dlclose(handle_);
    }
    void setTimeMs(std::int64_t ms) {
        if (setTime_) setTime_(ms);
    }
    // The simulated focuser: star blur in FWHM arc seconds (0 in focus).
    void setDefocus(double arcsec) {
        if (setDefocus_) setDefocus_(arcsec);
    }

private:
    void* handle_ = nullptr;
    void (*setTime_)(std::int64_t) = nullptr;
    void (*setDefocus_)(double) = nullptr;
};

} // namespace orrinel::test
