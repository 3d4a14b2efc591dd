#pragma once
// The calibration run behind the main window's "Calibrate" button: moves the mount north, south,
// west and east (with a second move in each DE direction when backlash is measured), finds the
// star after each move and adds each displacement as a vector to the result window's slots
// (CalibrationResult), over CalCycles cycles; the result window then computes the calibration.
//
// Every wait of the run is a state that later events end; nothing waits on the UI thread:
//
//   CommandCalibrate_Click()  idle: the run starts (MainStatus 1, "Automatic star search?",
//                             result window loaded hidden); running: MainStatus 0, the run ends
//                             as aborted at once.
//   poll()                    the main tick (after the frame cycle) and a finished star pick:
//                             - WaitFrame: a move was set pending; the frame cycle's `newframe`
//                               must come twice (two complete frames after the move and its
//                               settle time), then the star is searched (whole image) or
//                               - WaitClick: a click on the star is awaited (Globals::clicked);
//                             - WaitBacklashReturn: the last north move of a cycle with backlash
//                               detection has to be handed to the mount.
//                             Whenever MainStatus has left 1 (0 in the star waits), the run ends
//                             as aborted ("Calibration abort", result window unloaded).
//
// The moves of a cycle, in order (t = RATime or DETime / 10 ticks, halves to even):
//   [Backlash: DE -t]  reference star
//   EN_DE:   DE +t -> slot 0, [Backlash: DE +t -> slot 4], DE -t -> slot 1, [Backlash: DE -t -> slot 5]
//   EN_RA:   RA -t -> slot 2, RA +t -> slot 3
//   [Backlash: DE +t, handed to the mount before the next cycle]
// A move that shifts the star by less than 4 pixels ends the run with a message (the first move
// of each DE direction is not checked when backlash is measured).

#include "calibration/CalibrationMath.h"

#include <QString>
#include <functional>
#include <vector>

namespace orrinel {

class AppContext;

// One located star of a run: the move it measured (its result-window slot, -1 for the reference
// star before the moves), where the star was before the move and where it is now.
struct CalibrationStepInfo {
    int slot = -1;
    bool ra = false;
    int ticks = 0;
    float x = 0.0f;
    float y = 0.0f;
    float refX = 0.0f;
    float refY = 0.0f;
};

class CalibrationRun {
public:
    enum class Wait { None, Frame, Click, BacklashReturn };

    explicit CalibrationRun(AppContext& ctx) : ctx_(ctx) {}

    void CommandCalibrate_Click();
    void poll();

    bool running() const { return wait_ != Wait::None; }
    Wait waiting() const { return wait_; }
    bool AutoStarSearch() const { return AutoStarSearch_; }
    int cycle() const { return cycle_; }
    // The minimum-movement check: true (and a message box) when the star moved less than 4
    // pixels. direction 0 = DEC, anything else RA.
    bool testminmaxslew(int direction, double distance);
    // Adds the last measured vector to a slot of the result window (averaged across cycles).
    void updatetextfieldform4(int slot);
    // Called for every star the run has located (automation events, the second guide log).
    std::function<void(const CalibrationStepInfo&)> onStep;

private:
    struct Step {
        enum class Kind { Reference, Move, Return } kind;
        bool ra = false;
        int ticks = 0;
        int timeMs = 0;
        int slot = -1;
        bool check = false;        // the minimum-movement check after this move
        bool checkFirst = false;   // checked before the slot is filled (the backlash moves)
        bool setsDecTime = false;  // the result window's TextDecTime takes DETime
    };

    void start();
    std::vector<Step> cycleSteps() const;
    void beginStep();
    void clickcal(const QString& ToDostring);
    void locateStar();
    void askForClick();
    void clickcalDone();
    void stepDone(float x, float y);
    void nextStep();
    void finish();
    QString text(const char* key, const char* defaultText) const;

    AppContext& ctx_;
    Wait wait_ = Wait::None;
    bool AutoStarSearch_ = false;
    std::vector<Step> steps_;
    std::size_t step_ = 0;
    int cycle_ = 0;
    int framesSeen_ = 0;
    QString ToDostring_;
    // Why a click is awaited: the automatic search found no star, its fit failed, or manual search.
    enum class ClickReason { NoStar, FitFailed, Manual } clickReason_ = ClickReason::Manual;
    MeasuredVector last_;
    float refX_ = 0.0f;
    float refY_ = 0.0f;
};

} // namespace orrinel
