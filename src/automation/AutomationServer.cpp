/*
 * Connects the program's Automation engine to the TCP EventServer and to the second guide log.
 * Requests and connect-time events are answered by Automation; each event Automation emits is
 * broadcast to the clients and then written to the log; messages the prompt gate answers become
 * error alerts. readServerSettings turns the [Server] section into an address and port, and
 * startFromSettings logs any fallback note and listens only when enabled. setupLines gives the log
 * its description of profile, camera, mount and lock state.
 */
#include "automation/AutomationServer.h"

#include "app/AppContext.h"
#include "app/Version.h"
#include "automation/Automation.h"
#include "camera/ExposureControl.h"
#include "platform/Clock.h"
#include "platform/ProfileFile.h"
#include "platform/PromptGate.h"

#include <QHostInfo>

namespace orrinel {

// Each value is trimmed before it is checked. Enabled counts as on only when it is exactly "1", so
// "yes" or "true" turn the server off.
ServerSettings readServerSettings(const QString& settingsFile) {
    ServerSettings s;
    const QString section = QStringLiteral("Server");
    s.enabled =
        ProfileFile::readString(section, QStringLiteral("Enabled"), QStringLiteral("1"), 10, settingsFile)
            .trimmed() == QStringLiteral("1");
    const QString address = ProfileFile::readString(section, QStringLiteral("Address"),
                                                    QStringLiteral("127.0.0.1"), 64, settingsFile)
                                .trimmed();
    QHostAddress parsed;
    if (!address.isEmpty() && parsed.setAddress(address)) {
        s.address = parsed;
    } else {
        s.error =
            QStringLiteral("Server address not understood: ") + address + QStringLiteral(", using 127.0.0.1");
    }
    const QString portText =
        ProfileFile::readString(section, QStringLiteral("Port"), QStringLiteral("4400"), 10, settingsFile)
            .trimmed();
    bool ok = false;
    const int port = portText.toInt(&ok);
    // "0", "65536" and "4400x" (toInt fails) all keep 4400. When both the address and the port are
    // bad, this assignment overwrites the address note, so error names only the port.
    if (ok && port > 0 && port < 65536) {
        s.port = static_cast<quint16>(port);
    } else {
        s.error = QStringLiteral("Server port not understood: ") + portText + QStringLiteral(", using 4400");
    }
    return s;
}

// The callbacks below hold references to the Automation and to this object, which is why the
// destructor clears onEvent and onMessage.
AutomationServer::AutomationServer(AppContext& ctx, const QString& logsFolder) : ctx_(ctx) {
    Automation& a = *ctx_.automation;
    a.host = QHostInfo::localHostName();
    server_.onRequest = [&a](const jsonrpc::Request& r) { return a.handle(r); };
    server_.onConnect = [&a] { return a.connectEvents(); };
    server_.onLog = [this](const QString& line) { ctx_.DebugLog(line); };
    if (!logsFolder.isEmpty()) {
        log_ = std::make_unique<GuideLogCompat>(logsFolder, versionText());
        log_->setupLines = [this] { return setupLines(); };
        log_->onFailure = [this](const QString& why) { ctx_.DebugLog(why); };
        // Log time comes from the clock's date plus seconds since midnight, e.g. 3661.5 s gives
        // 01:01:01.500 on that date.
        log_->now = [this] {
            const double secs = ctx_.clock.secondsSinceMidnight();
            return QDateTime(ctx_.clock.date(), QTime(0, 0).addMSecs(static_cast<int>(secs * 1000.0)));
        };
    }
    // Clients get each event before the guide log writes it.
    a.onEvent = [this](const QJsonObject& e) {
        server_.broadcast(e);
        if (log_) log_->event(e);
    };
    ctx_.promptGate().onMessage = [this, &a](const QString& text) { a.alert(text, QStringLiteral("error")); };
}

AutomationServer::~AutomationServer() {
    ctx_.automation->onEvent = nullptr;
    ctx_.promptGate().onMessage = nullptr;
    if (log_) log_->close();
}

bool AutomationServer::start(const QHostAddress& address, quint16 port) {
    return server_.start(address, port);
}

bool AutomationServer::startFromSettings() {
    const ServerSettings s = readServerSettings(ctx_.paths.SettingsFilePath);
    if (!s.error.isEmpty()) ctx_.DebugLog(s.error);
    if (!s.enabled) {
        ctx_.DebugLog(QStringLiteral("Automation server off ([Server] Enabled=0)"));
        return false;
    }
    return start(s.address, s.port); // a failure is in the debug log; the program goes on without it
}

QStringList AutomationServer::setupLines() const {
    const GuideSettings& s = ctx_.settings;
    const Globals& g = ctx_.g;
    // Scale is 206 × pixel size / focal length, e.g. 3.75 µm and 250 mm give 3.09 arc-sec/px. A
    // focal length of zero or less gives 0 instead of dividing.
    const double scale = s.guidescope > 0 ? s.pixelX * 206.0 / s.guidescope : 0.0;
    // Clamping keeps the index n - 1 within 0..4 of Configurations, whatever ConfigNumber holds.
    const int n = std::clamp(s.ConfigNumber, 1, 5);
    QStringList lines;
    lines << QStringLiteral("Equipment Profile = ") + s.Configurations[n - 1].ConfigName.trimmed();
    lines << QStringLiteral("Pixel scale = %1 arc-sec/px, Binning = 1, Focal length = %2 mm")
                 .arg(QString::number(scale, 'f', 2), QString::number(s.guidescope));
    lines << QStringLiteral("Search region = 10 px");
    lines << QStringLiteral("Camera = %1, full size = %2 x %3, pixel size = %4 um")
                 .arg(ctx_.automation->cameraDescription())
                 .arg(g.ImageWidth)
                 .arg(g.ImageHeight)
                 .arg(QString::number(s.pixelX, 'f', 2));
    // The value is printed as exposureValue × 250, e.g. 4 gives 1000 ms.
    lines << QStringLiteral("Exposure = %1 ms").arg(ctx_.exposure->exposureValue() * 250);
    lines << QStringLiteral("Mount = %1, %2, xAngle = %3, LengthRA = %4 arc-sec/s, LengthDE = %5 arc-sec/s")
                 .arg(ctx_.automation->mountDescription(),
                      ctx_.automation->mountConnectedForLog() ? QStringLiteral("connected")
                                                              : QStringLiteral("not connected"),
                      QString::number(g.CameraAngle, 'f', 1), QString::number(g.LengthRA, 'f', 3),
                      QString::number(g.LengthDE, 'f', 3));
    lines << QStringLiteral("Lock position = %1, %2, Star position = %3, %4, HFD = %5 px")
                 .arg(QString::number(g.Xsoll, 'f', 3), QString::number(g.Ysoll, 'f', 3),
                      QString::number(g.Xlast, 'f', 3), QString::number(g.Ylast, 'f', 3),
                      QString::number(ctx_.imagelib.lastStar().fwhm, 'f', 2));
    return lines;
}

} // namespace orrinel
