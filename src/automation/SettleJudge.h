#pragma once
// Judges, frame by frame, whether guiding has settled after a guide start or a dither: the star
// must stay within `pixels` of the lock position for `time` seconds in a row; if that has not
// happened `timeout` seconds after settling began, settling ends as failed. A frame without the
// star counts as dropped and breaks the run of good frames.
//
// Plain values in and out; the caller gives the time (seconds, any monotonic origin).

#include <QString>
#include <optional>

namespace orrinel {

struct SettleParams {
    double pixels = 1.5;
    double time = 10.0;
    double timeout = 60.0;
};

struct SettleFrame {
    double distance = 0.0;   // pixels from the lock position (0 when the star was lost)
    double time = 0.0;       // seconds since settling began
    double settleTime = 0.0; // seconds the star must stay within the distance
    bool starLocked = false;
    bool done = false;
    int status = 0; // when done: 0 settled, 1 failed
    QString error;
    int totalFrames = 0;
    int droppedFrames = 0;
};

class SettleJudge {
public:
    void begin(const SettleParams& params, double now);
    // One guide frame: the star's distance from the lock position, or nothing when it was lost.
    SettleFrame frame(std::optional<double> distance, double now);
    // Settling ends without a verdict of the frames (guiding stopped): the result to report.
    SettleFrame abort(const QString& why);
    bool active() const { return active_; }
    const SettleParams& params() const { return params_; }

private:
    SettleParams params_;
    bool active_ = false;
    double start_ = 0.0;
    std::optional<double> inRangeSince_;
    int total_ = 0;
    int dropped_ = 0;
};

} // namespace orrinel
