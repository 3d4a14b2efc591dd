/*
 * A Qt TCP listener that serves line-framed JSON-RPC. acceptClients registers each socket and
 * sends it the onConnect events; readFrom cuts bytes into lines and answers each request through
 * onRequest; send enforces the queue cap. A client that disconnects or is dropped is only marked
 * dead, and purge erases dead clients only while busy_ is zero. As a result, the raw Client
 * pointers held by handlers and loops stay valid until the outermost handler returns.
 */
#include "automation/EventServer.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace orrinel {

// The QTcpServer is parented to this object, so Qt deletes it with the EventServer.
EventServer::EventServer(QObject* parent) : QObject(parent), server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &EventServer::acceptClients);
}

EventServer::~EventServer() {
    stop();
}

bool EventServer::start(const QHostAddress& address, quint16 port) {
    // Starting again first drops every current client and closes the old listener.
    stop();
    if (!server_->listen(address, port)) {
        error_ = server_->errorString();
        log(QStringLiteral("Automation server cannot listen on ") + address.toString() + QStringLiteral(":") +
            QString::number(port) + QStringLiteral(": ") + error_);
        return false;
    }
    error_.clear();
    log(QStringLiteral("Automation server listening on ") + address.toString() + QStringLiteral(":") +
        QString::number(server_->serverPort()));
    return true;
}

void EventServer::stop() {
    for (auto& c : clients_)
        if (c->socket) {
            // Disconnecting from this before abort keeps the disconnected lambda from running for
            // a client that is about to be erased.
            c->socket->disconnect(this);
            c->socket->abort();
            c->socket->deleteLater();
        }
    clients_.clear();
    if (server_->isListening()) server_->close();
}

bool EventServer::isListening() const {
    return server_->isListening();
}

quint16 EventServer::port() const {
    return server_->serverPort();
}

int EventServer::clientCount() const {
    int n = 0;
    // Only clients that are not dead count, so clients waiting to be purged do not count toward
    // maxClients.
    for (const auto& c : clients_)
        if (!c->dead) ++n;
    return n;
}

void EventServer::acceptClients() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        const QString peer =
            socket->peerAddress().toString() + QStringLiteral(":") + QString::number(socket->peerPort());
        if (clientCount() >= limits_.maxClients) {
            log(QStringLiteral("Automation client refused (too many clients): ") + peer);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto client =
            std::make_unique<Client>(Client{socket, jsonrpc::LineSplitter(limits_.maxLineBytes), peer});
        Client* c = client.get();
        clients_.push_back(std::move(client));
        log(QStringLiteral("Automation client connected: ") + peer);
        // The lambdas hold the raw Client pointer. It stays valid because every path that marks a
        // client dead also disconnects the socket from this object, and erasing waits for purge.
        connect(socket, &QTcpSocket::readyRead, this, [this, c] { readFrom(c); });
        connect(socket, &QTcpSocket::disconnected, this, [this, c] {
            if (c->dead) return;
            log(QStringLiteral("Automation client disconnected: ") + c->peer);
            c->dead = true;
            if (c->socket) {
                c->socket->disconnect(this);
                c->socket->deleteLater();
            }
            purge();
        });
        if (onConnect) {
            // busy_ is raised because a send that drops the client must not let it be erased while
            // c is still in use. The loop stops once c is dead.
            ++busy_;
            for (const QJsonObject& event : onConnect()) {
                if (c->dead) break;
                send(c, event);
            }
            --busy_;
        }
    }
    purge();
}

void EventServer::readFrom(Client* c) {
    if (c->dead || !c->socket) return;
    ++busy_; // clients are only removed once no handler holds one
    const QByteArray bytes = c->socket->readAll();
    for (const jsonrpc::LineSplitter::Line& line : c->splitter.feed(bytes)) {
        if (c->dead) break;
        if (line.overlong) {
            log(QStringLiteral("Automation request too long from ") + c->peer);
            send(c, jsonrpc::errorResponse(
                        jsonrpc::InvalidRequest,
                        QStringLiteral("request longer than %1 bytes").arg(limits_.maxLineBytes),
                        QJsonValue(QJsonValue::Null)));
            continue;
        }
        const jsonrpc::Parsed parsed = jsonrpc::parseRequest(line.text);
        if (!parsed.request) {
            send(c, parsed.errorResponse);
            continue;
        }
        const jsonrpc::Request& request = *parsed.request;
        jsonrpc::Reply reply;
        if (onRequest) {
            reply = onRequest(request);
        } else {
            reply = jsonrpc::Reply::fail(jsonrpc::MethodNotFound, QStringLiteral("method not found"));
        }
        // Notifications (requests without an id) get no response, though the handler still runs. A
        // client dropped during its own handler gets no reply either.
        if (request.hasId() && !c->dead) send(c, jsonrpc::response(reply, request.id));
    }
    --busy_;
    purge();
}

void EventServer::send(Client* c, const QJsonObject& object) {
    if (c->dead || !c->socket) return;
    const QByteArray bytes = jsonrpc::frame(object);
    // With the default 2 MiB cap (2,097,152 bytes), 2,000,000 bytes already queued plus a
    // 100,000-byte frame exceeds the cap, and the client is dropped.
    if (c->socket->bytesToWrite() + bytes.size() > limits_.maxQueuedBytes) {
        drop(c, QStringLiteral("it does not read what is sent"));
        return;
    }
    c->socket->write(bytes);
}

void EventServer::broadcast(const QJsonObject& event) {
    for (auto& c : clients_)
        send(c.get(), event);
    purge();
}

// abort discards any unsent bytes. The Client stays in clients_, marked dead, until the next
// purge.
void EventServer::drop(Client* c, const QString& why) {
    if (c->dead) return;
    log(QStringLiteral("Automation client dropped: ") + c->peer + QStringLiteral(", ") + why);
    c->dead = true;
    if (c->socket) {
        c->socket->disconnect(this);
        c->socket->abort();
        c->socket->deleteLater();
    }
}

void EventServer::purge() {
    if (busy_ > 0) return;
    std::erase_if(clients_, [](const std::unique_ptr<Client>& c) { return c->dead; });
}

} // namespace orrinel
