/*
 * Moves the five configuration entries between ctx_.settings and the Form3 controls, and switches
 * the active configuration from the menu. open() fills labels, names and activate boxes from
 * settings. CommandSave_Click() reads the controls back into one all-or-nothing batch of
 * settings.ini writes. Only after that batch succeeds does it log, call LoadConfigurationList and
 * mark the dialog closed. mConfig_Click ticks the chosen menu item before storing it, and re-ticks
 * from settings.ConfigNumber when the choice cannot be stored.
 */
#include "settings/ConfigurationsDialog.h"

#include "app/AppContext.h"
#include "platform/ProfileFile.h"
#include "platform/Prompts.h"
#include "settings/IniTransaction.h"
#include "settings/SettingsLoader.h"

namespace orrinel {
namespace {

const QString kCommands = QStringLiteral("Commands");
const QString kConfiguration = QStringLiteral("Configuration");

QString flagText(bool flag) {
    return flag ? QStringLiteral("True") : QStringLiteral("False");
}

// Control names carry a zero-based suffix; item("TextConfigurationName", 2) is
// "TextConfigurationName-2", the control for configuration 3.
QString item(const char* name, int i) {
    return QLatin1String(name) + u'-' + QString::number(i);
}

} // namespace

void ConfigurationsDialog::open() {
    closed_ = false;
    const QString nameLabel =
        ctx_.GetLanguageText(kCommands, QStringLiteral("configname"), QStringLiteral("Name of Configuration"));
    const QString activate = ctx_.GetLanguageText(kCommands, QStringLiteral("configactivate"),
                                                  QStringLiteral("Activate configuration"));
    for (int i = 0; i < 5; ++i) {
        const int n = i + 1;
        const ConfigurationEntry& entry = ctx_.settings.Configurations[i];
        form3_.setText(item("LabelConfigName", i), nameLabel + u' ' + QString::number(n) + u':');
        form3_.setText(item("TextConfigurationName", i), entry.ConfigName);
        // Configuration 1 has no activate box; the log shows it as enabled whatever its stored
        // flag.
        if (n >= 2) {
            form3_.setText(item("CheckConfiguaration", i), activate + u' ' + QString::number(n));
            form3_.setChecked(item("CheckConfiguaration", i), entry.ConfigEnabled);
        }
        ctx_.DebugLog(QStringLiteral("reading configuration ") + QString::number(n) + u' ' + entry.ConfigName +
                      QStringLiteral(" - ") + flagText(n == 1 || entry.ConfigEnabled));
    }
}

bool ConfigurationsDialog::CommandSave_Click() {
    const QString file = ctx_.paths.SettingsFilePath;
    QList<IniWrite> writes;
    QStringList lines;
    for (int i = 0; i < 5; ++i) {
        const QString n = QString::number(i + 1);
        const QString name = form3_.text(item("TextConfigurationName", i));
        writes.append({file, kConfiguration, QStringLiteral("ConfigName") + n, name});
        // Configuration 1 counts as enabled and gets no ConfigEnabled1 key.
        int state = 1;
        if (i >= 1) {
            state = form3_.isChecked(item("CheckConfiguaration", i)) ? 1 : 0;
            writes.append({file, kConfiguration, QStringLiteral("ConfigEnabled") + n, QString::number(state)});
        }
        lines << QStringLiteral("writeing configuration ") + n + u' ' + name + QStringLiteral(" - ") +
                     QString::number(state);
    }
    QString why;
    // A failed batch leaves the file as it was, so closed_ stays false and the window keeps its
    // edits.
    if (!writeAllOrNothing(writes, &why)) {
        ctx_.DebugLog(QStringLiteral("Configurations not saved: ") + why);
        ctx_.prompts.message(QStringLiteral("The configurations could not be saved:\r\n") + why +
                                 QStringLiteral("\r\nNothing was changed; the window stays open."),
                             QStringLiteral("Orrinel"));
        return false;
    }
    // The save lines are logged only once the writes have succeeded.
    for (const QString& line : lines)
        ctx_.DebugLog(line);
    // Only LoadConfigurationList runs here; the active configuration's settings are not loaded
    // again.
    ctx_.settingsLoader->LoadConfigurationList();
    closed_ = true;
    return true;
}

void mConfig_Click(AppContext& ctx, int n) {
    if (n < 1 || n > 5) return;
    // Ticks are set before the write, so a failed write has to restore them below.
    for (int i = 1; i <= 5; ++i)
        ctx.form1.setChecked(QStringLiteral("mConfig-") + QString::number(i), i == n);
    if (!ProfileFile::writeString(kConfiguration, QStringLiteral("ConfigNumber"), QString::number(n),
                                  ctx.paths.SettingsFilePath)) {
        // The configuration in use stays; its menu item is ticked again.
        const QString why = ProfileFile::lastWriteError();
        for (int i = 1; i <= 5; ++i)
            ctx.form1.setChecked(QStringLiteral("mConfig-") + QString::number(i), i == ctx.settings.ConfigNumber);
        ctx.DebugLog(QStringLiteral("Cannot store the configuration choice: ") + why);
        ctx.prompts.message(QStringLiteral("The configuration could not be changed:\r\n") + why,
                            QStringLiteral("Orrinel"));
        return;
    }
    ctx.DebugLog(QStringLiteral("selected configuration:") + QString::number(n));
    // LoadConfigurationList runs before LoadSettings loads configuration n.
    ctx.settingsLoader->LoadConfigurationList();
    ctx.settingsLoader->LoadSettings();
}

} // namespace orrinel
