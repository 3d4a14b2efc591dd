#pragma once
// The arithmetic and the state machine of the correction executor, as plain values: which way an
// axis drives, the settle time, manual move amounts, the move-time boxes, the shift of the
// expected star position a move will cause, the wire texts of the serial mounts, and one tick of
// the move timer. MoveExecutor strings them together with the transports and the log.
//
// Amounts are signed ticks of 10 ms: positive DEC is north, positive RA east, positive focus "+".

#include <QByteArray>
#include <QString>
#include <optional>

namespace orrinel {

inline constexpr int kTickMs = 10;

enum class Axis { DE, RA };
enum class Sense { Positive, Negative };

// The drive sense of an amount: positive when (amount > 0 and not inverted) or (amount < 0 and
// inverted), negative otherwise.
Sense driveSense(int amount, bool inverted);

// Settle ticks after the last move: the integer part of delayafterslew / 10 when it is above 0,
// else 0; at most 32767 (a 16-bit count), and 0 for a value that is not a number.
int settleTicksFor(double delayafterslewMs);

// A manual move of `ms` milliseconds in ticks: ms / 10 rounded to the nearest, halves to even.
int manualMoveTicks(double ms);

// The move-time and focus-time boxes accept a number from 10 to 32767 inclusive; the value in ms.
std::optional<double> acceptedMoveTime(const QString& text);

// How far the star will move in the image (pixels) when the pending moves run; kx, ky =
// guidescope / 20600 / pixel size. `valid` is false when focal length or pixel size are not
// positive: nothing can be predicted then.
struct MovePrediction {
    bool valid = false;
    double logDx = 0.0; // the figures of the "dx: X=" and "dy: Y=" log lines
    double logDy = 0.0;
    double shiftX = 0.0; // added to Xexpected / Yexpected
    double shiftY = 0.0;
};
MovePrediction predictMove(int PendingDE, int PendingRA, float LengthDE, float LengthRA, float CameraAngleDeg,
                           float guidescope, float pixelX, float pixelY);

// LX200 guide commands. With guide-rate moves the mount times the pulse: "#:Mgn1230#" for 123 ticks
// north; without, the move runs until the stop command: "#:Mn#". Direction letters n s e w.
QByteArray lx200MoveCommand(Axis axis, Sense sense, int amount, bool guideRateMove);
QByteArray lx200StopCommand(Axis axis); // "#:Qw##:Qe#" / "#:Qn##:Qs#"
QString lx200StopLogText(Axis axis);    // "#:Qw#,#:Qe#" / "#:Qn#,#:Qs#"

// The MasterMount command for both axes, ":PGE? " + RA ms + " " + DE ms, each number with a blank
// before a non-negative value and a minus before a negative one (50 ticks east and 12 ticks south:
// ":PGE?  500 -120"). Without the carriage return that is sent after it.
QByteArray masterMountCommand(int raTicks, int deTicks);

// The counters the move timer works on.
struct MoveCounters {
    int PendingRA = 0;
    int PendingDE = 0;
    int PendingFocus = 0;
    bool MovingRA = false;
    bool MovingDE = false;
    bool MovingFocus = false;
    int SettleTicks = 0;
};

// What one tick decided, to be carried out in this order: focus, RA, DE stop; then the timer end.
struct MoveTickResult {
    bool stopFocus = false;
    bool stopRA = false;
    bool stopDE = false;
    bool timerDone = false; // no move left and the settle time is over: move timer off, main timer on
};

// One tick: each running move steps its pending amount one tick toward 0, or stops when it is
// already 0 (so a move of n ticks stops on the (n + 1)-th tick). With no move running the settle
// count runs down; when it is 0 the timer is done (on the very tick the last move stopped, if the
// settle time is 0).
MoveTickResult moveTick(MoveCounters& counters);

} // namespace orrinel
