#pragma once
// A recording stand-in for the EOS camera on USB: each call is reported ("eos:init", "eos:start",
// "eos:end", "eos:terminate") and answers the status the test sets.

#include "sequencer/EosCamera.h"

#include <functional>

namespace orrinel::test {

class FakeEosCamera final : public EosCamera {
public:
    explicit FakeEosCamera(std::function<void(const QString&)> record) : record_(std::move(record)) {}
    int initStatus = 0; // what initialise() answers
    bool present = true; // false: the camera was unplugged, every call fails

    int initialise() override { return call("eos:init", present ? initStatus : -52); }
    int terminate() override { return call("eos:terminate", 0); }
    int startBulb() override { return call("eos:start", present ? 0 : -7); }
    int endBulb() override { return call("eos:end", present ? 0 : -7); }
    bool alive() override { return present; }
    QString errorText() const override { return present ? QString() : QStringLiteral("I/O problem"); }

private:
    int call(const char* what, int result) {
        if (record_) record_(QLatin1String(what));
        return result;
    }
    std::function<void(const QString&)> record_;
};

} // namespace orrinel::test
