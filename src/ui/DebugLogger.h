#pragma once
// The debug log: every subsystem writes one-line English messages through DebugLog().
//
// The debug log window (Form10) shows a message only while it is visible and its log flag is 1
// (Start/Stop toggles the flag; closing the window clears it). Independently of the window every
// message goes to the subscribers (the log file, tests), so nothing is lost for support.
//
// Usage: one DebugLogger lives in AppContext; call DebugLog(text) anywhere on the UI thread.
// A sink may itself write to the log or unsubscribe while a message is being delivered.
//
// A failure that can recur on every tick (a plug-in call that throws, a frame size the camera
// keeps reporting) goes through DebugLogRepeating(text) instead: the text is written once, then
// counted, and written again with the count once a minute (RepeatFilter), so an unattended night
// with a misbehaving device leaves a readable log instead of gigabytes.

#include "ui/RepeatFilter.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace orrinel {

class DebugLogger {
public:
    using Sink = std::function<void(const QString&)>;

    void DebugLog(const QString& text);
    // For failures that may recur on every tick; see above.
    void DebugLogRepeating(const QString& text);
    // Writes the counts of repeated failures still open (at the end of the run).
    void flushRepeats();
    // Monotonic milliseconds for the repeat intervals (the program's clock; a steady clock
    // until set).
    void setTimeSource(std::function<std::int64_t()> nowMs) { nowMs_ = std::move(nowMs); }

    // The debug-log window's side: the log flag and whether the window shows.
    int logFlag() const { return logFlag_; }
    void setLogFlag(int flag) { logFlag_ = flag; }
    bool windowVisible() const { return windowVisible_; }
    void setWindowVisible(bool visible) { windowVisible_ = visible; }
    // Receives the messages the window should show (newest goes on top there).
    void setWindowSink(Sink sink) { windowSink_ = std::move(sink); }

    // Receives every message, whether or not the window shows it. Returns an id for unsubscribe.
    int subscribe(Sink sink);
    void unsubscribe(int id);

    // Where the log file of this run is written ("" when there is none, "-" for standard error);
    // set by whoever opens the file, read by the "open log folder" entry.
    void setLogFilePath(const QString& path) { logFilePath_ = path; }
    QString logFilePath() const { return logFilePath_; }

private:
    std::int64_t nowMs() const;

    int logFlag_ = 0;
    RepeatFilter repeats_;
    std::function<std::int64_t()> nowMs_;
    bool windowVisible_ = false;
    Sink windowSink_;
    std::vector<std::pair<int, Sink>> subscribers_;
    int nextId_ = 1;
    QString logFilePath_;
};

} // namespace orrinel
