// The automation server's cost on the UI thread, through the real calls: a client on a loopback
// socket, the server, the JSON-RPC framing and the engine's answer.
//
//   BM_PollRoundTrip      one get_app_state request from a client until its answer is read back
//                         (both ends on this thread: write, the server's read and parse, the
//                         answer, the client's read)
//   BM_GuideStepEvent     one guide frame's GuideStep event built and sent to two clients and
//                         written to the second guide log (what each guide frame adds to a tick)
//
// Goals: a poll answered well under a second (here: under 1 ms); a GuideStep event under 200
// microseconds, so it adds nothing noticeable to the frame-arrival tick.

#include "app/AppContext.h"
#include "automation/Automation.h"
#include "automation/AutomationServer.h"
#include "guiding/GuideComputation.h"
#include "platform/Clock.h"
#include "platform/ParallelPort.h"
#include "platform/Prompts.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace orrinel;

namespace {

struct Bench {
    ManualClock clock;
    ScriptedPrompts prompts;
    FakeParallelPort port;
    AppContext ctx{Services{clock, prompts, port}};
    QTemporaryDir home;
    std::unique_ptr<AutomationServer> server;

    Bench() {
        ctx.paths.programFolder = home.path();
        ctx.paths.SettingsFilePath = home.filePath(QStringLiteral("settings.ini"));
        ctx.paths.ConfigFilePath = home.filePath(QStringLiteral("config1.ini"));
        server = std::make_unique<AutomationServer>(ctx, home.filePath(QStringLiteral("logs")));
        server->start(QHostAddress(QHostAddress::LocalHost), 0);
    }
    std::unique_ptr<QTcpSocket> connectClient() {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress(QHostAddress::LocalHost), server->server().port());
        while (socket->state() != QAbstractSocket::ConnectedState || server->server().clientCount() == 0)
            QCoreApplication::processEvents();
        return socket;
    }
};

void BM_PollRoundTrip(benchmark::State& state) {
    Bench b;
    auto client = b.connectClient();
    QByteArray received;
    const QByteArray request = "{\"method\":\"get_app_state\",\"id\":7}\r\n";
    for (auto _ : state) {
        client->write(request);
        client->flush();
        received.clear();
        while (!received.contains("\"id\":7")) {
            QCoreApplication::processEvents();
            received += client->readAll();
        }
    }
    state.counters["us_per_poll"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PollRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_GuideStepEvent(benchmark::State& state) {
    Bench b;
    auto one = b.connectClient();
    auto two = b.connectClient();
    b.ctx.g.MainStatus = StatusGuiding;
    b.ctx.g.Xsoll = 100;
    b.ctx.g.Ysoll = 100;
    b.ctx.settings.guidescope = 240;
    b.ctx.settings.pixelX = 3.75f;
    b.ctx.automation->tick(); // StartGuiding: the guide log section begins
    GuideFigures f;
    f.errRA = 0.4;
    f.errDE = -0.3;
    f.PendingRA = 12;
    f.PendingDE = -7;
    for (auto _ : state) {
        b.ctx.automation->guideFigures(f);
        state.PauseTiming();
        QCoreApplication::processEvents();
        one->readAll();
        two->readAll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GuideStepEvent)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
