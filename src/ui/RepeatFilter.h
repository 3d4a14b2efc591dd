#pragma once
// Keeps a failure that recurs on every tick from flooding the debug log.
//
// The first occurrence of a text is written. Identical texts within the interval after it are
// only counted; the first one after the interval is written again with the count of those left
// out, and a new interval begins. So a plug-in that refuses the same frame size a hundred times a
// second leaves one line, then one line a minute saying how often it happened meanwhile.
//
//   RepeatFilter filter;                                  // one-minute interval
//   for (const QString& line : filter.pass(text, nowMs)) write(line);
//   for (const QString& line : filter.drain(nowMs)) write(line);   // at the end: open counts
//
// At most kMaxTexts different texts are followed; beyond that the one written longest ago is
// dropped (its open count is returned with the next pass), so memory stays bounded whatever
// the texts are.

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace orrinel {

class RepeatFilter {
public:
    static constexpr std::int64_t kIntervalMs = 60000;
    static constexpr int kMaxTexts = 256;

    explicit RepeatFilter(std::int64_t intervalMs = kIntervalMs) : intervalMs_(intervalMs) {}

    // The lines to write for one occurrence of `text` at `nowMs` (monotonic): usually the text
    // itself or nothing.
    QStringList pass(const QString& text, std::int64_t nowMs);
    // Lines for every text left out since it was last written; forgets everything.
    QStringList drain(std::int64_t nowMs);

    // "text (and 41 more times in the last 60 s)"
    static QString summary(const QString& text, int skipped, std::int64_t elapsedMs);

private:
    struct Entry {
        std::int64_t writtenMs = 0;
        int skipped = 0;
    };
    std::int64_t intervalMs_;
    QHash<QString, Entry> entries_;
};

} // namespace orrinel
