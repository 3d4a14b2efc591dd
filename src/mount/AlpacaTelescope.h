#pragma once
// The ASCOM telescope driver as an Alpaca device on the network.
//
// The correction executor's calls answer at once from what the device last said; nothing waits
// on the UI thread:
//   PulseGuide, MoveAxis, setConnected   sent in order, answered later; a device error is logged
//                                        with its number and message, lastError() keeps it
//   IsPulseGuiding, Slewing              the last answer; asking also sends a fresh question when
//                                        none is under way (at most every kPollIntervalMs). After
//                                        a PulseGuide it reads true until the device has answered
//                                        a question sent after that pulse.
//   Connected, CanPulseGuide, CanMoveAxis  what the connection procedure (ask()) heard
// A device that stops answering counts as disconnected: after a call without an answer (time
// limit, connection refused) it is asked once more, and when that fails too (kLostAfter failures
// in a row) onLost says so, once; stops are still sent, new pulses are refused.

#include "mount/AlpacaClient.h"
#include "mount/AlpacaProtocol.h"
#include "mount/MountTransports.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace orrinel {

class AlpacaTelescope final : public AscomTelescope {
public:
    static constexpr int kPollIntervalMs = 50;
    static constexpr int kLostAfter = 2;
    // Connecting may take a real mount a while.
    static constexpr int kConnectTimeoutMs = 10000;

    // The driver for an identifier ("host:port/N"); nothing with `error` = kAlpacaInvalidValue when
    // the identifier names no device.
    static std::shared_ptr<AlpacaTelescope> create(const QString& identifier, int* error);
    explicit AlpacaTelescope(const AlpacaAddress& address);

    std::optional<bool> Connected() override { return connected_; }
    bool setConnected(bool connected) override;
    std::optional<bool> CanPulseGuide() override { return canPulseGuide_; }
    std::optional<bool> CanMoveAxis(int axis) override;
    std::optional<bool> IsPulseGuiding() override;
    std::optional<bool> Slewing() override;
    bool PulseGuide(int direction, int durationMs) override;
    bool MoveAxis(int axis, double rateDegPerSec) override;
    int lastError() const override { return lastError_; }
    void ask(AscomAsk what, std::function<void(AscomAnswer)> done) override;

    // The owner goes away: pending calls are dropped unanswered and nothing is reported any more.
    void abandon();
    const AlpacaAddress& address() const { return address_; }
    bool lost() const { return lost_; }
    int pendingCalls() const { return client_.pending(); }

    std::function<void(const QString&)> log;
    std::function<void(const QString& why)> onLost;
    // The program's monotonic clock (the polls' pace); the steady clock when not set.
    std::function<std::int64_t()> nowMs;
    int callTimeoutMs = AlpacaClient::kCallTimeoutMs;
    int connectTimeoutMs = kConnectTimeoutMs;

private:
    using Then = std::function<void(const AlpacaResult&)>;
    // timeoutMs 0: callTimeoutMs.
    void get(const QString& method, const AlpacaClient::Params& params, Then then, int timeoutMs = 0);
    void put(const QString& method, const AlpacaClient::Params& params, Then then, int timeoutMs = 0);
    void note(const QString& method, const AlpacaResult& r);
    void pollPulse();
    void pollSlewing();
    std::int64_t now() const;
    // True (and the time noted) when a poll may go out now.
    bool pollDue(std::int64_t& last);

    AlpacaAddress address_;
    AlpacaClient client_;
    std::optional<bool> connected_;
    std::optional<bool> canPulseGuide_;
    std::optional<bool> canMoveAxisRA_;
    std::optional<bool> isPulseGuiding_ = false;
    std::optional<bool> slewing_ = false;
    std::uint64_t pulseSerial_ = 0; // PulseGuide calls sent
    bool pulsePollBusy_ = false;
    bool slewPollBusy_ = false;
    static constexpr std::int64_t kNever = -1000000;
    std::int64_t lastPulsePoll_ = kNever;
    std::int64_t lastSlewPoll_ = kNever;
    int failuresInRow_ = 0;
    bool lost_ = false;
    int lastError_ = 0;
};

} // namespace orrinel
