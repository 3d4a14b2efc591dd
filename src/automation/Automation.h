#pragma once
// What an automation client (an imaging program, a script) can do and see: the methods of the
// JSON-RPC event-server protocol mapped onto the program's own actions, and the events that tell
// the clients what the guider does.
//
// Events come from the engines through three calls, all on the UI thread:
//   tick()          after every main tick: changes of the operating state (calibration started
//                   or ended, guiding started or stopped) and the steps of a guide request;
//   frameShown()    the frame cycle displayed a frame: looping frames, a lost guide star,
//                   settling;
//   guideFigures()  the guide computation finished a frame: GuideStep.
// plus calibrationStep() from the calibration run. Each event goes to onEvent (the server's
// clients and the second guide log).
//
// A `guide` request runs as a small state machine over frames, never waiting on the UI thread:
//   FindStar         the brightest star of the next frame (whole-frame search)
//   Calibrating      when the set-up is not calibrated (or recalibration was asked): the
//                    calibration run with automatic star search, its result saved
//   AfterCalibration the last moves of the run done and two frames taken
//   FindGuideStar    the star again, where the calibration left it
//   Settling         guiding started on it (the selection "lock on actual position"), settling
//                    judged from the frames until SettleDone.
// While a request is handled and while such a run is on, the prompts of the engines take the
// answers the request implies (PromptGate) and each answer goes to the debug log.

#include "automation/JsonRpc.h"
#include "automation/SettleJudge.h"
#include "calibration/CalibrationRun.h"

#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace orrinel {

class AppContext;
class PromptGate;
struct GuideFigures;

class Automation {
public:
    enum class Phase { None, FindStar, Calibrating, AfterCalibration, FindGuideStar, Settling };

    Automation(AppContext& ctx, PromptGate& gate);

    jsonrpc::Reply handle(const jsonrpc::Request& request);
    // Sent to a newly connected client: Version, the catch-up events of the current state, AppState.
    std::vector<QJsonObject> connectEvents();

    void tick();
    void frameShown();
    void guideFigures(const GuideFigures& figures);
    void calibrationStep(const CalibrationStepInfo& step);

    QString appState() const;
    // An Alert event (also for each message box answered for a client).
    void alert(const QString& text, const QString& type);
    QString cameraDescription() const;
    QString mountDescription() const;
    bool mountConnectedForLog() const { return mountConnected(); }
    Phase phase() const { return phase_; }
    bool calibrated() const;

    std::function<void(const QJsonObject& event)> onEvent;
    std::function<void()> onShutdown;
    // The host name in every event.
    QString host;
    // Tests: the uniform [0, 1) source of dither offsets.
    void setRandomSource(std::function<double()> source) { random_ = std::move(source); }

    // The event envelope: Event, Timestamp (epoch seconds with milliseconds), Host, Inst.
    QJsonObject makeEvent(const QString& name, const QJsonObject& fields = QJsonObject()) const;

private:
    using Reply = jsonrpc::Reply;
    Reply dispatch(const QString& method, const QJsonValue& params);
    void emitEvent(const QString& name, const QJsonObject& fields = QJsonObject());
    void syncState();
    double now() const;
    bool cameraConnected() const;
    bool mountConnected() const;
    std::optional<std::pair<float, float>> findStar();
    void startGuideAt(float x, float y);
    void beginSettle(const SettleParams& params);
    void endSequence(int status, const QString& error);
    void setOutputActive();
    void reportSettle(const SettleFrame& f);
    double pixelScale() const;
    void stopCapture();

    Reply guide(const QJsonValue& params);
    Reply dither(const QJsonValue& params);
    Reply setPaused(const QJsonValue& params);
    Reply setConnected(const QJsonValue& params);
    Reply setExposure(const QJsonValue& params);
    Reply setLockPosition(const QJsonValue& params);
    Reply guidePulse(const QJsonValue& params);
    Reply setProfile(const QJsonValue& params);
    Reply starImage(const QJsonValue& params);
    Reply calibrationData(const QJsonValue& params);
    Reply setDecGuideMode(const QJsonValue& params);
    Reply algoParam(const QJsonValue& params, bool namesOnly);
    Reply findStarMethod();
    QJsonObject equipment() const;

    AppContext& ctx_;
    PromptGate& gate_;
    Phase phase_ = Phase::None;
    SettleParams settleParams_;
    SettleJudge settle_;
    bool recalibrate_ = false;
    bool looping_ = false;
    bool paused_ = false;
    bool outputEnabled_ = true;
    bool calibrationCleared_ = false;
    bool figuresThisFrame_ = false;
    bool lostLock_ = false;
    int lastStatus_ = 0;
    int framesWaited_ = 0;
    double phaseStart_ = 0.0;
    long long loopFrame_ = 0;
    long long guideFrame_ = 0;
    double guideStart_ = 0.0;
    double avgDist_ = 0.0;
    int calibrationStepNumber_ = 0;
    QString lastAlert_;
    std::mt19937_64 engine_;
    std::function<double()> random_;
};

} // namespace orrinel
