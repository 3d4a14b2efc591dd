// The INDI plug-in's mount side against the INDI telescope and CCD simulators: guide pulses on
// the mount's timed-guide properties or on the camera's own guide port move the stars.

#include "IndiTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <csignal>

namespace orrinel::test {
namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

class IndiMountTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!privateNetwork()) GTEST_SKIP() << privateNetworkProblem().toStdString();
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        ASSERT_TRUE(server.prepareSky()) << server.log().toStdString();
    }
    // Milliseconds from tele_MOVE until neither axis moves (bounded by 10 s).
    double pulse(LoadedIndiPlugin& p, int raMs, int decMs, bool sameTime) {
        const auto start = Clock::now();
        p.plugin.tele_MOVE(raMs, decMs, sameTime);
        EXPECT_EQ(p.plugin.tele_IsMovingRA(), raMs != 0);
        EXPECT_EQ(p.plugin.tele_IsMovingDE(), decMs != 0);
        EXPECT_TRUE(waitUntil([&] { return !p.plugin.tele_IsMovingRA() && !p.plugin.tele_IsMovingDE(); }, 10000));
        return msSince(start);
    }
    IndiTestServer server;
};

class IndiPulseRouteTest : public IndiMountTest, public ::testing::WithParamInterface<indi::PulseRoute> {};

// North and east pulses of 2 s at the simulators' guide speeds (0.5 x sidereal on the mount,
// 7"/s on the camera's port) move the stars about 15" = 12.6 px at 1.19"/px, at right angles.
TEST_P(IndiPulseRouteTest, PulsesMoveTheStarsNorthAndEast) {
    indi::IndiSettings settings = settingsFor(server);
    settings.pulsesVia = GetParam();
    LoadedIndiPlugin p;
    ASSERT_TRUE(p.load(settings));
    ASSERT_EQ(p.plugin.cap_Connect(), 0) << p.lastError();
    ASSERT_EQ(p.plugin.tele_Connect(), 0) << p.lastError();
    EXPECT_TRUE(p.plugin.tele_IsConnected());
    p.plugin.cap_SetExposureTime(500);

    const auto before = p.grab();
    ASSERT_TRUE(before);
    const double northMs = pulse(p, 0, 2000, false);
    EXPECT_GT(northMs, 1900);
    EXPECT_LT(northMs, 3500);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the telescope's next report
    const auto north = p.grab();
    ASSERT_TRUE(north);
    pulse(p, 2000, 0, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto east = p.grab();
    ASSERT_TRUE(east);

    const auto dn = medianShift(findStars(*before), findStars(*north));
    const auto de = medianShift(findStars(*north), findStars(*east));
    ASSERT_TRUE(dn && de);
    std::printf("north pulse moved the stars %.2f, %.2f px; east pulse %.2f, %.2f px\n", dn->first, dn->second, de->first, de->second);
    const double n = std::hypot(dn->first, dn->second);
    const double e = std::hypot(de->first, de->second);
    EXPECT_NEAR(n, 12.6, 3.0) << dn->first << ", " << dn->second;
    EXPECT_NEAR(e, 12.0, 3.5) << de->first << ", " << de->second;
    const double cosAngle = (dn->first * de->first + dn->second * de->second) / (n * e);
    EXPECT_LT(std::abs(cosAngle), 0.3) << "north and east shifts should be at right angles";
}

INSTANTIATE_TEST_SUITE_P(Routes, IndiPulseRouteTest,
                         ::testing::Values(indi::PulseRoute::Mount, indi::PulseRoute::CameraPort),
                         [](const auto& info) { return info.param == indi::PulseRoute::Mount ? "Mount" : "CameraGuidePort"; });

TEST_F(IndiMountTest, AxesRunOneAfterTheOtherOrTogetherAsAsked) {
    LoadedIndiPlugin p;
    ASSERT_TRUE(p.load(settingsFor(server)));
    ASSERT_EQ(p.plugin.tele_Connect(), 0) << p.lastError();
    // A second connect (the program connects on every settings load) keeps the connection.
    ASSERT_EQ(p.plugin.tele_Connect(), 0);
    const double together = pulse(p, 1000, -1000, true);
    const double oneAfterOther = pulse(p, -1000, 1000, false);
    EXPECT_GT(together, 950);
    EXPECT_LT(together, 1700);
    EXPECT_GT(oneAfterOther, 1950);
    EXPECT_LT(oneAfterOther, 3000);
}

// A driver that stops answering in the middle of a pulse (its property stays Busy) does not
// hold the axis for ever: the plug-in gives up after the pulse plus the grace time.
TEST_F(IndiMountTest, APulseThatStaysBusyEndsAfterTheGraceTime) {
    indi::IndiSettings settings = settingsFor(server);
    settings.pulseGraceMs = 700;
    LoadedIndiPlugin p;
    ASSERT_TRUE(p.load(settings));
    ASSERT_EQ(p.plugin.tele_Connect(), 0) << p.lastError();
    const pid_t driver = server.driverPid(QStringLiteral("indi_simulator_telescope"));
    ASSERT_GT(driver, 0);

    p.plugin.tele_MOVE(0, 1000, false);
    ASSERT_TRUE(waitUntil([&] { return server.get(IndiTestServer::kTelescope + ".TELESCOPE_TIMED_GUIDE_NS._STATE", 1) == "Busy"; }, 3000));
    ::kill(driver, SIGSTOP);
    const auto start = Clock::now();
    const bool ended = waitUntil([&] { return !p.plugin.tele_IsMovingDE(); }, 5000);
    const double waited = msSince(start);
    ::kill(driver, SIGCONT);
    EXPECT_TRUE(ended);
    EXPECT_LT(waited, 2500);
    EXPECT_NE(p.lastError().find("stays Busy"), std::string::npos) << p.lastError();
    EXPECT_TRUE(p.logText().contains(QStringLiteral("stays Busy")));
    // The mount keeps working once the driver answers again.
    EXPECT_LT(pulse(p, 500, 0, true), 2000);
}

} // namespace
} // namespace orrinel::test
