/*
 * Drives an Alpaca telescope asynchronously through AlpacaClient and caches what it answers, so
 * the synchronous driver calls return at once. Every request goes through get or put, which pass
 * each answer to note before the caller's continuation. note keeps lastError_, counts transport
 * failures in a row and marks the device lost after kLostAfter of them. ask runs the connection
 * procedure's questions and fills the capability caches. IsPulseGuiding and Slewing return cached
 * values while sending rate-limited polls, and pulseSerial_ keeps a poll answered before a newer
 * pulse from overwriting that pulse's state.
 */
#include "mount/AlpacaTelescope.h"

#include <chrono>

namespace orrinel {
namespace {

// Only a missing answer or an unreachable server counts towards losing the device; bad replies and
// device errors show that something answered.
bool transportFailure(int error) {
    return error == kAlpacaNoAnswer || error == kAlpacaUnreachable;
}

} // namespace

std::shared_ptr<AlpacaTelescope> AlpacaTelescope::create(const QString& identifier, int* error) {
    const std::optional<AlpacaAddress> address = AlpacaAddress::parse(identifier);
    if (!address) {
        // error may be null; on success it is set to 0.
        if (error) *error = kAlpacaInvalidValue;
        return nullptr;
    }
    if (error) *error = 0;
    return std::make_shared<AlpacaTelescope>(*address);
}

AlpacaTelescope::AlpacaTelescope(const AlpacaAddress& address) : address_(address) {}

void AlpacaTelescope::get(const QString& method, const AlpacaClient::Params& params, Then then, int timeoutMs) {
    client_.get(
        address_.url(method), params,
        [this, method, then = std::move(then)](const AlpacaResult& r) {
            note(QStringLiteral("GET ") + method, r);
            if (then) then(r);
        },
        timeoutMs > 0 ? timeoutMs : callTimeoutMs);
}

void AlpacaTelescope::put(const QString& method, const AlpacaClient::Params& params, Then then, int timeoutMs) {
    client_.put(
        address_.url(method), params,
        [this, method, then = std::move(then)](const AlpacaResult& r) {
            note(QStringLiteral("PUT ") + method, r);
            if (then) then(r);
        },
        timeoutMs > 0 ? timeoutMs : callTimeoutMs);
}

// Every answer: errors to the log, and a device that no longer answers counts as gone.
void AlpacaTelescope::note(const QString& call, const AlpacaResult& r) {
    // Any success ends a streak of failures.
    if (r.ok()) {
        failuresInRow_ = 0;
        return;
    }
    lastError_ = r.error;
    if (log)
        log(QStringLiteral("Alpaca %1 %2 error %3: %4")
                .arg(address_.identifier(), call, alpacaErrorText(r.error), r.message));
    // A device error or bad reply resets the streak too, since the server did answer.
    if (!transportFailure(r.error)) {
        failuresInRow_ = 0;
        return;
    }
    // Once lost, nothing more is probed or reported until ask(Connect or Disconnect) clears lost_.
    if (lost_) return;
    // With kLostAfter 2: the first failure sends a probe with no continuation; that probe's answer
    // comes back through note, and a second failure makes the count 2 and the device lost.
    if (++failuresInRow_ < kLostAfter) {
        // One call without an answer may be a glitch: ask once more before letting the device go.
        get(QStringLiteral("connected"), {}, {});
        return;
    }
    // The cached states become unknown rather than keep a stale true.
    lost_ = true;
    connected_ = false;
    isPulseGuiding_.reset();
    slewing_.reset();
    const QString why = QStringLiteral("the Alpaca device %1 does not answer (%2)").arg(address_.identifier(), r.message);
    if (log) log(QStringLiteral("Alpaca ") + why);
    if (onLost) onLost(why);
}

void AlpacaTelescope::abandon() {
    // With the callbacks cleared, anything still reaching note reports nothing, and now() falls
    // back to the steady clock.
    client_.cancelAll();
    log = nullptr;
    onLost = nullptr;
    nowMs = nullptr;
}

bool AlpacaTelescope::setConnected(bool connected) {
    // connected_ follows the device only on success; the return value only says the call was
    // queued.
    put(QStringLiteral("connected"), {{QStringLiteral("Connected"), connected ? QStringLiteral("true") : QStringLiteral("false")}},
        [this, connected](const AlpacaResult& r) {
            if (r.ok()) connected_ = connected;
        });
    // Connecting waits for the answer, while disconnecting takes effect here at once.
    if (!connected) connected_ = false; // no more pulses from here on, whatever the device says
    return true;
}

std::optional<bool> AlpacaTelescope::CanMoveAxis(int axis) {
    // Only the RA axis (0) was asked about; any other axis is unknown.
    return axis == 0 ? canMoveAxisRA_ : std::nullopt;
}

std::optional<bool> AlpacaTelescope::IsPulseGuiding() {
    pollPulse();
    return isPulseGuiding_;
}

std::optional<bool> AlpacaTelescope::Slewing() {
    pollSlewing();
    return slewing_;
}

std::int64_t AlpacaTelescope::now() const {
    if (nowMs) return nowMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool AlpacaTelescope::pollDue(std::int64_t& last) {
    const std::int64_t t = now();
    // A poll is due once kPollIntervalMs has passed, or when the clock went backwards (t < last).
    // Example: last 1000, t 1030 is not due, t 1050 is; kNever lies far enough back that the first
    // poll is always due.
    if (t - last < kPollIntervalMs && t >= last) return false;
    last = t;
    return true;
}

void AlpacaTelescope::pollPulse() {
    // At most one poll of each kind is in flight.
    if (pulsePollBusy_ || !pollDue(lastPulsePoll_)) return;
    pulsePollBusy_ = true;
    // The serial is captured so the answer can tell whether a pulse was sent after this question.
    const std::uint64_t serial = pulseSerial_;
    get(QStringLiteral("ispulseguiding"), {}, [this, serial](const AlpacaResult& r) {
        pulsePollBusy_ = false;
        if (serial != pulseSerial_) return; // a newer pulse went out after this question
        // A failed poll leaves the state unknown (nullopt).
        isPulseGuiding_ = r.boolValue();
    });
}

void AlpacaTelescope::pollSlewing() {
    if (slewPollBusy_ || !pollDue(lastSlewPoll_)) return;
    slewPollBusy_ = true;
    get(QStringLiteral("slewing"), {}, [this](const AlpacaResult& r) {
        slewPollBusy_ = false;
        // As with the pulse poll, a failed answer makes the state unknown.
        slewing_ = r.boolValue();
    });
}

bool AlpacaTelescope::PulseGuide(int direction, int durationMs) {
    // New pulses to a lost device are refused, with lastError reporting it unreachable.
    if (lost_) {
        lastError_ = kAlpacaUnreachable;
        return false;
    }
    const std::uint64_t serial = ++pulseSerial_;
    // The pulse reads as running at once, before the device has answered.
    isPulseGuiding_ = true;
    lastPulsePoll_ = kNever; // the next look asks at once (it is answered after the pulse)
    put(QStringLiteral("pulseguide"),
        {{QStringLiteral("Direction"), QString::number(direction)}, {QStringLiteral("Duration"), QString::number(durationMs)}},
        [this, serial](const AlpacaResult& r) {
            // Only when no newer pulse was sent since, so a later pulse's state is kept.
            if (!r.ok() && serial == pulseSerial_) isPulseGuiding_ = false; // the pulse never ran
        });
    return true;
}

bool AlpacaTelescope::MoveAxis(int axis, double rateDegPerSec) {
    // A stop goes out even to a device that stopped answering: it may be back.
    if (lost_ && rateDegPerSec != 0.0) {
        lastError_ = kAlpacaUnreachable;
        return false;
    }
    put(QStringLiteral("moveaxis"),
        {{QStringLiteral("Axis"), QString::number(axis)}, {QStringLiteral("Rate"), alpacaNumber(rateDegPerSec)}}, {});
    return true;
}

void AlpacaTelescope::ask(AscomAsk what, std::function<void(AscomAnswer)> done) {
    // An error gives no value but its number; a success without a true/false value becomes a bad
    // reply.
    auto answer = [done = std::move(done)](const AlpacaResult& r, std::optional<bool> value) {
        if (!done) return;
        if (r.ok() && !value) {
            done(AscomAnswer{std::nullopt, kAlpacaBadReply}); // an answer without a true/false value
            return;
        }
        done(AscomAnswer{value, r.ok() ? 0 : r.error});
    };
    switch (what) {
    case AscomAsk::Connect:
    case AscomAsk::Disconnect: {
        const bool on = what == AscomAsk::Connect;
        // Connect and Disconnect clear the loss, so a lost device can be tried again.
        lost_ = false;
        failuresInRow_ = 0;
        put(
            QStringLiteral("connected"), {{QStringLiteral("Connected"), on ? QStringLiteral("true") : QStringLiteral("false")}},
            [this, on, answer](const AlpacaResult& r) {
                if (r.ok()) connected_ = on;
                // A successful (dis)connection is reported as true.
                answer(r, r.ok() ? std::optional<bool>(true) : std::nullopt);
            },
            connectTimeoutMs);
        break;
    }
    case AscomAsk::CanPulseGuide:
        get(QStringLiteral("canpulseguide"), {}, [this, answer](const AlpacaResult& r) {
            // A failed answer stores nullopt, so the cache reads unknown.
            canPulseGuide_ = r.boolValue();
            answer(r, canPulseGuide_);
        });
        break;
    case AscomAsk::CanMoveAxisRA:
        get(QStringLiteral("canmoveaxis"), {{QStringLiteral("Axis"), QStringLiteral("0")}}, [this, answer](const AlpacaResult& r) {
            canMoveAxisRA_ = r.boolValue();
            answer(r, canMoveAxisRA_);
        });
        break;
    case AscomAsk::IsPulseGuiding:
        get(QStringLiteral("ispulseguiding"), {}, [this, answer](const AlpacaResult& r) {
            isPulseGuiding_ = r.boolValue();
            // The caller gets the fresh answer, not the cache, though both hold the same value
            // here.
            answer(r, r.boolValue());
        });
        break;
    case AscomAsk::Slewing:
        get(QStringLiteral("slewing"), {}, [this, answer](const AlpacaResult& r) {
            slewing_ = r.boolValue();
            answer(r, r.boolValue());
        });
        break;
    }
}

} // namespace orrinel
