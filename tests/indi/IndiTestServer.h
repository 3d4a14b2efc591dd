#pragma once
// An INDI server with the CCD and telescope simulators, for tests: started on a free loopback
// port with its own socket path, a throwaway HOME, and the star-catalogue stand-in (fixture/gsc)
// first on its PATH.
//
// The server listens on every interface, so the whole test program moves into a private network
// namespace of its own before main() (see IndiTestServer.cpp): nothing it starts can be reached
// from outside, and the plug-in loaded into the program talks to it on 127.0.0.1. Where no
// namespace can be made (no privileges), privateNetwork() is false and the tests skip.
//
// Every process is ended by its process id (the server's process group, which holds the
// drivers it started); every wait is bounded.
//
//   IndiTestServer server;
//   ASSERT_TRUE(server.start()) << server.log();
//   server.set("Telescope Simulator.ON_COORD_SET.SYNC=On");
//   server.get("Telescope Simulator.EQUATORIAL_EOD_COORD.DEC");

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <string>
#include <vector>
#include <sys/types.h>

namespace orrinel::test {

bool privateNetwork();
// Why privateNetwork() is false.
QString privateNetworkProblem();

class IndiTestServer {
public:
    static inline const QString kCcd = QStringLiteral("CCD Simulator");
    static inline const QString kTelescope = QStringLiteral("Telescope Simulator");

    IndiTestServer();
    ~IndiTestServer();
    IndiTestServer(const IndiTestServer&) = delete;
    IndiTestServer& operator=(const IndiTestServer&) = delete;

    // Starts indiserver with the drivers and waits (at most 10 s) until it accepts connections.
    // `port` 0 picks a free one; a restart passes the old port.
    bool start(const QStringList& drivers = {QStringLiteral("indi_simulator_ccd"),
                                             QStringLiteral("indi_simulator_telescope")},
               int port = 0);
    // An environment variable for the server and its drivers (before start()).
    void setEnvironment(const std::string& name, const std::string& value) { env_.push_back(name + "=" + value); }
    // How often the server starts a driver again that died (0 unless set before start()).
    void setDriverRestarts(int n) { restarts_ = n; }
    // Ends the server and its drivers (SIGTERM, after 3 s SIGKILL) and waits for them.
    void stop();
    bool running() const { return pid_ > 0; }
    int port() const { return port_; }

    // indi_setprop "Device.PROPERTY.E1;E2=v1;v2"; true when the tool reported success.
    bool set(const QString& assignment);
    // indi_getprop of one element: its value, nullopt when it did not answer in time.
    std::optional<QString> get(const QString& element, int waitSeconds = 2);
    std::optional<double> number(const QString& element, int waitSeconds = 2);
    // Polls get() until it equals `value` (at most timeoutMs).
    bool waitFor(const QString& element, const QString& value, int timeoutMs = 5000);

    // Connects both simulators, points the telescope at RA `raHours`/DEC `decDeg` without
    // slewing, tracks, and sets the CCD simulator's frame size (512 to 8192 each way: the driver
    // silently ignores a size outside) and fast polling.
    bool prepareSky(double raHours = 3.0, double decDeg = 20.0, int width = 640, int height = 512);

    // Process id of a driver the server started (by its program name), -1 when there is none.
    pid_t driverPid(const QString& program) const;

    QString home() const { return dir_.path(); }
    QString log() const;

private:
    // Runs a command with a time limit; its exit status, -1 when it had to be killed.
    int run(const QStringList& command, int timeoutMs, QByteArray* output = nullptr);

    QTemporaryDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
    int restarts_ = 0;
    std::vector<std::string> env_;
};

} // namespace orrinel::test
