#pragma once
// The correction executor: starts the pending RA, DE and focus moves between frames on the
// selected guide interface and times them with the 10 ms move timer.
//
// Producers (the guide computation, calibration, dithering, drift alignment, the move buttons)
// write signed tick counts into Globals::PendingRA / PendingDE / PendingFocus. Then:
//
//   StartMovements()     main tick, no frame in flight, no axis moving: focuser first, then the
//                        expected-star prediction, then the interface's start procedure. Every
//                        interface but the plug-in hands over to the move timer: main timer off.
//   MoveTickHandler()    each move-timer tick: counts running moves down and stops each on the
//                        wire when its count is 0; then the settle countdown; then main timer on.
//   resumePulseGuide()   main tick while an ASCOM pulse is awaited (the driver times it; the wait
//                        is a state that later ticks resume, nothing blocks).
//   pollPluginMount()    the frame cycle's plug-in mount poll (the plug-in times its own pulses).
//
// The arithmetic and the tick state machine are plain functions (MoveArithmetic.h); the wire goes
// through the narrow transports of MountTransports.h. Stops of running moves are also scheduled on
// the move timer's own thread (EarlyStops.h), so a busy UI thread cannot stretch a pulse.
//
// Log lines with a time stamp read: text, the amount in ticks (signed, before inversion), " at ",
// the seconds since midnight.

#include "mount/EarlyStops.h"
#include "mount/MoveArithmetic.h"
#include "mount/MoveTimer.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace orrinel {
class AppContext;
struct MountTransports;

class MoveExecutor {
public:
    explicit MoveExecutor(AppContext& ctx);
    ~MoveExecutor();

    void StartMovements();
    // An ASCOM pulse is being awaited; the main tick calls resumePulseGuide() instead of
    // StartMovements() meanwhile.
    bool waitingForPulse() const { return pulsePhase_ != PulsePhase::None; }
    void resumePulseGuide();
    // The frame cycle's first step: the moving flags from a plug-in mount.
    void pollPluginMount();

    void StartMoveTimer(int periodMs);
    void StopMoveTimer();
    void MoveTickHandler();
    void pStartMessageCapture();
    void pEndMessageCapture();

    // Main-window controls.
    void Movement_Click(int index); // 0 N, 1 S, 2 E, 3 W
    void CommandFocusP_Click();
    void CommandFocusN_Click();
    // The move-time and focus-time boxes: may the user leave the box with this text?
    static bool timeBoxAccepts(const QString& text);
    void menueInvRA_Click();
    void menueInvDE_Click();

    // The move timer in use (a precise thread by default; tests put a manual one in).
    void setMoveTimer(std::unique_ptr<MoveTimer> timer);
    MoveTimer& moveTimer() { return *timer_; }
    // Scheduling stops on the move timer's thread (on by default); off, every stop waits for the
    // UI thread's tick handler.
    void setStopsFromTimerThread(bool on) { stopsFromTimerThread_ = on; }

    // Test hook: how often the main tick let StartMovements run.
    int startMovementsCalls() const { return startMovementsCalls_; }

    // How long past its expected end a pulse may still be reported running before the executor
    // stops waiting for it (ASCOM IsPulseGuiding, plug-in tele_IsMovingRA/DE).
    static constexpr std::int64_t kOverrunGraceMs = 10000;

private:
    enum class PulsePhase { None, WaitDE, WaitAll };
    enum class Readiness { Ready, Wait, Never };
    struct StopPrimitive {
        QString logText;                  // written before the wire call ("" for none)
        EarlyStops::StopAction wire;      // empty: nothing goes on the wire
        bool offThread = false;           // the transport may be stopped from the timer's thread
        std::function<QString()> failure; // the log line when the wire call failed
    };

    MountTransports& transports();
    QString stamp() const;
    void logStamped(const QString& text, int amount);
    void setMainTimer(bool on);
    bool inverted(Axis axis) const;
    Readiness readiness(QString* why) const;

    void startFocus();
    void predict();
    void startGated();
    void startAxis(Axis axis);
    void issueStart(Axis axis, Sense sense, int amount);
    StopPrimitive stopPrimitive(Axis axis);
    StopPrimitive focusStopPrimitive();
    void handOver();
    void armStops();
    void stopLine(EarlyStops::Line line);

    void startMasterMount();
    void startPlugin();
    void startPulseGuide();
    bool pulseGuide(Axis axis, int amount);
    bool pulseRunning();
    void continueAfterDE();
    void finishPulseGuide();

    void onTimerTick(std::int64_t tick);
    bool pluginAxisMoving(Axis axis, bool reported);
    void setManualMove(Axis axis, int ticks);
    void toggleInversion(const QString& menu, const QString& key);

    AppContext& ctx_;
    std::unique_ptr<MoveTimer> timer_;
    EarlyStops early_;
    bool stopsFromTimerThread_ = true;
    std::int64_t lastTick_ = 0; // the last move-timer tick the handler has run
    bool captured_ = false;
    bool realtimeChecked_ = false;

    PulsePhase pulsePhase_ = PulsePhase::None;
    std::int64_t pulseDeadlineMs_ = 0;

    struct PluginWatch {
        std::int64_t deadlineMs = 0; // 0: no pulse of ours expected
        bool overrunLogged = false;
    };
    std::array<PluginWatch, 2> pluginWatch_{}; // DE, RA

    QString lastWaitReason_;
    bool predictionWarned_ = false;
    int startMovementsCalls_ = 0;
};

} // namespace orrinel
