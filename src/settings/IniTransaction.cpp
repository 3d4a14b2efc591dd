/*
 * Writes a list of INI keys one at a time through ProfileFile and, at the first failure, puts
 * every file already touched back to the bytes it held before. Each file is snapshotted once, just
 * before its first write, and keyed by absolute path, so later writes to the same file never
 * replace the state to go back to. On failure the files are restored in reverse order of first
 * write, ProfileFile's cache is cleared, and the first error is handed back.
 */
#include "settings/IniTransaction.h"

#include "platform/ProfileFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <optional>

namespace orrinel {
namespace {

// A file's bytes before the first write, or nullopt when it did not exist.
using Snapshot = std::optional<QByteArray>;

// A missing file counts as success with nullopt, so rollback deletes it; an existing file that
// cannot be read fails before anything is written to it.
bool takeSnapshot(const QString& file, Snapshot* snapshot, QString* error) {
    QFile in(file);
    if (!in.exists()) {
        *snapshot = std::nullopt;
        return true;
    }
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(file, in.errorString());
        return false;
    }
    *snapshot = in.readAll();
    return true;
}

void restore(const QString& file, const Snapshot& snapshot) {
    if (!snapshot) {
        QFile::remove(file);
        return;
    }
    QSaveFile out(file);
    // QSaveFile replaces the file only on commit, so a short or failed write leaves the file as it
    // is rather than half restored.
    if (out.open(QIODevice::WriteOnly) && out.write(*snapshot) == snapshot->size()) out.commit();
}

} // namespace

bool writeAllOrNothing(const QList<IniWrite>& writes, QString* error) {
    QHash<QString, Snapshot> touched;
    QList<QString> order; // files in the order first written, restored in reverse
    QString why;
    bool ok = true;
    for (const IniWrite& w : writes) {
        // Different spellings of one path resolve to the same key, so each file is snapshotted
        // only once.
        const QString file = QFileInfo(w.file).absoluteFilePath();
        if (!touched.contains(file)) {
            Snapshot snapshot;
            if (!takeSnapshot(file, &snapshot, &why)) {
                ok = false;
                break;
            }
            touched.insert(file, snapshot);
            order << file;
        }
        if (!ProfileFile::writeString(w.section, w.key, w.value, w.file)) {
            why = ProfileFile::lastWriteError();
            ok = false;
            break;
        }
    }
    if (ok) return true;
    for (auto it = order.crbegin(); it != order.crend(); ++it)
        restore(*it, touched.value(*it));
    ProfileFile::clearCache();
    if (error) *error = why;
    return false;
}

} // namespace orrinel
