// The sensor model's noise has the statistics of the real thing: Poisson shot noise (exact for
// faint pixels, Gaussian above) plus read noise, then gain, bias and clipping.
#include "sim/SensorNoise.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orrinel::sim;

namespace {

struct Stats {
    double mean = 0;
    double variance = 0;
};

Stats stats(const Frame& f) {
    Stats s;
    for (auto v : f.pixels)
        s.mean += v;
    s.mean /= f.pixels.size();
    for (auto v : f.pixels)
        s.variance += (v - s.mean) * (v - s.mean);
    s.variance /= f.pixels.size() - 1;
    return s;
}

Frame flat(double units) {
    Frame f;
    f.width = 500;
    f.height = 400;
    f.pixels.assign(200000, static_cast<std::uint16_t>(units));
    return f;
}

} // namespace

TEST(SensorNoise, ShotAndReadNoiseHaveTheirVariance) {
    struct Case {
        double electrons; // expected per pixel
        double readNoise;
        double gain; // electrons per ADU
        double offset;
    };
    const Case cases[] = {{3, 0, 1, 0}, {8, 2, 1, 10}, {100, 5, 1, 100}, {2000, 5, 4, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.electrons);
        SensorModel m;
        m.readNoise = c.readNoise;
        m.gain = c.gain;
        m.offset = c.offset;
        // The expectation arrives scaled: 4 units per electron.
        const Stats s = stats(exposeSensor(flat(c.electrons * 4), 0.25, m));
        const double variance = (c.electrons + c.readNoise * c.readNoise) / (c.gain * c.gain) + 1.0 / 12;
        EXPECT_NEAR(s.mean, c.electrons / c.gain + c.offset, 0.01 * s.mean + 0.02);
        EXPECT_NEAR(s.variance, variance, 0.03 * variance);
    }
}

TEST(SensorNoise, NoiseOffGivesTheExpectationAndDepthClips) {
    SensorModel m;
    m.noise = false;
    m.gain = 2;
    m.offset = 3;
    EXPECT_EQ(exposeSensor(flat(100), 1.0, m).pixels[0], 53);
    m.bitsPerPixel = 8;
    const Frame eight = exposeSensor(flat(60000), 1.0, m);
    EXPECT_EQ(eight.bitsPerPixel, 8);
    EXPECT_EQ(eight.pixels[0], 255);
}
