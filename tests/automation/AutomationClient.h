#pragma once
// A test client of the automation server on a real loopback socket: sends raw bytes or
// requests, and collects the JSON lines it receives. Waiting pumps the event loop of the test
// program (the server lives on the same thread) for at most a wall-clock limit.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <functional>

namespace orrinel::test {

class AutomationClient {
public:
    bool connectTo(quint16 port) {
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        return pumpUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    void sendRaw(const QByteArray& bytes) {
        socket.write(bytes);
        socket.flush();
    }
    // Sends {"method", "params", "id"} and returns the id.
    int call(const QString& method, const QJsonValue& params = QJsonValue(QJsonValue::Undefined)) {
        QJsonObject o{{QStringLiteral("method"), method}, {QStringLiteral("id"), ++lastId}};
        if (!params.isUndefined()) o.insert(QStringLiteral("params"), params);
        sendRaw(QJsonDocument(o).toJson(QJsonDocument::Compact) + "\r\n");
        return lastId;
    }
    // Pumps events until pred() holds or the wall-clock limit passes.
    static bool pumpUntil(const std::function<bool()>& pred, int limitMs = 3000) {
        QElapsedTimer t;
        t.start();
        while (!pred()) {
            if (t.elapsed() > limitMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    // Reads what has arrived; each complete line must end in CRLF.
    void collect() {
        buffer += socket.readAll();
        qsizetype nl;
        while ((nl = buffer.indexOf("\n")) >= 0) {
            QByteArray line = buffer.left(nl + 1);
            buffer.remove(0, nl + 1);
            if (!line.endsWith("\r\n")) badEndings++;
            received.push_back(QJsonDocument::fromJson(line.trimmed()).object());
        }
    }
    // The response with this id, once it arrived.
    std::optional<QJsonObject> response(int id) {
        collect();
        for (const QJsonObject& o : received)
            if (o.contains(QStringLiteral("jsonrpc")) && o.value(QStringLiteral("id")).toInt(-1) == id)
                return o;
        return std::nullopt;
    }
    QJsonObject waitResponse(int id, int limitMs = 3000) {
        std::optional<QJsonObject> r;
        pumpUntil([&] { return (r = response(id)).has_value(); }, limitMs);
        return r.value_or(QJsonObject());
    }
    // Events by name, in order of arrival.
    std::vector<QJsonObject> events(const QString& name = QString()) {
        collect();
        std::vector<QJsonObject> out;
        for (const QJsonObject& o : received)
            if (o.contains(QStringLiteral("Event")) &&
                (name.isEmpty() || o.value(QStringLiteral("Event")).toString() == name))
                out.push_back(o);
        return out;
    }
    QStringList eventNames() {
        QStringList names;
        for (const QJsonObject& o : events())
            names << o.value(QStringLiteral("Event")).toString();
        return names;
    }
    bool waitEvent(const QString& name, int limitMs = 3000) {
        return pumpUntil([&] { return !events(name).empty(); }, limitMs);
    }

    QTcpSocket socket;
    QByteArray buffer;
    std::vector<QJsonObject> received;
    int lastId = 0;
    int badEndings = 0;
};

} // namespace orrinel::test
