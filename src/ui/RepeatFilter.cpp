/*
 * Keeps identical log texts from flooding the log. Texts are keyed exactly in a hash that holds
 * each text's last write time and skip count. pass decides, for each occurrence, whether to write
 * it, count it, or write it with a summary of the skipped ones. drain flushes the remaining counts
 * at the end.
 */
#include "ui/RepeatFilter.h"

#include <algorithm>
#include <cmath>

namespace orrinel {

QString RepeatFilter::summary(const QString& text, int skipped, std::int64_t elapsedMs) {
    // The elapsed time is rounded to whole seconds and shown as at least 1: 400 ms gives 0, which
    // is shown as 1 s, and 59500 ms gives 60 s.
    const long long seconds = std::max<long long>(1, std::llround(static_cast<double>(elapsedMs) / 1000.0));
    return text + QStringLiteral(" (and %1 more %2 in the last %3 s)")
                      .arg(skipped)
                      .arg(skipped == 1 ? QStringLiteral("time") : QStringLiteral("times"))
                      .arg(seconds);
}

QStringList RepeatFilter::pass(const QString& text, std::int64_t nowMs) {
    QStringList out;
    auto it = entries_.find(text);
    if (it != entries_.end()) {
        // The comparison is strict, so an occurrence exactly intervalMs after the last write is
        // written again.
        if (nowMs - it->writtenMs < intervalMs_) {
            ++it->skipped;
            return out;
        }
        // Written again, with how often it was left out since it was last written.
        out << (it->skipped > 0 ? summary(text, it->skipped, nowMs - it->writtenMs) : text);
        *it = Entry{nowMs, 0};
        return out;
    }
    // Only a text that is not yet followed can evict an entry, and it evicts before inserting, so
    // the hash never holds more than kMaxTexts entries.
    if (entries_.size() >= kMaxTexts) {
        auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.writtenMs < b.writtenMs;
        });
        // The evicted text's summary is returned ahead of the new text.
        if (oldest->skipped > 0) out << summary(oldest.key(), oldest->skipped, nowMs - oldest->writtenMs);
        entries_.erase(oldest);
    }
    entries_.insert(text, Entry{nowMs, 0});
    out << text;
    return out;
}

QStringList RepeatFilter::drain(std::int64_t nowMs) {
    QStringList out;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it)
        if (it->skipped > 0) out << summary(it.key(), it->skipped, nowMs - it->writtenMs);
    entries_.clear();
    // Hash order is unspecified, so the lines are sorted to give a stable output.
    out.sort();
    return out;
}

} // namespace orrinel
