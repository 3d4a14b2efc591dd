/*
 * Builds the wire actions of each guide interface. issueStart drives one axis over ASCOM MoveAxis,
 * the parallel port, GPUSB or LX200. stopPrimitive and focusStopPrimitive package the matching
 * stop as a StopPrimitive whose closures keep their own shared_ptr copies of the transport, so a
 * stop can run later, on the move timer's thread when offThread allows. MasterMount gets both axes
 * in one serial command. The plug-in gets both axes as signed milliseconds, and pollPluginMount
 * watches them against the pluginWatch_ deadlines. ASCOM PulseGuide runs DE, then RA, as a small
 * state machine in pulsePhase_ and pulseDeadlineMs_ that main ticks resume until finishPulseGuide
 * hands over.
 */
#include "mount/MoveExecutor.h"

#include "app/AppContext.h"
#include "guiding/FrameCycle.h"
#include "mount/MountConnection.h"
#include "platform/Clock.h"
#include "platform/ParallelPort.h"

#include <cmath>
#include <cstdlib>

// The start and stop procedures of each guide interface: what goes on the wire, in which sense,
// with which log lines (MoveExecutor.cpp strings them together and times them).

namespace orrinel {
namespace {

// Maps an axis to its pluginWatch_ slot in the DE, RA order that field declares: RA gives 1, DE
// gives 0.
std::size_t watchIndex(Axis axis) {
    return axis == Axis::RA ? 1 : 0;
}

} // namespace

// ---- ASCOM MoveAxis, parallel port, GPUSB, LX200: one axis at a time ----

void MoveExecutor::issueStart(Axis axis, Sense sense, int amount) {
    const GuideSettings& s = ctx_.settings;
    MountTransports& io = transports();
    const bool ra = axis == Axis::RA;
    const bool positive = sense == Sense::Positive;
    // issueStart applies no inversion itself. The sense argument decides the direction, and amount
    // reaches only the LX200 command builder.
    switch (s.Interface) {
    case InterfaceAscom: {
        const QString name = ra ? QStringLiteral("RA") : QStringLiteral("DEC");
        // ASCOM axis 0 is RA and axis 1 is DEC. The rate's sign carries the sense and its size is
        // ASCOMSpeed. A failed call is only logged, with the driver's lastError.
        if (!io.AscomScope) {
            ctx_.DebugLog(QStringLiteral("ASCOM ") + name + QStringLiteral(" move Error: scope is nothing"));
        } else if (!io.AscomScope->MoveAxis(ra ? 0 : 1, positive ? s.ASCOMSpeed : -s.ASCOMSpeed)) {
            ctx_.DebugLog(QStringLiteral("ASCOM ") + name + QStringLiteral(" move Error: ") +
                          QString::number(io.AscomScope->lastError()));
        }
        break;
    }
    case InterfaceParallel:
        // Sets one direction bit of the four (RAP, RAM, DEP, DEM) on the move port. The stop later
        // clears the axis's whole mask.
        LptSetBit(ctx_.parallelPort, s.LPTPortMove,
                  ra ? (positive ? s.RAP : s.RAM) : (positive ? s.DEP : s.DEM));
        break;
    case InterfaceGpusb: {
        // The positive sense drives the adapter's minus lines.
        GpusbAdapter* gpusb = io.gpusb.get();
        bool ok = false;
        if (gpusb) {
            if (ra)
                ok = positive ? gpusb->GPUSB_RAMAssert() : gpusb->GPUSB_RAPAssert();
            else
                ok = positive ? gpusb->GPUSB_DecMAssert() : gpusb->GPUSB_DecPAssert();
        }
        // ok can only become true when the adapter exists, so the red LED is lit only after a
        // successful assert. A missing adapter and a failed assert both log the same line.
        if (ok)
            gpusb->GPUSB_LEDRed();
        else
            ctx_.DebugLog(QStringLiteral("ERROR GPUSB ") +
                          (ra ? QStringLiteral("RA") : QStringLiteral("DE")) + (positive ? u'-' : u'+') +
                          QStringLiteral(" not started"));
        break;
    }
    case InterfaceLx200: {
        // The command is logged before it is written. A missing or refusing serial line only adds
        // a second log line.
        const QByteArray command = lx200MoveCommand(axis, sense, amount, s.CheckLX200MoveGuide);
        ctx_.DebugLog(QString::fromLatin1(command));
        if (!io.MastermountCOM || !io.MastermountCOM->write(command))
            ctx_.DebugLog(QStringLiteral("Serial write failed: ") + QString::fromLatin1(command));
        break;
    }
    default:
        break;
    }
}

// The stop primitive of an axis on the selected interface, as it stands now.
MoveExecutor::StopPrimitive MoveExecutor::stopPrimitive(Axis axis) {
    const GuideSettings& s = ctx_.settings;
    MountTransports& io = transports();
    const bool ra = axis == Axis::RA;
    StopPrimitive p;
    // An empty wire means there is nothing to stop on the wire. logText may still be set so the
    // log shows the attempt, as for a missing ASCOM scope or an LX200 mount without a serial line.
    switch (s.Interface) {
    case InterfaceAscom:
        if (s.ASCOMProtokoll != 1) break; // PulseGuide: the driver ended the pulse itself
        if (std::shared_ptr<AscomTelescope> scope = io.AscomScope) {
            // Rate 0 on the same axis ends a MoveAxis move. The lambda holds its own copy of the
            // scope pointer, so the driver stays alive until a scheduled stop has run.
            p.wire = [scope, ra] { return scope->MoveAxis(ra ? 0 : 1, 0.0); };
            // Whether the stop may run off the UI thread is the transport's own answer, not
            // something fixed per interface.
            p.offThread = scope->stopsFromTimerThread();
            p.failure = [scope, ra] {
                return QStringLiteral("ASCOM %1 stop Error: %2")
                    .arg(ra ? QStringLiteral("RA") : QStringLiteral("DEC"))
                    .arg(scope->lastError());
            };
        } else {
            p.logText = QStringLiteral("ASCOM %1 stop Error: scope is nothing")
                            .arg(ra ? QStringLiteral("RA") : QStringLiteral("DEC"));
        }
        break;
    case InterfaceParallel: {
        ParallelPort* port = &ctx_.parallelPort;
        const int address = s.LPTPortMove;
        const int mask = ra ? s.RAMask : s.DEMask;
        // Clearing the axis mask drops both direction bits, whichever was set. The port write
        // reports no error, so this stop always returns true and is always allowed on the timer
        // thread.
        p.wire = [port, address, mask] {
            LptClearMask(*port, address, mask);
            return true;
        };
        p.offThread = true;
        break;
    }
    case InterfaceGpusb:
        // A disconnected GPUSB mount gets an empty stop.
        if (!ctx_.mount->connected()) break;
        if (std::shared_ptr<GpusbAdapter> gpusb = io.gpusb) {
            p.wire = [gpusb, ra] {
                // Both lines of the axis are released whichever one was asserted, and the LED goes
                // back to green. All three calls run even when an earlier one fails, and the stop
                // succeeds only if every call did.
                const bool a = ra ? gpusb->GPUSB_RAPDeassert() : gpusb->GPUSB_DecPDeassert();
                const bool b = ra ? gpusb->GPUSB_RAMDeassert() : gpusb->GPUSB_DecMDeassert();
                const bool c = gpusb->GPUSB_LEDGreen();
                return a && b && c;
            };
            p.offThread = gpusb->stopsFromTimerThread();
            p.failure = [ra] {
                return QStringLiteral("ERROR GPUSB ") + (ra ? QStringLiteral("RA") : QStringLiteral("DE")) +
                       QStringLiteral(" not stopped");
            };
        }
        break;
    case InterfaceLx200:
        // No stop is built when CheckLX200MoveGuide is set or the mount is disconnected. Otherwise
        // the stop text is logged even when no serial line is there to carry it.
        if (!ctx_.mount->connected() || s.CheckLX200MoveGuide) break;
        p.logText = lx200StopLogText(axis);
        if (std::shared_ptr<MountSerialLine> line = io.MastermountCOM) {
            const QByteArray command = lx200StopCommand(axis);
            p.wire = [line, command] { return line->write(command); };
            p.offThread = line->stopsFromTimerThread();
            p.failure = [command] {
                return QStringLiteral("Serial write failed: ") + QString::fromLatin1(command);
            };
        }
        break;
    default:
        break;
    }
    return p;
}

MoveExecutor::StopPrimitive MoveExecutor::focusStopPrimitive() {
    StopPrimitive p;
    // Only an LX200 focuser has a stop. For any other interface the empty primitive writes nothing
    // and logs nothing.
    if (ctx_.settings.Interface != InterfaceLx200) return p;
    p.logText = QStringLiteral("#:FQ");
    if (std::shared_ptr<MountSerialLine> line = transports().MastermountCOM) {
        p.wire = [line] { return line->write(QByteArrayLiteral("#:FQ#")); };
        p.offThread = line->stopsFromTimerThread();
        p.failure = [] { return QStringLiteral("Serial write failed: #:FQ#"); };
    }
    return p;
}
// ---- MasterMount, plug-in ----

void MoveExecutor::startMasterMount() {
    Globals& g = ctx_.g;
    ctx_.DebugLog(QStringLiteral("Mastermount move started with - RA:") + QString::number(g.PendingRA) +
                  QStringLiteral(" DE:") + QString::number(g.PendingDE) + stamp());
    // An idle axis stays 0. Otherwise the amount keeps its size and takes the sign of the driven
    // sense: PendingRA -12 whose driveSense comes out Positive gives ra = 12.
    int de = 0, ra = 0;
    if (g.PendingDE != 0) {
        ctx_.frameCycle->setDELEDs();
        g.MovingDE = true;
        de = driveSense(g.PendingDE, inverted(Axis::DE)) == Sense::Positive ? std::abs(g.PendingDE)
                                                                            : -std::abs(g.PendingDE);
    }
    if (g.PendingRA != 0) {
        ctx_.frameCycle->setRALEDs();
        g.MovingRA = true;
        ra = driveSense(g.PendingRA, inverted(Axis::RA)) == Sense::Positive ? std::abs(g.PendingRA)
                                                                            : -std::abs(g.PendingRA);
    }
    const QByteArray command = masterMountCommand(ra, de);
    ctx_.DebugLog(QString::fromLatin1(command));
    // The carriage return goes only on the wire; the log shows the command without it. The pending
    // amounts are cleared even when the write fails.
    if (!transports().MastermountCOM->write(command + '\r'))
        ctx_.DebugLog(QStringLiteral("Serial write failed: ") + QString::fromLatin1(command));
    g.PendingRA = g.PendingDE = 0;
    ctx_.frameCycle->ClearRALEDs();
    ctx_.frameCycle->ClearDELEDs();
    handOver();
}

void MoveExecutor::startPlugin() {
    Globals& g = ctx_.g;
    // The call does nothing when nothing is pending or when a move is still reported, since
    // pollPluginMount keeps MovingRA/DE current. Pending amounts then wait for a later main tick.
    if ((g.PendingDE == 0 && g.PendingRA == 0) || g.MovingRA || g.MovingDE) return;
    ctx_.DebugLog(QStringLiteral("ext tele move started with: DE:") + QString::number(g.PendingDE) +
                  QStringLiteral(" RA:") + QString::number(g.PendingRA) + stamp());
    if (g.PendingDE != 0) {
        ctx_.frameCycle->setDELEDs();
        g.MovingDE = true;
    }
    if (g.PendingRA != 0) {
        ctx_.frameCycle->setRALEDs();
        g.MovingRA = true;
    }
    // The plug-in takes signed milliseconds: ticks times kTickMs, negated for an inverted axis. So
    // PendingRA 20 on an inverted axis goes out as -20 * kTickMs.
    const int raMs = g.PendingRA * kTickMs * (inverted(Axis::RA) ? -1 : 1);
    const int deMs = g.PendingDE * kTickMs * (inverted(Axis::DE) ? -1 : 1);
    if (PluginTelescope* plugin = transports().plugin.get()) {
        // A negative answer is a refusal and is only logged. The moving flags and the watches are
        // set regardless.
        const int answer = plugin->tele_MOVE(raMs, deMs, ctx_.settings.RADESameTime);
        if (answer < 0) ctx_.DebugLog(QStringLiteral("ext tele move refused: ") + QString::number(answer));
    }
    // The plug-in may run the axes one after the other: both are over by the sum of the two.
    const std::int64_t end = ctx_.clock.monotonicMs() + std::abs(raMs) + std::abs(deMs) + kOverrunGraceMs;
    // Both watches get the same deadline. With raMs 200 and deMs -300, each axis may be reported
    // moving until now + 500 + 10000 ms before pluginAxisMoving overrules it.
    for (PluginWatch& w : pluginWatch_)
        w = PluginWatch{end, false};
    g.PendingRA = g.PendingDE = 0;
}

void MoveExecutor::pollPluginMount() {
    Globals& g = ctx_.g;
    if (ctx_.settings.Interface != InterfacePlugin) return;
    PluginTelescope* plugin = transports().plugin.get();
    // Without a connected plug-in telescope driver, the moving flags keep their last values.
    if (!plugin || !plugin->tele_IsTeleDriver() || !plugin->tele_IsConnected()) return;
    g.MovingRA = pluginAxisMoving(Axis::RA, plugin->tele_IsMovingRA());
    g.MovingDE = pluginAxisMoving(Axis::DE, plugin->tele_IsMovingDE());
    // LEDs are cleared per axis as soon as that axis stops; a moving axis keeps its LEDs.
    if (!g.MovingRA) ctx_.frameCycle->ClearRALEDs();
    if (!g.MovingDE) ctx_.frameCycle->ClearDELEDs();
}

// A plug-in that keeps saying an axis moves long after its pulse must have ended would hold every
// frame back for good: past the grace time the axis is taken as stopped (said once).
bool MoveExecutor::pluginAxisMoving(Axis axis, bool reported) {
    PluginWatch& w = pluginWatch_[watchIndex(axis)];
    // A report of no movement resets the watch, which also re-arms the once-only overrun log for
    // the next move.
    if (!reported) {
        w = PluginWatch{};
        return false;
    }
    const std::int64_t now = ctx_.clock.monotonicMs();
    if (w.deadlineMs == 0) w.deadlineMs = now + kOverrunGraceMs; // a move we did not start
    // Within the deadline the report is believed. Past it, the axis counts as stopped on every
    // call until the plug-in stops reporting movement, and the log line appears only the first
    // time.
    if (now <= w.deadlineMs) return true;
    if (!w.overrunLogged)
        ctx_.DebugLog(
            QStringLiteral("ext tele %1 still reported moving %2 s after its move should have ended: "
                           "taken as stopped")
                .arg(axis == Axis::RA ? QStringLiteral("RA") : QStringLiteral("DE"))
                .arg(kOverrunGraceMs / 1000));
    w.overrunLogged = true;
    return false;
}

// ---- ASCOM PulseGuide ----

bool MoveExecutor::pulseGuide(Axis axis, int amount) {
    const bool ra = axis == Axis::RA;
    const QString name = ra ? QStringLiteral("RA") : QStringLiteral("DEC");
    const std::shared_ptr<AscomTelescope> scope = transports().AscomScope;
    if (!scope) {
        ctx_.DebugLog(QStringLiteral("ASCOM ") + name + QStringLiteral(" move Error: scope is nothing"));
        return false;
    }
    // A driver that cannot say whether it is connected (an empty optional) is treated as not
    // connected.
    if (scope->Connected().value_or(false) != true) {
        ctx_.DebugLog(QStringLiteral("ASCOM ") + name + QStringLiteral(" move Error: Not connected"));
        return false;
    }
    const bool positive = driveSense(amount, inverted(axis)) == Sense::Positive;
    // These are the ASCOM guide-direction codes: 0 or 1 for DEC, 2 or 3 for RA. The first of each
    // pair is used for the positive drive sense after inversion.
    const int direction = ra ? (positive ? 2 : 3) : (positive ? 0 : 1);
    // The pulse length is the tick count's size times kTickMs, so amount -35 asks for 35 * kTickMs
    // ms; the sign only picks the direction.
    const int durationMs = static_cast<int>(std::llabs(static_cast<long long>(amount)) * kTickMs);
    if (!scope->PulseGuide(direction, durationMs)) {
        ctx_.DebugLog(QStringLiteral("ASCOM ") + name + QStringLiteral(" move Error: ") +
                      QString::number(scope->lastError()));
        return false;
    }
    // The deadline only grows, so after DE and RA pulses it covers whichever ends later, plus the
    // grace time. startPulseGuide resets it to 0 first.
    pulseDeadlineMs_ = std::max(pulseDeadlineMs_, ctx_.clock.monotonicMs() + durationMs + kOverrunGraceMs);
    return true;
}

// IsPulseGuiding as the waits read it: a driver that cannot be asked counts as done.
bool MoveExecutor::pulseRunning() {
    const std::shared_ptr<AscomTelescope> scope = transports().AscomScope;
    return scope && scope->IsPulseGuiding().value_or(false);
}

void MoveExecutor::startPulseGuide() {
    Globals& g = ctx_.g;
    // IsPulseGuidingValid says whether the driver's IsPulseGuiding can be polled. Without it no
    // wait is possible, and the sequence goes straight on.
    const bool valid = transports().IsPulseGuidingValid;
    pulseDeadlineMs_ = 0;
    if (g.PendingDE != 0) {
        logStamped(QStringLiteral("ASCOM DEC move started with: "), g.PendingDE);
        ctx_.frameCycle->setDELEDs();
        g.MovingDE = true;
        // A failed pulse is only logged inside pulseGuide. The axis still counts as moving, and
        // its pending amount is cleared.
        pulseGuide(Axis::DE, g.PendingDE);
        g.PendingDE = 0;
        // DE and RA run one after the other unless RADESameTime is set. The wait needs a pollable
        // IsPulseGuiding; otherwise RA follows at once.
        if (!ctx_.settings.RADESameTime && valid) {
            pulsePhase_ = PulsePhase::WaitDE; // resumed by the main ticks
            return;
        }
        // The DE LEDs stay lit only while a running pulse can be seen.
        if (!valid || !pulseRunning()) ctx_.frameCycle->ClearDELEDs();
    }
    continueAfterDE();
}

void MoveExecutor::continueAfterDE() {
    Globals& g = ctx_.g;
    const bool valid = transports().IsPulseGuidingValid;
    // Clearing the phase here keeps waitingForPulse false unless a new wait is set below.
    pulsePhase_ = PulsePhase::None;
    if (g.PendingRA != 0) {
        logStamped(QStringLiteral("ASCOM RA move started with: "), g.PendingRA);
        ctx_.frameCycle->setRALEDs();
        g.MovingRA = true;
        pulseGuide(Axis::RA, g.PendingRA);
        g.PendingRA = 0;
        if (!valid || !pulseRunning()) ctx_.frameCycle->ClearRALEDs();
    }
    // With nothing pending on either axis no pulse ran, so there is nothing to wait for or hand
    // over.
    if (!g.MovingRA && !g.MovingDE) return;
    // A pollable driver is waited on in WaitAll, which resumePulseGuide ends. Otherwise
    // finishPulseGuide runs at once.
    if (valid) {
        pulsePhase_ = PulsePhase::WaitAll;
        return;
    }
    finishPulseGuide();
}

void MoveExecutor::resumePulseGuide() {
    if (!waitingForPulse()) return;
    // While a pulse is still reported and its deadline has not passed, this tick does nothing and
    // a later main tick asks again. Past the deadline the overrun is logged and the sequence moves
    // on anyway.
    if (pulseRunning()) {
        if (ctx_.clock.monotonicMs() <= pulseDeadlineMs_) return;
        ctx_.DebugLog(QStringLiteral("ASCOM still pulse guiding %1 s after the pulse should have ended: "
                                     "guiding goes on")
                          .arg(kOverrunGraceMs / 1000));
    }
    if (pulsePhase_ == PulsePhase::WaitDE) {
        // The DE LEDs are cleared here only when the pulse has really ended, not when the deadline
        // overruled it.
        if (!pulseRunning()) ctx_.frameCycle->ClearDELEDs();
        continueAfterDE();
    } else {
        finishPulseGuide();
    }
}

void MoveExecutor::finishPulseGuide() {
    Globals& g = ctx_.g;
    pulsePhase_ = PulsePhase::None;
    ctx_.frameCycle->ClearRALEDs();
    ctx_.frameCycle->ClearDELEDs();
    // The moving flags are cleared here rather than by a stop, since the driver ends its pulses
    // itself.
    g.MovingRA = g.MovingDE = false;
    handOver(); // only the settle time runs on the move timer
}

} // namespace orrinel
