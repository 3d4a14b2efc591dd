#pragma once
// The debug log: every subsystem writes one-line English messages through DebugLog().
//
// The debug log window (Form10) shows a message only while it is visible and its log flag is 1
// (Start/Stop toggles the flag; closing the window clears it). Independently of the window every
// message goes to the subscribers (the log file, tests), so nothing is lost for support.
//
// Usage: one DebugLogger lives in AppContext; call DebugLog(text) anywhere on the UI thread.

#include <QString>
#include <functional>
#include <vector>

namespace orrinel {

class DebugLogger {
public:
    using Sink = std::function<void(const QString&)>;

    void DebugLog(const QString& text);

    // Window side (Part of the debug-log window): the log flag and whether the window shows.
    int logFlag() const { return logFlag_; }
    void setLogFlag(int flag) { logFlag_ = flag; }
    bool windowVisible() const { return windowVisible_; }
    void setWindowVisible(bool visible) { windowVisible_ = visible; }
    // Receives the messages the window should show (newest goes on top there).
    void setWindowSink(Sink sink) { windowSink_ = std::move(sink); }

    // Receives every message, whether or not the window shows it. Returns an id for unsubscribe.
    int subscribe(Sink sink);
    void unsubscribe(int id);

private:
    int logFlag_ = 0;
    bool windowVisible_ = false;
    Sink windowSink_;
    std::vector<std::pair<int, Sink>> subscribers_;
    int nextId_ = 1;
};

} // namespace orrinel
