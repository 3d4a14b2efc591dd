#pragma once
// The frame cycle, run on every main tick (DoPicture): polls a plug-in mount, requests a frame
// when nothing is pending, moving or settling, advances the camera driver, completes the frame
// (stacking, dark frame), shows it, saves it if asked and runs the branch of the operating state
// (guiding measures the star and hands the offset to the guide computation; drift alignment
// centres and measures; focusing measures the focus star). Also the two procedures the tick runs
// after it, checkMainStatus and warning, the Darkframe button, the stack length and the direction
// indicators of the move buttons.

#include <functional>

namespace orrinel {
class AppContext;

class FrameCycle {
public:
    explicit FrameCycle(AppContext& ctx) : ctx_(ctx) {}
    void DoPicture();
    void checkMainStatus();
    void warning();

    // Darkframe button: yellow = none, red = take the next base frame, green = held.
    void Darkframe_Click();
    // UpDownStack changed: its value becomes the text of TextStack.
    void UpDownStack_Change();
    // Frames added to each base frame (TextStack, 0..10).
    int stackLength() const;

    // Direction indicators on the move and focus buttons.
    void setRALEDs();
    void setDELEDs();
    void setFOLEDs();
    void ClearRALEDs();
    void ClearDELEDs();
    void ClearFOLEDs();

    // Called after each displayed frame, once the branch of the operating state has run.
    std::function<void()> onFrameShown;

private:
    void completeFrame();
    void runBranch();
    void driftBranch();

    AppContext& ctx_;
    int laststatus_ = -1; // no state shown yet: the first check with both devices connected applies one
    int lastwarning_ = 0;
    bool slowtoggle_ = false;
};

} // namespace orrinel
