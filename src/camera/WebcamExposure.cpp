#include "camera/WebcamExposure.h"

#include <algorithm>
#include <cmath>

namespace orrinel {

bool WebcamTick::has(WebcamStep s) const {
    return std::find(begin(), end(), s) != end();
}

int exposureProgress(int picval, int v) {
    if (v <= 0) return 0;
    // Same order of operations as the formula; nearbyint rounds halves to even.
    const double progress = std::nearbyint(4.0 / v * picval);
    return static_cast<int>(std::clamp(progress, 0.0, 100.0));
}

namespace {

// Ticks an exposure of v quarter seconds lasts; large enough values cannot overflow.
long long exposureTicks(int v) {
    return static_cast<long long>(v) * 25;
}

// The counting part shared by both drivers; true when this call counted.
bool countTick(WebcamTick& t, int picval, int v) {
    if (picval == 1) t.add(WebcamStep::StartLines);
    if (picval >= exposureTicks(v)) return false;
    t.add(WebcamStep::ShowProgress);
    t.progress = exposureProgress(picval, v);
    t.picval = picval + 1;
    return true;
}

} // namespace

WebcamTick videoTick(int picval, int v) {
    WebcamTick t;
    t.picval = picval;
    if (v <= 0) {
        t.add(WebcamStep::StopLines);
        t.add(WebcamStep::KeepFrame);
        t.add(WebcamStep::ShowProgress);
        t.progress = 0;
        return t;
    }
    if (countTick(t, picval, v)) return t;
    t.add(WebcamStep::DiscardFrame);
    t.add(WebcamStep::StopLines);
    t.add(WebcamStep::KeepFrame);
    return t;
}

WebcamTick directXTick(int grabState, int picval, int v, bool busy) {
    WebcamTick t;
    t.picval = picval;
    t.grabState = grabState;
    switch (grabState) {
    case 2:
        if (busy) return t;
        t.add(WebcamStep::StartGrab);
        t.grabState = 1;
        t.add(WebcamStep::StopLines);
        return t;
    case 1:
        if (busy) return t;
        t.add(WebcamStep::FetchFrame);
        t.picval = 0;
        t.add(WebcamStep::ShowProgress);
        t.progress = 0;
        t.grabState = 0;
        return t;
    default:
        break;
    }
    // Idle (and any unknown state, which a new frame resets).
    t.grabState = 0;
    if (v > 0) {
        if (countTick(t, picval, v)) return t;
        t.add(WebcamStep::StartGrab);
        t.grabState = 2;
        return t;
    }
    t.add(WebcamStep::StopLines);
    t.add(WebcamStep::StartGrab);
    t.grabState = 1;
    return t;
}

} // namespace orrinel
