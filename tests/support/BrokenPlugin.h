#pragma once
// Loads the deliberately misbehaving plug-in (build/bin/testplugins/broken.so) into a program
// context through the real loader and chooses its misbehaviour (see plugins/broken/broken.cpp).
// It also becomes the plug-in the settings loader probes, so a start-up with capture driver 3
// keeps it as its camera.

#include "app/AppContext.h"
#include "camera/PluginLibrary.h"

#include <QString>
#include <cstdint>
#include <dlfcn.h>

namespace orrinel::test {

inline QString brokenPluginPath() {
    return QStringLiteral(ORRINEL_BIN_DIR "/testplugins/broken.so");
}

// The misbehaviours of the broken plug-in.
enum BrokenMode : int {
    BrokenAbsurd = 0,
    BrokenFailing = 1,
    BrokenEndless = 2,
    BrokenThrows = 3,
    BrokenLongTexts = 4,
    BrokenGrows = 5,
    BrokenUnreadable = 6,
    BrokenDeepens = 7,
    BrokenShallows = 8,
};

// The value the broken plug-in gives pixel (x, y) of every frame it delivers.
inline int brokenPixel(int x, int y, int depth) {
    return depth == 16 ? 1000 + 7 * x + 13 * y : (x + 3 * y) % 200 + 20;
}

class BrokenPlugin {
public:
    bool load(AppContext& ctx, int mode) {
        PluginLibrary::setOverridePath(brokenPluginPath());
        if (!ctx.plugin->load(brokenPluginPath())) return false;
        handle_ = dlopen(brokenPluginPath().toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle_) return false;
        auto setMode = reinterpret_cast<void (*)(std::int32_t)>(dlsym(handle_, "broken_SetMode"));
        setupCalls_ = reinterpret_cast<std::int32_t (*)()>(dlsym(handle_, "broken_SetupCalls"));
        if (!setMode || !setupCalls_) return false;
        setMode(mode);
        return true;
    }
    ~BrokenPlugin() {
        if (handle_) dlclose(handle_);
    }
    int setupCalls() const { return setupCalls_ ? setupCalls_() : -1; }

private:
    void* handle_ = nullptr;
    std::int32_t (*setupCalls_)() = nullptr;
};

} // namespace orrinel::test
