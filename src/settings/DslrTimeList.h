#pragma once
// The list of imaging exposure times the options dialog edits (settings.ini [DLSR]: TIME entries,
// TIME_0, TIME_1, ... in seconds). Entries are shown with at least four digits ("0060"), so the
// list's order is numeric order; duplicates are allowed.
//
//   DslrTimeList list;
//   list.load(settingsFile);               // nine default times when the file has none
//   list.add(prompts.input(...));          // a typed answer, rounded; nonsense adds nothing
//   list.removeAt(row);
//   writes << list.saveWrites(settingsFile);

#include "settings/IniTransaction.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace orrinel {

class DslrTimeList {
public:
    // The default of key TIME_i (i from 0) when the file has no such key.
    static int defaultTime(int index);
    // An entry as shown: at least four digits, zero-padded ("0060", "-0005", "12000").
    static QString format(int seconds);

    void load(const QString& settingsFile);
    // Adds the answer of the "Add Time" prompt: rounded to a whole number; a cancelled prompt
    // (nullopt), a text that is not a number or a number outside -32768..32767 adds nothing.
    // Returns the row of the new entry, or -1.
    int add(const std::optional<QString>& answer);
    // Removes entry `row`; false when there is no such entry.
    bool removeAt(int row);

    QStringList items() const;
    const QList<int>& seconds() const { return seconds_; }
    // TIME = the number of entries, then TIME_i for each entry in list order. Keys of a longer
    // list saved before stay in the file; readers stop at TIME.
    QList<IniWrite> saveWrites(const QString& settingsFile) const;

private:
    int insertSorted(int seconds);
    QList<int> seconds_;
};

} // namespace orrinel
