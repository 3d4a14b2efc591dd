/*
 * Carries out the guide corrections held in the shared pending counters. StartMovements checks
 * that the selected interface can move, predicts the star shift, and starts the focus move or the
 * axes; handOver then turns the main timer off and runs the move timer. Each tick counts the
 * pending ticks down through moveTick and stops a line when its count is spent. When a stop was
 * armed on the timer's thread, the wire stop may already have gone out, and stopLine only logs it.
 * The plug-in and ASCOM PulseGuide paths let the mount time its own pulses; they are polled, with
 * a grace deadline so that a stuck report cannot hold guiding back.
 */
#include "mount/MoveExecutor.h"

#include "app/AppContext.h"
#include "guiding/FrameCycle.h"
#include "mount/MountConnection.h"
#include "platform/Clock.h"
#include "platform/ParallelPort.h"
#include "platform/ProfileFile.h"
#include "platform/RegionalNumber.h"

#include <cmath>
#include <cstdlib>

namespace orrinel {
namespace {

// Colour given to a move or focus button once its typed time has been accepted.
const QColor kYellow(255, 255, 0);
const QString kTimer1 = QStringLiteral("Timer1");

EarlyStops::Line lineOf(Axis axis) {
    return axis == Axis::RA ? EarlyStops::RA : EarlyStops::DE;
}

// Slot in pluginWatch_ for each axis: DE uses 0 and RA uses 1.
std::size_t watchIndex(Axis axis) {
    return axis == Axis::RA ? 1 : 0;
}

} // namespace

MoveExecutor::MoveExecutor(AppContext& ctx) : ctx_(ctx), timer_(std::make_unique<PreciseMoveTimer>()) {}

// The timer's callbacks capture this, so the timer is stopped before the executor goes.
MoveExecutor::~MoveExecutor() {
    timer_->stop();
}

// The old timer is stopped and the armed early stops are dropped before the swap, because those
// stops count ticks of the old timer.
void MoveExecutor::setMoveTimer(std::unique_ptr<MoveTimer> timer) {
    timer_->stop();
    early_.clear();
    timer_ = std::move(timer);
}

MountTransports& MoveExecutor::transports() {
    return ctx_.mount->transports;
}

// Appended to log lines as " at " plus the seconds since midnight.
QString MoveExecutor::stamp() const {
    return QStringLiteral(" at ") +
           numberToRegional(static_cast<float>(ctx_.clock.secondsSinceMidnight()), 7);
}

void MoveExecutor::logStamped(const QString& text, int amount) {
    ctx_.DebugLog(text + QString::number(amount) + stamp());
}

void MoveExecutor::setMainTimer(bool on) {
    ctx_.form1.setEnabled(kTimer1, on);
}

// The checked state of the menu item is read on every call, so toggling it takes effect at the
// next move start.
bool MoveExecutor::inverted(Axis axis) const {
    return ctx_.form1.isChecked(axis == Axis::RA ? QStringLiteral("menueInvRA")
                                                 : QStringLiteral("menueInvDE"));
}

// Whether the selected interface can start a guide move now. Wait: not now, the amounts stay
// pending (a closed serial port). Never: this interface or protocol has no moves at all.
MoveExecutor::Readiness MoveExecutor::readiness(QString* why) const {
    const GuideSettings& s = ctx_.settings;
    const MountTransports& io = ctx_.mount->transports;
    // `why` is written only for Wait and Never, and it is dereferenced without a check.
    switch (s.Interface) {
    case InterfaceAscom:
        // Protocol 0 takes the PulseGuide path and 1 takes the MoveAxis path in StartMovements;
        // any other value can never move.
        if (s.ASCOMProtokoll == 0 || s.ASCOMProtokoll == 1) return Readiness::Ready;
        *why = QStringLiteral("ASCOM protocol %1 is neither PulseGuide (0) nor MoveAxis (1)")
                   .arg(s.ASCOMProtokoll);
        return Readiness::Never;
    case InterfaceParallel:
    case InterfaceGpusb:
    case InterfacePlugin:
        return Readiness::Ready;
    case InterfaceMasterMount:
    case InterfaceLx200:
        // A closed port gives Wait rather than Never, because it may be opened later and the
        // amounts must stay pending until then.
        if (io.MastermountCOM && io.MastermountCOM->isOpen()) return Readiness::Ready;
        *why = s.Interface == InterfaceLx200 ? QStringLiteral("LX200 serial port is not open")
                                             : QStringLiteral("MasterMount serial port is not open");
        return Readiness::Wait;
    default:
        *why = QStringLiteral("Interface %1 cannot move the mount").arg(s.Interface);
        return Readiness::Never;
    }
}

// ---- StartMovements ----

void MoveExecutor::StartMovements() {
    // Counts every call, including calls that return at once.
    ++startMovementsCalls_;
    Globals& g = ctx_.g;
    // Nothing new starts while any move, or a PulseGuide wait, is under way; the amounts stay
    // pending for a later call.
    if (g.MovingRA || g.MovingDE || g.MovingFocus || waitingForPulse()) return;
    const bool connected = ctx_.mount->connected();

    // If startFocus starts the focus move, PendingFocus stays non-zero and the axes wait. If it
    // drops the focus amount, the axes go on within this same call. While the mount is not
    // connected, the focus amount simply stays pending.
    if (connected && g.PendingFocus != 0) startFocus();
    if (!connected || (g.PendingDE == 0 && g.PendingRA == 0) || g.PendingFocus != 0) return;

    QString why;
    switch (readiness(&why)) {
    case Readiness::Never:
        // Nothing could ever run these amounts; left pending they would stop every later frame.
        ctx_.DebugLog(why + QStringLiteral(": pending moves dropped (RA ") + QString::number(g.PendingRA) +
                      QStringLiteral(" DE ") + QString::number(g.PendingDE) + u')');
        g.PendingRA = g.PendingDE = 0;
        return;
    case Readiness::Wait:
        // A wait reason is logged only when it changes, so a port that stays closed is logged once
        // rather than on every frame.
        if (why != lastWaitReason_) ctx_.DebugLog(why + QStringLiteral(": moves wait"));
        lastWaitReason_ = why;
        return;
    case Readiness::Ready:
        // Clearing the reason lets the same wait reason be logged again after a spell of Ready.
        lastWaitReason_.clear();
        break;
    }

    // Must run before the dispatch below: the start paths change or zero the pending amounts that
    // the prediction reads.
    predict();

    const GuideSettings& s = ctx_.settings;
    switch (s.Interface) {
    case InterfaceAscom:
        // Readiness has already turned away every protocol other than 0 and 1, so the else branch
        // is MoveAxis.
        if (s.ASCOMProtokoll == 0)
            startPulseGuide();
        else
            startGated();
        break;
    case InterfaceMasterMount:
        startMasterMount();
        break;
    case InterfacePlugin:
        startPlugin();
        break;
    // Parallel port, GPUSB and LX200 take the gated path.
    default:
        startGated();
        break;
    }
}

void MoveExecutor::startFocus() {
    Globals& g = ctx_.g;
    const MountTransports& io = transports();
    // Focus moves exist only on LX200 with an open port. In every other case the focus amount is
    // dropped, so it cannot block the axes in StartMovements.
    if (ctx_.settings.Interface == InterfaceLx200 && io.MastermountCOM && io.MastermountCOM->isOpen()) {
        logStamped(QStringLiteral("Focus move started with - Fo:"), g.PendingFocus);
        ctx_.frameCycle->setFOLEDs();
        // MovingFocus is set before handOver so that armStops schedules the focus stop and
        // moveTick counts PendingFocus down.
        g.MovingFocus = true;
        // "+" drives the focuser out, "-" in; the stop is the same for both.
        const QByteArray command = g.PendingFocus > 0 ? QByteArray("#:F+#") : QByteArray("#:F-#");
        ctx_.DebugLog(QString::fromLatin1(command));
        if (!io.MastermountCOM->write(command))
            ctx_.DebugLog(QStringLiteral("Serial write failed: ") + QString::fromLatin1(command));
        handOver();
    } else {
        g.PendingFocus = 0;
        ctx_.DebugLog(QStringLiteral("Focus value set back"));
    }
}

void MoveExecutor::predict() {
    Globals& g = ctx_.g;
    const GuideSettings& s = ctx_.settings;
    const MovePrediction p = predictMove(g.PendingDE, g.PendingRA, g.LengthDE, g.LengthRA, g.CameraAngle,
                                         s.guidescope, s.pixelX, s.pixelY);
    // The warning is given once per spell of invalid predictions; a valid prediction resets the
    // flag, so a later failure warns again.
    if (!p.valid) {
        if (!predictionWarned_)
            ctx_.DebugLog(
                QStringLiteral("No star position predicted: focal length, pixel size and calibration "
                               "must be valid numbers"));
        predictionWarned_ = true;
        return;
    }
    predictionWarned_ = false;
    ctx_.DebugLog(QStringLiteral("dx: X=") + numberToRegional(p.logDx));
    ctx_.DebugLog(QStringLiteral("dy: Y=") + numberToRegional(p.logDy));
    // The dx/dy lines are always logged, but the expected position moves only while MainStatus is
    // above 0.
    if (g.MainStatus > 0) {
        g.Xexpected = static_cast<float>(g.Xexpected + p.shiftX);
        g.Yexpected = static_cast<float>(g.Yexpected + p.shiftY);
    }
}

// ASCOM MoveAxis, parallel port, GPUSB and LX200: each axis on its own, through the gate.
void MoveExecutor::startGated() {
    Globals& g = ctx_.g;
    const bool sameTime = ctx_.settings.RADESameTime;
    // Without RADESameTime only one axis runs at a time. DE starts first; RA then sees MovingDE
    // set and stays pending for a later StartMovements, after the DE move has stopped.
    if (g.PendingDE != 0 && (sameTime || !g.MovingRA)) startAxis(Axis::DE);
    if (g.PendingRA != 0 && (sameTime || !g.MovingDE)) startAxis(Axis::RA);
    if (!g.MovingRA && !g.MovingDE) return;
    handOver();
}

void MoveExecutor::startAxis(Axis axis) {
    Globals& g = ctx_.g;
    const bool ra = axis == Axis::RA;
    const int amount = ra ? g.PendingRA : g.PendingDE;
    QString text;
    switch (ctx_.settings.Interface) {
    case InterfaceAscom:
        text = ra ? QStringLiteral("ASCOM Moveguide RA move started with: ")
                  : QStringLiteral("ASCOM Moveguide DEC move started with: ");
        break;
    case InterfaceParallel:
        text =
            ra ? QStringLiteral("LPT RA move started with: ") : QStringLiteral("LPT DEC move started with: ");
        break;
    case InterfaceGpusb:
        text = ra ? QStringLiteral("Shoestring RA move started with: ")
                  : QStringLiteral("Shoestring DEC move started with: ");
        break;
    // startGated reaches this switch for ASCOM MoveAxis, parallel port, GPUSB and LX200, so the
    // default branch is LX200.
    default: // LX200
        text = ra ? QStringLiteral("Mastermount move started with - RA:")
                  : QStringLiteral("Mastermount move started with - DE:");
        break;
    }
    logStamped(text, amount);
    // The moving flag is set before the command goes out, so an axis whose start failed on the
    // wire still counts as moving and is stopped by the timer.
    if (ra) {
        ctx_.frameCycle->setRALEDs();
        g.MovingRA = true;
    } else {
        ctx_.frameCycle->setDELEDs();
        g.MovingDE = true;
    }
    // The amount keeps its sign for driveSense; the LX200 text uses only its magnitude.
    issueStart(axis, driveSense(amount, inverted(axis)), amount);
}

void MoveExecutor::issueStart(Axis axis, Sense sense, int amount) {
    const GuideSettings& s = ctx_.settings;
    MountTransports& io = transports();
    const bool ra = axis == Axis::RA;
    const bool positive = sense == Sense::Positive;
    switch (s.Interface) {
    case InterfaceAscom: {
        const QString name = ra ? QStringLiteral("RA") : QStringLiteral("DEC");
        // MoveAxis takes axis 0 for RA and 1 for DEC, and the sign of the speed gives the
        // direction.
        if (!io.AscomScope) {
            ctx_.DebugLog(QStringLiteral("ASCOM ") + name + QStringLiteral(" move Error: scope is nothing"));
        } else if (!io.AscomScope->MoveAxis(ra ? 0 : 1, positive ? s.ASCOMSpeed : -s.ASCOMSpeed)) {
            ctx_.DebugLog(QStringLiteral("ASCOM ") + name + QStringLiteral(" move Error: ") +
                          QString::number(io.AscomScope->lastError()));
        }
        break;
    }
    case InterfaceParallel:
        // Sets the single bit for this axis and sense; the stop later clears the axis's whole
        // mask.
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
        // With no adapter or a failed assert, only the error is logged and the axis still counts
        // as moving. The sign in the message names the adapter line that was asserted.
        if (ok)
            gpusb->GPUSB_LEDRed();
        else
            ctx_.DebugLog(QStringLiteral("ERROR GPUSB ") +
                          (ra ? QStringLiteral("RA") : QStringLiteral("DE")) + (positive ? u'-' : u'+') +
                          QStringLiteral(" not started"));
        break;
    }
    case InterfaceLx200: {
        // With CheckLX200MoveGuide the mount times the pulse itself; without it, the move runs
        // until the stop command from stopPrimitive.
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
    switch (s.Interface) {
    case InterfaceAscom:
        // An empty primitive, with no wire and no log text, makes stopLine log only the "Stopping"
        // line.
        if (s.ASCOMProtokoll != 1) break; // PulseGuide: the driver ended the pulse itself
        if (std::shared_ptr<AscomTelescope> scope = io.AscomScope) {
            // Each lambda holds its own shared_ptr to the scope, so the primitive stays usable
            // when it runs later on the timer's thread.
            p.wire = [scope, ra] { return scope->MoveAxis(ra ? 0 : 1, 0.0); };
            // offThread decides whether armStops may hand this stop to the timer's thread.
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
        // The parallel stop clears both bits of the axis at once and always reports success.
        p.wire = [port, address, mask] {
            LptClearMask(*port, address, mask);
            return true;
        };
        p.offThread = true;
        break;
    }
    case InterfaceGpusb:
        // A disconnected GPUSB mount gets an empty primitive.
        if (!ctx_.mount->connected()) break;
        if (std::shared_ptr<GpusbAdapter> gpusb = io.gpusb) {
            p.wire = [gpusb, ra] {
                const bool a = ra ? gpusb->GPUSB_RAPDeassert() : gpusb->GPUSB_DecPDeassert();
                const bool b = ra ? gpusb->GPUSB_RAMDeassert() : gpusb->GPUSB_DecMDeassert();
                const bool c = gpusb->GPUSB_LEDGreen();
                // All three calls run even when one fails, so both lines are released and the LED
                // is set before the combined result is reported.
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
        // A guide-rate LX200 move ends on its own, so it gets neither a stop command nor log text;
        // the same holds while disconnected.
        if (!ctx_.mount->connected() || s.CheckLX200MoveGuide) break;
        // The log text is set even when there is no serial line, so the stop still shows in the
        // log.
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
    // Only LX200 has focus moves; any other interface gets an empty primitive.
    if (ctx_.settings.Interface != InterfaceLx200) return p;
    p.logText = QStringLiteral("#:FQ");
    if (std::shared_ptr<MountSerialLine> line = transports().MastermountCOM) {
        p.wire = [line] { return line->write(QByteArrayLiteral("#:FQ#")); };
        p.offThread = line->stopsFromTimerThread();
        p.failure = [] { return QStringLiteral("Serial write failed: #:FQ#"); };
    }
    return p;
}

// Settle time, main timer off, move timer on.
void MoveExecutor::handOver() {
    // The settle count is set here, before the timer starts, so the first tick already sees it.
    ctx_.g.SettleTicks = settleTicksFor(ctx_.settings.delayafterslew);
    setMainTimer(false);
    // Stops are armed before the timer starts, so the timer's thread can issue them from its first
    // tick.
    armStops();
    StartMoveTimer(kTickMs);
}

// Every move starts before the timer's first tick, so a move of n ticks is due to stop on tick n + 1.
void MoveExecutor::armStops() {
    // Stops left from an earlier run are always cleared. New stops are armed only when
    // stopsFromTimerThread_ is set and the primitive allows running off the UI thread.
    early_.clear();
    if (!stopsFromTimerThread_) return;
    const Globals& g = ctx_.g;
    const auto arm = [this](EarlyStops::Line line, int pending, const StopPrimitive& p) {
        // Example: a PendingRA of -50 arms the RA stop for tick 51, the same tick on which
        // moveTick reports the RA stop.
        if (p.wire && p.offThread) early_.arm(line, std::llabs(static_cast<long long>(pending)) + 1, p.wire);
    };
    if (g.MovingFocus) arm(EarlyStops::Focus, g.PendingFocus, focusStopPrimitive());
    if (g.MovingRA) arm(EarlyStops::RA, g.PendingRA, stopPrimitive(Axis::RA));
    if (g.MovingDE) arm(EarlyStops::DE, g.PendingDE, stopPrimitive(Axis::DE));
}

// ---- MasterMount, plug-in ----

void MoveExecutor::startMasterMount() {
    Globals& g = ctx_.g;
    ctx_.DebugLog(QStringLiteral("Mastermount move started with - RA:") + QString::number(g.PendingRA) +
                  QStringLiteral(" DE:") + QString::number(g.PendingDE) + stamp());
    int de = 0, ra = 0;
    if (g.PendingDE != 0) {
        ctx_.frameCycle->setDELEDs();
        g.MovingDE = true;
        // The sent value has the magnitude of the amount and the sign of the drive sense: -12 DE
        // ticks give -12 when not inverted and 12 when inverted.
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
    if (!transports().MastermountCOM->write(command + '\r'))
        ctx_.DebugLog(QStringLiteral("Serial write failed: ") + QString::fromLatin1(command));
    // The mount times both axes itself, so the counts are zeroed here. The first timer tick then
    // finds them at 0 with the moving flags still set and ends both moves (there is no wire stop
    // for this interface), after which only the settle time runs.
    g.PendingRA = g.PendingDE = 0;
    ctx_.frameCycle->ClearRALEDs();
    ctx_.frameCycle->ClearDELEDs();
    handOver();
}

void MoveExecutor::startPlugin() {
    Globals& g = ctx_.g;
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
    // Amounts go to the plug-in in ms, with the inversion applied as a sign flip: 30 inverted RA
    // ticks give -300.
    const int raMs = g.PendingRA * kTickMs * (inverted(Axis::RA) ? -1 : 1);
    const int deMs = g.PendingDE * kTickMs * (inverted(Axis::DE) ? -1 : 1);
    if (PluginTelescope* plugin = transports().plugin.get()) {
        // A negative answer is only logged. The moving flags stay set until pollPluginMount sees
        // the axes stop or their deadline passes.
        const int answer = plugin->tele_MOVE(raMs, deMs, ctx_.settings.RADESameTime);
        if (answer < 0) ctx_.DebugLog(QStringLiteral("ext tele move refused: ") + QString::number(answer));
    }
    // The plug-in may run the axes one after the other: both are over by the sum of the two.
    const std::int64_t end = ctx_.clock.monotonicMs() + std::abs(raMs) + std::abs(deMs) + kOverrunGraceMs;
    for (PluginWatch& w : pluginWatch_)
        w = PluginWatch{end, false};
    // No move timer and no settle time here: the plug-in times the moves, and pollPluginMount
    // clears the flags.
    g.PendingRA = g.PendingDE = 0;
}

void MoveExecutor::pollPluginMount() {
    Globals& g = ctx_.g;
    if (ctx_.settings.Interface != InterfacePlugin) return;
    PluginTelescope* plugin = transports().plugin.get();
    // Without a connected telescope driver the moving flags are left as they are.
    if (!plugin || !plugin->tele_IsTeleDriver() || !plugin->tele_IsConnected()) return;
    g.MovingRA = pluginAxisMoving(Axis::RA, plugin->tele_IsMovingRA());
    g.MovingDE = pluginAxisMoving(Axis::DE, plugin->tele_IsMovingDE());
    if (!g.MovingRA) ctx_.frameCycle->ClearRALEDs();
    if (!g.MovingDE) ctx_.frameCycle->ClearDELEDs();
}

// A plug-in that keeps saying an axis moves long after its pulse must have ended would hold every
// frame back for good: past the grace time the axis is taken as stopped (said once).
bool MoveExecutor::pluginAxisMoving(Axis axis, bool reported) {
    PluginWatch& w = pluginWatch_[watchIndex(axis)];
    if (!reported) {
        // A report of not moving resets the watch, so the next move gets a fresh deadline and can
        // be logged again.
        w = PluginWatch{};
        return false;
    }
    const std::int64_t now = ctx_.clock.monotonicMs();
    if (w.deadlineMs == 0) w.deadlineMs = now + kOverrunGraceMs; // a move we did not start
    // The deadline itself still counts as moving; from the first millisecond after it, the axis is
    // taken as stopped.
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
    // Connected() may carry no value; that counts as not connected, the same as false.
    if (scope->Connected().value_or(false) != true) {
        ctx_.DebugLog(QStringLiteral("ASCOM ") + name + QStringLiteral(" move Error: Not connected"));
        return false;
    }
    const bool positive = driveSense(amount, inverted(axis)) == Sense::Positive;
    // ASCOM guide directions: north 0, south 1, east 2, west 3.
    const int direction = ra ? (positive ? 2 : 3) : (positive ? 0 : 1);
    // Example: -45 ticks give a pulse of 450 ms.
    const int durationMs = static_cast<int>(std::llabs(static_cast<long long>(amount)) * kTickMs);
    if (!scope->PulseGuide(direction, durationMs)) {
        ctx_.DebugLog(QStringLiteral("ASCOM ") + name + QStringLiteral(" move Error: ") +
                      QString::number(scope->lastError()));
        return false;
    }
    // The deadline is the latest one among the pulses started since startPulseGuide reset it, so
    // the RA pulse can push the DE deadline later.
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
    // Without a usable IsPulseGuiding, the pulses are not polled and the sequence goes straight
    // on.
    const bool valid = transports().IsPulseGuidingValid;
    pulseDeadlineMs_ = 0;
    if (g.PendingDE != 0) {
        logStamped(QStringLiteral("ASCOM DEC move started with: "), g.PendingDE);
        ctx_.frameCycle->setDELEDs();
        g.MovingDE = true;
        // PendingDE is zeroed whatever the pulse call returned.
        pulseGuide(Axis::DE, g.PendingDE);
        g.PendingDE = 0;
        // RA must wait for the DE pulse: resumePulseGuide, driven by the main ticks, starts RA
        // once the DE pulse is over.
        if (!ctx_.settings.RADESameTime && valid) {
            pulsePhase_ = PulsePhase::WaitDE; // resumed by the main ticks
            return;
        }
        // The LEDs go off at once when the pulse cannot be polled or has already ended.
        if (!valid || !pulseRunning()) ctx_.frameCycle->ClearDELEDs();
    }
    continueAfterDE();
}

void MoveExecutor::continueAfterDE() {
    Globals& g = ctx_.g;
    const bool valid = transports().IsPulseGuidingValid;
    pulsePhase_ = PulsePhase::None;
    if (g.PendingRA != 0) {
        logStamped(QStringLiteral("ASCOM RA move started with: "), g.PendingRA);
        ctx_.frameCycle->setRALEDs();
        g.MovingRA = true;
        pulseGuide(Axis::RA, g.PendingRA);
        g.PendingRA = 0;
        if (!valid || !pulseRunning()) ctx_.frameCycle->ClearRALEDs();
    }
    if (!g.MovingRA && !g.MovingDE) return;
    // When pulses can be polled, the settle time waits until they end (WaitAll); otherwise it
    // starts now.
    if (valid) {
        pulsePhase_ = PulsePhase::WaitAll;
        return;
    }
    finishPulseGuide();
}

void MoveExecutor::resumePulseGuide() {
    if (!waitingForPulse()) return;
    // A pulse still reported after its deadline is no longer waited for; this is logged once per
    // call and the sequence goes on.
    if (pulseRunning()) {
        if (ctx_.clock.monotonicMs() <= pulseDeadlineMs_) return;
        ctx_.DebugLog(QStringLiteral("ASCOM still pulse guiding %1 s after the pulse should have ended: "
                                     "guiding goes on")
                          .arg(kOverrunGraceMs / 1000));
    }
    // From WaitDE the sequence goes on to the RA pulse; from WaitAll it ends.
    if (pulsePhase_ == PulsePhase::WaitDE) {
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
    // The flags are cleared here rather than by moveTick, so the move timer's ticks run only the
    // settle count and arm no stops.
    g.MovingRA = g.MovingDE = false;
    handOver(); // only the settle time runs on the move timer
}

// ---- Move timer ----

void MoveExecutor::StartMoveTimer(int periodMs) {
    if (timer_->isRunning()) {
        ctx_.DebugLog(QStringLiteral("Move timer was still running: restarted"));
        timer_->stop();
    }
    ctx_.DebugLog(QStringLiteral("Timer started"));
    // Tick numbers start again for each run; lastTick_ holds the last tick handled in this run.
    lastTick_ = 0;
    // The first callback runs the tick handler. The second passes each tick to early_, which
    // issues the armed stops as their ticks come.
    timer_->start(
        std::abs(periodMs), [this](std::int64_t tick) { onTimerTick(tick); },
        [this](std::int64_t tick) { early_.onTimerTick(tick); });
}

void MoveExecutor::StopMoveTimer() {
    timer_->stop();
    early_.clear();
}

// A tick from the timer. After a busy spell the UI thread may get tick k with earlier ones never
// delivered: the handler runs once for each, so every move still stops on its own tick count.
void MoveExecutor::onTimerTick(std::int64_t tick) {
    // Ticks outside pStartMessageCapture and pEndMessageCapture are ignored.
    if (!captured_) return;
    if (!realtimeChecked_) {
        realtimeChecked_ = true;
        if (!timer_->realtimeGranted())
            ctx_.DebugLog(
                QStringLiteral("Move timer runs without real-time priority: pulses may end late while "
                               "the computer is busy"));
    }
    // Example: with lastTick_ at 3 and tick 6 delivered, the handler runs for ticks 4, 5 and 6.
    // The loop ends early once a handler has stopped the timer.
    while (lastTick_ < tick && timer_->isRunning()) {
        ++lastTick_;
        MoveTickHandler();
    }
}

void MoveExecutor::MoveTickHandler() {
    Globals& g = ctx_.g;
    // The moving flags are not copied back from c. Each flag is cleared below only after stopLine
    // has handled that line.
    MoveCounters c{g.PendingRA, g.PendingDE,   g.PendingFocus, g.MovingRA,
                   g.MovingDE,  g.MovingFocus, g.SettleTicks};
    const MoveTickResult r = moveTick(c);
    g.PendingRA = c.PendingRA;
    g.PendingDE = c.PendingDE;
    g.PendingFocus = c.PendingFocus;
    g.SettleTicks = c.SettleTicks;
    if (r.stopFocus) {
        stopLine(EarlyStops::Focus);
        g.MovingFocus = false;
        ctx_.frameCycle->ClearFOLEDs();
    }
    if (r.stopRA) {
        stopLine(EarlyStops::RA);
        g.MovingRA = false;
        ctx_.frameCycle->ClearRALEDs();
    }
    if (r.stopDE) {
        stopLine(EarlyStops::DE);
        g.MovingDE = false;
        ctx_.frameCycle->ClearDELEDs();
    }
    // The move timer stops before the main timer comes back on.
    if (r.timerDone) {
        StopMoveTimer();
        setMainTimer(true);
    }
}

// The log line and the stop primitive of one line; the wire part may already have been issued by
// the timer's thread, on time.
void MoveExecutor::stopLine(EarlyStops::Line line) {
    const StopPrimitive p = line == EarlyStops::Focus
                                ? focusStopPrimitive()
                                : stopPrimitive(line == EarlyStops::RA ? Axis::RA : Axis::DE);
    // stopNow tells whether the line was armed and whether its stop already went out early, with
    // the time and the result.
    const EarlyStops::Outcome o = early_.stopNow(line);
    double at = ctx_.clock.secondsSinceMidnight();
    // For a stop that went out early, the logged time is moved back to when it went out.
    if (o.early) at -= std::chrono::duration<double>(EarlyStops::Clock::now() - o.at).count();
    const QString name = line == EarlyStops::Focus ? QStringLiteral("FO")
                         : line == EarlyStops::RA  ? QStringLiteral("RA")
                                                   : QStringLiteral("DE");
    // A time moved back past midnight wraps: -2 s is logged as 86398.
    ctx_.DebugLog(QStringLiteral("Stopping ") + name + QStringLiteral(" at ") +
                  numberToRegional(static_cast<float>(at < 0 ? at + 86400.0 : at), 7));
    if (!p.logText.isEmpty()) ctx_.DebugLog(p.logText);
    bool ok = true;
    // For an armed line, the result comes from stopNow and the wire stop is not run again.
    // Otherwise the primitive's wire, if it has one, runs now on this thread.
    if (o.armed)
        ok = o.ok;
    else if (p.wire)
        ok = p.wire();
    if (!ok && p.failure) ctx_.DebugLog(p.failure());
}

void MoveExecutor::pStartMessageCapture() {
    ctx_.DebugLog(QStringLiteral("pStartMessageCapture"));
    captured_ = true;
    timer_->prepare();
}

// The program is closing: a move still running is stopped on the wire before the handler goes,
// so the mount is never left driving (the interfaces that time their own pulses need nothing).
void MoveExecutor::pEndMessageCapture() {
    ctx_.DebugLog(QStringLiteral("pEndMessageCapture"));
    Globals& g = ctx_.g;
    // The plug-in axes are left to the plug-in. The flags are cleared afterwards, and since
    // captured_ is false later ticks are ignored.
    if (g.MovingFocus) stopLine(EarlyStops::Focus);
    if (g.MovingRA && ctx_.settings.Interface != InterfacePlugin) stopLine(EarlyStops::RA);
    if (g.MovingDE && ctx_.settings.Interface != InterfacePlugin) stopLine(EarlyStops::DE);
    g.MovingFocus = g.MovingRA = g.MovingDE = false;
    pulsePhase_ = PulsePhase::None;
    captured_ = false;
}

// ---- User controls ----

bool MoveExecutor::timeBoxAccepts(const QString& text) {
    return acceptedMoveTime(text).has_value();
}

void MoveExecutor::setManualMove(Axis axis, int ticks) {
    // The new count replaces the pending count; it is not added to it.
    Globals& g = ctx_.g;
    (axis == Axis::RA ? g.PendingRA : g.PendingDE) = ticks;
    // rearm moves the armed stop to the current tick plus the new count plus one: with lastTick_
    // 20 and -30 ticks, that is tick 51. When the stop already went out, only the log says so, and
    // the tick counter still runs the new count.
    const bool moving = axis == Axis::RA ? g.MovingRA : g.MovingDE;
    // A click while that axis runs sets its remaining count anew; the scheduled stop follows.
    if (moving && timer_->isRunning() &&
        !early_.rearm(lineOf(axis), lastTick_ + std::llabs(static_cast<long long>(ticks)) + 1))
        ctx_.DebugLog(QStringLiteral("%1 move had already stopped on the wire: the new time is not added")
                          .arg(axis == Axis::RA ? QStringLiteral("RA") : QStringLiteral("DE")));
}

void MoveExecutor::Movement_Click(int index) {
    // Index 0 is +DE, 1 is -DE, 2 is +RA and 3 is -RA; any other index is ignored.
    if (index < 0 || index > 3) return;
    const QString box = QStringLiteral("TextMovetime");
    // A box with no text value counts as 1000 ms.
    const QString text = ctx_.form1.state(box).text.value_or(QStringLiteral("1000"));
    const std::optional<double> ms = acceptedMoveTime(text);
    if (!ms) {
        ctx_.DebugLog(QStringLiteral("Move time not accepted: ") + text);
        return;
    }
    ctx_.form1.setColor(QStringLiteral("Movement-%1").arg(index), kYellow);
    // Example: 1000 ms gives 100 ticks.
    const int t = manualMoveTicks(*ms);
    switch (index) {
    case 0:
        setManualMove(Axis::DE, t);
        break;
    case 1:
        setManualMove(Axis::DE, -t);
        break;
    case 2:
        setManualMove(Axis::RA, t);
        break;
    default:
        setManualMove(Axis::RA, -t);
        break;
    }
}

void MoveExecutor::CommandFocusP_Click() {
    const QString text =
        ctx_.form1.state(QStringLiteral("TextFocusTime")).text.value_or(QStringLiteral("1000"));
    const std::optional<double> ms = acceptedMoveTime(text);
    if (!ms) {
        ctx_.DebugLog(QStringLiteral("Focus time not accepted: ") + text);
        return;
    }
    ctx_.form1.setColor(QStringLiteral("CommandFocusP"), kYellow);
    // A positive count drives the focuser "+"; CommandFocusN_Click sets the negative count.
    ctx_.g.PendingFocus = manualMoveTicks(*ms);
}

void MoveExecutor::CommandFocusN_Click() {
    const QString text =
        ctx_.form1.state(QStringLiteral("TextFocusTime")).text.value_or(QStringLiteral("1000"));
    const std::optional<double> ms = acceptedMoveTime(text);
    if (!ms) {
        ctx_.DebugLog(QStringLiteral("Focus time not accepted: ") + text);
        return;
    }
    ctx_.form1.setColor(QStringLiteral("CommandFocusN"), kYellow);
    ctx_.g.PendingFocus = -manualMoveTicks(*ms);
}

void MoveExecutor::toggleInversion(const QString& menu, const QString& key) {
    // The new state is the opposite of the current check. It is written under `key` in Setup as
    // "1" or "0", and a failed write is only logged.
    const bool on = !ctx_.form1.isChecked(menu);
    ctx_.form1.setChecked(menu, on);
    if (!ProfileFile::writeString(QStringLiteral("Setup"), key,
                                  on ? QStringLiteral("1") : QStringLiteral("0"),
                                  ctx_.paths.SettingsFilePath))
        ctx_.DebugLog(QStringLiteral("Cannot write settings: ") + ProfileFile::lastWriteError());
}

void MoveExecutor::menueInvRA_Click() {
    toggleInversion(QStringLiteral("menueInvRA"), QStringLiteral("InvertRA"));
}

void MoveExecutor::menueInvDE_Click() {
    toggleInversion(QStringLiteral("menueInvDE"), QStringLiteral("InvertDE"));
}

} // namespace orrinel
