/*
 * Finds Alpaca servers by UDP broadcast and collects the telescopes they offer. targetFromSettings
 * picks the port and addresses. start opens one UDP socket on its first call and sends the
 * discovery datagram to each address. onDatagram reads every answer and passes its sender and
 * AlpacaPort to askServer. askServer asks each distinct server once over HTTP for its devices,
 * then appends telescopes to devices_ or a reason to problems_ and calls changed. The socket,
 * servers_ and clients_ persist across repeated start calls, so a server that answers again is not
 * asked twice.
 */
#include "mount/AlpacaDiscovery.h"

#include "mount/AlpacaProtocol.h"
#include "platform/ProfileFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUdpSocket>
#include <algorithm>

namespace orrinel {
namespace {
constexpr int kMaxDatagram = 2048;
} // namespace

AlpacaDiscovery::Target AlpacaDiscovery::targetFromSettings(const QString& settingsFile) {
    Target t;
    const int port = ProfileFile::readInt(QStringLiteral("Alpaca"), QStringLiteral("DiscoveryPort"), kDefaultPort, settingsFile);
    // A port outside 1..65535 (0, -5, 70000) falls back to kDefaultPort.
    t.port = port > 0 && port <= 65535 ? static_cast<quint16>(port) : kDefaultPort;
    const QString address =
        ProfileFile::readString(QStringLiteral("Alpaca"), QStringLiteral("DiscoveryAddress"), QString(), 256, settingsFile)
            .trimmed();
    // Text that is not an address gives a null QHostAddress, so an empty or unreadable
    // DiscoveryAddress falls back to broadcast plus loopback, while a valid one replaces both.
    const QHostAddress chosen(address);
    if (!address.isEmpty() && !chosen.isNull())
        t.addresses << chosen;
    else
        t.addresses << QHostAddress(QHostAddress::Broadcast) << QHostAddress(QHostAddress::LocalHost);
    return t;
}

AlpacaDiscovery::AlpacaDiscovery(QObject* parent) : QObject(parent) {}

AlpacaDiscovery::~AlpacaDiscovery() = default;

void AlpacaDiscovery::start(const Target& target) {
    // The socket is bound to an ephemeral port on any IPv4 interface so the answers come back to
    // it; later start calls reuse it.
    if (!socket_) {
        socket_ = new QUdpSocket(this);
        socket_->bind(QHostAddress(QHostAddress::AnyIPv4), 0);
        connect(socket_, &QUdpSocket::readyRead, this, &AlpacaDiscovery::onDatagram);
    }
    for (const QHostAddress& a : target.addresses)
        socket_->writeDatagram(QByteArrayLiteral("alpacadiscovery1"), a, target.port);
}

void AlpacaDiscovery::onDatagram() {
    while (socket_->hasPendingDatagrams()) {
        const qint64 size = socket_->pendingDatagramSize();
        // pendingDatagramSize gives -1 when nothing is pending, so the size is clamped to
        // 0..kMaxDatagram; a larger datagram is read only up to that size.
        QByteArray data(static_cast<int>(std::clamp<qint64>(size, 0, kMaxDatagram)), '\0');
        QHostAddress from;
        socket_->readDatagram(data.data(), data.size(), &from);
        // A body that is not a JSON object yields an empty object, so the value is undefined and
        // the check below skips it.
        const QJsonValue port = QJsonDocument::fromJson(data).object().value(QStringLiteral("AlpacaPort"));
        if (!port.isDouble() || port.toInt() < 1 || port.toInt() > 65535) continue;
        bool v4 = false;
        // An IPv4-mapped IPv6 sender is turned into a plain IPv4 address, so the URL needs no
        // brackets and the same server gives the same key.
        const quint32 ip = from.toIPv4Address(&v4);
        askServer(v4 ? QHostAddress(ip) : from, static_cast<quint16>(port.toInt()));
    }
}

void AlpacaDiscovery::askServer(const QHostAddress& address, quint16 port) {
    // The device number 0 is a placeholder: serverUrl uses only host and port.
    AlpacaAddress server{address.toString(), port, 0};
    const QString key = server.serverUrl();
    if (servers_.contains(key)) return; // answered through more than one target
    servers_.insert(key);
    // clients_ owns the client, keeping it alive until its answer arrives.
    auto& client = clients_[key];
    client = std::make_unique<AlpacaClient>();
    client->get(key + QStringLiteral("/management/v1/configureddevices"), {}, [this, server](const AlpacaResult& r) {
        // Either the call failed, giving the error text and message, or it succeeded without an
        // array, giving "no device list".
        if (!r.ok() || !r.value.isArray()) {
            problems_ << server.serverUrl() + QStringLiteral(": ") +
                             (r.ok() ? QStringLiteral("no device list") : alpacaErrorText(r.error) + u' ' + r.message);
            if (changed) changed();
            return;
        }
        for (const QJsonValue& v : r.value.toArray()) {
            const QJsonObject d = v.toObject();
            // Only entries whose DeviceType is "Telescope", in any letter case, become devices.
            if (d.value(QStringLiteral("DeviceType")).toString().compare(QLatin1String("Telescope"), Qt::CaseInsensitive) != 0)
                continue;
            AlpacaAddress a = server;
            // A missing DeviceNumber reads as 0.
            a.device = d.value(QStringLiteral("DeviceNumber")).toInt();
            devices_ << Device{a.identifier(), d.value(QStringLiteral("DeviceName")).toString()};
        }
        // changed is called even when the server lists no telescope.
        if (changed) changed();
    });
}

} // namespace orrinel
