// The INDI plug-in when things go wrong: no server, a device that is not there, images that are
// not what was announced, a server that dies in the middle of an exposure and comes back. The
// program must get clear answers through the contract, never a corrupted frame, and never wait
// without bound.

#include "IndiTestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <chrono>
#include <csignal>
#include <dlfcn.h>

namespace orrinel::test {
namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

class IndiRobustnessTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!privateNetwork()) GTEST_SKIP() << privateNetworkProblem().toStdString();
    }
    void startServer() {
        ASSERT_TRUE(server.start({QStringLiteral("indi_simulator_ccd"), QStringLiteral("indi_simulator_telescope")}, port))
            << server.log().toStdString();
        ASSERT_TRUE(server.prepareSky()) << server.log().toStdString();
    }
    IndiTestServer server;
    int port = 0;
};

// Nothing listens yet: connecting fails at once with -1, an exposure does not start. When the
// server appears, the next connect works.
TEST_F(IndiRobustnessTest, NoServerFailsAtOnceAndALaterConnectFindsIt) {
    indi::IndiSettings settings = settingsFor(server);
    settings.port = 7000 + (::getpid() % 1000); // nothing listens in this private network
    LoadedIndiPlugin p;
    ASSERT_TRUE(p.load(settings));
    const auto start = Clock::now();
    EXPECT_EQ(p.plugin.cap_Connect(), -1);
    EXPECT_EQ(p.plugin.tele_Connect(), -1);
    EXPECT_LT(msSince(start), 2000.0);
    EXPECT_NE(p.lastError().find("not reachable"), std::string::npos) << p.lastError();
    EXPECT_FALSE(p.plugin.cap_StartExposure());
    EXPECT_FALSE(p.plugin.tele_IsConnected());
    p.plugin.tele_MOVE(500, 500, true);
    EXPECT_FALSE(p.plugin.tele_IsMovingRA());

    port = settings.port;
    startServer();
    EXPECT_EQ(p.plugin.cap_Connect(), 0) << p.lastError();
    EXPECT_EQ(p.plugin.tele_Connect(), 0) << p.lastError();
}

struct UnknownDeviceCase {
    const char* camera;
    const char* mount;
    bool cameraSide;
};

class IndiUnknownDeviceTest : public IndiRobustnessTest, public ::testing::WithParamInterface<UnknownDeviceCase> {};

// A device name the server does not know: -2 after the connect timeout at most, and the error
// names the devices the server has.
TEST_P(IndiUnknownDeviceTest, UnknownDeviceIsNamedWithTheOnesOffered) {
    startServer();
    indi::IndiSettings settings = settingsFor(server);
    settings.camera = GetParam().camera;
    settings.mount = GetParam().mount;
    settings.connectTimeoutMs = 1500;
    LoadedIndiPlugin p;
    ASSERT_TRUE(p.load(settings));
    const auto start = Clock::now();
    const int result = GetParam().cameraSide ? p.plugin.cap_Connect() : p.plugin.tele_Connect();
    EXPECT_EQ(result, -2);
    EXPECT_LT(msSince(start), 2500.0);
    const std::string error = p.lastError();
    EXPECT_NE(error.find(GetParam().cameraSide ? GetParam().camera : GetParam().mount), std::string::npos) << error;
    EXPECT_NE(error.find("CCD Simulator, Telescope Simulator"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Sides, IndiUnknownDeviceTest,
                         ::testing::Values(UnknownDeviceCase{"Atik 314", "Telescope Simulator", true},
                                           UnknownDeviceCase{"CCD Simulator", "EQ6 Mount", false}),
                         [](const auto& info) { return info.param.cameraSide ? "Camera" : "Mount"; });

// The camera sends its raw buffer instead of FITS: the frame is refused (the buffer is not
// touched), the reason is logged, and the exposure is taken again until a usable image comes.
TEST_F(IndiRobustnessTest, ANonFitsImageIsRefusedAndTheExposureTakenAgain) {
    startServer();
    LoadedIndiPlugin p;
    ASSERT_TRUE(p.load(settingsFor(server)));
    ASSERT_EQ(p.plugin.cap_Connect(), 0) << p.lastError();
    p.plugin.cap_SetExposureTime(250);
    ASSERT_TRUE(p.grab()); // the plug-in has asked for FITS by now; another client changes it
    ASSERT_TRUE(server.set(IndiTestServer::kCcd + ".CCD_TRANSFER_FORMAT.FORMAT_NATIVE=On"));
    ASSERT_TRUE(server.waitFor(IndiTestServer::kCcd + ".CCD_TRANSFER_FORMAT.FORMAT_NATIVE", QStringLiteral("On")));

    ASSERT_TRUE(p.plugin.cap_StartExposure());
    ASSERT_TRUE(waitUntil([&] { return p.lastError().find("not usable") != std::string::npos; }, 8000))
        << p.lastError();
    const auto g = p.plugin.frameGeometry();
    ASSERT_TRUE(g);
    QByteArray buffer(static_cast<int>(g->bytes()), '\x5a');
    EXPECT_NE(p.plugin.cap_ReadImage(buffer.data(), buffer.size()), 0);
    EXPECT_EQ(buffer.count('\x5a'), buffer.size()) << "a refused frame must leave the buffer alone";
    EXPECT_TRUE(p.logText().contains(QStringLiteral("not a FITS image")));

    // It keeps trying: the next raw image is refused too, unless the driver gives up first (the
    // CCD simulator of INDI 1.9.9 dies on its second raw image; a restarted driver is the next
    // test).
    EXPECT_TRUE(waitUntil(
        [&] {
            const QString log = p.logText();
            return log.count(QStringLiteral("not a FITS image")) >= 2 || log.contains(QStringLiteral("went away"));
        },
        5000));
}

// The camera's driver dies and the server starts it again: the plug-in connects the new
// driver, sets it up again (BLOBs, FITS) and the exposure that was lost is taken again.
TEST_F(IndiRobustnessTest, ACameraDriverRestartedByTheServerDeliversAgain) {
    server.setDriverRestarts(1);
    startServer();
    LoadedIndiPlugin p;
    ASSERT_TRUE(p.load(settingsFor(server)));
    ASSERT_EQ(p.plugin.cap_Connect(), 0) << p.lastError();
    p.plugin.cap_SetExposureTime(2000);
    ASSERT_TRUE(p.plugin.cap_StartExposure());
    const pid_t driver = server.driverPid(QStringLiteral("indi_simulator_ccd"));
    ASSERT_GT(driver, 0);
    ::kill(driver, SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return !p.plugin.cap_IsExposing(); }, 3000));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto geometry = p.plugin.frameGeometry();
            if (!geometry) return false;
            QByteArray b(static_cast<int>(geometry->bytes()), '\0');
            return p.plugin.cap_ReadImage(b.data(), b.size()) == 0;
        },
        15000))
        << p.lastError() << server.log().toStdString();
    EXPECT_TRUE(p.logText().contains(QStringLiteral("went away")));
}

// A frame of another size than the one announced (another client changed the frame while the
// exposure ran) is not written into the buffer sized for the announcement; once the program
// asks for the size again, it gets the frame's own and the frame reads.
TEST_F(IndiRobustnessTest, AFrameOfAnotherSizeThanAnnouncedIsNotWrittenIntoTheOldBuffer) {
    startServer();
    LoadedIndiPlugin p;
    ASSERT_TRUE(p.load(settingsFor(server)));
    ASSERT_EQ(p.plugin.cap_Connect(), 0) << p.lastError();
    // The raw entry points, as a program without the loader's own size check would call them.
    void* handle = dlopen(indiPluginPath().toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(handle);
    auto width = reinterpret_cast<int32_t (*)()>(dlsym(handle, "cap_GetWidth"));
    auto height = reinterpret_cast<int32_t (*)()>(dlsym(handle, "cap_GetHeight"));
    auto depth = reinterpret_cast<int32_t (*)()>(dlsym(handle, "cap_outputdepth"));
    auto read = reinterpret_cast<int32_t (*)(void*)>(dlsym(handle, "cap_ReadImage"));
    ASSERT_TRUE(width && height && depth && read);

    p.plugin.cap_SetExposureTime(1000);
    const int w = width(), h = height(), d = depth(); // announced before the change
    ASSERT_TRUE(server.set(IndiTestServer::kCcd + ".CCD_FRAME.X;Y;WIDTH;HEIGHT=0;0;320;256"));
    ASSERT_TRUE(server.waitFor(IndiTestServer::kCcd + ".CCD_FRAME.WIDTH", QStringLiteral("320")));
    ASSERT_TRUE(p.plugin.cap_StartExposure());
    ASSERT_TRUE(waitUntil([&] { return !p.plugin.cap_IsExposing(); }, 8000));
    QByteArray old(w * h * d / 8 + 64, '\x5a');
    EXPECT_NE(read(old.data()), 0);
    EXPECT_EQ(old.count('\x5a'), old.size());
    EXPECT_EQ(width(), 320);
    EXPECT_EQ(height(), 256);
    QByteArray fresh(320 * 256 * 2 + 64, '\x5a');
    EXPECT_EQ(read(fresh.data()), 0);
    EXPECT_EQ(fresh.right(64).count('\x5a'), 64) << "nothing written past the frame";
    dlclose(handle);
}

// The server dies while an exposure runs: the exposure ends without a frame, the read is
// refused, the mount reports itself disconnected; when the server is back on the same port the
// plug-in reconnects by itself, takes the exposure again and delivers a frame with stars.
TEST_F(IndiRobustnessTest, ServerKilledMidExposureAndRestartedDeliversAgain) {
    startServer();
    port = server.port();
    LoadedIndiPlugin p;
    ASSERT_TRUE(p.load(settingsFor(server)));
    ASSERT_EQ(p.plugin.cap_Connect(), 0) << p.lastError();
    ASSERT_EQ(p.plugin.tele_Connect(), 0) << p.lastError();
    p.plugin.cap_SetExposureTime(3000);
    ASSERT_TRUE(p.plugin.cap_StartExposure());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    server.stop();

    EXPECT_TRUE(waitUntil([&] { return !p.plugin.cap_IsExposing(); }, 3000));
    EXPECT_TRUE(waitUntil([&] { return !p.plugin.tele_IsConnected(); }, 3000));
    const auto g = p.plugin.frameGeometry();
    ASSERT_TRUE(g);
    QByteArray buffer(static_cast<int>(g->bytes()), '\x5a');
    EXPECT_NE(p.plugin.cap_ReadImage(buffer.data(), buffer.size()), 0);
    EXPECT_EQ(buffer.count('\x5a'), buffer.size());
    EXPECT_TRUE(p.logText().contains(QStringLiteral("lost")));
    // Calls keep returning at once while the server is away.
    const auto quick = Clock::now();
    for (int i = 0; i < 100; ++i) {
        p.plugin.cap_IsExposing();
        p.plugin.tele_IsMovingRA();
        p.plugin.frameGeometry();
    }
    EXPECT_LT(msSince(quick), 200.0);

    startServer();
    EXPECT_TRUE(waitUntil([&] { return p.plugin.tele_IsConnected(); }, 10000)) << p.lastError();
    std::optional<GrabbedFrame> frame;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto geometry = p.plugin.frameGeometry();
            if (!geometry) return false;
            std::vector<std::uint8_t> b(geometry->bytes());
            if (p.plugin.cap_ReadImage(b.data(), b.size()) != 0) return false;
            GrabbedFrame f{geometry->width, geometry->height, geometry->depth, {}};
            f.pixels.resize(static_cast<std::size_t>(f.width) * f.height);
            for (std::size_t i = 0; i < f.pixels.size(); ++i)
                f.pixels[i] = static_cast<std::uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
            frame = std::move(f);
            return true;
        },
        15000))
        << p.lastError();
    EXPECT_GE(findStars(*frame).size(), 3u);
    // And the mount pulses again.
    p.plugin.tele_MOVE(0, 500, false);
    EXPECT_TRUE(p.plugin.tele_IsMovingDE());
    EXPECT_TRUE(waitUntil([&] { return !p.plugin.tele_IsMovingDE(); }, 3000));
}

} // namespace
} // namespace orrinel::test
