/*
 * Fans each message out to the subscribed sinks and, when the window's log flag and visibility
 * allow, to the window sink. Repeating failures first pass through RepeatFilter, using a
 * millisecond clock.
 */
#include "ui/DebugLogger.h"

#include <algorithm>
#include <chrono>

namespace orrinel {

void DebugLogger::DebugLog(const QString& text) {
    // Over a copy: a sink may subscribe or unsubscribe while we deliver. One unsubscribed during
    // this delivery is not called any more.
    const auto snapshot = subscribers_;
    for (const auto& [id, sink] : snapshot) {
        // Each sink is looked up again in the live list, so one removed by an earlier sink during
        // this loop is skipped, while a sink added during delivery receives only later messages.
        const bool still = std::any_of(subscribers_.begin(), subscribers_.end(),
                                       [id = id](const auto& s) { return s.first == id; });
        if (still) sink(text);
    }
    if (logFlag_ == 1 && windowVisible_ && windowSink_) windowSink_(text);
}

std::int64_t DebugLogger::nowMs() const {
    if (nowMs_) return nowMs_();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void DebugLogger::DebugLogRepeating(const QString& text) {
    for (const QString& line : repeats_.pass(text, nowMs()))
        DebugLog(line);
}

void DebugLogger::flushRepeats() {
    for (const QString& line : repeats_.drain(nowMs()))
        DebugLog(line);
}

int DebugLogger::subscribe(Sink sink) {
    subscribers_.emplace_back(nextId_, std::move(sink));
    // Ids come from a counter that only rises, so an id is never reused after an unsubscribe.
    return nextId_++;
}

void DebugLogger::unsubscribe(int id) {
    std::erase_if(subscribers_, [id](const auto& s) { return s.first == id; });
}

} // namespace orrinel
