#pragma once
// Opens the folder of the debug log files in the desktop's file manager: the folder of this run's
// log file, or the settings folder's logs folder when the log goes elsewhere (standard error).

#include <QString>

namespace orrinel {

class DebugLogger;

// The folder openLogFolder shows.
QString logFolderOf(const DebugLogger& log, const QString& settingsFolder);
void openLogFolder(DebugLogger& log, const QString& settingsFolder);

} // namespace orrinel
