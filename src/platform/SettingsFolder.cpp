/*
 * Picks the settings folder from the command-line option, then $ORRINEL_HOME, then the XDG config
 * folder. It also lists the folders searched for program data. Each step only works out paths and
 * creates nothing.
 */
#include "platform/SettingsFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace orrinel {

QString resolveSettingsFolder(const QString& homeOption) {
    if (!homeOption.isEmpty()) return QDir(homeOption).absolutePath();
    const QString env = qEnvironmentVariable("ORRINEL_HOME");
    if (!env.isEmpty()) return QDir(env).absolutePath();
    QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset or empty XDG_CONFIG_HOME falls back to ~/.config, the XDG default.
    if (xdg.isEmpty()) xdg = QDir::homePath() + QStringLiteral("/.config");
    return QDir(xdg).absoluteFilePath(QStringLiteral("orrinel"));
}

QString executableFolder() {
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

QStringList programDataFolders(const QString& installFolder) {
    QStringList folders;
    const QString exe = executableFolder();
    // The executable's folder comes first so its files are found before the install folder's.
    // Empty entries are left out.
    if (!exe.isEmpty()) folders << exe;
    if (!installFolder.isEmpty()) folders << installFolder;
    return folders;
}

} // namespace orrinel
