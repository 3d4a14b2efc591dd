#pragma once
// The exposure of a webcam, counted in main-timer ticks. The step procedures of the two video
// drivers ask these functions, once per tick, what to do; the functions keep no state and touch
// no device, so a whole exposure can be replayed call by call in a test.
//
// An exposure of v quarter seconds (the exposure slider) runs while picval is below v * 25, that
// is about v * 25 ticks of 10 ms. The first call (picval 1) puts the control lines of a modified
// webcam into the exposing state; every counting call shows the progress round(4 / v * picval)
// (halves to even, at most 100) and counts picval up. The call in which picval reaches v * 25
// ends the exposure: one frame is grabbed and thrown away (it left the sensor before the lines
// switched back), the lines go into the read-out state, and the next frame is the one used.
// With v = 0 every call takes a plain video frame and holds the lines in the read-out state.
//
//   videoTick(picval, v)                          the first video device (driver 0)
//   directXTick(grabState, picval, v, busy)       a chosen video device (driver 1), whose grabs
//                                                 run while `busy` and whose sub-state is
//                                                 DirectXGrabState: 0 idle, 2 the flush grab at
//                                                 the end of a long exposure, 1 the used grab

#include <array>
#include <cstdint>

namespace orrinel {

enum class WebcamStep : std::uint8_t {
    StartLines,   // lines into the exposing state (WEBCAMStartLX)
    StopLines,    // lines into the read-out state (WEBCAMStopLX)
    ShowProgress, // ProgressPic takes WebcamTick::progress
    DiscardFrame, // grab a frame and throw it away (driver 0)
    KeepFrame,    // grab the frame that is used; picval 0 once it is in (driver 0)
    StartGrab,    // ask the device for the next frame (driver 1)
    FetchFrame,   // take the grabbed frame into the hidden picture (driver 1)
};

// What one call asks for, in order.
struct WebcamTick {
    std::array<WebcamStep, 4> steps{};
    int count = 0;
    int progress = 0;  // value for ShowProgress
    int picval = 0;    // picval after the call
    int grabState = 0; // DirectXGrabState after the call (driver 1)

    const WebcamStep* begin() const { return steps.data(); }
    const WebcamStep* end() const { return steps.data() + count; }
    bool has(WebcamStep s) const;
    void add(WebcamStep s) { steps[static_cast<std::size_t>(count++)] = s; }
};

// The progress bar value while counting: round(4 / v * picval), halves to even, at most 100.
int exposureProgress(int picval, int v);

// One call of the first video device's step (v <= 0 is a plain video frame).
WebcamTick videoTick(int picval, int v);

// One call of the chosen video device's step. busy: the grab asked for last is still running.
WebcamTick directXTick(int grabState, int picval, int v, bool busy);

} // namespace orrinel
