#pragma once
// Several keys written as one change: the dialogs that save many keys at once (options,
// configurations) write them one at a time, in their order, and when one write fails every file
// already touched is put back as it was, so a read-only or vanished file, a full disk or a
// folder that cannot be written never leaves a configuration half saved.
//
//   QList<IniWrite> writes = {{file, "Global", "guidescope", "800"}, ...};
//   QString why;
//   if (!writeAllOrNothing(writes, &why)) prompts.message(...why...);

#include <QList>
#include <QString>

namespace orrinel {

struct IniWrite {
    QString file;
    QString section;
    QString key;
    QString value;
    bool operator==(const IniWrite&) const = default;
};

// True when every key was written. Otherwise `error` (optional) says which write failed and why,
// and each file written so far holds its old bytes again (a file that did not exist is removed).
bool writeAllOrNothing(const QList<IniWrite>& writes, QString* error = nullptr);

} // namespace orrinel
