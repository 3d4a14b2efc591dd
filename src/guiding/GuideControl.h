#pragma once
// Starting and stopping guiding from the main window's "Guide" button, and dithering.
//
// A guide start runs through three steps, each ended by the user:
//
//   CommandGUIDE_Click()   idle: "Guide Clicked", MainStatus 4; the selection window (Form7,
//                          state in ctx.form7) opens with "Use last postion" enabled only when
//                          a reference exists. Not idle: guiding stops (MainStatus 0, guide
//                          window closed); a start still waiting is cancelled.
//   selectionMade(n)       a button of the selection window (1 lock on the actual position,
//                          2 use the last position, 3 centre the guide star): the star pick is
//                          now awaited (Globals::clicked; status line, tool tip and crosshair
//                          cursor on the main picture).
//   pickFinished()         the star pick of the image view completed, or guiding was cancelled:
//                          cursor, tool tip and status line back; if still starting, the
//                          reference follows the choice, the guide window opens cleared and
//                          MainStatus becomes 2.
//
// Frames keep arriving and showing while the user chooses; nothing waits on the UI thread.
//
//   dither()               a new reference within DitherVal pixels of the one chosen at the
//                          guide start ("Manual Dither", the camera timer between exposures).

#include <functional>
#include <random>

namespace orrinel {

class AppContext;

class GuideControl {
public:
    enum class Step { Idle, Selecting, WaitingForPick };

    explicit GuideControl(AppContext& ctx);

    void CommandGUIDE_Click();
    void selectionMade(int choice);
    void pickFinished();
    void dither();

    Step step() const { return step_; }
    int GuideStarExcangeVal() const { return GuideStarExcangeVal_; }

    // Tests: the uniform [0, 1) source of the dither offsets.
    void setRandomSource(std::function<double()> source) { random_ = std::move(source); }

private:
    void endPickWait();
    void startGuiding();

    AppContext& ctx_;
    Step step_ = Step::Idle;
    int GuideStarExcangeVal_ = 0;
    std::mt19937_64 engine_;
    std::function<double()> random_;
};

} // namespace orrinel
