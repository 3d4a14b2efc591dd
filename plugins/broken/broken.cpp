// A plug-in that misbehaves on purpose, to prove the program survives it. The test-only entry
// point broken_SetMode chooses how:
//   0 absurd sizes: negative width, huge height, 12-bit depth, NaN and negative pixel sizes
//   1 failures: every call answers its error value (Init 0, Connect -3, no exposure starts...)
//   2 endless: exposures start but never finish, reads never succeed
//   3 throws: every call throws a C++ exception
//   4 long texts: names run far past their buffers' 60 bytes, without a terminator
//   5 grows: reports 64x64x16 until an exposure starts, then 128x128
#include "orrinel_plugin.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

enum Mode { Absurd = 0, Failing = 1, Endless = 2, Throws = 3, LongTexts = 4, Grows = 5 };
int mode = Absurd;
bool started = false;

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
    if (mode == Absurd) return 12;
    if (mode == Failing) return 0;
    return mode == Grows ? 16 : 8;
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
    if (mode == Endless) return 1;
    if (mode == Grows) {
        std::memset(buffer, 0x55, 128 * 128 * 2); // what it now claims; far more than before
        return 0;
    }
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
    return 0;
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
