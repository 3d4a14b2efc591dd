/*
 * Serves a single Alpaca telescope over HTTP, plus the UDP discovery reply, in front of a
 * PeerMount. start() opens the TCP listener and optionally the discovery socket. Each connection's
 * bytes collect in buffers_ until a whole request (header plus Content-Length body) is present.
 * onReadyRead then parses it into a Request, records it with note(), and answers it from the
 * intercept hook or from answer(), which routes to management() or telescope(). Pulse guides go
 * straight to the mount's move(); MoveAxis goes through motion_. serverTransaction_ counts the
 * calls that reach either route.
 */
#include "sim/peers/AlpacaDevice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <cmath>

namespace orrinel::sim {
namespace {

// Applies to everything buffered for one connection, including requests queued behind the current
// one.
constexpr int kMaxRequestBytes = 64 * 1024;
// These go in the ErrorNumber field of a reply whose HTTP status is still 200.
constexpr int kNotImplemented = 0x400;
constexpr int kInvalidValue = 0x401;
constexpr int kNotConnected = 0x407;

// Keys are stored lower-cased. A later insert of the same key replaces the earlier one, so a body
// parameter overrides a query parameter of the same name.
void addParams(QHash<QString, QString>& to, const QString& encoded) {
    // Form encoding writes a blank as '+'; a '+' itself comes as %2B.
    const QUrlQuery q(QString(encoded).replace(u'+', QStringLiteral("%20")));
    for (const auto& [key, value] : q.queryItems(QUrl::FullyDecoded))
        to.insert(key.toLower(), value);
}

// Only the statuses this file sends get their own text; any other status is labelled "Internal
// Server Error".
QByteArray statusText(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    default: return "Internal Server Error";
    }
}

// A missing parameter or one that is not an integer, such as "1.5", gives nullopt.
std::optional<int> intParam(const AlpacaDevice::Request& r, const char* name) {
    bool ok = false;
    const int v = r.param(name).toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

AlpacaDevice::AlpacaDevice(PeerMount& mount, QObject* parent) : QObject(parent), mount_(mount), motion_(mount) {}

AlpacaDevice::~AlpacaDevice() = default;

// address_ is kept so that identifier() can report it. On failure the error text goes to error,
// when one is given, and false is returned.
bool AlpacaDevice::start(const QHostAddress& address, quint16 port, int discoveryPort, QString* error) {
    address_ = address;
    server_ = new QTcpServer(this);
    if (!server_->listen(address, port)) {
        if (error) *error = server_->errorString();
        return false;
    }
    // deleteLater is used because the socket is still inside its own disconnected signal. Dropping
    // its buffer keeps buffers_ from growing with closed connections.
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = server_->nextPendingConnection()) {
            connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                buffers_.remove(s);
                s->deleteLater();
            });
        }
    });
    // A negative discoveryPort means no discovery socket. A port of 0 lets the system pick one,
    // which discoveryPort() then reports.
    if (discoveryPort >= 0) {
        discovery_ = new QUdpSocket(this);
        if (!discovery_->bind(address, static_cast<quint16>(discoveryPort), QUdpSocket::ShareAddress)) {
            if (error) *error = discovery_->errorString();
            return false;
        }
        connect(discovery_, &QUdpSocket::readyRead, this, &AlpacaDevice::onDiscovery);
    }
    return true;
}

quint16 AlpacaDevice::port() const {
    return server_ ? server_->serverPort() : 0;
}

quint16 AlpacaDevice::discoveryPort() const {
    return discovery_ ? discovery_->localPort() : 0;
}

QString AlpacaDevice::identifier() const {
    QHostAddress a = address_;
    if (a == QHostAddress::Any || a == QHostAddress::AnyIPv4) a = QHostAddress::LocalHost;
    return a.toString() + u':' + QString::number(port()) + QStringLiteral("/0");
}

void AlpacaDevice::onDiscovery() {
    while (discovery_->hasPendingDatagrams()) {
        // Sized to the pending datagram so that one read takes all of it.
        QByteArray data(static_cast<int>(discovery_->pendingDatagramSize()), '\0');
        QHostAddress from;
        quint16 fromPort = 0;
        discovery_->readDatagram(data.data(), data.size(), &from, &fromPort);
        // Datagrams without the discovery prefix are ignored. Each matching one gets
        // {"AlpacaPort": port} sent back to its sender.
        if (!data.startsWith("alpacadiscovery1")) continue;
        const QByteArray answer = QJsonDocument(QJsonObject{{QStringLiteral("AlpacaPort"), int(port())}}).toJson(QJsonDocument::Compact);
        discovery_->writeDatagram(answer, from, fromPort);
    }
}

void AlpacaDevice::onReadyRead(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    if (buffer.size() > kMaxRequestBytes) {
        socket->abort();
        return;
    }
    // Loops so that several requests arriving in one read are each answered in order.
    for (;;) {
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        // Returns while the header is incomplete; the next readyRead continues with the same
        // buffer.
        if (headerEnd < 0) return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        int contentLength = 0;
        // Skips the request line. Header names match case-insensitively. A missing or unparsable
        // length counts as 0, and the last Content-Length header wins.
        for (const QByteArray& line : lines.mid(1)) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                contentLength = line.mid(colon + 1).trimmed().toInt();
        }
        // Waits for the whole body before consuming anything.
        if (buffer.size() < headerEnd + 4 + contentLength) return;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        const QByteArray body = buffer.mid(headerEnd + 4, contentLength);
        // Consumed bytes are removed before the request is handled, so the next pass starts at the
        // following request.
        buffer.remove(0, headerEnd + 4 + contentLength);

        Request r;
        r.method = QString::fromLatin1(requestLine.value(0));
        const QUrl url(QString::fromLatin1(requestLine.value(1)));
        r.path = url.path();
        addParams(r.params, url.query(QUrl::FullyEncoded));
        // Only PUT bodies are read as form parameters, after the query, so they win on a clash.
        if (r.method == QLatin1String("PUT")) addParams(r.params, QString::fromUtf8(body));
        note(r);
        // When silent is set, the request is still logged but gets no reply.
        if (silent) continue;
        Reply reply;
        // A Reply from intercept replaces the normal answer; nullopt falls through to answer().
        if (std::optional<Reply> forced = intercept ? intercept(r) : std::nullopt)
            reply = *forced;
        else
            reply = answer(r);
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + statusText(reply.status) + "\r\n";
        // The connection is kept open for further requests.
        out += "Content-Type: " + reply.contentType + "\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
               "\r\nConnection: keep-alive\r\n\r\n" + reply.body;
        socket->write(out);
    }
}

void AlpacaDevice::note(const Request& r) {
    // For example, "PUT pulseguide direction=2 duration=500". Keys are sorted and client ids are
    // left out, so lines from separate runs compare equal.
    QString line = r.method + u' ' + r.path.section(u'/', -1);
    QStringList names = r.params.keys();
    names.sort();
    for (const QString& n : names)
        if (n != QLatin1String("clientid") && n != QLatin1String("clienttransactionid"))
            line += u' ' + n + u'=' + r.params.value(n);
    log << line;
    if (onRequest) onRequest(line);
}

AlpacaDevice::Reply AlpacaDevice::answer(const Request& r) {
    if (r.path.startsWith(QLatin1String("/management/"))) return management(r);
    const QString prefix = QStringLiteral("/api/v1/telescope/");
    if (!r.path.startsWith(prefix)) return Reply{404, "text/plain", "No such device: " + r.path.toUtf8()};
    const QStringList rest = r.path.mid(prefix.size()).split(u'/');
    // Only device 0 with exactly one method segment is accepted; "/api/v1/telescope/0/pulseguide"
    // splits into "0" and "pulseguide".
    if (rest.size() != 2 || rest[0] != QLatin1String("0"))
        return Reply{404, "text/plain", "No such device: " + r.path.toUtf8()};
    return telescope(r, rest[1].toLower());
}

AlpacaDevice::Reply AlpacaDevice::telescope(const Request& r, const QString& method) {
    QJsonObject o;
    bool ok = false;
    // A missing or unparsable client id is echoed as 0.
    const quint32 client = r.param("ClientTransactionID").toUInt(&ok);
    o[QStringLiteral("ClientTransactionID")] = ok ? qint64(client) : 0;
    // The counter advances before any check, so 400 replies and Alpaca errors also use up a
    // number.
    o[QStringLiteral("ServerTransactionID")] = qint64(++serverTransaction_);
    int error = 0;
    QString message;
    QJsonValue value;
    const bool put = r.method == QLatin1String("PUT");
    // Malformed parameters get HTTP 400 with plain text, not an Alpaca error number.
    auto badRequest = [](const QString& text) { return Reply{400, "text/plain", text.toUtf8()}; };

    // Connected and Name are answered before the connection check; every later method needs
    // connected_.
    if (method == QLatin1String("connected")) {
        if (put) {
            const QString v = r.param("Connected").toLower();
            if (v != QLatin1String("true") && v != QLatin1String("false"))
                return badRequest(QStringLiteral("Connected must be true or false"));
            connected_ = v == QLatin1String("true");
            // Disconnecting stops any MoveAxis motion on both axes.
            if (!connected_) {
                motion_.stop(true);
                motion_.stop(false);
            }
        } else {
            value = connected_;
        }
    } else if (method == QLatin1String("name")) {
        value = name;
    } else if (!connected_) {
        error = kNotConnected;
        message = QStringLiteral("The telescope is not connected");
    } else if (method == QLatin1String("canpulseguide")) {
        value = canPulseGuide;
    } else if (method == QLatin1String("canmoveaxis")) {
        const std::optional<int> axis = intParam(r, "Axis");
        if (!axis) return badRequest(QStringLiteral("Axis is missing or not a number"));
        if (*axis < 0 || *axis > 2) {
            error = kInvalidValue;
            message = QStringLiteral("Axis %1 does not exist").arg(*axis);
        } else {
            // Axis 2 is valid to ask about but never movable.
            value = canMoveAxis && *axis < 2;
        }
    } else if (method == QLatin1String("ispulseguiding")) {
        value = mount_.isMovingRA() || mount_.isMovingDE();
    } else if (method == QLatin1String("slewing")) {
        value = motion_.moving(true) || motion_.moving(false);
    } else if (method == QLatin1String("pulseguide") && put) {
        const std::optional<int> direction = intParam(r, "Direction");
        const std::optional<int> duration = intParam(r, "Duration");
        if (!direction || !duration) return badRequest(QStringLiteral("Direction and Duration must be numbers"));
        if (!canPulseGuide) {
            error = kNotImplemented;
            message = QStringLiteral("PulseGuide is not implemented");
        } else if (*direction < 0 || *direction > 3 || *duration < 0 || *duration > 60000) {
            error = kInvalidValue;
            message = QStringLiteral("Direction %1, Duration %2 out of range").arg(*direction).arg(*duration);
        } else {
            const int ms = *duration;
            // These are Alpaca's 0 north, 1 south, 2 east and 3 west. North and south go to
            // move()'s second argument, east and west to its first, with the sign giving the
            // sense.
            switch (*direction) {
            case 0: mount_.move(0, ms, true); break;
            case 1: mount_.move(0, -ms, true); break;
            case 2: mount_.move(ms, 0, true); break;
            default: mount_.move(-ms, 0, true); break;
            }
        }
    } else if (method == QLatin1String("moveaxis") && put) {
        const std::optional<int> axis = intParam(r, "Axis");
        bool rateOk = false;
        const double rate = r.param("Rate").toDouble(&rateOk); // '.' always, whatever the locale
        if (!axis || !rateOk) return badRequest(QStringLiteral("Axis and Rate must be numbers"));
        // Checked before the range, so axis 2 reports not implemented, while axis 5 with
        // canMoveAxis set reports an invalid value.
        if (!canMoveAxis || *axis == 2) {
            error = kNotImplemented;
            message = QStringLiteral("MoveAxis is not implemented for axis %1").arg(*axis);
        } else if (*axis < 0 || *axis > 2 || std::abs(rate) > 1.0) {
            error = kInvalidValue;
            message = QStringLiteral("Axis %1, Rate %2 out of range").arg(*axis).arg(rate);
        } else {
            // Axis 0 passes true and axis 1 passes false.
            motion_.start(*axis == 0, rate);
        }
    } else {
        error = kNotImplemented;
        message = QStringLiteral("%1 %2 is not implemented").arg(r.method, method);
    }
    // PUT replies and error replies carry no Value field.
    if (!put && error == 0) o[QStringLiteral("Value")] = value;
    o[QStringLiteral("ErrorNumber")] = error;
    o[QStringLiteral("ErrorMessage")] = message;
    return Reply{200, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact)};
}

AlpacaDevice::Reply AlpacaDevice::management(const Request& r) {
    QJsonObject o;
    // A missing or unparsable client id gives 0 from toUInt.
    o[QStringLiteral("ClientTransactionID")] = qint64(r.param("ClientTransactionID").toUInt());
    o[QStringLiteral("ServerTransactionID")] = qint64(++serverTransaction_);
    o[QStringLiteral("ErrorNumber")] = 0;
    o[QStringLiteral("ErrorMessage")] = QString();
    if (r.path == QLatin1String("/management/apiversions")) {
        o[QStringLiteral("Value")] = QJsonArray{1};
    } else if (r.path == QLatin1String("/management/v1/description")) {
        o[QStringLiteral("Value")] = QJsonObject{{QStringLiteral("ServerName"), QStringLiteral("Orrinel simulator")},
                                                 {QStringLiteral("Manufacturer"), QStringLiteral("Orrinel")},
                                                 {QStringLiteral("ManufacturerVersion"), QStringLiteral("1")},
                                                 {QStringLiteral("Location"), QStringLiteral("here")}};
    } else if (r.path == QLatin1String("/management/v1/configureddevices")) {
        o[QStringLiteral("Value")] = QJsonArray{QJsonObject{{QStringLiteral("DeviceName"), name},
                                                            {QStringLiteral("DeviceType"), QStringLiteral("Telescope")},
                                                            {QStringLiteral("DeviceNumber"), 0},
                                                            {QStringLiteral("UniqueID"), QStringLiteral("orrinel-sim-telescope-0")}}};
    } else {
        // The server counter has already advanced for this 404.
        return Reply{404, "text/plain", "No such management call"};
    }
    return Reply{200, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact)};
}

} // namespace orrinel::sim
