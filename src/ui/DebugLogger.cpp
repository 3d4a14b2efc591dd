#include "ui/DebugLogger.h"

#include <algorithm>

namespace orrinel {

void DebugLogger::DebugLog(const QString& text) {
    // By index: a sink may subscribe or unsubscribe while we deliver.
    for (std::size_t i = 0; i < subscribers_.size(); ++i) {
        const Sink sink = subscribers_[i].second;
        sink(text);
    }
    if (logFlag_ == 1 && windowVisible_ && windowSink_) windowSink_(text);
}

int DebugLogger::subscribe(Sink sink) {
    subscribers_.emplace_back(nextId_, std::move(sink));
    return nextId_++;
}

void DebugLogger::unsubscribe(int id) {
    std::erase_if(subscribers_, [id](const auto& s) { return s.first == id; });
}

} // namespace orrinel
