/*
 * Runs the demonstration as a state machine advanced by step(). Each phase polls the shared
 * Globals, the main window's controls and the calibration and guide objects, presses the same
 * buttons a user would, and moves on with enter(), which restarts the phase clock. A phase that
 * waits too long or meets an unexpected state calls fail(), ending in Failed with exit code 1, and
 * a completed guide run ends in Done with exit code 0. In both end phases step() returns at once,
 * so onFinished is called once.
 */
#include "app/DemoRun.h"

#include "app/AppContext.h"
#include "calibration/CalibrationResult.h"
#include "calibration/CalibrationRun.h"
#include "camera/ExposureControl.h"
#include "guiding/GuideComputation.h"
#include "guiding/GuideControl.h"
#include "imageview/PictureView.h"
#include "platform/Clock.h"
#include "platform/RegionalNumber.h"

#include <algorithm>
#include <cstdio>

namespace orrinel {

std::int64_t DemoRun::now() const {
    return ctx_.clock.monotonicMs();
}

void DemoRun::tell(const QString& line) {
    ctx_.DebugLog(QStringLiteral("Demo: ") + line);
    if (say) {
        say(line);
    } else {
        std::printf("%s\n", line.toLocal8Bit().constData());
        std::fflush(stdout);
    }
}

void DemoRun::enter(Phase phase) {
    phase_ = phase;
    phaseStartMs_ = now();
    stillSinceMs_ = -1;
}

void DemoRun::fail(const QString& why) {
    failure_ = why;
    tell(QStringLiteral("Demo stopped: ") + why);
    phase_ = Phase::Failed;
    if (onFinished) onFinished(1);
}

void DemoRun::step() {
    // The first call starts the clock in WaitCamera, so the timeouts count from the first step and
    // not from construction.
    if (phaseStartMs_ < 0) enter(Phase::WaitCamera);
    const Globals& g = ctx_.g;
    const std::int64_t inPhase = now() - phaseStartMs_;
    switch (phase_) {
    case Phase::WaitCamera:
        // Connected, idle, and a frame on the screen.
        if (g.WebcamConnected && ctx_.form1.isChecked(QStringLiteral("mAscomConnect")) &&
            g.MainStatus == StatusIdle && ctx_.imagelib.width() > 0 && inPhase >= 2000) {
            tell(QStringLiteral("Calibrating: the mount moves north, south, west and east and the star is "
                                "found after each move."));
            enter(Phase::Calibrating);
            ctx_.calibration->CommandCalibrate_Click();
        } else if (inPhase > kCameraWaitMs) {
            fail(QStringLiteral("camera or mount not connected"));
        }
        return;
    case Phase::Calibrating:
        if (ctx_.calibration->running()) {
            if (inPhase > kCalibrationWaitMs) {
                ctx_.calibration->CommandCalibrate_Click(); // gives up: the run ends as aborted
                fail(QStringLiteral("the calibration did not end"));
            }
            return;
        }
        // The run has ended; a result window that is not shown means it gave no result.
        if (!ctx_.calibrationResult->isShown()) return fail(QStringLiteral("the calibration was aborted"));
        calibrationLine_ = QStringLiteral("Calibration: camera angle %1 deg, RA %2 asec/s, DEC %3 asec/s, DEC "
                                          "backlash %4 ms")
                               .arg(ctx_.form4.text(form4::kCameraWinkel), ctx_.form4.text(form4::kLRA),
                                    ctx_.form4.text(form4::kLDE), ctx_.form4.text(form4::kBacklashDE));
        tell(calibrationLine_);
        enter(Phase::ShowingResult);
        return;
    case Phase::ShowingResult:
        if (inPhase < kShowResultMs) return;
        if (beforeSave) beforeSave();
        ctx_.calibrationResult->CommandSave_Click();
        // A successful save closes the result window, so a window still shown means the save
        // failed.
        if (ctx_.calibrationResult->isShown()) return fail(QStringLiteral("the calibration could not be saved"));
        tell(QStringLiteral("Calibration saved."));
        enter(Phase::Settling);
        return;
    case Phase::Settling: {
        const bool still = !g.MovingRA && !g.MovingDE && g.PendingRA == 0 && g.PendingDE == 0;
        if (!still) {
            // Any running or pending move restarts the still period.
            stillSinceMs_ = -1;
        } else if (stillSinceMs_ < 0) {
            stillSinceMs_ = now();
        }
        // A whole frame taken after the last move is on the screen.
        const std::int64_t exposureMs = std::max(0, ctx_.exposure->exposureValue()) * 250;
        if (stillSinceMs_ >= 0 && now() - stillSinceMs_ >= kSettleMs + 2 * exposureMs) startGuiding();
        else if (inPhase > kCameraWaitMs) fail(QStringLiteral("the mount did not come to rest"));
        return;
    }
    case Phase::Guiding:
        // Guiding must still be active on every step, or the demo fails before its time is up.
        if (g.MainStatus != StatusGuiding) return fail(QStringLiteral("guiding stopped"));
        if (inPhase < static_cast<std::int64_t>(guideSeconds_ * 1000.0)) return;
        finish();
        return;
    case Phase::Done:
    case Phase::Failed:
        return;
    }
}

void DemoRun::startGuiding() {
    ImageLib& lib = ctx_.imagelib;
    // A FindMaxHell result below 1.0 is taken to mean there is no star to pick.
    if (lib.FindMaxHell(0, 0, 0) < 1.0f) return fail(QStringLiteral("no star in the frame"));
    const float x = lib.Get_Xmax(), y = lib.Get_Ymax();
    ctx_.guideControl->CommandGUIDE_Click();
    ctx_.guideControl->selectionMade(1);
    // The star's image pixel is scaled to view coordinates for the click; a star at 100, 50 with
    // zoom 2 is clicked at 200, 100. A zoom of zero or less counts as 1.
    const double z = ctx_.g.ZoomFactor > 0 ? ctx_.g.ZoomFactor : 1.0;
    ctx_.pictureView->mouseDown(Qt::LeftButton, Qt::NoModifier, QPointF(x * z, y * z));
    if (ctx_.g.MainStatus != StatusGuiding) {
        // Presses Guide again to leave the guide mode, unless the status has already fallen back
        // to idle.
        if (ctx_.g.MainStatus != StatusIdle) ctx_.guideControl->CommandGUIDE_Click();
        return fail(QStringLiteral("the guide star could not be picked"));
    }
    // The frame count at the guide start, so that report() counts only the frames guided by the
    // demo.
    framesAtGuideStart_ = ctx_.guideComputation->calls();
    tell(QStringLiteral("Guiding on the star at %1, %2 for %3 s.")
             .arg(fixedToRegional(x, 1), fixedToRegional(y, 1), QString::number(guideSeconds_)));
    enter(Phase::Guiding);
}

QStringList DemoRun::report() const {
    QStringList lines;
    if (!calibrationLine_.isEmpty()) lines << calibrationLine_;
    // The guided time runs from the start of the Guiding phase to the moment of the call, and Done
    // keeps that start.
    if (phase_ == Phase::Guiding || phase_ == Phase::Done) {
        const GuideFigures& f = ctx_.guideComputation->figures();
        lines << QStringLiteral("Guided %1 s, %2 frames: RMS error RA %3 asec, DEC %4 asec")
                     .arg(fixedToRegional((now() - phaseStartMs_) / 1000.0, 0))
                     .arg(ctx_.guideComputation->calls() - framesAtGuideStart_)
                     .arg(f.rmsRA ? fixedToRegional(*f.rmsRA, 3) : QStringLiteral("-"),
                          f.rmsDE ? fixedToRegional(*f.rmsDE, 3) : QStringLiteral("-"));
    }
    return lines;
}

void DemoRun::finish() {
    const QStringList lines = report();
    // The calibration line was told when calibration ended, so only the guide line is told here.
    if (lines.size() > 1) tell(lines.last());
    phase_ = Phase::Done;
    if (onFinished) onFinished(0);
}

} // namespace orrinel
