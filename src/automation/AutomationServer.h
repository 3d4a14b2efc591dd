#pragma once
// The automation server of a running program: the TCP listener (EventServer) answering with the
// engine's Automation, every event sent to all clients and written to the second guide log, and
// prompts answered for the clients reported as alerts.
//
// settings.ini, section [Server]: Enabled (1 = listen, the default), Address (default 127.0.0.1;
// the protocol has no authentication, so other interfaces only when the user writes one here,
// e.g. 0.0.0.0 for all), Port (default 4400).
//
//   AutomationServer server(ctx, logsFolder);
//   server.startFromSettings();      // at start-up; a port in use is reported, the program goes on

#include "automation/EventServer.h"
#include "automation/GuideLogCompat.h"

#include <QHostAddress>
#include <memory>

namespace orrinel {

class AppContext;

struct ServerSettings {
    bool enabled = true;
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 4400;
    QString error; // a value that could not be used (the default was taken)
};

// Reads [Server] of settings.ini; bad values fall back to the defaults with a note in `error`.
ServerSettings readServerSettings(const QString& settingsFile);

class AutomationServer {
public:
    // logsFolder: where the second guide log goes ("" for none).
    AutomationServer(AppContext& ctx, const QString& logsFolder);
    ~AutomationServer();

    bool start(const QHostAddress& address, quint16 port);
    bool startFromSettings();
    EventServer& server() { return server_; }
    GuideLogCompat* guideLog() { return log_.get(); }

private:
    QStringList setupLines() const;

    AppContext& ctx_;
    EventServer server_;
    std::unique_ptr<GuideLogCompat> log_;
};

} // namespace orrinel
