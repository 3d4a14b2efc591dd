#pragma once
// Helpers of the simulator tests: a plain star measurement (independent of the program's image
// library, so the simulator is checked against arithmetic, not against our own star finder),
// and a fixture that drives the simulator plug-in through the real loader in simulated time.

#include "camera/PluginLibrary.h"
#include "ui/DebugLogger.h"

#include "support/TempHome.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <vector>

namespace orrinel::test {

struct Spot {
    double x = -1; // pixel-centre convention of the frame: pixel i spans [i, i+1)
    double y = -1;
    double flux = 0;
};

// A frame read from the plug-in: pixel values as numbers, whatever the depth.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<double> pixels;
    double at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

inline Image toImage(const std::vector<std::uint8_t>& bytes, int width, int height, int depth) {
    Image image{width, height, {}};
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        if (depth == 8) {
            image.pixels[i] = bytes[i];
        } else {
            std::uint16_t v;
            std::memcpy(&v, bytes.data() + 2 * i, 2);
            image.pixels[i] = v;
        }
    }
    return image;
}

// The brightest star: the largest 3x3 sum (a lone hot pixel cannot win against a real star),
// then the background-subtracted centroid in a box of `half` pixels around it.
inline Spot brightestStar(const Image& img, int half = 8) {
    std::vector<double> sorted = img.pixels;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double background = sorted[sorted.size() / 2];
    double best = -1;
    int bx = 0, by = 0;
    for (int y = 1; y + 1 < img.height; ++y)
        for (int x = 1; x + 1 < img.width; ++x) {
            double s = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    s += img.at(x + dx, y + dy);
            if (s > best) {
                best = s;
                bx = x;
                by = y;
            }
        }
    Spot spot;
    double sx = 0, sy = 0;
    for (int y = std::max(0, by - half); y <= std::min(img.height - 1, by + half); ++y)
        for (int x = std::max(0, bx - half); x <= std::min(img.width - 1, bx + half); ++x) {
            const double v = img.at(x, y) - background;
            spot.flux += v;
            sx += v * (x + 0.5);
            sy += v * (y + 0.5);
        }
    if (spot.flux > 0) {
        spot.x = sx / spot.flux;
        spot.y = sy / spot.flux;
    }
    return spot;
}

// The background-subtracted centroid and second moments (pixels squared, the pixel's own 1/12
// taken out) in a box of `half` pixels around (x, y); background = the median of the box's rim.
struct Moments {
    Spot spot;
    double varX = 0;
    double varY = 0;
};

inline double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

inline Moments momentsNear(const Image& img, double x, double y, int half = 8) {
    const int cx = static_cast<int>(x), cy = static_cast<int>(y);
    const int x0 = std::max(0, cx - half), x1 = std::min(img.width - 1, cx + half);
    const int y0 = std::max(0, cy - half), y1 = std::min(img.height - 1, cy + half);
    std::vector<double> rim;
    for (int py = y0; py <= y1; ++py)
        for (int px = x0; px <= x1; ++px)
            if (py == y0 || py == y1 || px == x0 || px == x1) rim.push_back(img.at(px, py));
    const double background = median(rim);
    Moments m;
    double sx = 0, sy = 0, sxx = 0, syy = 0;
    for (int py = y0; py <= y1; ++py)
        for (int px = x0; px <= x1; ++px) {
            const double v = img.at(px, py) - background;
            m.spot.flux += v;
            sx += v * (px + 0.5);
            sy += v * (py + 0.5);
            sxx += v * (px + 0.5) * (px + 0.5);
            syy += v * (py + 0.5) * (py + 0.5);
        }
    if (m.spot.flux > 0) {
        m.spot.x = sx / m.spot.flux;
        m.spot.y = sy / m.spot.flux;
        m.varX = sxx / m.spot.flux - m.spot.x * m.spot.x - 1.0 / 12.0;
        m.varY = syy / m.spot.flux - m.spot.y * m.spot.y - 1.0 / 12.0;
    }
    return m;
}

// Noise-free, seeing-free simulator for geometry tests: only the mount moves the stars.
inline const char* kQuietSky = R"([Camera]
HotPixels = 0
Noise = 0
[Sky]
Seeing = 0
[Mount]
PeriodicError = 0
PolarDrift = 0
)";

// The simulator plug-in, loaded through the real loader, on a test-controlled clock.
class SimPluginFixture : public ::testing::Test {
protected:
    // Loads build/bin/interface.so with simulator.ini = `ini` in a fresh settings folder, at
    // simulated time 0, camera and mount connected.
    void start(const QString& ini) {
        if (!subscribed_) subscribed_ = log.subscribe([this](const QString& line) { lines << line; });
        ASSERT_TRUE(plugin.load(QStringLiteral(ORRINEL_BIN_DIR "/interface.so")));
        setTime = reinterpret_cast<void (*)(int64_t)>(dlsym(rawHandle(), "sim_SetTimeMs"));
        ASSERT_NE(setTime, nullptr);
        plugin.cap_Exit(); // the library may still hold a simulation of an earlier test
        QFile file(home.file(QStringLiteral("simulator.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ini.toUtf8());
        file.close();
        now = 0;
        setTime(now);
        ASSERT_TRUE(plugin.cap_Init(home.file(QStringLiteral("config1.ini"))));
        ASSERT_TRUE(plugin.tele_Init(home.file(QStringLiteral("config1.ini"))));
        ASSERT_GE(plugin.cap_Connect(), 0);
        ASSERT_GE(plugin.tele_Connect(), 0);
    }

    void TearDown() override {
        if (plugin.isLoaded()) plugin.cap_Exit();
    }

    void advance(std::int64_t ms) {
        now += ms;
        setTime(now);
    }

    // One exposure through the contract, time advanced past its end.
    Image expose(int exposureMs) {
        plugin.cap_SetExposureTime(exposureMs);
        EXPECT_TRUE(plugin.cap_StartExposure());
        const auto g = plugin.frameGeometry();
        EXPECT_TRUE(g.has_value());
        if (!g) return {};
        advance(std::max(exposureMs, 100));
        EXPECT_FALSE(plugin.cap_IsExposing());
        std::vector<std::uint8_t> buffer(g->bytes());
        EXPECT_EQ(plugin.cap_ReadImage(buffer.data(), buffer.size()), 0);
        return toImage(buffer, g->width, g->height, g->depth);
    }

    Spot star(int exposureMs = 1000) { return brightestStar(expose(exposureMs)); }

    // Unloads the library for good: the loader's handle and the test's own.
    void unloadLibrary() {
        plugin.unload();
        if (raw_) dlclose(raw_);
        raw_ = nullptr;
        setTime = nullptr;
    }

    // The loader keeps its handle private; a second dlopen of the same file shares it.
    void* rawHandle() {
        if (!raw_) raw_ = dlopen(ORRINEL_BIN_DIR "/interface.so", RTLD_NOW | RTLD_LOCAL);
        return raw_;
    }

    ~SimPluginFixture() override {
        if (raw_) dlclose(raw_);
    }

    DebugLogger log;
    QStringList lines;
    PluginLibrary plugin{&log};
    TempHome home;
    void (*setTime)(int64_t) = nullptr;
    std::int64_t now = 0;

private:
    void* raw_ = nullptr;
    int subscribed_ = 0;
};

} // namespace orrinel::test
