#pragma once
// The automation server's transport: a TCP listener on the UI thread (127.0.0.1:4400 unless the
// user chooses otherwise), any number of clients up to a cap, line-framed JSON-RPC both ways.
//
// Nothing here blocks: received bytes are cut into lines as they arrive (a half-sent request
// waits in the client's buffer, a line longer than the cap is answered with an error and
// skipped), each complete request is answered at once through onRequest, and every write is
// queued in the socket. A client whose queue of unsent bytes grows beyond maxQueuedBytes (it
// stopped reading) is dropped, so memory stays bounded whatever a client does.
//
//   EventServer server;
//   server.onRequest = [&](const jsonrpc::Request& r) { return automation.handle(r); };
//   server.onConnect = [&] { return automation.connectEvents(); };   // Version, catch-up, AppState
//   server.start(QHostAddress::LocalHost, 4400);
//   server.broadcast(event);

#include "automation/JsonRpc.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace orrinel {

class EventServer : public QObject {
    Q_OBJECT
public:
    struct Limits {
        qsizetype maxLineBytes = 64 * 1024;
        qint64 maxQueuedBytes = 2 * 1024 * 1024;
        int maxClients = 16;
    };

    explicit EventServer(QObject* parent = nullptr);
    ~EventServer() override;

    void setLimits(const Limits& limits) { limits_ = limits; }
    const Limits& limits() const { return limits_; }

    // Starts listening; false (with errorString()) when the address or port cannot be used.
    bool start(const QHostAddress& address, quint16 port);
    void stop();
    bool isListening() const;
    quint16 port() const;
    QString errorString() const { return error_; }
    int clientCount() const;

    // Sends one event to every client.
    void broadcast(const QJsonObject& event);

    std::function<jsonrpc::Reply(const jsonrpc::Request&)> onRequest;
    std::function<std::vector<QJsonObject>()> onConnect;
    std::function<void(const QString&)> onLog; // one line per notable happening (debug log)

private:
    struct Client {
        QPointer<QTcpSocket> socket;
        jsonrpc::LineSplitter splitter;
        QString peer;
        bool dead = false;
    };

    void acceptClients();
    void readFrom(Client* client);
    void send(Client* client, const QJsonObject& object);
    void drop(Client* client, const QString& why);
    void purge();
    void log(const QString& line) {
        if (onLog) onLog(line);
    }

    QTcpServer* server_ = nullptr;
    std::vector<std::unique_ptr<Client>> clients_;
    Limits limits_;
    QString error_;
    int busy_ = 0;
};

} // namespace orrinel
