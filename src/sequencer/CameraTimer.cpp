/*
 * Runs a camera's timed bulb-exposure sequence from the form5_ window. Form_Load fills the rows
 * from the settings and opens the shutter interface chosen by settings.DLSR: 1 parallel port, 2
 * DSUSB, 3 serial line, 4 EOS camera. Start_Click turns the four rows into a list of exposure
 * seconds. Each Timer1_Timer tick then moves a state machine (NextCycle, MirrorUp, StartExposure,
 * Exposing, ExposureOver, Spooling) forward through startbel(). shutterclose() closes the contact
 * to begin an exposure or mirror press, and shutteropen() releases it. A failed contact or silent
 * interface goes to shutterLost(); Bexit_Click, endSequence and Form_Unload return to idle with
 * the contact released.
 */
#include "sequencer/CameraTimer.h"

#include "app/AppContext.h"
#include "guiding/GuideControl.h"
#include "platform/Clock.h"
#include "platform/HidOutputPort.h"
#include "platform/ParallelPort.h"
#include "platform/ProfileFile.h"
#include "platform/Prompts.h"
#include "platform/SerialLines.h"
#include "sequencer/Dsusb.h"
#include "sequencer/EosCamera.h"
#include "sequencer/ExposurePlan.h"

#include <QLocale>
#include <QTime>
#include <algorithm>
#include <array>
#include <cmath>

namespace orrinel {
namespace {
// Language-file section that holds every window text and message looked up here.
const QString kCommands = QStringLiteral("Commands");
// Number of time/quantity row pairs in the window.
constexpr int kRows = 4;
// Entries of a time list beyond this are not read (a hand-edited TIME of 30000).
constexpr int kMaxTimes = 1000;
// The EOS camera is asked whether it is still there once a second, not on every tick.
constexpr int kEosAliveEvery = 5;

// Text for the debug log only.
QString boolText(bool b) {
    return b ? QStringLiteral("True") : QStringLiteral("False");
}
} // namespace

// Control names per row; row 0 gives "Combo1-0" and "Combo2-0".
QString form5::combo1(int row) {
    return QStringLiteral("Combo1-%1").arg(row);
}
QString form5::combo2(int row) {
    return QStringLiteral("Combo2-%1").arg(row);
}

// Factories rather than objects: each device is created only when openInterface needs it.
ShutterDevices realShutterDevices() {
    return {[] { return std::make_unique<HidapiOutputPort>(); }, [] { return std::make_unique<QtSerialLines>(); },
            [] { return std::make_unique<GPhotoEosCamera>(); }};
}

// Factories the caller left empty are replaced with real ones, so openInterface can call each
// factory without a check. Both timers stay disabled until a sequence starts.
CameraTimer::CameraTimer(AppContext& ctx, ShutterDevices devices) : ctx_(ctx), devices_(std::move(devices)) {
    using namespace form5;
    // An interface the caller did not stand in for is the real one.
    const ShutterDevices real = realShutterDevices();
    if (!devices_.dsusbPort) devices_.dsusbPort = real.dsusbPort;
    if (!devices_.serialLines) devices_.serialLines = real.serialLines;
    if (!devices_.eosCamera) devices_.eosCamera = real.eosCamera;
    form5_.setText(kTextLockuptime, QStringLiteral("10"));
    form5_.setText(kTextSpoolingtime, QStringLiteral("10"));
    form5_.setChecked(kCheckMirrorLockup, false);
    form5_.setVisible(kBexit, false);
    form5_.setEnabled(kTimer1, false);
    form5_.setEnabled(kTimerMirror, false);
    form5_.setRange(kProgressBar1, 0, 100);
    form5_.setRange(kProgressBar2, 0, 100);
}

// Releases a closed contact and closes the interface even if the window was never unloaded;
// Form_Unload returns at once if Form_Load never ran.
CameraTimer::~CameraTimer() {
    Form_Unload();
}

// Looks up a text in the Commands section, with the English text as the fallback.
QString CameraTimer::word(const char* key, const char* english) const {
    return ctx_.GetLanguageText(kCommands, QLatin1String(key), QLatin1String(english));
}

// All phase and sequence ends are compared in this one time scale, measured by corrtimer against
// StartDate_. StartDate_ is set in Start_Click.
double CameraTimer::now() const {
    return corrtimer(ctx_.clock.secondsSinceMidnight(), ctx_.clock.date(), StartDate_);
}

QString CameraTimer::stamp() const {
    const double s = ctx_.clock.secondsSinceMidnight();
    // The clamp keeps QTime within one day; for example, 86400.2 seconds would otherwise be out of
    // range.
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(std::clamp(s, 0.0, 86399.999) * 1000.0));
    return QLocale().toString(ctx_.clock.date(), QLocale::ShortFormat) + u' ' + time.toString(QStringLiteral("HH:mm:ss"));
}

// loaded_ is set before openInterface, so Form_Unload still closes an interface that failed half
// way. The last call brings the lock-up box's visibility into line with its checkbox.
void CameraTimer::Form_Load() {
    using namespace form5;
    wExposure_ = word("DLSRExposure", "Exposure:");
    wMirror_ = word("DLSRMirrorLockup", "Mirror lockup:");
    wSpooling_ = word("DLSRSpooling", "Spooling:");
    wFinished_ = word("DLSRFinised", "Finished");
    wRemain_ = word("DLSRRemain", "Remain:");
    wRemainSum_ = word("DLSRRemainSum", "Remain sum:");
    form5_.setText(kLabelExposure, QString());
    form5_.setText(kLabelRemain, QString());
    form5_.setText(kLabelRemainSum, QString());
    fillRows();
    form5_.setVisible(kStart, true);
    loaded_ = true;
    openInterface();
    timerstate_ = Idle;
    CheckMirrorLockup_Click();
}

// The time list is "OFF" followed by the TIME_i entries. TIME defaults to 1 and is clamped to
// 0..kMaxTimes, and each TIME_i defaults to 60; TIME=2, TIME_0=30, TIME_1=120 gives OFF, 30, 120.
// The seven quantities default to 1, 3, 5, 7, 10, 15, 20.
void CameraTimer::fillRows() {
    const QString file = ctx_.paths.SettingsFilePath;
    QStringList times{QStringLiteral("OFF")};
    const int n = std::clamp(ProfileFile::readInt(QStringLiteral("DLSR"), QStringLiteral("TIME"), 1, file), 0, kMaxTimes);
    for (int i = 0; i < n; ++i)
        times << QString::number(
            ProfileFile::readInt(QStringLiteral("DLSR"), QStringLiteral("TIME_") + QString::number(i), 60, file));
    QStringList quantities;
    const int defaults[] = {1, 3, 5, 7, 10, 15, 20};
    for (int i = 0; i < 7; ++i)
        quantities << QString::number(ProfileFile::readInt(QStringLiteral("DLSRExposureNumbers"),
                                                           QString::number(i + 1), defaults[i], file));
    for (int row = 0; row < kRows; ++row) {
        form5_.setItems(form5::combo1(row), times);
        form5_.setValue(form5::combo1(row), 0);
        form5_.setText(form5::combo1(row), times.first());
        form5_.setItems(form5::combo2(row), quantities);
        form5_.setValue(form5::combo2(row), 0); // a time chosen alone means one exposure
        form5_.setText(form5::combo2(row), quantities.first());
    }
}

// dlsr_ is copied here so that later shutter and close calls use the interface that was opened,
// even if the setting changes. outputUsable_ is true only when that interface opened. A failed
// parallel port is only logged, a failed DSUSB or EOS camera hides Start, and a failed serial port
// shows a message but leaves Start visible.
void CameraTimer::openInterface() {
    const GuideSettings& s = ctx_.settings;
    dlsr_ = s.DLSR;
    outputUsable_ = false;
    switch (dlsr_) {
    case 1: {
        const QString why = ctx_.parallelPort.openError(s.LPTPortDLSR);
        outputUsable_ = why.isEmpty();
        if (!outputUsable_) ctx_.DebugLog(QStringLiteral("DLSR parallel port unusable: ") + why);
        break;
    }
    case 2: {
        dsusb_ = std::make_unique<Dsusb>(devices_.dsusbPort());
        const bool open = dsusb_->DSUSB_Open();
        if (open) {
            dsusb_->DSUSB_Reset();
            ctx_.DebugLog(QStringLiteral("DSUSB open ") + boolText(open));
            dsusb_->DSUSB_LEDGreen();
            dsusb_->DSUSB_LEDOn();
            outputUsable_ = true;
        } else {
            ctx_.prompts.message(ctx_.GetLanguageText(kCommands, QStringLiteral("ShoestringDSUSBerroropen"),
                                                      QStringLiteral("Unable to open Shoestring DSUSB interface")));
            form5_.setVisible(form5::kStart, false);
        }
        break;
    }
    case 3: {
        serial_ = devices_.serialLines();
        // -1 stands for a factory that returned no object.
        const int error = serial_ ? serial_->open(comPortDevice(s.SERPortDLSR, ctx_.paths.SettingsFilePath)) : -1;
        if (error != 0) {
            ctx_.prompts.message(ctx_.GetLanguageText(kCommands, QStringLiteral("Comportopenerror"),
                                                      QStringLiteral("Couldn't open serial port: com")) +
                                 QString::number(s.SERPortDLSR));
            ctx_.DebugLog(QStringLiteral("Serial DLSR error: ") + QString::number(s.SERPortDLSR) +
                          QStringLiteral(" ERRNUM:") + QString::number(error));
        } else {
            outputUsable_ = true;
            // The line starts released.
            serialLevel_ = s.SERSHUTTERINV != 0;
            // SERSHUTTERNum 1 drives RTS; any other value drives DTR. The same choice is made in
            // every place that touches the line.
            if (s.SERSHUTTERNum == 1)
                serial_->setRTS(serialLevel_);
            else
                serial_->setDTR(serialLevel_);
        }
        break;
    }
    case 4: {
        eos_ = devices_.eosCamera();
        // A negative result is a failure; zero or more counts as open.
        const int result = eos_ ? eos_->initialise() : -1;
        ctx_.DebugLog(QStringLiteral("EOS USB init:") + QString::number(result));
        if (result >= 0) {
            outputUsable_ = true;
        } else {
            ctx_.prompts.message(
                ctx_.GetLanguageText(kCommands, QStringLiteral("EOSUSBerroropen"),
                                     QStringLiteral("Unable to open the EOS camera for bulb exposures")) +
                (eos_ && !eos_->errorText().isEmpty() ? QStringLiteral(" (") + eos_->errorText() + u')' : QString()));
            form5_.setVisible(form5::kStart, false);
        }
        break;
    }
    default:
        break;
    }
}

// Only the EOS camera object is destroyed here; dsusb_ and serial_ stay and are replaced at the
// next open. Nothing is closed for the parallel port.
void CameraTimer::closeInterface() {
    switch (dlsr_) {
    case 2:
        if (dsusb_) dsusb_->DSUSB_Close();
        break;
    case 3:
        if (serial_) serial_->close();
        break;
    case 4:
        if (eos_) {
            ctx_.DebugLog(QStringLiteral("EOS USB TERMINATE:") + QString::number(eos_->terminate()));
            eos_.reset();
        }
        break;
    default:
        break;
    }
    outputUsable_ = false;
}

// Called from the destructor too. Releasing the contact comes before closeInterface, because the
// interface has to still be open to release it.
void CameraTimer::Form_Unload() {
    if (!loaded_) return;
    // A sequence still running ends here; its contact must not stay closed with nobody to open it.
    if (timerstate_ != Idle || contactClosed_) {
        ctx_.DebugLog(QStringLiteral("Exposure exit: ") + stamp());
        shutteropen();
        timerstate_ = Idle;
        mirrorPressed_ = false;
        form5_.setEnabled(form5::kTimer1, false);
        form5_.setEnabled(form5::kTimerMirror, false);
    }
    closeInterface();
    ctx_.DebugLog(QStringLiteral("CAMERA closed ") + QString::number(dlsr_));
    loaded_ = false;
}

// Closes the contact: it sets the parallel bit, switches DSUSB's shutter and red LED, drives the
// serial line to the inverse of its released level, or starts EOS bulb mode. contactClosed_ is set
// even when this fails, so a later exit still tries to release it. When the interface never
// opened, failures are ignored and the sequence runs on timing alone.
bool CameraTimer::shutterclose() {
    const GuideSettings& s = ctx_.settings;
    bool ok = true;
    switch (dlsr_) {
    case 1:
        LptSetBit(ctx_.parallelPort, s.LPTPortDLSR, s.CAMTIMER);
        break;
    case 2: {
        ok = dsusb_ && dsusb_->DSUSB_ShutterOpen();
        ctx_.DebugLog(QStringLiteral("DSUSB kamera shutter opened ") + boolText(ok));
        if (dsusb_) dsusb_->DSUSB_LEDRed();
        break;
    }
    case 3:
        serialLevel_ = s.SERSHUTTERINV == 0;
        ok = serial_ && (s.SERSHUTTERNum == 1 ? serial_->setRTS(serialLevel_) : serial_->setDTR(serialLevel_));
        break;
    case 4: {
        const int result = eos_ ? eos_->startBulb() : -1;
        ctx_.DebugLog(QStringLiteral("EOS USB StartBEL:") + QString::number(result));
        ok = result >= 0;
        break;
    }
    default:
        break;
    }
    contactClosed_ = true;
    return ok || !outputUsable_;
}

// Mirror of shutterclose: it clears the bit, switches DSUSB back to green, returns the serial line
// to its released level, or ends bulb mode.
bool CameraTimer::shutteropen() {
    const GuideSettings& s = ctx_.settings;
    bool ok = true;
    switch (dlsr_) {
    case 1:
        LptClearBit(ctx_.parallelPort, s.LPTPortDLSR, s.CAMTIMER);
        break;
    case 2: {
        ok = dsusb_ && dsusb_->DSUSB_ShutterClose();
        ctx_.DebugLog(QStringLiteral("DSUSB kamera stoped ") + boolText(ok));
        if (dsusb_) dsusb_->DSUSB_LEDGreen();
        break;
    }
    case 3:
        serialLevel_ = s.SERSHUTTERINV != 0;
        ok = serial_ && (s.SERSHUTTERNum == 1 ? serial_->setRTS(serialLevel_) : serial_->setDTR(serialLevel_));
        break;
    case 4: {
        const int result = eos_ ? eos_->endBulb() : -1;
        ctx_.DebugLog(QStringLiteral("EOS USB ENDBEL:") + QString::number(result));
        ok = result >= 0;
        break;
    }
    default:
        break;
    }
    contactClosed_ = false;
    return ok || !outputUsable_;
}

// Whether the interface that opened still answers; one that never opened runs without output.
bool CameraTimer::interfaceAlive() {
    if (!outputUsable_) return true;
    const GuideSettings& s = ctx_.settings;
    switch (dlsr_) {
    case 1:
        return ctx_.parallelPort.openError(s.LPTPortDLSR).isEmpty();
    case 2:
        return dsusb_ && dsusb_->refresh();
    case 3:
        // Setting the line to the level it has changes nothing on the wire but fails once it is gone.
        return serial_ && (s.SERSHUTTERNum == 1 ? serial_->setRTS(serialLevel_) : serial_->setDTR(serialLevel_));
    case 4:
        // Counted per call from the 0 set in Start_Click, so the first EOS check happens on the
        // fifth call.
        if (++aliveTicks_ % kEosAliveEvery != 0) return true;
        return eos_ && eos_->alive();
    default:
        return true;
    }
}

// Lock-up seconds only matter with mirror lock-up on, so the box and its label are shown only
// then.
void CameraTimer::CheckMirrorLockup_Click() {
    const bool on = form5_.isChecked(form5::kCheckMirrorLockup);
    form5_.setVisible(form5::kTextLockuptime, on);
    form5_.setVisible(form5::kLabelLockuptime, on);
}

bool CameraTimer::TextLockuptime_Validate() {
    // Only TooBig shows a message; any other refusal just returns false.
    switch (checkSecondsBox(form5_.text(form5::kTextLockuptime), kMaxLockupSeconds)) {
    case BoxCheck::Ok:
        return true;
    case BoxCheck::TooBig:
        ctx_.prompts.message(QStringLiteral("Lockuptime too big (max 60sec)!"));
        return false;
    default:
        return false;
    }
}

bool CameraTimer::TextSpoolingtime_Validate() {
    switch (checkSecondsBox(form5_.text(form5::kTextSpoolingtime), kMaxSpoolingSeconds)) {
    case BoxCheck::Ok:
        return true;
    case BoxCheck::TooBig:
        ctx_.prompts.message(QStringLiteral("Spoolingtime too big (max 900sec)!"));
        return false;
    default:
        return false;
    }
}

// A box the user left with a refused value cannot be the base of a sequence; the button may be
// clicked with it (the window cannot hold the focus against every way of clicking).
bool CameraTimer::boxesValid() {
    // The lock-up box is checked only when mirror lock-up is on, so a bad value hidden in it does
    // not block a sequence.
    if (form5_.isChecked(form5::kCheckMirrorLockup) && !TextLockuptime_Validate()) return false;
    return TextSpoolingtime_Validate();
}

// Ignored while a sequence runs. The checks run in order: too many exposures, an empty plan, then
// the boxes. State is copied only after every check has passed, so a refused start changes
// nothing.
void CameraTimer::Start_Click() {
    using namespace form5;
    if (!loaded_ || timerstate_ != Idle) return;
    std::array<PlanRow, kRows> rows;
    for (int row = 0; row < kRows; ++row)
        rows[row] = {form5_.text(combo1(row)), form5_.text(combo2(row))};
    const QList<int> plan = buildPlan(rows);
    if (plan.size() > kMaxExposures) {
        ctx_.prompts.message(ctx_.GetLanguageText(kCommands, QStringLiteral("DLSRTooMany"),
                                                  QStringLiteral("Too many exposures: at most 100 can be planned.")));
        return;
    }
    if (plan.isEmpty()) {
        ctx_.prompts.message(ctx_.GetLanguageText(kCommands, QStringLiteral("entertime"), QStringLiteral("Enter Time")));
        return;
    }
    if (!boxesValid()) return;
    ExpTimes_ = plan;
    mirrorLockup_ = form5_.isChecked(kCheckMirrorLockup);
    lockupSeconds_ = secondsOfBox(form5_.text(kTextLockuptime));
    spoolingSeconds_ = secondsOfBox(form5_.text(kTextSpoolingtime));
    // The planned total gives SeqEnd_, which drives the Remain sum text and the second progress
    // bar.
    const double total = sequenceSeconds(ExpTimes_, spoolingSeconds_, mirrorLockup_, lockupSeconds_);

    for (const QString& frame : {kFrameExposures, kFrameMirror, kFrameSpooling})
        form5_.setEnabled(frame, false);
    form5_.setVisible(kBexit, true);
    form5_.setVisible(kStart, false);

    // StartDate_ must be set before now() is called, because now() measures against it.
    StartDate_ = ctx_.clock.date();
    SeqStart_ = now();
    SeqEnd_ = SeqStart_ + total;
    PhaseStart_ = PhaseEnd_ = SeqStart_; // nothing left of an earlier sequence's phase
    ExpIndex_ = 0;
    aliveTicks_ = 0;
    // startbel is called at once, so a mirror press begins without waiting for the first tick.
    timerstate_ = NextCycle;
    form5_.setEnabled(kTimer1, true);
    startbel();
}

// Moves the state machine one step per call. Without mirror lock-up, NextCycle only moves to
// StartExposure; the exposure itself starts on the next call, from the next tick.
void CameraTimer::startbel() {
    using namespace form5;
    switch (timerstate_) {
    case NextCycle:
        if (mirrorLockup_) {
            ctx_.DebugLog(QStringLiteral("BEGINN prelockup:") + stamp());
            timerstate_ = MirrorUp;
            if (!shutterclose()) return shutterLost();
            // The press lasts one second; the lock-up wait begins when it is released.
            mirrorPressed_ = true;
            // For example, with 10 s of lock-up pressed at t = 100, the press ends at 101 and the
            // lock-up phase runs from 101 to 111.
            mirrorReleaseAt_ = now() + 1.0;
            form5_.setEnabled(kTimerMirror, true);
            form5_.setText(kLabelExposure, wMirror_ + u' ' + timedisplay(lockupSeconds_));
            PhaseStart_ = mirrorReleaseAt_;
            PhaseEnd_ = mirrorReleaseAt_ + lockupSeconds_;
        } else {
            timerstate_ = StartExposure;
        }
        break;
    case StartExposure: {
        ctx_.DebugLog(QStringLiteral("BEGINN exposure:") + stamp());
        timerstate_ = Exposing;
        ++ExpIndex_;
        // ExpIndex_ counts exposures started; value() gives 0 seconds for an index outside the
        // plan.
        const int seconds = ExpTimes_.value(ExpIndex_ - 1);
        form5_.setText(kLabelExposure, wExposure_ + u' ' + timedisplay(seconds));
        PhaseStart_ = now();
        PhaseEnd_ = PhaseStart_ + seconds;
        if (!shutterclose()) return shutterLost();
        break;
    }
    case ExposureOver:
        ctx_.DebugLog(QStringLiteral("End exposure ENDE:") + stamp());
        // Each exposure's contact is released before deciding what comes next, so the last one
        // ends the same way as the others.
        if (!shutteropen()) return shutterLost();
        form5_.setText(kLabelRemain, QString());
        form5_.setText(kLabelRemainSum, QString());
        if (ExpIndex_ >= ExpTotal()) {
            endSequence(wFinished_);
            form5_.setValue(kProgressBar2, 100);
        } else {
            timerstate_ = Spooling;
            // The guider dithers at the start of each spooling phase; this never happens after the
            // last exposure.
            ctx_.guideControl->dither();
            form5_.setText(kLabelExposure, wSpooling_ + u' ' + timedisplay(spoolingSeconds_));
            PhaseStart_ = now();
            PhaseEnd_ = PhaseStart_ + spoolingSeconds_;
        }
        break;
    default:
        break;
    }
}

// The one-shot window timer and the tick can both get here; mirrorPressed_ makes the second call
// do nothing.
void CameraTimer::TimerMirror_Timer() {
    form5_.setEnabled(form5::kTimerMirror, false);
    if (!mirrorPressed_) return;
    mirrorPressed_ = false;
    if (!shutteropen()) shutterLost();
}

void CameraTimer::Timer1_Timer() {
    using namespace form5;
    if (timerstate_ == Idle) return;
    double t = now();
    // The window's one-shot timer normally ends the mirror press; the tick makes sure it ends.
    if (mirrorPressed_ && t >= mirrorReleaseAt_) {
        TimerMirror_Timer();
        // A failed release has already ended the sequence through shutterLost.
        if (timerstate_ == Idle) return;
    }
    if (!interfaceAlive()) return shutterLost();
    // Re-read after the release and the interface check, which may take time.
    t = now();
    // A finished phase moves to the next state here, and startbel acts on it in the same tick.
    // After lock-up, the exposure therefore starts in the tick that ends it.
    if (t >= PhaseEnd_ && !mirrorPressed_) {
        form5_.setValue(kProgressBar1, 100);
        if (timerstate_ == MirrorUp)
            timerstate_ = StartExposure;
        else if (timerstate_ == Exposing)
            timerstate_ = ExposureOver;
        else if (timerstate_ == Spooling)
            timerstate_ = NextCycle;
    } else {
        form5_.setText(kLabelRemain, wRemain_ + u' ' + timedisplay(PhaseEnd_ - t));
        form5_.setText(kLabelRemainSum, wRemainSum_ + u' ' + timedisplay(SeqEnd_ - t));
        // When remainingPercent gives nothing, the bar keeps its last value.
        if (const std::optional<int> p1 = remainingPercent(PhaseStart_, PhaseEnd_, t)) form5_.setValue(kProgressBar1, *p1);
        if (const std::optional<int> p2 = remainingPercent(SeqStart_, SeqEnd_, t)) form5_.setValue(kProgressBar2, *p2);
    }
    startbel();
}

// Back to idle: the buttons and boxes as before the start, the ticks off.
void CameraTimer::endSequence(const QString& label) {
    using namespace form5;
    timerstate_ = Idle;
    mirrorPressed_ = false;
    form5_.setVisible(kStart, true);
    form5_.setVisible(kBexit, false);
    for (const QString& frame : {kFrameExposures, kFrameMirror, kFrameSpooling})
        form5_.setEnabled(frame, true);
    form5_.setEnabled(kTimer1, false);
    form5_.setEnabled(kTimerMirror, false);
    form5_.setText(kLabelExposure, label);
    form5_.setText(kLabelRemain, QString());
    form5_.setText(kLabelRemainSum, QString());
}

// Also acts when idle with the contact still closed, so a contact left closed can still be
// released.
void CameraTimer::Bexit_Click() {
    if (timerstate_ == Idle && !contactClosed_) return;
    ctx_.DebugLog(QStringLiteral("Exposure exit: ") + stamp());
    shutteropen();
    endSequence(word("DLSRExposurecanceled", "Canceled"));
}

// The interface stopped answering: the contact is opened as far as anything still listens, the
// sequence stops, and the user is told.
void CameraTimer::shutterLost() {
    ctx_.DebugLog(QStringLiteral("DLSR shutter interface lost at exposure ") + QString::number(ExpIndex_) +
                  QStringLiteral(", sequence stopped ") + stamp());
    // The release's result is ignored: the interface is already taken to be gone.
    shutteropen();
    endSequence(word("DLSRExposurecanceled", "Canceled"));
    // The modal message comes after endSequence, so the window is already idle and the ticks are
    // off while it is shown.
    ctx_.prompts.message(ctx_.GetLanguageText(
        kCommands, QStringLiteral("DLSRShutterLost"),
        QStringLiteral("The shutter control of the camera stopped answering. The exposure sequence was stopped.")));
}

} // namespace orrinel
