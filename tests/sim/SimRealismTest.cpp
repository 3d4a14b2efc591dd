// What the simulator must get right for guiding results to mean something: image motion that
// averages down with the exposure and is mostly shared by the whole field, 8-bit frames with a
// visible noise floor and an unsaturated guide star, round stars on non-square pixels, and runs
// that can be fresh or repeated. All through the plug-in contract in simulated time.
#include "SimTestSupport.h"

#include "sim/SimParams.h"

#include <QRegularExpression>

#include <cmath>

using namespace orrinel;
using namespace orrinel::test;

namespace {

constexpr double kScale = 3.75 * sim::kArcsecPerRadian / 1000.0 / 240.0; // arcsec per pixel
constexpr double kGuideStarX = 640.37;
constexpr double kGuideStarY = 479.79;

// Everything still but the seeing: no noise, no hot pixels, no periodic error, no drift.
QString seeingOnly(const QString& camera = {}, const QString& sky = {}) {
    return QStringLiteral("[Camera]\nHotPixels = 0\nNoise = 0\n") + camera + QStringLiteral("[Sky]\n") + sky +
           QStringLiteral("[Mount]\nPeriodicError = 0\nPolarDrift = 0\n");
}

// The scatter of a process with exponential memory tau averaged over an exposure T, relative
// to its 1 s figure: the variance of the average is 2 (tau/T)^2 (T/tau - 1 + exp(-T/tau)).
double expectedRms(double rms1s, double tau, double seconds) {
    auto variance = [tau](double t) {
        return 2 * (tau / t) * (tau / t) * (t / tau - 1 + std::exp(-t / tau));
    };
    return rms1s * std::sqrt(variance(seconds) / variance(1.0));
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const double n = static_cast<double>(a.size());
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ma += a[i] / n;
        mb += b[i] / n;
    }
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

} // namespace

using SimRealism = SimPluginFixture;

TEST_F(SimRealism, ImageMotionAveragesDownWithTheExposureTime) {
    start(seeingOnly({}, QStringLiteral("Seeing = 1.5\nSeeingTime = 0.3\n")));
    plugin.cap_SetSubframe(600, 440, 80, 80, true);
    const int frames = 150;
    double previous = 1e9;
    for (int ms : {250, 1000, 4000}) {
        SCOPED_TRACE(ms);
        double sum2 = 0;
        for (int i = 0; i < frames; ++i) {
            advance(3000); // frames far apart compared with the motion's memory: independent
            const Spot s = momentsNear(expose(ms), kGuideStarX - 600, kGuideStarY - 440).spot;
            sum2 += std::pow(s.x - (kGuideStarX - 600), 2) + std::pow(s.y - (kGuideStarY - 440), 2);
        }
        const double rms = std::sqrt(sum2 / (2 * frames)) * kScale;
        const double expected = expectedRms(1.5, 0.3, ms / 1000.0);
        // An RMS from N samples is good to 1 / sqrt(2N); three times that.
        EXPECT_NEAR(rms, expected, 3 * expected / std::sqrt(2.0 * 2 * frames));
        EXPECT_LT(rms, previous);
        previous = rms;
    }
}

TEST_F(SimRealism, StarsShareTheConfiguredPartOfTheirMotion) {
    for (double share : {0.0, 0.6, 1.0}) {
        SCOPED_TRACE(share);
        start(seeingOnly(QStringLiteral("Width = 400\nHeight = 300\n"),
                         QStringLiteral("Stars = 2\nSeeingCommon = %1\n").arg(share)));
        // The second star: the brightest spot away from the guide star.
        const Image first = expose(1000);
        const double gx = 200.37, gy = 149.79;
        double best = -1, sx = 0, sy = 0;
        for (int y = 1; y + 1 < first.height; ++y)
            for (int x = 1; x + 1 < first.width; ++x)
                if (std::hypot(x - gx, y - gy) > 20 && first.at(x, y) > best) {
                    best = first.at(x, y);
                    sx = x;
                    sy = y;
                }
        ASSERT_GT(std::hypot(sx - gx, sy - gy), 100); // far apart on this seed's field
        const Spot second = momentsNear(first, sx, sy).spot;

        std::vector<double> x1, x2, y1, y2;
        const int frames = 120;
        for (int i = 0; i < frames; ++i) {
            advance(3000);
            const Image img = expose(1000);
            const Spot s1 = momentsNear(img, gx, gy).spot;
            const Spot s2 = momentsNear(img, second.x, second.y).spot;
            x1.push_back(s1.x);
            x2.push_back(s2.x);
            y1.push_back(s1.y);
            y2.push_back(s2.y);
        }
        // A correlation from N pairs is good to (1 - r^2) / sqrt(N); three times that, with the
        // two axes' figures averaged (N = 2 x frames).
        const double r = (correlation(x1, x2) + correlation(y1, y2)) / 2;
        EXPECT_NEAR(r, share, std::max(0.01, 3 * (1 - share * share) / std::sqrt(2.0 * frames)));
    }
}

TEST_F(SimRealism, EightBitFramesShowSkyNoiseAndAnUnsaturatedGuideStar) {
    start(QStringLiteral("[Camera]\nBitDepth = 8\n")); // every other value its default
    for (int i = 0; i < 5; ++i) {
        const Image img = expose(1000);
        const double sky = median(img.pixels);
        std::vector<double> spread;
        for (double v : img.pixels)
            spread.push_back(std::abs(v - sky));
        const double sigma = 1.4826 * median(spread); // robust: stars and hot pixels do not count
        EXPECT_GE(sky, 3);
        EXPECT_LE(sky, 20);
        EXPECT_GE(sigma, 1.0);
        double peak = 0;
        for (int y = 470; y < 490; ++y)
            for (int x = 630; x < 650; ++x)
                peak = std::max(peak, img.at(x, y));
        EXPECT_GT(peak, 100);
        EXPECT_LT(peak, 255);
    }
}

TEST_F(SimRealism, StarsAreRoundOnTheSkyOnNonSquarePixels) {
    for (double fwhm : {6.0, 12.0}) {
        SCOPED_TRACE(fwhm);
        start(QStringLiteral("[Camera]\nPixelWidth = 3.75\nPixelHeight = 5\nHotPixels = 0\nNoise = 0\n"
                             "[Sky]\nSeeing = 0\nStarFWHM = %1\n[Mount]\nPeriodicError = 0\nPolarDrift = 0\n")
                  .arg(fwhm));
        EXPECT_FLOAT_EQ(plugin.cap_AspectY(), 5.0f);
        const Moments m = momentsNear(expose(1000), kGuideStarX, kGuideStarY);
        const double toFwhm = 2.0 * std::sqrt(2.0 * std::log(2.0));
        EXPECT_NEAR(toFwhm * std::sqrt(m.varX) * kScale, fwhm, 0.03 * fwhm);
        EXPECT_NEAR(toFwhm * std::sqrt(m.varY) * kScale * 5 / 3.75, fwhm, 0.03 * fwhm);
    }
}

TEST_F(SimRealism, SeedZeroDrawsAFreshSeedThatIsLoggedAndRepeatsTheRun) {
    auto lastLine = [&] {
        QFile file(home.file(QStringLiteral("simulator.log")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        return lines.isEmpty() ? QString() : lines.last();
    };
    auto seedIn = [](const QString& line) {
        return QRegularExpression(QStringLiteral("seed (\\d+)")).match(line).captured(1);
    };
    const QString small = QStringLiteral("[Camera]\nWidth = 200\nHeight = 150\n[Sky]\nSeed = %1\n");

    start(small.arg(0));
    const QString firstLine = lastLine();
    const std::vector<double> first = expose(1000).pixels;
    start(small.arg(0));
    const QString secondLine = lastLine();
    const std::vector<double> second = expose(1000).pixels;
    EXPECT_TRUE(firstLine.contains(QStringLiteral("fresh"))) << firstLine.toStdString();
    ASSERT_FALSE(seedIn(firstLine).isEmpty());
    EXPECT_NE(seedIn(firstLine), seedIn(secondLine));
    EXPECT_NE(first, second);

    start(small.arg(seedIn(firstLine)));
    EXPECT_EQ(seedIn(lastLine()), seedIn(firstLine));
    EXPECT_TRUE(lastLine().contains(QStringLiteral("from simulator.ini")));
    EXPECT_EQ(expose(1000).pixels, first);
}
