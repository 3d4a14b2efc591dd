#pragma once
// The arithmetic of the guide computation, as small functions of plain values: no settings
// record, no globals, no windows. The guide computation (GuideComputation) strings them together
// once per frame; calibration, dithering or an automation client can call them on their own.
//
//   guideErrors()      star offset in pixels -> RA and DEC errors in arc seconds
//   averageError()     the running average of the averaging up-downs
//   decAmount()        smoothed DEC error -> signed correction in 10 ms ticks
//   raAmount()         smoothed RA error  -> signed correction in 10 ms ticks
//   alarmRaised()      the huge-error check on the raw errors
//   addToPending()     adds an amount to a pending counter without leaving the 16-bit range
//   frameInterval()    seconds between two frames, none across midnight
//
// Units: pixels, micrometres, millimetres, arc seconds, degrees; amounts in ticks of 10 ms.
// Positive DEC amounts drive north, positive RA amounts east (before any axis inversion).

#include "app/MathConstants.h"

#include <optional>

namespace orrinel {

// The plate constant is 206 (not 206.265) throughout the guide computation.
inline constexpr double kPlateConstant = 206.0;
// Pending counters are 16-bit: an amount never takes them past these.
inline constexpr int kPendingMax = 32767;
inline constexpr int kPendingMin = -32768;

struct GuideOptics {
    float guidescope = 0.0f;  // focal length, mm
    float pixelX = 0.0f;      // pixel width, micrometres
    float pixelY = 0.0f;      // pixel height, micrometres
    float CameraAngle = 0.0f; // degrees
};

struct GuideErrors {
    double errRA = 0.0; // arc seconds
    double errDE = 0.0;
};

// False when focal length or pixel size are not positive finite numbers: no error can be computed
// from them (a negative focal length would turn every correction the wrong way).
bool opticsUsable(const GuideOptics& optics);

// errRA = k (dx px cos t + dy py sin t), errDE = k (-dx px sin t + dy py cos t), k = -206 / f.
// Nothing when the optics are unusable or the offsets are not finite.
std::optional<GuideErrors> guideErrors(float dx, float dy, const GuideOptics& optics);

// (smooth (N - 1) + error) / N with N limited to 1..19; a count of 1 passes the error through.
float averageError(float smooth, double error, int count);

// Limits, dead band and direction enables of one axis.
struct AxisLimits {
    float deadBand = 0.0f;   // arc seconds; corrections only when |smoothed| is strictly above
    int maxslewtime = 0;     // largest amount, ticks; 0 or less allows no correction at all
    bool enablePlus = true;  // positive amounts allowed (EnableDEP / EnableRAP)
    bool enableMinus = true; // negative amounts allowed (EnableDEM / EnableRAM)
};

struct DecControls {
    int aggressiveness = 50;  // AgressivDE, percent 0..100
    bool dynamic = false;     // "Dynamic Aggressivness"
    float GraphScale = 10.0f; // graph units per arc second (50 / full-scale resolution)
};

// Nothing when the axis gives no correction (inside the dead band, uncalibrated, not finite).
// Otherwise -SmoothDE / LengthDE * (f * aggressiveness), truncated toward zero, limited to
// +-maxslewtime and filtered by the enables (a disabled sense gives 0). With dynamic
// aggressiveness f = |SmoothDE * GraphScale / 50|, at most 1. Computed in double before
// truncation, so a tiny LengthDE cannot overflow.
std::optional<int> decAmount(float SmoothDE, float LengthDE, const DecControls& controls,
                             const AxisLimits& limits);

// As decAmount for RA, without minus sign or dynamic factor: q = SmoothRA / LengthRA; |q| above 300
// saturates to 30000 with the sign of q, otherwise q * aggressiveness truncated toward zero.
std::optional<int> raAmount(float SmoothRA, float LengthRA, int aggressiveness, const AxisLimits& limits);

// True when Alarm > 0 and sqrt(errRA^2 + errDE^2) > Alarm.
bool alarmRaised(double errRA, double errDE, float Alarm);

// pending + amount, kept within the 16-bit range of the pending counters.
int addToPending(int pending, long long amount);

// now - last when last > 0 and now > last (seconds since midnight); nothing otherwise, so a frame
// whose interval crosses midnight shows no rate.
std::optional<double> frameInterval(double lastGuideTime, double now);

} // namespace orrinel
