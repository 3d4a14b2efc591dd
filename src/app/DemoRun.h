#pragma once
// The demonstration (--demo SECONDS): the program calibrates and guides by itself, through the
// same actions a user takes, so a newcomer sees the whole night's work in a few minutes.
//
//   1. waits until the camera and the mount are connected and frames arrive;
//   2. presses "Calibrate" ("Automatic star search?" is answered Yes by the demo's prompts) and
//      waits for the run to end; the result window is shown for a moment, then saved;
//   3. once the mount has stopped, picks the brightest star, presses "Guide", chooses "Lock on
//      actual position" and clicks the star;
//   4. guides for the given time, then prints the calibration and the guide statistics
//      (report()) and asks the program to end (onFinished, exit code 0; 1 when a step failed).
//
// step() is called periodically on the UI thread (every main tick is fine); all timing is
// ctx.clock's monotonic time, so tests and benchmarks run it in simulated time.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace orrinel {

class AppContext;

class DemoRun {
public:
    enum class Phase { WaitCamera, Calibrating, ShowingResult, Settling, Guiding, Done, Failed };

    DemoRun(AppContext& ctx, double guideSeconds) : ctx_(ctx), guideSeconds_(guideSeconds) {}

    void step();
    Phase phase() const { return phase_; }
    // Lines printed at the end (also available while running, for what is known so far).
    QStringList report() const;
    QString failure() const { return failure_; }

    // Called once when the demo is over: 0 done, 1 failed.
    std::function<void(int exitCode)> onFinished;
    // Called while the calibration result is on the screen, just before it is saved.
    std::function<void()> beforeSave;
    // Called for each line the demo has to say (progress and the report); prints by default.
    std::function<void(const QString&)> say;

    // How long the demo gives each step before it gives up, and how long the result is shown.
    static constexpr std::int64_t kCameraWaitMs = 60000;
    static constexpr std::int64_t kCalibrationWaitMs = 15 * 60000;
    static constexpr std::int64_t kShowResultMs = 3000;
    static constexpr std::int64_t kSettleMs = 2500;

private:
    void enter(Phase phase);
    void fail(const QString& why);
    void finish();
    void startGuiding();
    void tell(const QString& line);
    std::int64_t now() const;

    AppContext& ctx_;
    double guideSeconds_;
    Phase phase_ = Phase::WaitCamera;
    std::int64_t phaseStartMs_ = -1;
    std::int64_t stillSinceMs_ = -1;
    QString failure_;
    QString calibrationLine_;
    int framesAtGuideStart_ = 0;
};

} // namespace orrinel
