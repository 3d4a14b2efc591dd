// What the mount transports cost on this machine, through the real calls.
//
//   Alpaca   a PulseGuide and the IsPulseGuiding question after it, from the program's Alpaca
//            telescope to the loopback Alpaca device (both in this process, the event loop between
//            them): the time until the answer to the question is in. Goal: 10 ms, so a pulse's end
//            is seen within a tick or so of the device reporting it.
//   Serial   a stop command ("#:Qw##:Qe#") written by the serial port from the move timer's kind of
//            thread onto a pseudo-terminal, until the peer has read it. Goal: 1 ms, a tenth of a tick.
// One summary line per figure:  name  measured  goal  met|NOT MET
//
//   bench_mount_transports [--quick]

#include "mount/AlpacaTelescope.h"
#include "mount/SerialMountPort.h"
#include "sim/SimClock.h"
#include "sim/peers/AlpacaDevice.h"
#include "sim/peers/SerialPeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <poll.h>
#include <thread>
#include <vector>

using namespace orrinel;

namespace {

void summary(const char* name, double measuredMs, double goalMs) {
    std::printf("%-36s %9.3f ms  goal %6.3f ms  %s\n", name, measuredMs, goalMs,
                measuredMs <= goalMs ? "met" : "NOT MET");
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

std::vector<double> alpacaRoundTrips(int n) {
    sim::ManualSimClock clock;
    sim::SimPeerMount mount(sim::MountParams{}, clock);
    sim::AlpacaDevice device(mount);
    device.start();
    AlpacaTelescope scope(*AlpacaAddress::parse(device.identifier()));
    bool done = false;
    scope.ask(AscomAsk::Connect, [&done](AscomAnswer) { done = true; });
    while (!done)
        QCoreApplication::processEvents();
    std::vector<double> ms;
    std::int64_t fakeNow = 0;
    scope.nowMs = [&fakeNow] { return fakeNow; };
    for (int i = 0; i < n; ++i) {
        fakeNow += 1000; // every question may go out at once
        const auto start = std::chrono::steady_clock::now();
        scope.PulseGuide(i % 4, 10);
        scope.IsPulseGuiding();
        while (scope.pendingCalls() > 0)
            QCoreApplication::processEvents();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        clock.advanceMs(20); // the pulse is over before the next one
    }
    return ms;
}

std::vector<double> serialStops(int n) {
    struct Quiet final : sim::PeerMount {
        std::int64_t nowMs() const override { return 0; }
        void move(std::int32_t, std::int32_t, bool) override {}
        bool isMovingRA() const override { return false; }
        bool isMovingDE() const override { return false; }
        double guideRateDegPerSec(bool) const override { return 0.002; }
    } mount;
    sim::SerialPeer peer(mount);
    peer.open();
    QtSerialMountPort port;
    if (port.open(QString::fromStdString(peer.devicePath())) != 0) return {};
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
        std::chrono::steady_clock::time_point start;
        const std::size_t seen = peer.commands().size();
        std::thread timerThread([&port, &start] {
            start = std::chrono::steady_clock::now();
            port.write(QByteArrayLiteral("#:Qw##:Qe#"));
        });
        while (peer.commands().size() < seen + 2) {
            pollfd p{peer.fd(), POLLIN, 0};
            ::poll(&p, 1, 100);
            peer.pump();
        }
        const auto end = std::chrono::steady_clock::now();
        timerThread.join();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int n = quick ? 50 : 1000;

    const std::vector<double> alpaca = alpacaRoundTrips(n);
    summary("alpaca pulse+question mean", std::accumulate(alpaca.begin(), alpaca.end(), 0.0) / alpaca.size(), 10.0);
    summary("alpaca pulse+question p99", percentile(alpaca, 0.99), 10.0);

    const std::vector<double> serial = serialStops(n);
    if (serial.empty()) {
        std::printf("serial: no pseudo-terminal\n");
        return 1;
    }
    summary("serial stop to peer mean", std::accumulate(serial.begin(), serial.end(), 0.0) / serial.size(), 1.0);
    summary("serial stop to peer p99", percentile(serial, 0.99), 1.0);
    return 0;
}
