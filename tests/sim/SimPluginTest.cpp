// The simulator plug-in end to end: build/bin/interface.so loaded through the program's loader,
// frames taken through the contract in simulated time, the star measured in them.
#include "SimTestSupport.h"

#include "sim/SimParams.h"

#include <cmath>
#include <numbers>

using namespace orrinel;
using namespace orrinel::test;

namespace {

constexpr double kScale = 3.75 * sim::kArcsecPerRadian / 1000.0 / 240.0; // arcsec per pixel
constexpr double kGuideStarX = 640.37;
constexpr double kGuideStarY = 479.79;

double degrees(double d) {
    return d * std::numbers::pi / 180.0;
}

} // namespace

using SimPlugin = SimPluginFixture;

TEST_F(SimPlugin, AnswersTheStartUpQueriesAsAGuideCameraAndMount) {
    start({});
    EXPECT_TRUE(plugin.cap_IsCamDriver());
    EXPECT_TRUE(plugin.tele_IsTeleDriver());
    EXPECT_FALSE(plugin.cap_HasSetup());
    EXPECT_FALSE(plugin.cap_HasFormatSettings());
    EXPECT_EQ(plugin.cap_CanSubframes(), 1);
    EXPECT_FALSE(plugin.cap_CanCooling());
    EXPECT_GT(plugin.cap_CanChangeExpouretime(), 0);
    EXPECT_GT(plugin.cap_CanChangeGain(), 0);
    EXPECT_FLOAT_EQ(plugin.cap_AspectX(), 3.75f);
    EXPECT_FLOAT_EQ(plugin.cap_AspectY(), 3.75f);
    EXPECT_EQ(plugin.cap_GetName(), QStringLiteral("Orrinel simulator camera"));
    EXPECT_EQ(plugin.tele_GetName(PluginLibrary::kShortTextChars), QStringLiteral("Orrinel simulator mount"));
    EXPECT_TRUE(plugin.cap_GetInfo().startsWith(QStringLiteral("Simulated camera 1280x960, 16 bit")));
    EXPECT_TRUE(plugin.tele_IsConnected());
    const auto g = plugin.frameGeometry();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, 1280);
    EXPECT_EQ(g->height, 960);
    EXPECT_EQ(g->depth, 16);
    // Set-up dialogs are not offered, so their entry points are simply absent.
    EXPECT_EQ(plugin.missingEntryPoints(), QStringList({"cap_Setup", "cap_FormatSettings", "tele_Setup"}));
}

TEST_F(SimPlugin, FramesShowTheGuideStarInEitherDepth) {
    for (int depth : {16, 8}) {
        SCOPED_TRACE(depth);
        start(QStringLiteral("[Camera]\nBitDepth = %1\n").arg(depth));
        EXPECT_EQ(plugin.cap_outputdepth(), depth);
        // The full simulation: noise, hot pixels, seeing 1.5" (0.47 px RMS).
        const Spot s = star(1000);
        EXPECT_NEAR(s.x, kGuideStarX, 2.0);
        EXPECT_NEAR(s.y, kGuideStarY, 2.0);
        EXPECT_GT(s.flux, 0);
        plugin.cap_Exit();
    }
}

TEST_F(SimPlugin, ExposureLastsTheTimeSetAndGainScalesTheSignal) {
    start(kQuietSky);
    plugin.cap_SetExposureTime(2000);
    ASSERT_TRUE(plugin.cap_StartExposure());
    const auto g = plugin.frameGeometry();
    ASSERT_TRUE(g);
    std::vector<std::uint8_t> buffer(g->bytes());
    advance(1999);
    EXPECT_TRUE(plugin.cap_IsExposing());
    EXPECT_NE(plugin.cap_ReadImage(buffer.data(), buffer.size()), 0);
    advance(1);
    EXPECT_FALSE(plugin.cap_IsExposing());
    EXPECT_EQ(plugin.cap_ReadImage(buffer.data(), buffer.size()), 0);
    // A frame is read once; reading again without a new exposure gives nothing.
    EXPECT_NE(plugin.cap_ReadImage(buffer.data(), buffer.size()), 0);

    plugin.cap_SetSubframe(540, 380, 200, 200, true); // the star's surroundings are plenty
    const double base = star(1000).flux;
    EXPECT_NEAR(star(2000).flux / base, 2.0, 0.02);
    plugin.cap_SetGain(128); // 1 + 128/64 = 3 times the ADU per electron
    EXPECT_NEAR(star(1000).flux / base, 3.0, 0.03);
}

// Frames are rendered on a thread of the plug-in while the exposure runs; closing the camera or
// unloading the library in the middle must end that thread, never leave it running.
TEST_F(SimPlugin, ClosingOrUnloadingMidExposureEndsTheRenderCleanly) {
    start({});
    plugin.cap_SetExposureTime(1000);
    ASSERT_TRUE(plugin.cap_StartExposure()); // the full frame's render starts now
    advance(300);
    plugin.cap_Close();
    EXPECT_FALSE(plugin.cap_IsExposing());
    std::vector<std::uint8_t> buffer(1280 * 960 * 2);
    EXPECT_NE(plugin.cap_ReadImage(buffer.data(), buffer.size()), 0);
    EXPECT_FALSE(plugin.cap_StartExposure()); // closed

    ASSERT_GE(plugin.cap_Connect(), 0);
    const Spot s = star(1000);
    EXPECT_NEAR(s.x, kGuideStarX, 2.0);
    EXPECT_NEAR(s.y, kGuideStarY, 2.0);

    // Unloaded without cap_Exit while a render runs: the library's own clean-up ends it.
    ASSERT_TRUE(plugin.cap_StartExposure());
    unloadLibrary();
    EXPECT_EQ(dlopen(ORRINEL_BIN_DIR "/interface.so", RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(SimPlugin, SubframesReportTheirSizeAndKeepTheSkyInPlace) {
    start(kQuietSky);
    plugin.cap_SetSubframe(600, 440, 80, 60, true);
    EXPECT_EQ(plugin.cap_GetWidth(), 80);
    EXPECT_EQ(plugin.cap_GetHeight(), 60);
    const Spot s = star();
    EXPECT_NEAR(s.x, kGuideStarX - 600, 0.05);
    EXPECT_NEAR(s.y, kGuideStarY - 440, 0.05);
    plugin.cap_KillSubframe();
    EXPECT_EQ(plugin.cap_GetWidth(), 1280);
    // A rectangle off the sensor is ignored.
    plugin.cap_SetSubframe(5000, 5000, 100, 100, true);
    EXPECT_EQ(plugin.cap_GetWidth(), 1280);

    // A subframe set while an exposure runs already shapes that exposure's frame: the one the
    // size queries announce.
    plugin.cap_SetExposureTime(1000);
    ASSERT_TRUE(plugin.cap_StartExposure());
    advance(500);
    plugin.cap_SetSubframe(600, 440, 80, 60, true);
    advance(500);
    const auto g = plugin.frameGeometry();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, 80);
    std::vector<std::uint8_t> buffer(g->bytes());
    ASSERT_EQ(plugin.cap_ReadImage(buffer.data(), buffer.size()), 0);
    const Spot during = brightestStar(toImage(buffer, g->width, g->height, g->depth));
    EXPECT_NEAR(during.x, kGuideStarX - 600, 0.05);
    EXPECT_NEAR(during.y, kGuideStarY - 440, 0.05);
}

// A pulse of t ms at the guide rate moves the star by rate x sidereal x t (x cos dec for RA)
// along the camera angle, DEC at right angles to it (the other way round when mirrored).
TEST_F(SimPlugin, GuidePulsesMoveTheStarAlongTheCameraAngle) {
    struct Case {
        double angle;
        bool mirror;
        double declination;
        int raMs;
        int decMs;
    };
    const Case cases[] = {
        {0, false, 0, 4000, 0},        {30, false, 30, 5000, 0},  {30, false, 30, -5000, 0},
        {30, false, 30, 0, 5000},      {30, false, 30, 0, -5000}, {-120, true, 60, 0, 4000},
        {-120, true, 60, 3000, -3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " mirror " << c.mirror << " dec "
                                        << c.declination << " RA " << c.raMs << " DEC " << c.decMs);
        start(QString::fromUtf8(kQuietSky) +
              QStringLiteral("CameraAngle = %1\nMirrorDEC = %2\nDeclination = %3\nBacklash = 0\n")
                  .arg(c.angle)
                  .arg(c.mirror ? 1 : 0)
                  .arg(c.declination));
        plugin.cap_SetSubframe(540, 380, 200, 200, true);
        const Spot before = star();
        plugin.tele_MOVE(c.raMs, c.decMs, true);
        const int longest = std::max(std::abs(c.raMs), std::abs(c.decMs));
        advance(longest - 1);
        EXPECT_TRUE(plugin.tele_IsMovingRA() || plugin.tele_IsMovingDE());
        advance(1);
        EXPECT_FALSE(plugin.tele_IsMovingRA());
        EXPECT_FALSE(plugin.tele_IsMovingDE());
        const Spot after = star();

        const double rate = 0.5 * sim::kSiderealArcsecPerSecond / 1000.0 / kScale; // px per ms
        const double ra = c.raMs * rate * std::cos(degrees(c.declination));
        const double dec = c.decMs * rate * (c.mirror ? -1 : 1);
        const double a = degrees(c.angle);
        const double ex = ra * std::cos(a) - dec * std::sin(a);
        const double ey = ra * std::sin(a) + dec * std::cos(a);
        const double dx = after.x - before.x;
        const double dy = after.y - before.y;
        EXPECT_LE(std::hypot(dx - ex, dy - ey), 0.02 * std::hypot(ex, ey))
            << "moved " << dx << "," << dy << " expected " << ex << "," << ey;
        plugin.cap_Exit();
    }
}

// The star shows the mean of where it was during the exposure: a pulse that starts half way
// through moves it by the share of the pulse the exposure saw.
TEST_F(SimPlugin, APulseDuringTheExposureMovesTheStarPartOfTheWay) {
    start(QString::fromUtf8(kQuietSky) + QStringLiteral("Declination = 0\nBacklash = 0\n"));
    plugin.cap_SetSubframe(540, 380, 200, 200, true);
    const Spot before = star(1000);
    plugin.cap_SetExposureTime(1000);
    ASSERT_TRUE(plugin.cap_StartExposure());
    advance(500);
    plugin.tele_MOVE(400, 0, true);
    advance(500);
    const auto g = plugin.frameGeometry();
    ASSERT_TRUE(g);
    std::vector<std::uint8_t> buffer(g->bytes());
    ASSERT_EQ(plugin.cap_ReadImage(buffer.data(), buffer.size()), 0);
    const Spot during = brightestStar(toImage(buffer, g->width, g->height, g->depth));
    const Spot after = star(1000);

    const double full = 400 * 0.5 * sim::kSiderealArcsecPerSecond / 1000.0 / kScale;
    // Over 500..900 ms the star moved at an even pace, then stood: on average 0.3 of the way.
    EXPECT_NEAR(during.x - before.x, 0.3 * full, 0.01);
    EXPECT_NEAR(after.x - before.x, full, 0.01);
}

TEST_F(SimPlugin, WithoutSameTimeDecRunsFirst) {
    start(kQuietSky);
    plugin.tele_MOVE(1000, 2000, false);
    advance(1500);
    EXPECT_TRUE(plugin.tele_IsMovingDE());
    EXPECT_TRUE(plugin.tele_IsMovingRA());
    advance(1000);
    EXPECT_FALSE(plugin.tele_IsMovingDE());
    EXPECT_TRUE(plugin.tele_IsMovingRA());
    advance(500);
    EXPECT_FALSE(plugin.tele_IsMovingRA());

    plugin.tele_MOVE(1000, 2000, true);
    advance(1500);
    EXPECT_FALSE(plugin.tele_IsMovingRA());
    EXPECT_TRUE(plugin.tele_IsMovingDE());
}

TEST_F(SimPlugin, BacklashSwallowsTheConfiguredTimeAfterADecReversal) {
    start(QString::fromUtf8(kQuietSky) + QStringLiteral("Backlash = 800\n"));
    plugin.cap_SetSubframe(540, 380, 200, 200, true);
    auto pulse = [&](int decMs) {
        const Spot before = star();
        plugin.tele_MOVE(0, decMs, true);
        advance(std::abs(decMs));
        EXPECT_FALSE(plugin.tele_IsMovingDE());
        const Spot after = star();
        return after.y - before.y; // camera angle 0: DEC is +y
    };
    const double north = pulse(4000);
    const double south = pulse(-4000);
    const double southAgain = pulse(-4000);
    const double pxPerMs = 0.5 * sim::kSiderealArcsecPerSecond / 1000.0 / kScale;
    EXPECT_NEAR(north, 4000 * pxPerMs, 0.02 * 4000 * pxPerMs);
    EXPECT_NEAR(south, -3200 * pxPerMs, 0.02 * 3200 * pxPerMs);
    EXPECT_NEAR(southAgain, -4000 * pxPerMs, 0.02 * 4000 * pxPerMs);
}

TEST_F(SimPlugin, PeriodicErrorHasTheConfiguredAmplitudeAndPeriod) {
    // Declination 0 so the whole RA error shows; only the periodic error moves the star.
    start(QStringLiteral("[Camera]\nHotPixels = 0\nNoise = 0\n[Sky]\nSeeing = 0\n"
                         "[Mount]\nPeriodicError = 15\nPeriodicErrorPeriod = 480\nDeclination = 0\n"
                         "PolarDrift = 0\n"));
    plugin.cap_SetSubframe(600, 440, 80, 80, true); // the star's surroundings are plenty
    std::vector<double> xs, ts;
    for (int i = 0; i < 96; ++i) { // 960 s, a frame every 10 s
        ts.push_back(static_cast<double>(now) + 500.0);
        xs.push_back(star(1000).x);
        advance(9000);
    }
    const auto [lo, hi] = std::minmax_element(xs.begin(), xs.end());
    EXPECT_NEAR((*hi - *lo) * kScale, 15.0, 0.3);

    double mean = 0;
    for (double x : xs)
        mean += x / xs.size();
    std::vector<double> crossings; // crossings of the mean, interpolated: two per period
    for (std::size_t i = 1; i < xs.size(); ++i)
        if ((xs[i - 1] < mean) != (xs[i] < mean))
            crossings.push_back(ts[i - 1] + (ts[i] - ts[i - 1]) * (mean - xs[i - 1]) / (xs[i] - xs[i - 1]));
    ASSERT_GE(crossings.size(), 3u);
    const double period = 2.0 * (crossings.back() - crossings.front()) / (crossings.size() - 1) / 1000.0;
    EXPECT_NEAR(period, 480.0, 4.8);
}
