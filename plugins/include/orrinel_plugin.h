/*
 * orrinel_plugin.h - the contract between Orrinel and a camera/mount plug-in library.
 *
 * A plug-in is a shared object (ELF .so) named `interface.so` that exports plain C functions.
 * Orrinel looks for it beside its executable, then in the installation's library folder
 * (<prefix>/lib/orrinel); a user may name another file in the options or with `--plugin FILE`.
 * It is loaded with dlopen(RTLD_NOW | RTLD_LOCAL): every symbol the plug-in needs must resolve
 * at load time, and its own symbols stay private to it.
 *
 * One library may offer a guide camera (the cap_* entry points), a mount (tele_*), or both.
 * Every entry point is optional: Orrinel treats a missing one as answering 0 (false) and notes
 * it in its debug log. Export only what you implement.
 *
 * Types
 *   - flags are 16-bit (`orrinel_flag`): 0 is false, anything else true;
 *   - numbers are 32-bit signed (`int32_t`), exposure times in milliseconds;
 *   - pixel sizes are `float` micrometres;
 *   - texts are zero-terminated 8-bit strings (UTF-8 preferred, Latin-1 accepted) written into
 *     a buffer the caller owns. The caller guarantees 60 bytes, except for tele_GetName, which
 *     may get only 50. Write at most that many bytes, terminator included; longer texts are
 *     cut by Orrinel at 59 (49) characters anyway.
 *
 * Threads
 *   All calls come from Orrinel's user-interface thread, one at a time, never re-entrantly.
 *   Calls must return promptly (a few milliseconds): Orrinel's main loop ticks every 10 ms and
 *   polls cap_IsExposing and tele_IsMovingRA/DE on those ticks. Long work (exposures, pulses)
 *   runs in the background and is reported through those polls.
 *   cap_Setup, cap_FormatSettings and tele_Setup are the exception: they may show a modal
 *   dialog and return when it closes.
 *
 * Call order (what Orrinel does, so you know what state to expect)
 *   Every settings load, camera plug-in selected:
 *       cap_IsCamDriver, cap_CanChangeExpouretime, cap_AspectX, cap_AspectY, cap_CanChangeGain
 *   Every settings load, plug-in mount selected:
 *       tele_IsTeleDriver, tele_HasSetup, tele_Init, tele_Connect, tele_GetName
 *       (so tele_Init and tele_Connect can come more than once in a run: keep your state)
 *   Camera start:
 *       cap_IsCamDriver, cap_Init, cap_HasSetup, cap_HasFormatSettings, cap_CanSubframes,
 *       cap_CanCooling, cap_Connect, cap_GetWidth, cap_GetHeight, cap_outputdepth
 *   Each frame:
 *       [cap_SetSubframe when the user drew one], cap_StartExposure, the size queries,
 *       cap_IsExposing on every 10 ms tick until it answers 0, then cap_ReadImage
 *       (repeated on later ticks while it answers non-zero)
 *   Slider changes at any time: cap_SetExposureTime, cap_SetGain.
 *   Mount, once per frame cycle: tele_IsConnected, tele_IsMovingRA, tele_IsMovingDE;
 *       tele_MOVE only while neither axis is moving.
 *   End of the run: cap_Close, cap_Exit; tele_Close (skipped when the same library is also
 *       the camera: cap_Exit must then release the mount side too).
 *   The options dialog may also call cap_GetName, cap_GetInfo, tele_GetName, tele_GetInfo and
 *   the driver queries at any time, with or without a prior Init.
 *
 * Frame buffers (cap_ReadImage)
 *   Orrinel owns the buffer. It sizes it from the last cap_GetWidth, cap_GetHeight and
 *   cap_outputdepth answers, checked first: width and height 1..16384 and within what the image
 *   library holds (8192 today), depth 8 or 16. It is exactly width * height * (depth / 8) bytes:
 *   rows top to bottom, pixels left to right, 16-bit pixels as native (little-endian) unsigned
 *   16-bit values, no padding. Write exactly that many bytes, never more. After cap_SetSubframe
 *   or cap_KillSubframe (or any change of depth) the size queries must report the new frame
 *   before the next cap_ReadImage; Orrinel re-reads all three after every cap_StartExposure and
 *   before every cap_ReadImage, and gives a buffer of the new layout. An answer outside the
 *   limits above is refused (once in the log, and in the status line): no frame is read until
 *   the answers are usable again.
 *
 * The `mainWindow` argument of cap_Init and tele_Init
 *   An opaque value kept for compatibility with plug-ins written for other toolkits. Orrinel
 *   passes 0: it has no native window handle to offer. Parent your dialogs to nothing.
 *
 * The `configFile` argument of cap_Init and tele_Init
 *   Full path of the active configuration file (configN.ini in the user's settings folder).
 *   A plug-in may keep its own settings in a file of its own beside it; it should not write
 *   into Orrinel's files.
 */
#ifndef ORRINEL_PLUGIN_H
#define ORRINEL_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ORRINEL_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define ORRINEL_PLUGIN_EXPORT
#endif

typedef int16_t orrinel_flag;

/* ---- Camera --------------------------------------------------------------------------- */

/* Non-zero when this library offers a guide camera. */
ORRINEL_PLUGIN_EXPORT orrinel_flag cap_IsCamDriver(void);
/* Caption of the camera choice in the options dialog (60-byte buffer). */
ORRINEL_PLUGIN_EXPORT void cap_GetName(char* buffer);
/* Tooltip of that choice (60-byte buffer). */
ORRINEL_PLUGIN_EXPORT void cap_GetInfo(char* buffer);
/* Prepare the camera; called once at camera start. The answer is only logged. */
ORRINEL_PLUGIN_EXPORT orrinel_flag cap_Init(intptr_t mainWindow, const char* configFile);
/* Non-zero: the Camera menu offers "Options", which calls cap_Setup (modal). */
ORRINEL_PLUGIN_EXPORT orrinel_flag cap_HasSetup(void);
ORRINEL_PLUGIN_EXPORT void cap_Setup(void);
/* Non-zero: the Camera menu offers "Format", which calls cap_FormatSettings (modal); Orrinel
 * re-reads the frame size afterwards. */
ORRINEL_PLUGIN_EXPORT orrinel_flag cap_HasFormatSettings(void);
ORRINEL_PLUGIN_EXPORT void cap_FormatSettings(void);
/* 0: no subframes; 1: any rectangle; 2: fixed 640x480 or 320x200 rectangles. */
ORRINEL_PLUGIN_EXPORT int32_t cap_CanSubframes(void);
/* Non-zero: the Camera menu shows a Cooling entry. */
ORRINEL_PLUGIN_EXPORT orrinel_flag cap_CanCooling(void);
/* Non-zero shows the exposure (gain) control; above 0, changes are sent with
 * cap_SetExposureTime (cap_SetGain). */
ORRINEL_PLUGIN_EXPORT int32_t cap_CanChangeExpouretime(void);
ORRINEL_PLUGIN_EXPORT int32_t cap_CanChangeGain(void);
/* Pixel width and height in micrometres; they replace the user's pixel size settings. */
ORRINEL_PLUGIN_EXPORT float cap_AspectX(void);
ORRINEL_PLUGIN_EXPORT float cap_AspectY(void);
/* Open the camera: 0 or more means connected; a negative error code is shown to the user. */
ORRINEL_PLUGIN_EXPORT int32_t cap_Connect(void);
/* Current frame size in pixels (the subframe while one is set) and bits per pixel (8 or 16). */
ORRINEL_PLUGIN_EXPORT int32_t cap_GetWidth(void);
ORRINEL_PLUGIN_EXPORT int32_t cap_GetHeight(void);
ORRINEL_PLUGIN_EXPORT int32_t cap_outputdepth(void);
/* Exposure time of the following exposures, milliseconds (multiples of 250, 0 = shortest). */
ORRINEL_PLUGIN_EXPORT void cap_SetExposureTime(int32_t milliseconds);
/* Gain 0..255 for the following exposures. */
ORRINEL_PLUGIN_EXPORT void cap_SetGain(int32_t gain);
/* Start one exposure; non-zero when it started. Zero makes Orrinel try again on the next tick. */
ORRINEL_PLUGIN_EXPORT orrinel_flag cap_StartExposure(void);
/* Non-zero while the exposure started last is still running. */
ORRINEL_PLUGIN_EXPORT orrinel_flag cap_IsExposing(void);
/* Write the finished frame into `buffer` (see "Frame buffers" above). 0: written; anything
 * else: not ready, Orrinel asks again on the next tick. */
ORRINEL_PLUGIN_EXPORT int32_t cap_ReadImage(void* buffer);
/* Restrict the following frames to a rectangle of the full frame, in full-frame pixels.
 * `even` is non-zero when all four numbers have been rounded down to even values (Orrinel
 * always does so). A rectangle you cannot honour is ignored: keep reporting the real size. */
ORRINEL_PLUGIN_EXPORT void cap_SetSubframe(int32_t left, int32_t top, int32_t width, int32_t height,
                                           orrinel_flag even);
/* Back to the full frame. */
ORRINEL_PLUGIN_EXPORT void cap_KillSubframe(void);
/* Close the camera (it may be connected again with cap_Connect). */
ORRINEL_PLUGIN_EXPORT void cap_Close(void);
/* Last call of the run for a camera plug-in: release everything, the mount side included. */
ORRINEL_PLUGIN_EXPORT void cap_Exit(void);
/* Part of the contract but never called by Orrinel. */
ORRINEL_PLUGIN_EXPORT orrinel_flag cap_IsColored(void);
ORRINEL_PLUGIN_EXPORT orrinel_flag cap_IsConnected(void);

/* ---- Mount ---------------------------------------------------------------------------- */

/* Non-zero when this library offers a mount (guide port). */
ORRINEL_PLUGIN_EXPORT orrinel_flag tele_IsTeleDriver(void);
/* Caption in the options dialog (60 bytes) and the status-bar name after connecting (50). */
ORRINEL_PLUGIN_EXPORT void tele_GetName(char* buffer);
/* Tooltip in the options dialog (60-byte buffer). */
ORRINEL_PLUGIN_EXPORT void tele_GetInfo(char* buffer);
/* Prepare the mount; called on every settings load. The answer is ignored. */
ORRINEL_PLUGIN_EXPORT orrinel_flag tele_Init(intptr_t mainWindow, const char* configFile);
/* Non-zero: the Telescope menu offers "Setup", which calls tele_Setup (modal). */
ORRINEL_PLUGIN_EXPORT orrinel_flag tele_HasSetup(void);
ORRINEL_PLUGIN_EXPORT void tele_Setup(void);
/* Connect: 0 or more connected, negative failed. */
ORRINEL_PLUGIN_EXPORT int32_t tele_Connect(void);
ORRINEL_PLUGIN_EXPORT orrinel_flag tele_IsConnected(void);
/* Start guide pulses and return at once. Signed lengths in milliseconds: positive RA is east,
 * positive DEC north, 0 leaves that axis alone. With `sameTime` non-zero both axes start now;
 * otherwise DEC runs first and RA follows when it ends. The answer is ignored. */
ORRINEL_PLUGIN_EXPORT int32_t tele_MOVE(int32_t raMilliseconds, int32_t decMilliseconds,
                                        orrinel_flag sameTime);
/* Non-zero from the tele_MOVE that gives this axis a pulse until that pulse has ended. */
ORRINEL_PLUGIN_EXPORT orrinel_flag tele_IsMovingRA(void);
ORRINEL_PLUGIN_EXPORT orrinel_flag tele_IsMovingDE(void);
/* Disconnect the mount (not called when the library is also the camera; see cap_Exit). */
ORRINEL_PLUGIN_EXPORT void tele_Close(void);

#ifdef __cplusplus
}
#endif

#endif /* ORRINEL_PLUGIN_H */
