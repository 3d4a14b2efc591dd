/*
 * Drives the guiding program from a JSON-RPC client. dispatch() answers each method request by
 * reading or changing the shared Globals, settings and form controls in the AppContext, and
 * makeEvent()/emitEvent() hand state-change notices to the onEvent callback. The host is expected
 * to call tick() regularly, frameShown() after each displayed frame, and guideFigures() or
 * calibrationStep() when the guide and calibration engines produce results. A guide request is a
 * small state machine held in phase_: FindStar, then optionally Calibrating and AfterCalibration,
 * then FindGuideStar, then Settling. Those callbacks advance it until reportSettle() or
 * endSequence() returns it to None. syncState() compares MainStatus with lastStatus_ to turn
 * status transitions into start and stop events, and the PromptGate's driving flag stays set while
 * a sequence runs.
 */
#include "automation/Automation.h"

#include "app/AppContext.h"
#include "app/Version.h"
#include "automation/DitherMath.h"
#include "calibration/CalibrationResult.h"
#include "calibration/CalibrationRun.h"
#include "camera/ExposureControl.h"
#include "camera/PluginCamera.h"
#include "guiding/GuideComputation.h"
#include "guiding/GuideControl.h"
#include "guiding/GuideControls.h"
#include "guiding/GuidePanel.h"
#include "guiding/StarMeasurement.h"
#include "mount/MountConnection.h"
#include "mount/MoveExecutor.h"
#include "platform/Clock.h"
#include "platform/ProfileFile.h"
#include "platform/PromptGate.h"
#include "settings/ConfigurationsDialog.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimer>
#include <cmath>

namespace orrinel {
namespace {
using jsonrpc::InvalidParams;
using jsonrpc::param;
// Error code for failures of the application itself, as opposed to malformed parameters, which use
// InvalidParams.
constexpr int kApp = jsonrpc::ApplicationError;
// Reported by get_search_region and passed to FindMaxHell when set_lock_position searches near a
// given point.
constexpr int kSearchRegion = 10; // pixels around the expected position the guide star is searched in
// Multiplied by the pixel size and divided by the guidescope value in pixelScale(); with pixelX
// 5.6 and guidescope 400 the scale is 5.6 × 206 / 400 ≈ 2.88.
constexpr double kPlateConstant = 206.0;
// Used both as key and as value in the calibration and guide-step events, so those carry "Mount":
// "Mount".
const QString kMount = QStringLiteral("Mount");

// Maps the CaptureDriver setting to a display name; 0, 1 and 2 have fixed names, and any other
// value, negative ones included, counts as a plug-in camera.
QString cameraName(int driver) {
    switch (driver) {
    case 0:
        return QStringLiteral("Video camera (V4L2)");
    case 1:
        return QStringLiteral("Video camera (V4L2, by name)");
    case 2:
        return QStringLiteral("Cooled CCD camera");
    default:
        return QStringLiteral("Plug-in camera");
    }
}

// Maps the mount Interface setting to a display name; values outside 0 to 6 fall back to a generic
// name with the number, e.g. 9 gives "Mount interface 9".
QString mountName(int iface) {
    switch (iface) {
    case 0:
        return QStringLiteral("ASCOM Alpaca telescope");
    case 1:
        return QStringLiteral("Parallel port");
    case 2:
        return QStringLiteral("USB guide port");
    case 3:
        return QStringLiteral("Master Mount");
    case 4:
        return QStringLiteral("LX200");
    case 5:
        return QStringLiteral("Cooled camera guide port");
    case 6:
        return QStringLiteral("Plug-in mount");
    default:
        return QStringLiteral("Mount interface %1").arg(iface);
    }
}

// Accepts a JSON boolean or a number, any non-zero number counting as true (so 1 and -0.5 both
// give true); strings, null and a missing value give nullopt, which callers treat either as
// invalid or, through value_or, as false.
std::optional<bool> boolParam(const QJsonValue& v) {
    if (v.isBool()) return v.toBool();
    if (v.isDouble()) return v.toDouble() != 0.0;
    return std::nullopt;
}
} // namespace

// The random engine is seeded once from random_device; random_ draws uniform values in [0, 1), two
// of which dither() passes to ditherTarget() on each call.
Automation::Automation(AppContext& ctx, PromptGate& gate)
    : ctx_(ctx), gate_(gate), engine_(std::random_device{}()) {
    random_ = [this] { return std::uniform_real_distribution<double>(0.0, 1.0)(engine_); };
    // lastStatus_ starts at the current MainStatus, so the first syncState() reports no transition
    // that happened before this object existed.
    lastStatus_ = ctx_.g.MainStatus;
}

// Monotonic time in seconds, used for guide-start, phase-start and settle timing, so changes of
// the wall clock do not disturb these durations or timeouts.
double Automation::now() const {
    return ctx_.clock.monotonicMs() / 1000.0;
}

// Every event is the caller's fields plus Event, Timestamp, Host and Inst; a field of the same
// name passed in fields is overwritten by these.
QJsonObject Automation::makeEvent(const QString& name, const QJsonObject& fields) const {
    QJsonObject e = fields;
    e.insert(QStringLiteral("Event"), name);
    // Wall-clock time from the program's clock (seconds since the epoch, milliseconds kept).
    const double secs = ctx_.clock.secondsSinceMidnight();
    // Rebuilds a date-time from the clock's date and its seconds since midnight: 3723.4567 s
    // becomes 3723457 ms, i.e. 01:02:03.457 on that date.
    const QDateTime when(ctx_.clock.date(),
                         QTime(0, 0).addMSecs(static_cast<int>(std::llround(secs * 1000.0))));
    e.insert(QStringLiteral("Timestamp"), std::round(when.toMSecsSinceEpoch()) / 1000.0);
    e.insert(QStringLiteral("Host"), host);
    // Inst is fixed at 1 for every event.
    e.insert(QStringLiteral("Inst"), 1);
    return e;
}

// Events are dropped silently when no onEvent callback is installed.
void Automation::emitEvent(const QString& name, const QJsonObject& fields) {
    if (onEvent) onEvent(makeEvent(name, fields));
}

// Camera state comes from the shared WebcamConnected flag, mount state from the mount connection
// object.
bool Automation::cameraConnected() const {
    return ctx_.g.WebcamConnected;
}

bool Automation::mountConnected() const {
    return ctx_.mount->connected();
}

// Calibrated means the config file's Vector/LengthRA entry is non-blank after trimming, unless
// clear_calibration set calibrationCleared_. That flag forces false until a calibration is saved
// in tick() or the profile changes.
bool Automation::calibrated() const {
    if (calibrationCleared_) return false;
    return !ProfileFile::readString(QStringLiteral("Vector"), QStringLiteral("LengthRA"), QString(), 40,
                                    ctx_.paths.ConfigFilePath)
                .trimmed()
                .isEmpty();
}

// Maps MainStatus plus this object's own flags to a state name. While idle, "Selected" needs a
// looping camera, no running sequence and a lock position with both coordinates above zero.
// Otherwise the state is "Looping", or "Stopped" when the camera is off or looping_ is clear.
QString Automation::appState() const {
    const Globals& g = ctx_.g;
    switch (g.MainStatus) {
    case StatusCalibrating:
        return QStringLiteral("Calibrating");
    case StatusGuiding:
        // Paused takes precedence over LostLock while guiding.
        if (paused_) return QStringLiteral("Paused");
        return lostLock_ ? QStringLiteral("LostLock") : QStringLiteral("Guiding");
    case StatusIdle:
        if (!cameraConnected() || !looping_) return QStringLiteral("Stopped");
        return phase_ == Phase::None && g.Xsoll > 0 && g.Ysoll > 0 ? QStringLiteral("Selected")
                                                                   : QStringLiteral("Looping");
    default:
        // Picking a star, focusing, drift alignment: frames are being taken.
        return cameraConnected() ? QStringLiteral("Looping") : QStringLiteral("Stopped");
    }
}

// Builds the snapshot a newly connected client receives: the version first, then events that
// replay the current lock position, calibration, guiding and pause, and AppState last.
std::vector<QJsonObject> Automation::connectEvents() {
    std::vector<QJsonObject> events;
    events.push_back(
        makeEvent(QStringLiteral("Version"), QJsonObject{{QStringLiteral("PHDVersion"), versionText()},
                                                         {QStringLiteral("PHDSubver"), QString()},
                                                         {QStringLiteral("OverlapSupport"), true},
                                                         {QStringLiteral("MsgVersion"), 1}}));
    const Globals& g = ctx_.g;
    // The lock position is replayed only when it is set (both coordinates above zero) and in use,
    // i.e. while guiding or looping.
    if (g.Xsoll > 0 && g.Ysoll > 0 && (g.MainStatus == StatusGuiding || looping_))
        events.push_back(
            makeEvent(QStringLiteral("LockPositionSet"),
                      QJsonObject{{QStringLiteral("X"), g.Xsoll}, {QStringLiteral("Y"), g.Ysoll}}));
    if (g.MainStatus == StatusCalibrating)
        events.push_back(makeEvent(QStringLiteral("StartCalibration"), QJsonObject{{kMount, kMount}}));
    if (g.MainStatus == StatusGuiding) events.push_back(makeEvent(QStringLiteral("StartGuiding")));
    if (g.MainStatus == StatusGuiding && paused_) events.push_back(makeEvent(QStringLiteral("Paused")));
    events.push_back(
        makeEvent(QStringLiteral("AppState"), QJsonObject{{QStringLiteral("State"), appState()}}));
    return events;
}

// The trimmed text is kept as lastAlert_, which later becomes the reason of a failed calibration;
// syncState() clears it when a calibration starts.
void Automation::alert(const QString& text, const QString& type) {
    lastAlert_ = text.trimmed();
    emitEvent(QStringLiteral("Alert"),
              QJsonObject{{QStringLiteral("Msg"), text}, {QStringLiteral("Type"), type}});
}

QString Automation::cameraDescription() const {
    return cameraName(ctx_.settings.CaptureDriver);
}

QString Automation::mountDescription() const {
    return mountName(ctx_.settings.Interface);
}

// --- Events from the engines ---------------------------------------------------------------

void Automation::syncState() {
    // Turns a change of MainStatus since the previous call into events; without a change nothing
    // happens, so it may be called as often as needed. Leaving a status is handled before entering
    // the new one, so GuidingStopped precedes StartCalibration when guiding switches directly to
    // calibrating.
    const int status = ctx_.g.MainStatus;
    if (status == lastStatus_) return;
    const int was = lastStatus_;
    lastStatus_ = status;
    if (was == StatusCalibrating) {
        // Whether the calibration result is shown decides success; a failure reports the last
        // alert, or a fixed reason when there was none.
        if (ctx_.calibrationResult->isShown()) {
            emitEvent(QStringLiteral("CalibrationComplete"), QJsonObject{{kMount, kMount}});
        } else {
            const QString reason = lastAlert_.isEmpty() ? QStringLiteral("Calibration abort") : lastAlert_;
            emitEvent(QStringLiteral("CalibrationFailed"), QJsonObject{{QStringLiteral("Reason"), reason}});
        }
    }
    if (was == StatusGuiding) {
        // A settle still open when guiding ends is finished here with the abort reason, so the
        // client receives a SettleDone for it and the sequence returns to None.
        if (settle_.active()) {
            const SettleFrame f = settle_.abort(QStringLiteral("guiding stopped"));
            emitEvent(QStringLiteral("SettleDone"),
                      QJsonObject{{QStringLiteral("Status"), f.status},
                                  {QStringLiteral("Error"), f.error},
                                  {QStringLiteral("TotalFrames"), f.totalFrames},
                                  {QStringLiteral("DroppedFrames"), f.droppedFrames}});
            phase_ = Phase::None;
        }
        paused_ = false;
        lostLock_ = false;
        emitEvent(QStringLiteral("GuidingStopped"));
    }
    if (status == StatusCalibrating) {
        lastAlert_.clear();
        calibrationStepNumber_ = 0;
        emitEvent(QStringLiteral("StartCalibration"), QJsonObject{{kMount, kMount}});
    }
    if (status == StatusGuiding) {
        // Frame count, start time and average distance restart with each guiding run; looping_ is
        // set because frames keep being taken while guiding.
        guideFrame_ = 0;
        guideStart_ = now();
        avgDist_ = 0.0;
        looping_ = true;
        emitEvent(QStringLiteral("StartGuiding"));
    }
}

// Called regularly. Besides syncing status it only advances the Calibrating phase, waiting until
// both the calibration run and MainStatus say calibration is over.
void Automation::tick() {
    syncState();
    Globals& g = ctx_.g;
    switch (phase_) {
    case Phase::Calibrating:
        if (ctx_.calibration->running() || g.MainStatus == StatusCalibrating) return;
        // With no result shown, the calibration is taken as failed and the whole guide request
        // ends with status 1.
        if (!ctx_.calibrationResult->isShown()) {
            endSequence(1, QStringLiteral("calibration failed: ") +
                               (lastAlert_.isEmpty() ? QStringLiteral("Calibration abort") : lastAlert_));
            return;
        }
        // The request implies keeping the result.
        ctx_.DebugLog(QStringLiteral("Automation answered the calibration result: Save"));
        // Saving also undoes any earlier clear_calibration. AfterCalibration then waits in
        // frameShown() for the mount to come to rest before a guide star is searched.
        ctx_.calibrationResult->CommandSave_Click();
        calibrationCleared_ = false;
        phase_ = Phase::AfterCalibration;
        framesWaited_ = 0;
        return;
    default:
        return;
    }
}

// Called after each displayed frame, after guideFigures() for that frame if guiding produced
// figures. The figuresThisFrame_ flag links the two: a guiding frame without figures is counted as
// a lost star.
void Automation::frameShown() {
    Globals& g = ctx_.g;
    const bool guiding = g.MainStatus == StatusGuiding;
    if (guiding) {
        // The lost frame still advances the frame counter and, during a settle, counts as a frame
        // without a distance.
        if (!figuresThisFrame_) {
            ++guideFrame_;
            lostLock_ = true;
            const StarInfo& s = ctx_.imagelib.lastStar();
            emitEvent(QStringLiteral("StarLost"),
                      QJsonObject{{QStringLiteral("Frame"), guideFrame_},
                                  {QStringLiteral("Time"), now() - guideStart_},
                                  {QStringLiteral("StarMass"), s.found ? s.flux : 0.0},
                                  {QStringLiteral("SNR"), s.found ? s.snr : 0.0},
                                  {QStringLiteral("AvgDist"), avgDist_},
                                  {QStringLiteral("ErrorCode"), 1},
                                  {QStringLiteral("Status"), QStringLiteral("Star lost")}});
            if (settle_.active()) {
                const SettleFrame f = settle_.frame(std::nullopt, now());
                reportSettle(f);
            }
        }
    } else if (g.MainStatus == StatusIdle && looping_ && cameraConnected()) {
        // loopFrame_ increases only on idle looping frames, so the count stands still while
        // guiding or calibrating.
        emitEvent(QStringLiteral("LoopingExposures"),
                  QJsonObject{{QStringLiteral("Frame"), static_cast<qint64>(++loopFrame_)}});
    }
    // Reset here so the next frame counts as lost unless guideFigures() reports figures for it.
    figuresThisFrame_ = false;

    switch (phase_) {
    case Phase::FindStar:
    case Phase::FindGuideStar: {
        // Both search phases wait for the idle state; while calibrating or guiding, a frame does
        // nothing here.
        if (g.MainStatus != StatusIdle) return;
        const std::optional<std::pair<float, float>> star = findStar();
        if (!star) {
            // With no star yet, the search is retried each frame until the settle timeout,
            // measured from phaseStart_, has passed; then the request ends with status 1.
            if (now() - phaseStart_ > settleParams_.timeout) endSequence(1, QStringLiteral("no star found"));
            return;
        }
        if (phase_ == Phase::FindStar) {
            emitEvent(QStringLiteral("StarSelected"),
                      QJsonObject{{QStringLiteral("X"), star->first}, {QStringLiteral("Y"), star->second}});
            emitEvent(QStringLiteral("LockPositionSet"),
                      QJsonObject{{QStringLiteral("X"), star->first}, {QStringLiteral("Y"), star->second}});
            // Calibration comes first when the request asked for it or none is stored; tick() then
            // takes over. After it, the star is searched again in FindGuideStar, which skips this
            // block and goes straight to guiding.
            if (recalibrate_ || !calibrated()) {
                phase_ = Phase::Calibrating;
                gate_.setDriving(true);
                ctx_.calibration->CommandCalibrate_Click();
                // Calling syncState() right after the click emits StartCalibration at once and
                // lets the check below see whether the click took effect.
                syncState();
                if (g.MainStatus != StatusCalibrating)
                    endSequence(1, QStringLiteral("calibration did not start"));
                return;
            }
        }
        startGuideAt(star->first, star->second);
        return;
    }
    case Phase::AfterCalibration:
        // Frames during pending or running moves do not count, and two quiet frames are needed.
        // For example, after frames with moves, quiet frame one only returns, and quiet frame two
        // switches to FindGuideStar and restarts the timeout clock.
        if (g.PendingRA != 0 || g.PendingDE != 0 || g.MovingRA || g.MovingDE) return;
        if (++framesWaited_ < 2) return;
        phase_ = Phase::FindGuideStar;
        phaseStart_ = now();
        return;
    default:
        return;
    }
}

// Called with the guide engine's figures for a frame, before frameShown(). It measures the star's
// distance from the lock position (Xsoll, Ysoll) and keeps a running average. The average starts
// with the first frame's distance and then weights each new distance by 0.3: an average of 2.0 and
// a distance of 1.0 give 1.7.
void Automation::guideFigures(const GuideFigures& f) {
    Globals& g = ctx_.g;
    figuresThisFrame_ = true;
    lostLock_ = false;
    ++guideFrame_;
    const StarInfo& s = ctx_.imagelib.lastStar();
    const double dx = s.x - g.Xsoll, dy = s.y - g.Ysoll;
    const double distance = std::hypot(dx, dy);
    avgDist_ = guideFrame_ == 1 ? distance : 0.7 * avgDist_ + 0.3 * distance;
    const double scale = pixelScale();
    // The error figures are multiplied by the inverse of the pixel scale; when no scale is known
    // they are all reported as 0.
    const double perPixel = scale > 0 ? 1.0 / scale : 0.0;
    // Durations are ten times the absolute pending correction, e.g. PendingRA -35 gives 350 toward
    // West; a correction of zero is reported as East or North.
    QJsonObject step{
        {QStringLiteral("Frame"), guideFrame_},
        {QStringLiteral("Time"), now() - guideStart_},
        {kMount, kMount},
        {QStringLiteral("dx"), dx},
        {QStringLiteral("dy"), dy},
        {QStringLiteral("RADistanceRaw"), f.errRA * perPixel},
        {QStringLiteral("DECDistanceRaw"), f.errDE * perPixel},
        {QStringLiteral("RADistanceGuide"), f.SmoothRA * perPixel},
        {QStringLiteral("DECDistanceGuide"), f.SmoothDE * perPixel},
        {QStringLiteral("RADuration"), std::abs(f.PendingRA) * 10},
        {QStringLiteral("RADirection"), f.PendingRA >= 0 ? QStringLiteral("East") : QStringLiteral("West")},
        {QStringLiteral("DECDuration"), std::abs(f.PendingDE) * 10},
        {QStringLiteral("DECDirection"),
         f.PendingDE >= 0 ? QStringLiteral("North") : QStringLiteral("South")},
        {QStringLiteral("StarMass"), s.flux},
        {QStringLiteral("SNR"), s.snr},
        {QStringLiteral("HFD"), s.fwhm},
        {QStringLiteral("AvgDist"), avgDist_},
        {QStringLiteral("ErrorCode"), 0}};
    emitEvent(QStringLiteral("GuideStep"), step);
    // The settle check is fed the raw distance of this frame, not the running average.
    if (settle_.active()) reportSettle(settle_.frame(distance, now()));
}

// Forwards a settle frame: an unfinished settle yields a Settling progress event, a finished one
// yields SettleDone, which also ends the sequence and releases the prompt gate.
void Automation::reportSettle(const SettleFrame& f) {
    if (!f.done) {
        emitEvent(QStringLiteral("Settling"), QJsonObject{{QStringLiteral("Distance"), f.distance},
                                                          {QStringLiteral("Time"), f.time},
                                                          {QStringLiteral("SettleTime"), f.settleTime},
                                                          {QStringLiteral("StarLocked"), f.starLocked}});
        return;
    }
    emitEvent(QStringLiteral("SettleDone"), QJsonObject{{QStringLiteral("Status"), f.status},
                                                        {QStringLiteral("Error"), f.error},
                                                        {QStringLiteral("TotalFrames"), f.totalFrames},
                                                        {QStringLiteral("DroppedFrames"), f.droppedFrames}});
    phase_ = Phase::None;
    gate_.setDriving(false);
}

// Negative slots are ignored. Each accepted step is numbered from 1, since syncState() reset the
// counter when calibration started. The slot picks the direction name modulo 6, e.g. slot 7 gives
// "South", and dx and dy are measured from the step's reference position.
void Automation::calibrationStep(const CalibrationStepInfo& step) {
    if (step.slot < 0) return;
    ++calibrationStepNumber_;
    static const char* const kDirections[] = {"North", "South", "West", "East", "North", "South"};
    const QString dir = QString::fromLatin1(kDirections[step.slot % 6]);
    const double dx = step.x - step.refX, dy = step.y - step.refY;
    emitEvent(QStringLiteral("Calibrating"),
              QJsonObject{{kMount, kMount},
                          {QStringLiteral("dir"), dir},
                          {QStringLiteral("dist"), std::hypot(dx, dy)},
                          {QStringLiteral("dx"), dx},
                          {QStringLiteral("dy"), dy},
                          {QStringLiteral("pos"), QJsonArray{step.x, step.y}},
                          {QStringLiteral("step"), calibrationStepNumber_},
                          {QStringLiteral("State"), dir + QStringLiteral(" calibration")}});
}

// --- The guide sequence ---------------------------------------------------------------------

std::optional<std::pair<float, float>> Automation::findStar() {
    // Searches the whole current frame for a star. It gives nothing when there is no image, when
    // FindMaxHell returns less than 1, or when calculateGaussSub reports non-zero; otherwise it
    // returns the position from Get_Xmax/Get_Ymax.
    ImageLib& lib = ctx_.imagelib;
    if (lib.width() <= 0) return std::nullopt;
    lib.calculateSigma();
    if (lib.FindMaxHell(0, 0, 0) < 1.0f) return std::nullopt;
    lib.calculateGausshape();
    if (lib.calculateGaussSub() != 0) return std::nullopt;
    return std::make_pair(lib.Get_Xmax(), lib.Get_Ymax());
}

// Starts guiding on the found star by replaying the main window's steps: the guide button, a
// selection answer, then a click on the star position.
void Automation::startGuideAt(float x, float y) {
    Globals& g = ctx_.g;
    GuideControl& guide = *ctx_.guideControl;
    ctx_.DebugLog(QStringLiteral("Automation: guide on the star at ") + QString::number(x) +
                  QStringLiteral(", ") + QString::number(y) +
                  QStringLiteral(" (answered \"Lock on actual position\")"));
    guide.CommandGUIDE_Click();
    guide.selectionMade(1);
    ctx_.measurement->pickClick(x, y);
    // Success is judged only by MainStatus having become guiding; anything else leaves phase_
    // unchanged so the search repeats on the next frame.
    if (g.MainStatus != StatusGuiding) {
        // The star was not picked (it moved or faded): back to idle, the next frame tries again.
        if (g.MainStatus == StatusPickGuideStar) guide.CommandGUIDE_Click();
        return;
    }
    // Applies the stored enabled and paused choices to the new guiding run before StartGuiding is
    // emitted.
    setOutputActive();
    syncState(); // StartGuiding
    emitEvent(QStringLiteral("LockPositionSet"),
              QJsonObject{{QStringLiteral("X"), g.Xsoll}, {QStringLiteral("Y"), g.Ysoll}});
    // Settling uses the parameters that guide() stored.
    beginSettle(settleParams_);
}

// Settling is entered for every guide and dither; its frames then reach settle_ through
// guideFigures() and frameShown().
void Automation::beginSettle(const SettleParams& params) {
    phase_ = Phase::Settling;
    settle_.begin(params, now());
    emitEvent(QStringLiteral("SettleBegin"));
}

// Ends a guide request early: the phase is cleared, an open settle aborted and the gate released.
// The client gets SettleDone with the given status and error and zero frame counts.
void Automation::endSequence(int status, const QString& error) {
    ctx_.DebugLog(QStringLiteral("Automation: guide request ended: ") + error);
    phase_ = Phase::None;
    settle_.abort(error);
    gate_.setDriving(false);
    emitEvent(QStringLiteral("SettleDone"), QJsonObject{{QStringLiteral("Status"), status},
                                                        {QStringLiteral("Error"), error},
                                                        {QStringLiteral("TotalFrames"), 0},
                                                        {QStringLiteral("DroppedFrames"), 0}});
}

// Guide output is on only when enabled and not paused. The checkbox is changed and its click
// handler run only when the state differs, so repeated calls do not toggle it. With the guide
// panel not loaded nothing is touched, and the flags are applied on a later call.
void Automation::setOutputActive() {
    if (!ctx_.guidePanel->isLoaded()) return;
    const bool active = outputEnabled_ && !paused_;
    if (ctx_.form6.isChecked(form6::kActivateGuiding) == active) return;
    ctx_.form6.setChecked(form6::kActivateGuiding, active);
    ctx_.guidePanel->ActivateGuiding_Click();
}

// Stops everything in order: the running request ends first, so its SettleDone carries the stop
// reason. Calibration and guiding are then toggled off by their own buttons, and syncState() emits
// the resulting stop events before looping ends.
void Automation::stopCapture() {
    Globals& g = ctx_.g;
    if (phase_ != Phase::None) endSequence(1, QStringLiteral("stopped by stop_capture"));
    if (g.MainStatus == StatusCalibrating) ctx_.calibration->CommandCalibrate_Click();
    if (g.MainStatus == StatusGuiding || g.MainStatus == StatusPickGuideStar)
        ctx_.guideControl->CommandGUIDE_Click();
    syncState();
    if (looping_) {
        looping_ = false;
        emitEvent(QStringLiteral("LoopingExposuresStopped"));
    }
}

// --- Methods --------------------------------------------------------------------------------

jsonrpc::Reply Automation::handle(const jsonrpc::Request& request) {
    // The gate is set to driving for each request and put back only if it was not driving before
    // and no sequence is running. A guide request that started a sequence therefore leaves it set
    // until reportSettle() or endSequence() clears it.
    const bool wasDriving = gate_.driving();
    gate_.setDriving(true);
    Reply reply = dispatch(request.method, request.params);
    if (!wasDriving && phase_ == Phase::None) gate_.setDriving(false);
    // Failed requests are logged with code and message; successful ones are not.
    if (reply.error)
        ctx_.DebugLog(QStringLiteral("Automation ") + request.method + QStringLiteral(": error ") +
                      QString::number(reply.error->code) + QStringLiteral(" ") + reply.error->message);
    return reply;
}

// Method names are matched exactly, one after another; an unknown name gives MethodNotFound. Each
// parameter is looked up through param() with both a position and a name.
jsonrpc::Reply Automation::dispatch(const QString& m, const QJsonValue& p) {
    Globals& g = ctx_.g;
    if (m == QStringLiteral("get_app_state")) return Reply::ok(appState());
    // Connected means both the camera and the mount are connected.
    if (m == QStringLiteral("get_connected")) return Reply::ok(cameraConnected() && mountConnected());
    if (m == QStringLiteral("set_connected")) return setConnected(p);
    if (m == QStringLiteral("loop")) {
        if (!cameraConnected()) return Reply::fail(kApp, QStringLiteral("camera not connected"));
        // Only the flag is set; it affects the reported state and the LoopingExposures events, and
        // starts no capture here.
        looping_ = true;
        return Reply::ok(0);
    }
    if (m == QStringLiteral("stop_capture")) {
        stopCapture();
        return Reply::ok(0);
    }
    if (m == QStringLiteral("find_star")) return findStarMethod();
    if (m == QStringLiteral("get_lock_position")) {
        // An unset lock position, with a coordinate of 0 or less, is reported as null.
        if (g.Xsoll <= 0 || g.Ysoll <= 0) return Reply::ok(QJsonValue(QJsonValue::Null));
        return Reply::ok(QJsonArray{g.Xsoll, g.Ysoll});
    }
    if (m == QStringLiteral("set_lock_position")) return setLockPosition(p);
    if (m == QStringLiteral("guide")) return guide(p);
    if (m == QStringLiteral("dither")) return dither(p);
    if (m == QStringLiteral("get_paused")) return Reply::ok(paused_);
    if (m == QStringLiteral("set_paused")) return setPaused(p);
    // Exposure is kept in steps of 250, so step 4 is reported as 1000.
    if (m == QStringLiteral("get_exposure")) return Reply::ok(ctx_.exposure->exposureValue() * 250);
    if (m == QStringLiteral("set_exposure")) return setExposure(p);
    if (m == QStringLiteral("get_exposure_durations")) {
        QJsonArray list;
        // The list runs from the control's minimum, raised to at least 1, to its maximum, each
        // step times 250: with limits 0 and 20 it is 250, 500, …, 5000.
        const int lo = std::max(1, ctx_.form1.minimum(QStringLiteral("Exposuretime"), 0));
        const int hi = ctx_.form1.maximum(QStringLiteral("Exposuretime"), 20);
        for (int v = lo; v <= hi; ++v)
            list.append(v * 250);
        return Reply::ok(list);
    }
    if (m == QStringLiteral("get_calibrated")) return Reply::ok(calibrated());
    if (m == QStringLiteral("clear_calibration")) {
        // which defaults to "both" and is case-insensitive. "ao" is accepted but changes nothing,
        // while "mount" and "both" only set calibrationCleared_ and leave the stored calibration
        // in the config file.
        const QString which = param(p, 0, QStringLiteral("which")).toString(QStringLiteral("both")).toLower();
        if (which != QStringLiteral("mount") && which != QStringLiteral("both") &&
            which != QStringLiteral("ao"))
            return Reply::fail(InvalidParams, QStringLiteral("which must be \"mount\", \"ao\" or \"both\""));
        if (which != QStringLiteral("ao")) {
            calibrationCleared_ = true;
            ctx_.DebugLog(QStringLiteral("Automation: calibration cleared, the next guide calibrates"));
            emitEvent(QStringLiteral("ConfigurationChange"));
        }
        return Reply::ok(0);
    }
    if (m == QStringLiteral("get_calibration_data")) return calibrationData(p);
    if (m == QStringLiteral("get_pixel_scale")) {
        // A scale of 0 means the settings lack a guidescope or pixel size, and is returned as
        // null.
        const double scale = pixelScale();
        return scale > 0 ? Reply::ok(scale) : Reply::ok(QJsonValue(QJsonValue::Null));
    }
    if (m == QStringLiteral("get_camera_frame_size")) {
        if (!cameraConnected()) return Reply::fail(kApp, QStringLiteral("camera not connected"));
        return Reply::ok(QJsonArray{g.ImageWidth, g.ImageHeight});
    }
    if (m == QStringLiteral("get_current_equipment")) return Reply::ok(equipment());
    if (m == QStringLiteral("get_guide_output_enabled")) {
        // With the panel loaded, the checkbox decides; a pause clears the checkbox, so paused_ is
        // added to keep reporting output as enabled while paused.
        if (ctx_.guidePanel->isLoaded())
            return Reply::ok(ctx_.form6.isChecked(form6::kActivateGuiding) || paused_);
        return Reply::ok(outputEnabled_);
    }
    if (m == QStringLiteral("set_guide_output_enabled")) {
        const std::optional<bool> on = boolParam(param(p, 0, QStringLiteral("enabled")));
        if (!on) return Reply::fail(InvalidParams, QStringLiteral("expected enabled: true or false"));
        outputEnabled_ = *on;
        setOutputActive();
        ctx_.DebugLog(QStringLiteral("Automation: Activate Guiding ") +
                      (*on ? QStringLiteral("on") : QStringLiteral("off")));
        return Reply::ok(0);
    }
    if (m == QStringLiteral("guide_pulse")) return guidePulse(p);
    if (m == QStringLiteral("get_profiles")) {
        QJsonArray list;
        // Five fixed profile slots; only enabled ones are listed, each id being its slot index
        // plus one.
        for (int n = 1; n <= 5; ++n) {
            const auto& entry = ctx_.settings.Configurations[n - 1];
            if (entry.ConfigEnabled)
                list.append(QJsonObject{{QStringLiteral("id"), n},
                                        {QStringLiteral("name"), entry.ConfigName.trimmed()}});
        }
        return Reply::ok(list);
    }
    if (m == QStringLiteral("get_profile")) {
        // An out-of-range ConfigNumber is clamped, so the reply always names one of the five
        // slots.
        const int n = std::clamp(ctx_.settings.ConfigNumber, 1, 5);
        return Reply::ok(
            QJsonObject{{QStringLiteral("id"), n},
                        {QStringLiteral("name"), ctx_.settings.Configurations[n - 1].ConfigName.trimmed()}});
    }
    if (m == QStringLiteral("set_profile")) return setProfile(p);
    if (m == QStringLiteral("get_search_region")) return Reply::ok(kSearchRegion);
    if (m == QStringLiteral("get_star_image")) return starImage(p);
    if (m == QStringLiteral("capture_single_frame"))
        return Reply::fail(kApp,
                           QStringLiteral("not available: frames are taken continuously while a camera is "
                                          "connected; use loop and the frames it shows"));
    if (m == QStringLiteral("get_dec_guide_mode")) {
        // EnableDEP maps to North and EnableDEM to South; both together give Auto and neither
        // gives Off.
        const bool n = ctx_.settings.EnableDEP, s = ctx_.settings.EnableDEM;
        return Reply::ok(n && s ? QStringLiteral("Auto")
                         : n    ? QStringLiteral("North")
                         : s    ? QStringLiteral("South")
                                : QStringLiteral("Off"));
    }
    if (m == QStringLiteral("set_dec_guide_mode")) return setDecGuideMode(p);
    if (m == QStringLiteral("get_algo_param_names")) return algoParam(p, true);
    if (m == QStringLiteral("get_algo_param")) return algoParam(p, false);
    // Subframes are never used.
    if (m == QStringLiteral("get_use_subframes")) return Reply::ok(false);
    if (m == QStringLiteral("shutdown")) {
        ctx_.DebugLog(QStringLiteral("Automation: shutdown requested"));
        // The callback is copied and deferred to the event loop, so this reply is returned before
        // shutdown begins.
        if (onShutdown) QTimer::singleShot(0, [cb = onShutdown] { cb(); });
        return Reply::ok(0);
    }
    return Reply::fail(jsonrpc::MethodNotFound, QStringLiteral("method not found: ") + m);
}

// Scale from the pixel size and guidescope settings; 0 when either is not positive.
double Automation::pixelScale() const {
    const GuideSettings& s = ctx_.settings;
    if (s.guidescope <= 0 || s.pixelX <= 0) return 0.0;
    return s.pixelX * kPlateConstant / s.guidescope;
}

jsonrpc::Reply Automation::guide(const QJsonValue& p) {
    Globals& g = ctx_.g;
    // settle is optional, but when given, all three fields must be numbers with pixels above 0,
    // time at least 0 and timeout above 0. Without it, the default SettleParams are used and also
    // stored for later dithers.
    const QJsonValue settleValue = param(p, 0, QStringLiteral("settle"));
    SettleParams settle;
    if (!settleValue.isUndefined()) {
        if (!settleValue.isObject())
            return Reply::fail(InvalidParams, QStringLiteral("settle must be an object"));
        const QJsonObject o = settleValue.toObject();
        const QJsonValue px = o.value(QStringLiteral("pixels")), t = o.value(QStringLiteral("time")),
                         to = o.value(QStringLiteral("timeout"));
        if (!px.isDouble() || !t.isDouble() || !to.isDouble() || px.toDouble() <= 0 || t.toDouble() < 0 ||
            to.toDouble() <= 0)
            return Reply::fail(
                InvalidParams,
                QStringLiteral("settle needs pixels > 0, time >= 0 and timeout > 0 (numbers)"));
        settle = SettleParams{px.toDouble(), t.toDouble(), to.toDouble()};
    }
    const std::optional<bool> recal = boolParam(param(p, 1, QStringLiteral("recalibrate")));
    if (!cameraConnected()) return Reply::fail(kApp, QStringLiteral("camera not connected"));
    if (!mountConnected()) return Reply::fail(kApp, QStringLiteral("mount not connected"));
    // A new request is refused while one is searching or calibrating; during Settling it replaces
    // the running settle.
    if (phase_ != Phase::None && phase_ != Phase::Settling)
        return Reply::fail(kApp, QStringLiteral("a guide request is already in progress"));
    settleParams_ = settle;
    recalibrate_ = recal.value_or(false);
    // When already guiding without recalibration, only a new settle starts, with no star search.
    if (g.MainStatus == StatusGuiding && !recalibrate_) {
        ctx_.DebugLog(QStringLiteral("Automation: guide while guiding: settling again"));
        beginSettle(settle);
        return Reply::ok(0);
    }
    // Recalibration stops guiding first; syncState() reports GuidingStopped before the idle check
    // below.
    if (g.MainStatus == StatusGuiding) ctx_.guideControl->CommandGUIDE_Click(); // recalibrate: stop first
    syncState();
    if (g.MainStatus != StatusIdle)
        return Reply::fail(
            kApp, QStringLiteral("cannot guide now: the program is busy (state %1)").arg(g.MainStatus));
    ctx_.DebugLog(QStringLiteral("Automation: guide requested (settle %1 px for %2 s, timeout %3 s%4)")
                      .arg(settle.pixels)
                      .arg(settle.time)
                      .arg(settle.timeout)
                      .arg(recalibrate_ ? QStringLiteral(", recalibrate") : QString()));
    // The sequence itself runs in frameShown() and tick(); the reply only confirms that it began.
    looping_ = true;
    phase_ = Phase::FindStar;
    phaseStart_ = now();
    gate_.setDriving(true);
    return Reply::ok(0);
}

// Moves the lock position to a point chosen by ditherTarget() around XsollClick/YsollClick, which
// set_lock_position updates while guiding, so repeated dithers stay around that point. dx and dy
// are the shift from the previous lock position.
jsonrpc::Reply Automation::dither(const QJsonValue& p) {
    Globals& g = ctx_.g;
    const QJsonValue amountValue = param(p, 0, QStringLiteral("amount"));
    if (!amountValue.isDouble() || amountValue.toDouble() < 0)
        return Reply::fail(InvalidParams, QStringLiteral("amount must be a number of pixels >= 0"));
    const std::optional<bool> raOnly = boolParam(param(p, 1, QStringLiteral("raOnly")));
    const QJsonValue settleValue = param(p, 2, QStringLiteral("settle"));
    // Settle fields left out of the object keep the stored values, e.g. {"pixels": 2} keeps the
    // previous time and timeout; the merged set becomes the new stored default.
    SettleParams settle = settleParams_;
    if (settleValue.isObject()) {
        const QJsonObject o = settleValue.toObject();
        settle = SettleParams{o.value(QStringLiteral("pixels")).toDouble(settle.pixels),
                              o.value(QStringLiteral("time")).toDouble(settle.time),
                              o.value(QStringLiteral("timeout")).toDouble(settle.timeout)};
        if (settle.pixels <= 0 || settle.time < 0 || settle.timeout <= 0)
            return Reply::fail(InvalidParams,
                               QStringLiteral("settle needs pixels > 0, time >= 0 and timeout > 0"));
    } else if (!settleValue.isUndefined()) {
        return Reply::fail(InvalidParams, QStringLiteral("settle must be an object"));
    }
    if (g.MainStatus != StatusGuiding)
        return Reply::fail(kApp, QStringLiteral("cannot dither when not guiding"));
    // Each dither draws two fresh random values for ditherTarget(), along with the camera angle
    // and frame size.
    const DitherTarget t =
        ditherTarget(DitherInput{g.XsollClick, g.YsollClick, amountValue.toDouble(), raOnly.value_or(false),
                                 g.CameraAngle, g.ImageWidth, g.ImageHeight, random_(), random_()});
    const double dx = t.x - g.Xsoll, dy = t.y - g.Ysoll;
    g.Xsoll = t.x;
    g.Ysoll = t.y;
    ctx_.DebugLog(QStringLiteral("Dither: reference ") + QString::number(g.Xsoll) + QStringLiteral(", ") +
                  QString::number(g.Ysoll) + QStringLiteral(" (automation, amount ") +
                  QString::number(amountValue.toDouble()) + QStringLiteral(")"));
    emitEvent(QStringLiteral("GuidingDithered"),
              QJsonObject{{QStringLiteral("dx"), dx}, {QStringLiteral("dy"), dy}});
    emitEvent(QStringLiteral("LockPositionSet"),
              QJsonObject{{QStringLiteral("X"), g.Xsoll}, {QStringLiteral("Y"), g.Ysoll}});
    settleParams_ = settle;
    beginSettle(settle);
    return Reply::ok(0);
}

// type may be omitted or be "full"; any other string, or a value that is not a string, fails.
// Requesting the current state again succeeds without events.
jsonrpc::Reply Automation::setPaused(const QJsonValue& p) {
    const std::optional<bool> on = boolParam(param(p, 0, QStringLiteral("paused")));
    if (!on) return Reply::fail(InvalidParams, QStringLiteral("expected paused: true or false"));
    const QJsonValue type = param(p, 1, QStringLiteral("type"));
    if (!type.isUndefined() && type.toString() != QStringLiteral("full"))
        return Reply::fail(InvalidParams, QStringLiteral("the second argument can only be \"full\""));
    if (*on == paused_) return Reply::ok(0);
    paused_ = *on;
    setOutputActive();
    ctx_.DebugLog(QStringLiteral("Automation: guiding ") +
                  (paused_ ? QStringLiteral("paused") : QStringLiteral("resumed")));
    emitEvent(paused_ ? QStringLiteral("Paused") : QStringLiteral("Resumed"));
    return Reply::ok(0);
}

// Connecting only does what is missing, and checks each device afterwards: the camera is connected
// only for the plug-in driver, the mount through its connect button. Disconnecting stops capture
// first, then presses the same mount button to disconnect, and disconnects only a plug-in camera;
// other cameras stay connected.
jsonrpc::Reply Automation::setConnected(const QJsonValue& p) {
    const std::optional<bool> on = boolParam(param(p, 0, QStringLiteral("connect")));
    if (!on) return Reply::fail(InvalidParams, QStringLiteral("expected connect: true or false"));
    if (*on) {
        if (!cameraConnected()) {
            if (ctx_.settings.CaptureDriver != CapturePlugin)
                return Reply::fail(kApp, QStringLiteral("connect this camera from the Camera menu"));
            ctx_.pluginCamera->ConnectPluginCamera();
            if (!cameraConnected()) return Reply::fail(kApp, QStringLiteral("the camera did not connect"));
        }
        if (!mountConnected()) {
            ctx_.mount->mAscomConnect_Click();
            if (!mountConnected()) return Reply::fail(kApp, QStringLiteral("the mount did not connect"));
        }
        return Reply::ok(0);
    }
    stopCapture();
    if (mountConnected()) ctx_.mount->mAscomConnect_Click();
    if (cameraConnected() && ctx_.settings.CaptureDriver == CapturePlugin)
        ctx_.pluginCamera->extcamdisconnect();
    return Reply::ok(0);
}

// Accepts only multiples of 250 (within 0.5) inside the control's limits: 1000 gives step 4, while
// 1100 also rounds to 4 and is refused because it lies 100 away.
jsonrpc::Reply Automation::setExposure(const QJsonValue& p) {
    const QJsonValue v = param(p, 0, QStringLiteral("exposure"));
    if (!v.isDouble())
        return Reply::fail(InvalidParams, QStringLiteral("exposure must be a number of milliseconds"));
    const double ms = v.toDouble();
    const int steps = static_cast<int>(std::lround(ms / 250.0));
    const int lo = ctx_.form1.minimum(QStringLiteral("Exposuretime"), 0);
    const int hi = ctx_.form1.maximum(QStringLiteral("Exposuretime"), 20);
    // Step 0 is refused even when the control's minimum is 0, matching the list from
    // get_exposure_durations.
    if (std::abs(steps * 250.0 - ms) > 0.5 || steps < std::max(1, lo) || steps > hi)
        return Reply::fail(InvalidParams, QStringLiteral("exposure must be one of get_exposure_durations"));
    ctx_.form1.setValue(QStringLiteral("Exposuretime"), steps);
    ctx_.exposure->Exposuretime_Change();
    emitEvent(QStringLiteral("ConfigurationChange"));
    return Reply::ok(0);
}

jsonrpc::Reply Automation::setLockPosition(const QJsonValue& p) {
    Globals& g = ctx_.g;
    const QJsonValue xv = param(p, 0, QStringLiteral("X")), yv = param(p, 1, QStringLiteral("Y"));
    if (!xv.isDouble() || !yv.isDouble())
        return Reply::fail(InvalidParams, QStringLiteral("expected X and Y"));
    const double x = xv.toDouble(), y = yv.toDouble();
    // The position must lie strictly inside the frame; 0 and the width or height themselves are
    // refused.
    if (x <= 0 || y <= 0 || x >= g.ImageWidth || y >= g.ImageHeight)
        return Reply::fail(kApp, QStringLiteral("the lock position lies outside the frame"));
    const std::optional<bool> exact = boolParam(param(p, 2, QStringLiteral("EXACT")));
    float lx = static_cast<float>(x), ly = static_cast<float>(y);
    // Only an explicit false for EXACT moves the position to a star found within kSearchRegion
    // pixels; when omitted or true, the position is kept as given.
    if (exact.has_value() && !*exact) {
        ImageLib& lib = ctx_.imagelib;
        if (lib.FindMaxHell(kSearchRegion, lx, ly) < 1.0f || lib.calculateGaussSub() != 0)
            return Reply::fail(kApp, QStringLiteral("no star found near the given position"));
        lx = lib.Get_Xmax();
        ly = lib.Get_Ymax();
    }
    g.Xsoll = lx;
    g.Ysoll = ly;
    // Outside guiding, only the lock position itself changes.
    if (g.MainStatus == StatusGuiding) {
        g.XsollClick = lx; // later dithers move around this position
        g.YsollClick = ly;
    }
    emitEvent(QStringLiteral("LockPositionSet"),
              QJsonObject{{QStringLiteral("X"), lx}, {QStringLiteral("Y"), ly}});
    return Reply::ok(0);
}

// Moves the mount for the given number of milliseconds by pressing a main-window move button.
// direction accepts N, S, E, W or their full names in any case and maps them to buttons 0 to 3.
jsonrpc::Reply Automation::guidePulse(const QJsonValue& p) {
    const QJsonValue amount = param(p, 0, QStringLiteral("amount"));
    const QString dir = param(p, 1, QStringLiteral("direction")).toString().toLower();
    const QString which = param(p, 2, QStringLiteral("which")).toString(QStringLiteral("mount")).toLower();
    if (!amount.isDouble() || amount.toDouble() <= 0)
        return Reply::fail(InvalidParams, QStringLiteral("amount must be a positive number of milliseconds"));
    if (which == QStringLiteral("ao")) return Reply::fail(kApp, QStringLiteral("no adaptive optics device"));
    int index = -1;
    if (dir == QStringLiteral("n") || dir == QStringLiteral("north")) index = 0;
    if (dir == QStringLiteral("s") || dir == QStringLiteral("south")) index = 1;
    if (dir == QStringLiteral("e") || dir == QStringLiteral("east")) index = 2;
    if (dir == QStringLiteral("w") || dir == QStringLiteral("west")) index = 3;
    if (index < 0) return Reply::fail(InvalidParams, QStringLiteral("direction must be N, S, E or W"));
    // Refused while guiding or calibrating; this is checked only after the parameters are valid.
    if (!mountConnected()) return Reply::fail(kApp, QStringLiteral("mount not connected"));
    if (ctx_.g.MainStatus == StatusGuiding || ctx_.g.MainStatus == StatusCalibrating)
        return Reply::fail(kApp,
                           QStringLiteral("cannot move the mount by hand while guiding or calibrating"));
    // The main window's move buttons with the requested time in their box, which keeps its text.
    const QString box = QStringLiteral("TextMovetime");
    const QString kept = ctx_.form1.text(box);
    // The time is rounded to a whole number, e.g. 1500.6 becomes 1501, and the box's earlier text
    // is restored right after the click.
    ctx_.form1.setText(box, QString::number(static_cast<long long>(std::llround(amount.toDouble()))));
    ctx_.moves->Movement_Click(index);
    ctx_.form1.setText(box, kept);
    return Reply::ok(0);
}

// Switches profile only from idle with no sequence running, and only to an enabled slot 1 to 5;
// asking for the current profile succeeds without change. The switch is verified by reading
// ConfigNumber back.
jsonrpc::Reply Automation::setProfile(const QJsonValue& p) {
    const QJsonValue v = param(p, 0, QStringLiteral("id"));
    if (!v.isDouble()) return Reply::fail(InvalidParams, QStringLiteral("expected the id of a profile"));
    const int n = v.toInt();
    if (n < 1 || n > 5 || !ctx_.settings.Configurations[n - 1].ConfigEnabled)
        return Reply::fail(kApp, QStringLiteral("no such profile"));
    if (ctx_.g.MainStatus != StatusIdle || phase_ != Phase::None)
        return Reply::fail(kApp, QStringLiteral("cannot change the profile while guiding or calibrating"));
    if (n == ctx_.settings.ConfigNumber) return Reply::ok(0);
    mConfig_Click(ctx_, n);
    if (ctx_.settings.ConfigNumber != n)
        return Reply::fail(kApp, QStringLiteral("the profile could not be changed"));
    // A new profile ends a previous clear_calibration, so calibrated() again reads the stored
    // calibration.
    calibrationCleared_ = false;
    emitEvent(QStringLiteral("ConfigurationChange"));
    return Reply::ok(0);
}

// Unlike the guide sequence, this searches the current frame only once. On success it also sets
// the lock position and marks looping.
jsonrpc::Reply Automation::findStarMethod() {
    Globals& g = ctx_.g;
    if (!cameraConnected()) return Reply::fail(kApp, QStringLiteral("camera not connected"));
    if (g.MainStatus != StatusIdle) return Reply::fail(kApp, QStringLiteral("cannot select a star now"));
    const std::optional<std::pair<float, float>> star = findStar();
    if (!star) return Reply::fail(kApp, QStringLiteral("no star found"));
    looping_ = true;
    g.Xsoll = star->first;
    g.Ysoll = star->second;
    emitEvent(QStringLiteral("StarSelected"),
              QJsonObject{{QStringLiteral("X"), star->first}, {QStringLiteral("Y"), star->second}});
    emitEvent(QStringLiteral("LockPositionSet"),
              QJsonObject{{QStringLiteral("X"), star->first}, {QStringLiteral("Y"), star->second}});
    return Reply::ok(QJsonArray{star->first, star->second});
}

// Returns a square cut-out around the last star position as base64-encoded 16-bit little-endian
// pixels; it needs guiding and a star position above zero.
jsonrpc::Reply Automation::starImage(const QJsonValue& p) {
    const Globals& g = ctx_.g;
    const QJsonValue sizeValue = param(p, 0, QStringLiteral("size"));
    // A missing size means 15; a value that is not an integer gives -1 and fails.
    const int size = sizeValue.isUndefined() ? 15 : sizeValue.toInt(-1);
    if (size < 15) return Reply::fail(InvalidParams, QStringLiteral("size must be at least 15"));
    if (g.Xlast <= 0 || g.Ylast <= 0 || g.MainStatus != StatusGuiding)
        return Reply::fail(kApp, QStringLiteral("no star selected"));
    const QImage picture = ctx_.imagelib.displayPicture();
    if (picture.isNull()) return Reply::fail(kApp, QStringLiteral("no frame"));
    // The window is 2·half+1 pixels wide, so size 15 gives 15 and size 16 gives 17. Near the
    // edges, the start is clamped inside the picture and the window is cut at its far edge.
    const int half = size / 2;
    const int cx = static_cast<int>(std::lround(g.Xlast)), cy = static_cast<int>(std::lround(g.Ylast));
    const int left = std::clamp(cx - half, 0, std::max(0, picture.width() - 1));
    const int top = std::clamp(cy - half, 0, std::max(0, picture.height() - 1));
    const int w = std::min(2 * half + 1, picture.width() - left),
              h = std::min(2 * half + 1, picture.height() - top);
    QByteArray pixels;
    pixels.reserve(w * h * 2);
    for (int y = top; y < top + h; ++y) {
        const uchar* row = picture.constScanLine(y);
        for (int x = left; x < left + w; ++x) {
            // One byte per pixel is read from each scan line and scaled by 257, so 0 stays 0 and
            // 255 becomes 65535.
            const quint16 v = static_cast<quint16>(row[x] * 257); // 16-bit little endian
            pixels.append(static_cast<char>(v & 0xff));
            pixels.append(static_cast<char>(v >> 8));
        }
    }
    // star_pos is relative to the cut-out's top-left corner.
    return Reply::ok(QJsonObject{{QStringLiteral("frame"), guideFrame_},
                                 {QStringLiteral("width"), w},
                                 {QStringLiteral("height"), h},
                                 {QStringLiteral("star_pos"), QJsonArray{g.Xlast - left, g.Ylast - top}},
                                 {QStringLiteral("pixels"), QString::fromLatin1(pixels.toBase64())}});
}

// Only the mount is supported; which defaults to Mount and is case-insensitive. Rates are the
// absolute calibration lengths divided by the pixel scale, or 0 when no scale is known.
jsonrpc::Reply Automation::calibrationData(const QJsonValue& p) {
    const QString which = param(p, 0, QStringLiteral("which")).toString(QStringLiteral("Mount")).toLower();
    if (which == QStringLiteral("ao")) return Reply::fail(kApp, QStringLiteral("no adaptive optics device"));
    if (which != QStringLiteral("mount"))
        return Reply::fail(InvalidParams, QStringLiteral("which must be \"Mount\""));
    if (!calibrated()) return Reply::fail(kApp, QStringLiteral("not calibrated"));
    const Globals& g = ctx_.g;
    const double scale = pixelScale();
    const double xRate = scale > 0 ? std::abs(g.LengthRA) / scale : 0.0; // pixels per second
    const double yRate = scale > 0 ? std::abs(g.LengthDE) / scale : 0.0;
    // Angles are taken modulo 360 with fmod, so a camera angle of 300 gives 300 and 30, while a
    // negative angle stays negative. Parity follows the sign of each length.
    return Reply::ok(QJsonObject{
        {QStringLiteral("xAngle"), std::fmod(g.CameraAngle, 360.0)},
        {QStringLiteral("xRate"), xRate},
        {QStringLiteral("xParity"), g.LengthRA >= 0 ? QStringLiteral("+") : QStringLiteral("-")},
        {QStringLiteral("yAngle"), std::fmod(g.CameraAngle + 90.0, 360.0)},
        {QStringLiteral("yRate"), yRate},
        {QStringLiteral("yParity"), g.LengthDE >= 0 ? QStringLiteral("+") : QStringLiteral("-")}});
}

// Mode names are case-sensitive here. Both keys are written to the config file before the settings
// change, and a failed first write skips the second, leaving the in-memory settings as they were.
jsonrpc::Reply Automation::setDecGuideMode(const QJsonValue& p) {
    const QString mode = param(p, 0, QStringLiteral("mode")).toString();
    bool north = false, south = false;
    if (mode == QStringLiteral("Auto"))
        north = south = true;
    else if (mode == QStringLiteral("North"))
        north = true;
    else if (mode == QStringLiteral("South"))
        south = true;
    else if (mode != QStringLiteral("Off"))
        return Reply::fail(InvalidParams, QStringLiteral("mode must be Off, Auto, North or South"));
    GuideSettings& s = ctx_.settings;
    const QString section = QStringLiteral("Vector");
    if (!ProfileFile::writeString(section, QStringLiteral("EnableDEP"),
                                  north ? QStringLiteral("1") : QStringLiteral("0"),
                                  ctx_.paths.ConfigFilePath) ||
        !ProfileFile::writeString(section, QStringLiteral("EnableDEM"),
                                  south ? QStringLiteral("1") : QStringLiteral("0"),
                                  ctx_.paths.ConfigFilePath))
        return Reply::fail(kApp, QStringLiteral("the setting could not be stored: ") +
                                     ProfileFile::lastWriteError());
    s.EnableDEP = north;
    s.EnableDEM = south;
    ctx_.DebugLog(QStringLiteral("Automation: DEC guide mode ") + mode);
    emitEvent(QStringLiteral("ConfigurationChange"));
    return Reply::ok(0);
}

// Both axes have the same two parameters; axis accepts ra or x and dec or y, in any case.
jsonrpc::Reply Automation::algoParam(const QJsonValue& p, bool namesOnly) {
    const QString axis = param(p, 0, QStringLiteral("axis")).toString().toLower();
    bool ra;
    if (axis == QStringLiteral("ra") || axis == QStringLiteral("x"))
        ra = true;
    else if (axis == QStringLiteral("dec") || axis == QStringLiteral("y"))
        ra = false;
    else
        return Reply::fail(InvalidParams, QStringLiteral("axis must be \"ra\" or \"dec\""));
    const QStringList names{QStringLiteral("Aggressiveness"), QStringLiteral("Averaging")};
    if (namesOnly) return Reply::ok(QJsonArray::fromStringList(names));
    const QString name = param(p, 1, QStringLiteral("name")).toString();
    if (name == QStringLiteral("Aggressiveness")) {
        // Aggressiveness comes from the form control, with the settings-file value (50 when
        // absent) as its fallback.
        const int dflt = ProfileFile::readInt(
            QStringLiteral("Setup"), ra ? QStringLiteral("Agressivra") : QStringLiteral("Agressivde"), 50,
            ctx_.paths.SettingsFilePath);
        return Reply::ok(ctx_.form6.value(ra ? form6::kAggressivRA : form6::kAgressivDE, dflt));
    }
    if (name == QStringLiteral("Averaging"))
        return Reply::ok(ctx_.form6.value(ra ? form6::kUpDownAverRA : form6::kUpDownAverDE, 1));
    return Reply::fail(kApp, QStringLiteral("no such parameter: ") + name);
}

// Reports the same names and connection states as the other methods, grouped per device for
// get_current_equipment.
QJsonObject Automation::equipment() const {
    return QJsonObject{
        {QStringLiteral("camera"),
         QJsonObject{{QStringLiteral("name"), cameraName(ctx_.settings.CaptureDriver)},
                     {QStringLiteral("connected"), cameraConnected()}}},
        {QStringLiteral("mount"), QJsonObject{{QStringLiteral("name"), mountName(ctx_.settings.Interface)},
                                              {QStringLiteral("connected"), mountConnected()}}}};
}

} // namespace orrinel
