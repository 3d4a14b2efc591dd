// The INDI plug-in's camera against the INDI CCD simulator: real server, real driver, frames
// through the plug-in contract.

#include "IndiTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace orrinel::test {
namespace {

// Skips when no private network is available. Otherwise it starts the INDI server and prepares the
// simulated sky before each test.
class IndiCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!privateNetwork()) GTEST_SKIP() << privateNetworkProblem().toStdString();
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        ASSERT_TRUE(server.prepareSky()) << server.log().toStdString();
    }
    IndiTestServer server;
};

// Expected frame size in pixels and pixel width and height in micrometres for one chip.
struct ChipCase {
    indi::Chip chip;
    int width, height;
    float pixelX, pixelY;
};

class IndiChipTest : public IndiCameraTest, public ::testing::WithParamInterface<ChipCase> {};

TEST_P(IndiChipTest, FramesOfTheChosenChipArriveWithStars) {
    const ChipCase c = GetParam();
    indi::IndiSettings settings = settingsFor(server);
    settings.chip = c.chip;
    LoadedIndiPlugin p;
    ASSERT_TRUE(p.load(settings));
    ASSERT_EQ(p.plugin.cap_Connect(), 0) << p.lastError();
    EXPECT_EQ(p.plugin.cap_GetWidth(), c.width);
    EXPECT_EQ(p.plugin.cap_GetHeight(), c.height);
    EXPECT_EQ(p.plugin.cap_outputdepth(), 16);
    EXPECT_NEAR(p.plugin.cap_AspectX(), c.pixelX, 0.01);
    EXPECT_NEAR(p.plugin.cap_AspectY(), c.pixelY, 0.01);

    // A 1000 ms exposure must take at least 0.9 s and under 5 s to grab. This shows the plug-in
    // waits for the real exposure.
    p.plugin.cap_SetExposureTime(1000);
    const auto start = std::chrono::steady_clock::now();
    const auto frame = p.grab();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(frame) << p.lastError();
    EXPECT_EQ(frame->width, c.width);
    EXPECT_EQ(frame->height, c.height);
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 5.0);
    // Finding at least three stars shows the frame holds sky, not blank data.
    EXPECT_GE(findStars(*frame).size(), 3u);

    // The pixel size is kept for the next start, when the program asks before connecting.
    const auto stored = indi::loadSettings(p.home.file(QStringLiteral("indi.ini")).toStdString());
    EXPECT_NEAR(stored.pixelWidthUm, c.pixelX, 0.01);
    EXPECT_NEAR(stored.pixelHeightUm, c.pixelY, 0.01);
}

// The main sensor has 640 x 512 pixels of 5.2 µm, and the guide head has 500 x 290 non-square
// pixels of 9.8 x 12.6 µm. The lambda gives readable test names.
INSTANTIATE_TEST_SUITE_P(Chips, IndiChipTest,
                         ::testing::Values(ChipCase{indi::Chip::Main, 640, 512, 5.2f, 5.2f},
                                           ChipCase{indi::Chip::GuideHead, 500, 290, 9.8f, 12.6f}),
                         [](const auto& info) { return info.param.chip == indi::Chip::Main ? "MainSensor" : "GuideHead"; });

} // namespace
} // namespace orrinel::test
