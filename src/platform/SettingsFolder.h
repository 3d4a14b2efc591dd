#pragma once
// The settings folder: where settings.ini, config1..5.ini, the language files and the logs live.
//
// Chosen at start-up: `--home DIR` on the command line, else $ORRINEL_HOME, else
// $XDG_CONFIG_HOME/orrinel (~/.config/orrinel). Nothing creates the folder on reading; the first
// write of a settings key creates it.

#include <QString>
#include <QStringList>

namespace orrinel {

QString resolveSettingsFolder(const QString& homeOption);
// Folder of the running executable ("" before QCoreApplication exists).
QString executableFolder();
// Search path for plug-ins and help: beside the executable, then the install prefix.
QStringList programDataFolders(const QString& installFolder);

} // namespace orrinel
