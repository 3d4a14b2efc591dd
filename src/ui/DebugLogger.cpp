#include "ui/DebugLogger.h"

#include <algorithm>

namespace orrinel {

void DebugLogger::DebugLog(const QString& text) {
    for (const auto& [id, sink] : subscribers_) sink(text);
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
