/*
 * Implements the settle judgement. begin() resets the counters and records the start time. Each
 * frame() updates the run of in-range frames and gives a verdict once the star has settled or time
 * runs out. abort() ends settling early.
 */
#include "automation/SettleJudge.h"

namespace orrinel {

void SettleJudge::begin(const SettleParams& params, double now) {
    params_ = params;
    active_ = true;
    start_ = now;
    inRangeSince_.reset();
    total_ = 0;
    dropped_ = 0;
}

// With pixels 1.5 and time 10, in-range frames at 2 s and 12 s settle at 12 s. A distance equal to
// pixels counts as in range. Settling is checked before the timeout, so a frame that meets both
// counts as settled. While inactive, only the time fields are filled.
SettleFrame SettleJudge::frame(std::optional<double> distance, double now) {
    SettleFrame f;
    f.settleTime = params_.time;
    f.time = now - start_;
    if (!active_) return f;
    ++total_;
    if (distance) {
        f.starLocked = true;
        f.distance = *distance;
        if (*distance <= params_.pixels) {
            if (!inRangeSince_) inRangeSince_ = now;
        } else {
            inRangeSince_.reset();
        }
    } else {
        ++dropped_;
        inRangeSince_.reset();
    }
    f.totalFrames = total_;
    f.droppedFrames = dropped_;
    if (inRangeSince_ && now - *inRangeSince_ >= params_.time) {
        f.done = true;
        f.status = 0;
    } else if (f.time >= params_.timeout) {
        f.done = true;
        f.status = 1;
        f.error = QStringLiteral("timed-out waiting for guider to settle");
    }
    if (f.done) active_ = false;
    return f;
}

SettleFrame SettleJudge::abort(const QString& why) {
    SettleFrame f;
    f.done = true;
    f.status = 1;
    f.error = why;
    f.totalFrames = total_;
    f.droppedFrames = dropped_;
    active_ = false;
    return f;
}

} // namespace orrinel
