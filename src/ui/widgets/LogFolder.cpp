/*
 * Finds and opens the folder holding the debug log files. The folder is taken from the logger's
 * file path, or from the settings folder when the log has no file.
 */
#include "ui/widgets/LogFolder.h"

#include "ui/DebugLogFile.h"
#include "ui/DebugLogger.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace orrinel {

QString logFolderOf(const DebugLogger& log, const QString& settingsFolder) {
    const QString file = log.logFilePath();
    // An empty path or "-" means there is no log file, so the settings folder's logs folder is
    // used.
    if (file.isEmpty() || file == QStringLiteral("-")) return DebugLogFile::logsFolder(settingsFolder);
    return QFileInfo(file).absolutePath();
}

void openLogFolder(DebugLogger& log, const QString& settingsFolder) {
    const QString folder = logFolderOf(log, settingsFolder);
    // The folder is created first so the file manager has something to open even before any log
    // file is written; a failure is only logged.
    QDir().mkpath(folder);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        log.DebugLog(QStringLiteral("Cannot open the log folder ") + folder);
}

} // namespace orrinel
