#pragma once
// A small Alpaca server with one telescope (device number 0) driving a PeerMount, for tests and for
// trying the ASCOM path without a mount. It listens on the loopback address unless told otherwise.
//
//   /api/v1/telescope/0/<method>    connected (GET, PUT Connected), name, canpulseguide,
//                                   canmoveaxis (Axis), ispulseguiding, slewing,
//                                   pulseguide (PUT Direction 0..3, Duration ms),
//                                   moveaxis (PUT Axis, Rate in degrees per second)
//   /management/apiversions, /management/v1/description, /management/v1/configureddevices
//   UDP discovery: "alpacadiscovery1" on discoveryPort() is answered with {"AlpacaPort": port()}
//
// Parameter names match without regard to case; the answers echo ClientTransactionID. Methods
// other than connected and name need the device connected (error 0x407); unknown telescope
// methods answer 0x400 and bad parameter values HTTP 400, as the Alpaca rules say.
//
// Tests shape the device's behaviour with the public members (a capability switched off, a device
// that stops answering) or replace any answer with `intercept`.

#include "sim/peers/PeerMount.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QUdpSocket;

namespace orrinel::sim {

class AlpacaDevice final : public QObject {
public:
    struct Request {
        QString method; // GET or PUT
        QString path;   // without the query
        QHash<QString, QString> params; // query and form parameters, names lower-cased
        QString param(const char* name) const { return params.value(QString::fromLatin1(name).toLower()); }
    };
    struct Reply {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
    };

    AlpacaDevice(PeerMount& mount, QObject* parent = nullptr);
    ~AlpacaDevice() override;

    // Port 0: any free port. A discovery port of 0 picks a free one, -1 answers no discovery.
    bool start(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0, int discoveryPort = -1,
               QString* error = nullptr);
    quint16 port() const;
    quint16 discoveryPort() const;
    QString identifier() const; // "127.0.0.1:port/0"

    // Behaviour.
    bool canPulseGuide = true;
    bool canMoveAxis = true;
    bool silent = false; // takes requests and never answers (a device that hangs)
    QString name = QStringLiteral("Orrinel simulated telescope");
    std::function<std::optional<Reply>(const Request&)> intercept;
    // Every request as "PUT pulseguide direction=2 duration=300" (the client's ids left out),
    // answered or not.
    QStringList log;
    bool connected() const { return connected_; }
    // Told of every request line (the stand-alone device prints them).
    std::function<void(const QString&)> onRequest;

private:
    void onReadyRead(QTcpSocket* socket);
    void note(const Request& r);
    Reply answer(const Request& r);
    Reply telescope(const Request& r, const QString& method);
    Reply management(const Request& r);
    void onDiscovery();

    PeerMount& mount_;
    AxisMotion motion_;
    QTcpServer* server_ = nullptr;
    QUdpSocket* discovery_ = nullptr;
    QHostAddress address_;
    bool connected_ = false;
    quint32 serverTransaction_ = 0;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

} // namespace orrinel::sim
