/*
 * Runs the calibration as a state machine driven by poll(), so nothing blocks. start() builds the
 * step list for one cycle. beginStep() sets a pending mount move and arms a wait. poll() ends that
 * wait when frames arrive, a click is made or the mount takes the move. locateStar() finds the
 * star by itself or asks for a click, and stepDone() turns the star's shift into a vector added to
 * a result-window slot. nextStep() moves through steps and cycles, and finish() either computes
 * and shows the result or unloads it on abort. The run shares Globals (MainStatus,
 * PendingDE/PendingRA, newframe, clicked) with the frame cycle and the click handler.
 */
#include "calibration/CalibrationRun.h"

#include "app/AppContext.h"
#include "calibration/CalibrationResult.h"
#include "imageview/PictureView.h"
#include "platform/Prompts.h"
#include "platform/RegionalNumber.h"
#include "settings/ConfigReader.h"

namespace orrinel {
namespace {
const QString kCommands = QStringLiteral("Commands");
const QString kPicture1 = QStringLiteral("Picture1");
constexpr int kArrowCursor = 0; // Qt::ArrowCursor
constexpr int kCrossCursor = 2; // Qt::CrossCursor
// A move must shift the star by at least this many pixels; 3.9 fails and 4.0 passes.
constexpr double kMinPixels = 4.0;

QString flagText(bool flag) {
    return flag ? QStringLiteral("True") : QStringLiteral("False");
}
} // namespace

QString CalibrationRun::text(const char* key, const char* defaultText) const {
    return ctx_.GetLanguageText(kCommands, QLatin1String(key), QString::fromUtf8(defaultText));
}

void CalibrationRun::CommandCalibrate_Click() {
    Globals& g = ctx_.g;
    // With MainStatus idle, the wait that poll() reaches calls finish(), which takes the abort
    // branch.
    if (g.MainStatus == StatusCalibrating) {
        g.MainStatus = StatusIdle;
        poll(); // the waiting step sees it and ends the run
        return;
    }
    if (running()) poll(); // MainStatus was reset elsewhere: that run ends first
    start();
}

void CalibrationRun::start() {
    Globals& g = ctx_.g;
    const GuideSettings& s = ctx_.settings;
    ctx_.DebugLog(QStringLiteral("Calibration"));
    // SlowDown stays set for the whole run and is cleared only in finish().
    g.SlowDown = true;
    g.MainStatus = StatusCalibrating;
    ctx_.DebugLog(QStringLiteral("Timeform closed ") + QString::number(s.DETime) + QStringLiteral(" ") +
                  QString::number(s.RATime) + QStringLiteral(" Back:") + flagText(s.Backlash));

    AutoStarSearch_ = ctx_.prompts.question(text("automaticsearch", "Automatic star search?"),
                                            QStringLiteral("Orrinel"), true);
    ctx_.DebugLog(AutoStarSearch_ ? QStringLiteral("Automatic find") : QStringLiteral("Manual find"));

    CalibrationResult& result = *ctx_.calibrationResult;
    // load() leaves the window hidden, and clearSlots() zeroes the accumulators before the first
    // cycle.
    result.load();
    result.clearSlots();

    cycle_ = 0;
    // The list is built once, so settings changed during the run do not alter its moves.
    steps_ = cycleSteps();
    step_ = 0;
    beginStep();
}

std::vector<CalibrationRun::Step> CalibrationRun::cycleSteps() const {
    const GuideSettings& s = ctx_.settings;
    // Ticks are milliseconds / 10, rounded half to even: 1250 gives 125, and 1005 gives 100.5,
    // which becomes 100.
    const int tDE = roundHalfEven(s.DETime / 10.0);
    const int tRA = roundHalfEven(s.RATime / 10.0);
    using Kind = Step::Kind;
    std::vector<Step> steps;
    steps.push_back(Step{Kind::Reference});
    if (s.EN_DE) {
        // Field order is kind, ra, ticks, timeMs, slot, check, checkFirst, setsDecTime. Without
        // backlash the first move in each DE direction is checked; with backlash only the second
        // moves are, and before the slot is filled.
        steps.push_back(Step{Kind::Move, false, tDE, s.DETime, 0, !s.Backlash});
        if (s.Backlash) steps.push_back(Step{Kind::Move, false, tDE, s.DETime, 4, true, true, true});
        steps.push_back(Step{Kind::Move, false, -tDE, s.DETime, 1, !s.Backlash});
        if (s.Backlash) steps.push_back(Step{Kind::Move, false, -tDE, s.DETime, 5, true, true});
    }
    if (s.EN_RA) {
        steps.push_back(Step{Kind::Move, true, -tRA, s.RATime, 2, true, true});
        steps.push_back(Step{Kind::Move, true, tRA, s.RATime, 3, true, true});
    }
    // With backlash a cycle moves DE by -t (reference), +t, +t, -t, -t and this +t, which sums to
    // 0; without backlash the +t and -t also cancel.
    if (s.Backlash) steps.push_back(Step{Kind::Return, false, tDE});
    return steps;
}

void CalibrationRun::beginStep() {
    const Step& step = steps_[step_];
    Globals& g = ctx_.g;
    switch (step.kind) {
    case Step::Kind::Reference:
        if (ctx_.settings.Backlash) g.PendingDE = -roundHalfEven(ctx_.settings.DETime / 10.0);
        clickcal(text("clickrefstar", "Click on reference star"));
        break;
    case Step::Kind::Move:
        (step.ra ? g.PendingRA : g.PendingDE) = step.ticks;
        clickcal(text("clickstar", "Click on star"));
        break;
    case Step::Kind::Return:
        g.PendingDE = step.ticks;
        // The return step waits for no frame, only for PendingDE to fall back to 0. poll() runs at
        // once so that an abort is seen now.
        wait_ = Wait::BacklashReturn;
        poll();
        break;
    }
}

void CalibrationRun::clickcal(const QString& ToDostring) {
    ToDostring_ = ToDostring;
    ctx_.DebugLog(QStringLiteral("Clickcal: ") + ToDostring);
    // Clearing newframe makes only frames that arrive after the move count.
    ctx_.g.newframe = false;
    framesSeen_ = 0;
    wait_ = Wait::Frame;
}

void CalibrationRun::poll() {
    Globals& g = ctx_.g;
    switch (wait_) {
    case Wait::None:
        return;
    case Wait::Frame:
        // The frame and click waits treat StatusIdle as an abort, while the backlash return treats
        // any status other than calibrating as one.
        if (g.MainStatus == StatusIdle) return finish();
        if (!g.newframe) return;
        g.newframe = false;
        // The first newframe after the move sets framesSeen_ to 1 and returns; the second locates
        // the star.
        if (++framesSeen_ < 2) return;
        locateStar();
        return;
    case Wait::Click:
        if (g.MainStatus == StatusIdle) return finish();
        // askForClick() set clicked to true, and the wait ends when it is false again.
        if (g.clicked) return;
        // A failed fit logs nothing here; the other reasons log the position, with "...Clicked"
        // only after a failed search.
        if (clickReason_ != ClickReason::FitFailed) {
            ctx_.DebugLog(QStringLiteral("Cal Found: X=") + numberToRegional(ctx_.imagelib.Get_Xmax()) +
                          QStringLiteral(", Y=") + numberToRegional(ctx_.imagelib.Get_Ymax()));
            ctx_.DebugLog(clickReason_ == ClickReason::NoStar ? QStringLiteral("...Clicked")
                                                              : QStringLiteral("...clicked"));
        }
        clickcalDone();
        return;
    case Wait::BacklashReturn:
        if (g.MainStatus != StatusCalibrating) return finish();
        if (g.PendingDE != 0) return;
        nextStep();
        return;
    }
}

void CalibrationRun::locateStar() {
    ImageLib& lib = ctx_.imagelib;
    // The cross cursor is shown for both search modes; clickcalDone() and finish() restore the
    // arrow.
    ctx_.form1.setCursor(kPicture1, kCrossCursor);
    if (!AutoStarSearch_) {
        ctx_.DebugLog(QStringLiteral("Click manual"));
        clickReason_ = ClickReason::Manual;
        return askForClick();
    }
    lib.calculateSigma();
    ctx_.ShowStatus(text("Automaticstarsearch", "Automatic star search in progess"));
    ctx_.DebugLog(QStringLiteral("Automatic"));
    // A peak below 1 counts as no star, and the user is asked to click with the same prompt.
    if (lib.FindMaxHell(0, 0, 0) < 1.0f) {
        ctx_.DebugLog(QStringLiteral("Autoerr, trying Manual..."));
        clickReason_ = ClickReason::NoStar;
        return askForClick();
    }
    lib.calculateGausshape();
    // A nonzero return is taken as a failed fit.
    if (lib.calculateGaussSub() != 0) {
        clickReason_ = ClickReason::FitFailed;
        return askForClick();
    }
    ctx_.DebugLog(QStringLiteral("Cal Found: X=") + numberToRegional(lib.Get_Xmax()) + QStringLiteral(", Y=") +
                  numberToRegional(lib.Get_Ymax()));
    ctx_.pictureView->drawcross(lib.Get_Xmax(), lib.Get_Ymax(), 14, true, 1, ctx_.settings.maxerror);
    clickcalDone();
}

void CalibrationRun::askForClick() {
    ctx_.form1.setToolTip(kPicture1, ToDostring_);
    ctx_.ShowStatus(ToDostring_);
    // The click wait ends when this flag is cleared.
    ctx_.g.clicked = true;
    wait_ = Wait::Click;
}

void CalibrationRun::clickcalDone() {
    ctx_.form1.setToolTip(kPicture1, QString());
    ctx_.form1.setCursor(kPicture1, kArrowCursor);
    ctx_.ShowStatus(QString());
    // The wait is cleared before stepDone(), so that the next beginStep() can arm its own wait.
    wait_ = Wait::None;
    stepDone(ctx_.imagelib.Get_Xmax(), ctx_.imagelib.Get_Ymax());
}

bool CalibrationRun::testminmaxslew(int direction, double distance) {
    if (distance >= kMinPixels) return false;
    // Both directions use the key "errorramove"; only the default text differs.
    const char* defaultText = direction == 0
                                  ? "Error in DEC move. Pixel difference too less, check that mount is slewing. "
                                  : "Error in RA move. Pixel difference too less, check that mount is slewing. ";
    const QString message = text("errorramove", defaultText) + QStringLiteral(" Is:") + numberToRegional(distance) +
                            QStringLiteral(" Min:") + QString::number(static_cast<int>(kMinPixels));
    ctx_.DebugLog(message);
    ctx_.prompts.message(message, QStringLiteral("Orrinel"));
    return true;
}

void CalibrationRun::stepDone(float x, float y) {
    const Step& step = steps_[step_];
    // The callback sees the position from before this step: for a move that is where the previous
    // star was found.
    if (onStep) onStep(CalibrationStepInfo{step.slot, step.ra, step.ticks, x, y, refX_, refY_});
    if (step.kind == Step::Kind::Reference) {
        refX_ = x;
        refY_ = y;
        return nextStep();
    }
    const GuideSettings& s = ctx_.settings;
    // The shift is measured from the last located star, not from the cycle's reference, so each
    // move is measured from where the previous one left the star.
    last_ = MeasureVector(x - refX_, y - refY_, step.timeMs, s.pixelX, s.pixelY, s.guidescope);
    const bool failed = step.check && testminmaxslew(step.ra ? 1 : 0, last_.distance);
    // A failed backlash move ends the run before its slot or the reference position changes.
    if (failed && step.checkFirst) {
        // With MainStatus idle, finish() takes the abort branch.
        ctx_.g.MainStatus = StatusIdle;
        return finish();
    }
    refX_ = x;
    refY_ = y;
    updatetextfieldform4(step.slot);
    // Only the second north move sets this field, giving the result window the DE time its
    // backlash is measured against.
    if (step.setsDecTime) ctx_.form4.setText(form4::kTextDecTime, QString::number(s.DETime));
    // Other checked moves still fill their slot before the run ends.
    if (failed) {
        ctx_.g.MainStatus = StatusIdle;
        return finish();
    }
    nextStep();
}

void CalibrationRun::updatetextfieldform4(int slot) {
    // cycle_ is the number of measurements already summed in the slot, which is 0 in the first
    // cycle.
    ctx_.calibrationResult->addToSlot(slot, last_.length, last_.angle, cycle_);
}

void CalibrationRun::nextStep() {
    if (++step_ < steps_.size()) return beginStep();
    ++cycle_;
    // With CalCycles 3, cycles 0, 1 and 2 run, then cycle_ reaches 3 and averageSlots(3) follows;
    // a value of 1 or less gives one cycle.
    if (cycle_ < ctx_.settings.CalCycles) {
        step_ = 0;
        return beginStep();
    }
    ctx_.calibrationResult->averageSlots(cycle_);
    finish();
}

void CalibrationRun::finish() {
    Globals& g = ctx_.g;
    // Clearing the wait makes running() false, and poll() does nothing until a new run starts.
    wait_ = Wait::None;
    ctx_.form1.setCursor(kPicture1, kArrowCursor);
    ctx_.form1.setToolTip(kPicture1, QString());
    ctx_.ShowStatus(QString());
    CalibrationResult& result = *ctx_.calibrationResult;
    // MainStatus is still calibrating only when nextStep() completed every cycle; each abort path
    // sets it to idle first.
    if (g.MainStatus == StatusCalibrating) {
        ctx_.DebugLog(QStringLiteral("Calibration finished"));
        result.calcmove();
        result.plotorg();
        result.showModal();
    } else {
        ctx_.DebugLog(QStringLiteral("Calibration abort"));
        result.unload();
    }
    // Resets the shared flags for both endings, so no stale click or slowdown remains.
    g.clicked = false;
    g.SlowDown = false;
    g.MainStatus = StatusIdle;
}

} // namespace orrinel
