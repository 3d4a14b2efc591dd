#include "settings/SettingsLoader.h"

#include "app/AppContext.h"

#include <QDir>

namespace orrinel {

void SettingsLoader::LoadConfigurationList() {
    ctx_.settings.ConfigNumber = 1;
    ctx_.paths.ConfigFilePath =
        QDir(ctx_.paths.programFolder).filePath(QStringLiteral("config%1.ini").arg(ctx_.settings.ConfigNumber));
}

void SettingsLoader::LoadSettings() {}

} // namespace orrinel
