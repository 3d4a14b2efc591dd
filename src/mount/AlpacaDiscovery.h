#pragma once
// Finding Alpaca telescopes on the network, for the telescope chooser.
//
// start() sends the discovery question "alpacadiscovery1" by UDP to each target (the broadcast
// address and the loopback address unless settings.ini names another: [Alpaca] DiscoveryAddress,
// DiscoveryPort, default port 32227). Each server that answers {"AlpacaPort": N} is asked for its
// configured devices (/management/v1/configureddevices); its telescopes are added to devices() and
// `changed` is called. Nothing is sent until start() is called: the program looks for devices
// only while the user has the chooser open.

#include "mount/AlpacaClient.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class QUdpSocket;

namespace orrinel {

class AlpacaDiscovery final : public QObject {
public:
    static constexpr quint16 kDefaultPort = 32227;
    struct Device {
        QString identifier; // "host:port/N"
        QString name;
    };
    struct Target {
        QList<QHostAddress> addresses;
        quint16 port = kDefaultPort;
    };
    // Where the settings file says to look.
    static Target targetFromSettings(const QString& settingsFile);

    explicit AlpacaDiscovery(QObject* parent = nullptr);
    ~AlpacaDiscovery() override;
    void start(const Target& target);
    const QList<Device>& devices() const { return devices_; }
    // Servers that answered but whose device list could not be read, with the reason.
    const QStringList& problems() const { return problems_; }
    std::function<void()> changed;

private:
    void onDatagram();
    void askServer(const QHostAddress& address, quint16 port);

    QUdpSocket* socket_ = nullptr;
    QSet<QString> servers_;
    std::map<QString, std::unique_ptr<AlpacaClient>> clients_;
    QList<Device> devices_;
    QStringList problems_;
};

} // namespace orrinel
