#include "mount/MountConnection.h"

#include "app/AppContext.h"
#include "camera/PluginLibrary.h"
#include "platform/ParallelPort.h"
#include "platform/Prompts.h"
#include "platform/ProfileFile.h"

#include <QFileInfo>

namespace orrinel {
namespace {
const QString kConnect = QStringLiteral("mAscomConnect");
} // namespace

MountConnection::MountConnection(AppContext& ctx) : ctx_(ctx) {
    transports.plugin = std::make_shared<LibraryPluginTelescope>(*ctx_.plugin);
}

void MountConnection::portabfragen() {
    const bool check = ProfileFile::readInt(QStringLiteral("DEBUG"), QStringLiteral("COMCHECK"), 1,
                                            ctx_.paths.SettingsFilePath) == 1;
    ctx_.DebugLog(check ? QStringLiteral("Checking com ports available")
                        : QStringLiteral("Check of Com ports disabled, all com ports are allowed"));
    for (int n = 1; n <= kComPortCount; ++n) {
        if (!check) {
            ComPortAvailable[n] = true;
            continue;
        }
        const QString device = comPortDevice(n, ctx_.paths.SettingsFilePath);
        QString why;
        ComPortAvailable[n] = serialProbe(device, &why);
        if (ComPortAvailable[n])
            ctx_.DebugLog(QStringLiteral("com %1 available").arg(n));
        else if (QFileInfo::exists(device)) // there but unusable: say why (often a missing permission)
            ctx_.DebugLog(QStringLiteral("com %1 (%2) not usable: %3").arg(n).arg(device, why));
    }
}

void MountConnection::CheckAscomPlatform() {}

bool MountConnection::connected() const {
    return ctx_.form1.isChecked(kConnect);
}

void MountConnection::setStatus(const QString& text) {
    ctx_.form1.setText(QStringLiteral("StatusBar1-1"), text);
}

void MountConnection::InitTelescope() {
    ctx_.form1.setVisible(QStringLiteral("mTeleSetup"), false);
    switch (ctx_.settings.Interface) {
    case InterfaceAscom:
        ctx_.DebugLog(QStringLiteral("ASCOM Interface"));
        break;
    case InterfaceParallel:
        ctx_.DebugLog(QStringLiteral("Parallel Interface"));
        ctx_.parallelPort.Out32(ctx_.settings.LPTPortMove, 0);
        ConnectToTeleskope();
        break;
    case InterfaceGpusb:
        ctx_.DebugLog(QStringLiteral("GPUSB Interface"));
        break;
    case InterfaceMasterMount:
        ctx_.DebugLog(QStringLiteral("MasterMount Interface"));
        break;
    case InterfaceLx200:
        ctx_.DebugLog(QStringLiteral("LX200 Interface"));
        break;
    case InterfacePlugin:
        ctx_.DebugLog(QStringLiteral("External Interface"));
        if (ctx_.plugin->tele_IsTeleDriver()) {
            ctx_.DebugLog(QStringLiteral("External Interface is true"));
            if (ctx_.plugin->tele_HasSetup()) ctx_.form1.setVisible(QStringLiteral("mTeleSetup"), true);
            ctx_.plugin->tele_Init(ctx_.paths.ConfigFilePath);
            ConnectToTeleskope();
        }
        break;
    default:
        break;
    }
}

bool MountConnection::ConnectPluginTelescope() {
    ctx_.DebugLog(QStringLiteral("connecting to telescope..."));
    return ctx_.plugin->tele_Connect() >= 0;
}

void MountConnection::ConnectToTeleskope() {
    switch (ctx_.settings.Interface) {
    case InterfaceParallel:
        if (!openParallelPort()) break;
        setStatus(QStringLiteral("Telescope: Parallelport"));
        ctx_.DebugLog(QStringLiteral("Telescope connected via LPT"));
        ctx_.form1.setChecked(kConnect, true);
        break;
    case InterfacePlugin:
        ctx_.DebugLog(QStringLiteral("Telescope connected external interface"));
        if (ConnectPluginTelescope()) {
            ctx_.form1.setChecked(kConnect, true);
            setStatus(QStringLiteral("Telescope: ") +
                      ctx_.plugin->tele_GetName(PluginLibrary::kShortTextChars));
        }
        break;
    default:
        ctx_.DebugLog(
            QStringLiteral("Mount interface %1 is not available in this build").arg(ctx_.settings.Interface));
        break;
    }
    ctx_.form1.setVisible(QStringLiteral("Framemove"), connected());
}

void MountConnection::DisconnectFromTeleskope() {
    ctx_.form1.setChecked(kConnect, false);
    setStatus(QStringLiteral("Telescope: DISCONNECTED"));
    switch (ctx_.settings.Interface) {
    case InterfaceParallel:
        LptClearMask(ctx_.parallelPort, ctx_.settings.LPTPortMove, ctx_.settings.DEMask);
        LptClearMask(ctx_.parallelPort, ctx_.settings.LPTPortMove, ctx_.settings.RAMask);
        ctx_.DebugLog(QStringLiteral("LPT closed"));
        break;
    case InterfacePlugin:
        if (ctx_.settings.CaptureDriver != CapturePlugin) {
            ctx_.plugin->tele_Close();
            ctx_.DebugLog(QStringLiteral("external telescope closed"));
        }
        ctx_.DebugLog(QStringLiteral("ext telescope disconnected"));
        break;
    default:
        break;
    }
    ctx_.form1.setVisible(QStringLiteral("FrameFocus"), false);
    ctx_.form1.setVisible(QStringLiteral("Framemove"), false);
}

bool MountConnection::openParallelPort() {
    const int port = ctx_.settings.LPTPortMove;
    const QString why = ctx_.parallelPort.openError(port);
    if (why.isEmpty()) return true;
    ctx_.DebugLog(QStringLiteral("LPT port %1 cannot be opened: ").arg(port) + why);
    setStatus(QStringLiteral("Telescope: no parallel port"));
    if (!parallelPortWarned_) {
        parallelPortWarned_ = true;
        ctx_.prompts.message(ctx_.GetLanguageText(QStringLiteral("Commands"), QStringLiteral("LPTopenerror"),
                                                  QStringLiteral("Couldn't open the parallel port: ")) +
                             QString::number(port) + QStringLiteral(" (") + why + u')');
    }
    return false;
}

void MountConnection::mTeleSetup_Click() {
    if (ctx_.settings.Interface != InterfacePlugin || !ctx_.plugin->tele_HasSetup()) return;
    ctx_.DebugLog(QStringLiteral("Telescope setup"));
    ctx_.plugin->tele_Setup();
}

void MountConnection::mAscomConnect_Click() {
    if (connected())
        DisconnectFromTeleskope();
    else
        ConnectToTeleskope();
}

} // namespace orrinel
