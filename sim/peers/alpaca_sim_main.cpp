// orrinel-alpaca-sim: a simulated Alpaca telescope.
//
//   orrinel-alpaca-sim [--port N] [--discovery-port N] [--any] [simulator.ini]
//
// Listens on 127.0.0.1 (all addresses with --any) on port 11111 and answers discovery on UDP port
// 32227. In Orrinel choose the ASCOM interface, press Setup and pick the telescope (or type
// 127.0.0.1:11111/0). Every request and every move of the simulated mount is printed.

#include "sim/SimClock.h"
#include "sim/SimParams.h"
#include "sim/peers/AlpacaDevice.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <string>
#include <vector>

using namespace orrinel::sim;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    quint16 port = 11111;
    int discoveryPort = 32227;
    bool any = false;
    QString ini;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--port") && i + 1 < args.size())
            port = static_cast<quint16>(args[++i].toUInt());
        else if (args[i] == QLatin1String("--discovery-port") && i + 1 < args.size())
            discoveryPort = args[++i].toInt();
        else if (args[i] == QLatin1String("--any"))
            any = true;
        else if (!args[i].startsWith(QLatin1String("--")))
            ini = args[i];
        else {
            std::fprintf(stderr, "usage: orrinel-alpaca-sim [--port N] [--discovery-port N] [--any] [simulator.ini]\n");
            return 2;
        }
    }
    std::vector<std::string> problems;
    const SimParams params = ini.isEmpty() ? SimParams{} : loadSimParams(ini.toStdString(), &problems);
    for (const std::string& p : problems)
        std::fprintf(stderr, "orrinel-alpaca-sim: %s\n", p.c_str());
    SteadySimClock clock;
    SimPeerMount mount(params.mount, clock);
    mount.log = [](const std::string& line) { std::printf("  %s\n", line.c_str()); std::fflush(stdout); };
    AlpacaDevice device(mount);
    device.onRequest = [](const QString& line) { std::printf("%s\n", line.toLocal8Bit().constData()); std::fflush(stdout); };
    QString error;
    if (!device.start(any ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(QHostAddress::LocalHost), port,
                      discoveryPort, &error)) {
        std::fprintf(stderr, "orrinel-alpaca-sim: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::printf("Alpaca telescope %s (discovery on UDP port %u)\n", device.identifier().toLocal8Bit().constData(),
                unsigned(device.discoveryPort()));
    std::fflush(stdout);
    return app.exec();
}
