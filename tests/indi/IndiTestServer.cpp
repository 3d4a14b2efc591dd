/*
 * Runs indiserver with the simulator drivers as a child process for tests, and talks to it through
 * the indi_setprop and indi_getprop command-line tools. A static initializer moves the whole
 * program into a private network namespace before main(), and start() refuses to run when that
 * failed. start() spawns the server in a process group of its own, with its output appended to
 * server.log in a temporary directory, then polls the port until it accepts. stop() signals the
 * whole group, so the drivers end with the server. set(), get() and waitFor() each spawn a
 * time-limited run() of a tool, and prepareSky() chains them to connect and configure both
 * simulators.
 */
#include "IndiTestServer.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <spawn.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace orrinel::test {
namespace {

// Set only when enterPrivateNetwork fails, so it stays empty whenever g_private is true.
QString g_problem;

// Opens an existing file write-only, without O_CREAT. True only when the whole text went out in
// one write call, which is how the /proc map files expect to be written.
bool writeFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

bool loopbackUp() {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return false;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    if (ok) {
        ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
        ok = ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    }
    ::close(s);
    return ok;
}

// Before main(), while the program has a single thread: a network namespace of its own with only
// a loopback interface. As root directly, otherwise inside a user namespace of our own.
bool enterPrivateNetwork() {
    // Plain unshare of the network namespace needs privileges; without them the code falls back to
    // a new user namespace that grants them.
    if (::unshare(CLONE_NEWNET) != 0) {
        // Read before the user namespace exists, because inside it the ids appear unmapped until
        // uid_map and gid_map are written.
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            g_problem = QStringLiteral("cannot make a private network namespace: ") + QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        // setgroups has to be denied before an unprivileged process may write gid_map. Each map
        // sends the caller's own id to itself, one id wide.
        writeFile("/proc/self/setgroups", "deny");
        writeFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
        writeFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
    }
    // Failing to bring loopback up makes the namespace useless for the tests, so it counts as a
    // failure like unshare.
    if (!loopbackUp()) {
        g_problem = QStringLiteral("cannot bring the loopback interface up in the private network namespace");
        return false;
    }
    return true;
}

// Runs during static initialization, before main() starts any thread; unshare with CLONE_NEWUSER
// is refused in a multithreaded process.
const bool g_private = enterPrivateNetwork();

// Binds port 0 on loopback so the kernel picks a free port, reads it back with getsockname, then
// closes the socket. Returns 0 when bind or getsockname fails. The port is only known to be free
// at that moment; the server binds it later.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

bool accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

std::vector<std::string> toStd(const QStringList& list) {
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

// Waits for a child at most timeoutMs; its status, or nullopt when it is still running.
std::optional<int> waitChild(pid_t pid, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        // A waitpid error comes back as an engaged -1, so a caller that only tests whether a value
        // came back treats it as an ended child.
        if (r < 0) return -1;
        // With timeoutMs 0, waitpid is still tried once before this check, so the call is a single
        // non-blocking poll.
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Starts a program in a process group of its own (so it and its children can be ended
// together); stdout to `outFd` (or /dev/null), stderr to `errFd` (or /dev/null). Its pid, or -1.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int outFd, int errFd) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        // An inherited entry is dropped when its "NAME=" prefix matches one in extraEnv. For
        // example, inherited "PATH=/usr/bin" and extra "PATH=/x:/usr/bin" share "PATH=", so only
        // the extra one reaches the child.
        for (const auto& x : extraEnv)
            if (entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    for (const auto& x : extraEnv)
        env.push_back(x);
    std::vector<char*> envp;
    // envp points into the strings held by env, which must outlive the posix_spawnp call below.
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin is always /dev/null, so a child never waits on terminal input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (errFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // SETPGROUP with group 0 makes the child lead a new group whose id equals its pid; kill(-pid)
    // in stop() and run() relies on that.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    // posix_spawnp looks up argv[0] on the parent's PATH; the PATH in envp only affects the
    // programs the child starts, such as the server's drivers.
    const int r = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return r == 0 ? pid : -1;
}

} // namespace

bool privateNetwork() {
    return g_private;
}

QString privateNetworkProblem() {
    return g_problem;
}

// The "home" subdirectory becomes HOME for the server and its drivers in start().
IndiTestServer::IndiTestServer() {
    QDir(dir_.path()).mkpath(QStringLiteral("home"));
}

IndiTestServer::~IndiTestServer() {
    stop();
}

// Only the last 4000 bytes of server.log, so assertion messages stay short. Empty when nothing has
// been logged yet.
QString IndiTestServer::log() const {
    QFile f(QDir(dir_.path()).filePath(QStringLiteral("server.log")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(f.readAll().right(4000));
}

bool IndiTestServer::start(const QStringList& drivers, int port) {
    // A second start on a running object fails, as does any start when the private namespace could
    // not be made.
    if (!g_private || running()) return false;
    // A caller-given port is reused as is, which lets a restarted server come back where clients
    // last connected.
    port_ = port > 0 ? port : freePort();
    if (port_ <= 0) return false;
    const std::string logPath = QDir(dir_.path()).filePath(QStringLiteral("server.log")).toStdString();
    const std::string home = QDir(dir_.path()).filePath(QStringLiteral("home")).toStdString();
    const std::string socketPath = QDir(dir_.path()).filePath(QStringLiteral("indi.socket")).toStdString();
    // The fixture directory comes first, so programs in it are found before system ones by the
    // server and its drivers.
    const std::string path = std::string(ORRINEL_SOURCE_DIR "/tests/indi/fixture:") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    // -u keeps the server's local socket inside the temporary directory; -r is how often the
    // server restarts a driver that died.
    std::vector<std::string> args = {"indiserver", "-p", std::to_string(port_), "-u", socketPath, "-r", std::to_string(restarts_)};
    for (const auto& d : toStd(drivers))
        args.push_back(d);
    // O_APPEND keeps output from earlier runs of this object. O_CLOEXEC stops the descriptor
    // leaking into the child, except as the stdout and stderr copies made by dup2.
    const int logFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    std::vector<std::string> env = {"HOME=" + home, "PATH=" + path};
    env.insert(env.end(), env_.begin(), env_.end());
    const pid_t pid = spawn(args, env, logFd, logFd);
    // The child already holds its own copies after spawn, so the parent's descriptor can go.
    if (logFd >= 0) ::close(logFd);
    if (pid < 0) return false;
    pid_ = pid;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (accepts(port_)) return true;
        // A zero-time poll: a server that has already exited never will accept, and server.log
        // tells why.
        if (waitChild(pid_, 0)) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // No accept within 10 s: the whole group is ended so no half-started server remains.
    stop();
    return false;
}

void IndiTestServer::stop() {
    // The signals below use -pid_, which reaches every process in the server's group.
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    if (!waitChild(pid_, 3000)) {
        ::kill(-pid_, SIGKILL);
        waitChild(pid_, 3000);
    }
    // The drivers are in the server's process group; any still there get the same end.
    ::kill(-pid_, SIGKILL);
    // Marks the object as stopped, so a later stop() returns at once and start() may run again.
    pid_ = -1;
}

int IndiTestServer::run(const QStringList& command, int timeoutMs, QByteArray* output) {
    int pipeFd[2];
    // O_CLOEXEC keeps stray copies of the pipe out of the child; dup2 onto fd 1 clears the flag on
    // that copy.
    if (::pipe2(pipeFd, O_CLOEXEC) != 0) return -1;
    const pid_t pid = spawn(toStd(command), {}, pipeFd[1], -1);
    if (pid < 0) {
        ::close(pipeFd[0]);
        ::close(pipeFd[1]);
        return -1;
    }
    ::close(pipeFd[1]);
    ::fcntl(pipeFd[0], F_SETFL, O_NONBLOCK);
    QByteArray out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::optional<int> status;
    // Each pass reads everything buffered, then polls once for exit. After the child has ended,
    // the loop reads one more time before leaving, so output written just before exit is kept.
    for (;;) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(pipeFd[0], buf, sizeof buf)) > 0)
            out.append(buf, static_cast<int>(n));
        if (status) break;
        status = waitChild(pid, 0);
        if (status) continue; // drain once more
        // At the deadline, the command's whole group is killed and reaped for up to 2 s, and the
        // output gathered so far is discarded.
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(-pid, SIGKILL);
            waitChild(pid, 2000);
            ::close(pipeFd[0]);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(pipeFd[0]);
    if (output) *output = out;
    // A command ended by a signal also yields -1.
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// Scans /proc for processes whose parent is the server, first narrowing by the short command name
// in stat, then confirming with argv[0].
pid_t IndiTestServer::driverPid(const QString& program) const {
    if (pid_ <= 0) return -1;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        if (!numeric) continue;
        QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromLocal8Bit(stat.readAll());
        // pid (comm) state ppid ...; comm is cut at 15 characters.
        const int open = text.indexOf(QLatin1Char('('));
        const int close = text.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < open) continue;
        const QString comm = text.mid(open + 1, close - open - 1);
        // After ") " the fields are state then ppid, so rest[1] is the parent pid. For "1234
        // (indi_simulator_) S 1200 ...", comm is "indi_simulator_" and rest[1] is "1200".
        const QStringList rest = text.mid(close + 2).split(QLatin1Char(' '));
        if (rest.size() < 2 || rest[1].toInt() != pid_) continue;
        // Both "indi_simulator_ccd" and "indi_simulator_telescope" begin with the 15-character
        // comm, so this check alone cannot tell them apart.
        if (!program.startsWith(comm)) continue;
        // comm is cut short: the command line tells the drivers apart.
        QFile cmdline(proc.filePath(entry + QStringLiteral("/cmdline")));
        // endsWith accepts argv[0] given either as a bare name or as a full path.
        if (cmdline.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(cmdline.readAll().split('\0').value(0)).endsWith(program))
            return pid;
    }
    return -1;
}

// The tool waits up to 2 s for the server; run() allows it 5 s in all.
bool IndiTestServer::set(const QString& assignment) {
    return run({QStringLiteral("indi_setprop"), QStringLiteral("-p"), QString::number(port_), QStringLiteral("-t"),
                QStringLiteral("2"), assignment},
               5000) == 0;
}

std::optional<QString> IndiTestServer::get(const QString& element, int waitSeconds) {
    QByteArray out;
    // -1 makes indi_getprop print the value alone. run() allows 3 s beyond the tool's own wait, so
    // a slow but answering server is not killed.
    if (run({QStringLiteral("indi_getprop"), QStringLiteral("-p"), QString::number(port_), QStringLiteral("-t"),
             QString::number(waitSeconds), QStringLiteral("-1"), element},
            waitSeconds * 1000 + 3000, &out) != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(out).trimmed();
}

// nullopt also when the answer is not a number.
std::optional<double> IndiTestServer::number(const QString& element, int waitSeconds) {
    const auto text = get(element, waitSeconds);
    if (!text) return std::nullopt;
    bool ok = false;
    const double v = text->toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// The do-while runs get() at least once even for timeout 0. Each get() may itself take over a
// second, so the total can exceed timeoutMs by that much.
bool IndiTestServer::waitFor(const QString& element, const QString& value, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        if (get(element, 1) == value) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

bool IndiTestServer::prepareSky(double raHours, double decDeg, int width, int height) {
    const QString ccd = kCcd + QLatin1Char('.');
    const QString scope = kTelescope + QLatin1Char('.');
    // Both simulators are connected first; the properties set below only exist on a connected
    // driver.
    bool ok = set(ccd + QStringLiteral("CONNECTION.CONNECT=On")) && set(scope + QStringLiteral("CONNECTION.CONNECT=On"));
    ok = ok && waitFor(ccd + QStringLiteral("CONNECTION.CONNECT"), QStringLiteral("On")) &&
         waitFor(scope + QStringLiteral("CONNECTION.CONNECT"), QStringLiteral("On"));
    if (!ok) return false;
    ok = set(scope + QStringLiteral("POLLING_PERIOD.PERIOD_MS=100")) && set(ccd + QStringLiteral("POLLING_PERIOD.PERIOD_MS=100"));
    ok = ok && set(ccd + QStringLiteral("SIMULATOR_SETTINGS.SIM_XRES;SIM_YRES=%1;%2").arg(width).arg(height));
    ok = ok && set(scope + QStringLiteral("TELESCOPE_TRACK_STATE.TRACK_ON=On"));
    // With SYNC selected, the coordinate write that follows moves the pointing without a slew.
    ok = ok && set(scope + QStringLiteral("ON_COORD_SET.SYNC=On"));
    // Six decimals: the defaults give "EQUATORIAL_EOD_COORD.RA;DEC=3.000000;20.000000".
    ok = ok && set(scope + QStringLiteral("EQUATORIAL_EOD_COORD.RA;DEC=%1;%2").arg(raHours, 0, 'f', 6).arg(decDeg, 0, 'f', 6));
    if (!ok) return false;
    // The sync has happened once the telescope reports the new declination.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        // A declination within 0.01 degree of the request counts as the sync having taken effect.
        if (const auto dec = number(scope + QStringLiteral("EQUATORIAL_EOD_COORD.DEC"), 1); dec && std::abs(*dec - decDeg) < 0.01)
            return waitFor(ccd + QStringLiteral("CCD_INFO.CCD_MAX_X"), QString::number(width));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace orrinel::test

// libindi 1.9.9 keeps its device records in shared pointers that point at each other, so a
// client's devices outlive it; that is the library's, once per connection, not ours.
extern "C" const char* __lsan_default_suppressions() {
    // Tells LeakSanitizer to skip any leak whose stack passes through the named library.
    return "leak:libindiclient.so\n";
}
