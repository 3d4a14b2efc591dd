// A plug-in that misbehaves on purpose, to prove the program survives it. The test-only entry
// point broken_SetMode chooses how:
//   0 absurd sizes: negative width, huge height, 12-bit depth, NaN and negative pixel sizes
//   1 failures: every call answers its error value (Init 0, Connect -3, no exposure starts...)
//   2 endless: exposures start but never finish, reads never succeed
//   3 throws: every call throws a C++ exception
//   4 long texts: names run far past their buffers' 60 bytes, without a terminator
//   5 grows: reports 64x64x16 until an exposure starts, then 128x128
//   6 unreadable: exposures start and end, but every read fails
//   7 deepens: reports 64x64 at 8 bits until an exposure starts, then at 16 bits
//   8 shallows: reports 64x64 at 16 bits until an exposure starts, then at 8 bits
// Frames that are read hold known pixel values (brokenPixel below) so tests can tell a frame
// stored correctly from a corrupted one. broken_SetupCalls counts the calls of tele_Setup.
#include "orrinel_plugin.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

enum Mode {
    Absurd = 0,
    Failing = 1,
    Endless = 2,
    Throws = 3,
    LongTexts = 4,
    Grows = 5,
    Unreadable = 6,
    Deepens = 7,
    Shallows = 8
};
int mode = Absurd;
bool started = false;
int setupCalls = 0;

int32_t depthNow() {
    switch (mode) {
    case Absurd:
        return 12;
    case Failing:
        return 0;
    case Grows:
        return 16;
    case Deepens:
        return started ? 16 : 8;
    case Shallows:
        return started ? 8 : 16;
    default:
        return 8;
    }
}

// The value of pixel (x, y) in every frame this plug-in delivers, at the given depth.
int brokenPixel(int x, int y, int depth) {
    return depth == 16 ? 1000 + 7 * x + 13 * y : (x + 3 * y) % 200 + 20;
}

void fillFrame(void* buffer, int width, int height, int depth) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int v = brokenPixel(x, y, depth);
            if (depth == 16) {
                bytes[2 * (y * width + x)] = static_cast<unsigned char>(v & 0xFF);
                bytes[2 * (y * width + x) + 1] = static_cast<unsigned char>(v >> 8);
            } else {
                bytes[y * width + x] = static_cast<unsigned char>(v);
            }
        }
}

void maybeThrow() {
    if (mode == Throws) throw std::runtime_error("broken plug-in refuses");
}

void text(char* buffer) {
    maybeThrow();
    if (mode == LongTexts) {
        std::memset(buffer, 'X', 200); // no terminator, far past 60 bytes
        return;
    }
    std::strcpy(buffer, "Broken test plug-in");
}

int32_t size(int32_t absurd, int32_t normal) {
    maybeThrow();
    switch (mode) {
    case Absurd:
        return absurd;
    case Failing:
        return 0;
    case Grows:
        return started ? 128 : 64;
    case Deepens:
    case Shallows:
        return 64;
    default:
        return normal;
    }
}

} // namespace

extern "C" {

ORRINEL_PLUGIN_EXPORT void broken_SetMode(int32_t m);
void broken_SetMode(int32_t m) {
    mode = m;
    started = false;
}
ORRINEL_PLUGIN_EXPORT int32_t broken_SetupCalls(void);
int32_t broken_SetupCalls(void) {
    return setupCalls;
}

orrinel_flag cap_IsCamDriver(void) {
    maybeThrow();
    return 1;
}
void cap_GetName(char* buffer) {
    text(buffer);
}
void cap_GetInfo(char* buffer) {
    text(buffer);
}
orrinel_flag cap_Init(intptr_t, const char*) {
    maybeThrow();
    return mode == Failing ? 0 : 1;
}
orrinel_flag cap_HasSetup(void) {
    maybeThrow();
    return 0;
}
orrinel_flag cap_HasFormatSettings(void) {
    maybeThrow();
    return 0;
}
int32_t cap_CanSubframes(void) {
    maybeThrow();
    return mode == Absurd ? -7 : 0;
}
orrinel_flag cap_CanCooling(void) {
    maybeThrow();
    return 0;
}
int32_t cap_CanChangeExpouretime(void) {
    maybeThrow();
    return mode == Failing ? -1 : 1;
}
int32_t cap_CanChangeGain(void) {
    maybeThrow();
    return mode == Failing ? -1 : 1;
}
float cap_AspectX(void) {
    maybeThrow();
    return mode == Absurd ? std::numeric_limits<float>::quiet_NaN() : 5.6f;
}
float cap_AspectY(void) {
    maybeThrow();
    return mode == Absurd ? -3.0f : 5.6f;
}
int32_t cap_Connect(void) {
    maybeThrow();
    return mode == Failing ? -3 : 0;
}
int32_t cap_GetWidth(void) {
    return size(-5, 640);
}
int32_t cap_GetHeight(void) {
    return size(100000, 480);
}
int32_t cap_outputdepth(void) {
    maybeThrow();
    return depthNow();
}
void cap_SetExposureTime(int32_t) {
    maybeThrow();
}
void cap_SetGain(int32_t) {
    maybeThrow();
}
orrinel_flag cap_StartExposure(void) {
    maybeThrow();
    if (mode == Failing) return 0;
    started = true;
    return 1;
}
orrinel_flag cap_IsExposing(void) {
    maybeThrow();
    return mode == Endless ? 1 : 0;
}
int32_t cap_ReadImage(void* buffer) {
    maybeThrow();
    if (mode == Failing) return -1;
    if (mode == Endless || mode == Unreadable) return 1;
    if (mode == Grows) {
        std::memset(buffer, 0x55, 128 * 128 * 2); // what it now claims; far more than before
        return 0;
    }
    if (mode == Deepens || mode == Shallows) fillFrame(buffer, 64, 64, depthNow());
    return 0;
}
void cap_SetSubframe(int32_t, int32_t, int32_t, int32_t, orrinel_flag) {
    maybeThrow();
}
void cap_KillSubframe(void) {
    maybeThrow();
}
void cap_Close(void) {
    maybeThrow();
}
void cap_Exit(void) {
    maybeThrow();
}

orrinel_flag tele_IsTeleDriver(void) {
    maybeThrow();
    return 1;
}
void tele_GetName(char* buffer) {
    text(buffer);
}
void tele_GetInfo(char* buffer) {
    text(buffer);
}
orrinel_flag tele_Init(intptr_t, const char*) {
    maybeThrow();
    return mode == Failing ? 0 : 1;
}
orrinel_flag tele_HasSetup(void) {
    maybeThrow();
    return mode == Failing ? 0 : 1;
}
void tele_Setup(void) {
    maybeThrow();
    ++setupCalls;
}
int32_t tele_Connect(void) {
    maybeThrow();
    return mode == Failing ? -1 : 0;
}
orrinel_flag tele_IsConnected(void) {
    maybeThrow();
    return mode == Failing ? 0 : 1;
}
int32_t tele_MOVE(int32_t, int32_t, orrinel_flag) {
    maybeThrow();
    return mode == Failing ? -1 : 0;
}
orrinel_flag tele_IsMovingRA(void) {
    maybeThrow();
    return mode == Endless ? 1 : 0;
}
orrinel_flag tele_IsMovingDE(void) {
    maybeThrow();
    return mode == Endless ? 1 : 0;
}
void tele_Close(void) {
    maybeThrow();
}

} // extern "C"
