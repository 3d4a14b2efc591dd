// The synthetic star frames must carry the physics the image library is measured against:
// flux conservation, the right centre, the noise level and the camera's quantisation.
#include "sim/StarFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace orrinel::sim;

namespace {

// No sky, no read noise and noise switched off, so pixel values come only from stars and hot
// pixels, and deviations come only from rounding.
FrameSpec quietSpec(int w, int h) {
    FrameSpec frameSpec;
    frameSpec.width = w;
    frameSpec.height = h;
    frameSpec.background = 0.0;
    frameSpec.readNoise = 0.0;
    frameSpec.noise = false;
    return frameSpec;
}

} // namespace

TEST(StarFrame, NoiselessStarKeepsItsFluxAndCentre) {
    // The centre lies between pixel centres (20.3, 17.8), so the centroid check tests sub-pixel
    // placement.
    const SimStar star{20.3, 17.8, 50000.0, 3.0};
    const Frame f = renderStarFrame(quietSpec(40, 40), {star});
    ASSERT_EQ(f.pixels.size(), 1600u);
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const double v = f.pixels[static_cast<std::size_t>(y * 40 + x)];
            sum += v;
            // The +0.5 follows the convention that pixel i spans [i, i+1).
            sx += v * (x + 0.5);
            sy += v * (y + 0.5);
        }
    EXPECT_NEAR(sum, 50000.0, 50.0); // rounding of each pixel only
    EXPECT_NEAR(sx / sum, 20.3, 0.01);
    EXPECT_NEAR(sy / sum, 17.8, 0.01);
}

// With 100 electrons of sky and read noise 5, the expected variance is the Poisson term 100, plus
// 5² = 25, plus 1/12 from rounding to whole values.
TEST(StarFrame, NoiseMatchesPoissonPlusReadNoise) {
    FrameSpec frameSpec;
    frameSpec.width = 200;
    frameSpec.height = 200;
    frameSpec.background = 100.0;
    frameSpec.readNoise = 5.0;
    frameSpec.seed = 7;
    const Frame f = renderStarFrame(frameSpec, {});
    const double n = static_cast<double>(f.pixels.size());
    const double mean = std::accumulate(f.pixels.begin(), f.pixels.end(), 0.0) / n;
    double var = 0;
    for (auto v : f.pixels)
        var += (v - mean) * (v - mean);
    var /= n - 1;
    EXPECT_NEAR(mean, 100.0, 0.2);
    // The tolerance of 4 on about 125 is roughly 4.5 standard errors: 125 × sqrt(2/40000) ≈ 0.88
    // for 40000 pixels.
    EXPECT_NEAR(var, 100.0 + 25.0 + 1.0 / 12.0, 4.0);
}

// Only the size is set, so a and b share the default seed and must match pixel for pixel. Seed 2
// must change at least one pixel.
TEST(StarFrame, SameSeedSameFrameOtherSeedOtherFrame) {
    FrameSpec frameSpec;
    frameSpec.width = 32;
    frameSpec.height = 32;
    const auto a = renderStarFrame(frameSpec, {{16, 16, 1e4, 2.5}});
    const auto b = renderStarFrame(frameSpec, {{16, 16, 1e4, 2.5}});
    frameSpec.seed = 2;
    const auto c = renderStarFrame(frameSpec, {{16, 16, 1e4, 2.5}});
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_NE(a.pixels, c.pixels);
}

TEST(StarFrame, GainOffsetSaturationAndEightBitBytes) {
    FrameSpec frameSpec = quietSpec(8, 4);
    frameSpec.bitsPerPixel = 8;
    frameSpec.gain = 4.0;
    frameSpec.offset = 10.0;
    frameSpec.background = 40.0; // 40 e- / 4 + 10 = 20 ADU
    const Frame f = renderStarFrame(frameSpec, {}, {{3, 1, 1e6}});
    EXPECT_EQ(f.pixels[0], 20);
    // Pixel (3,1) is at index 1 × 8 + 3 = 11. An 8-bit frame has one byte per pixel, so byte 11 is
    // that same clipped value.
    EXPECT_EQ(f.pixels[1 * 8 + 3], 255); // the hot pixel saturates
    const auto bytes = f.bytes();
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(bytes[11], 255);

    FrameSpec spec16 = quietSpec(2, 1);
    spec16.background = 0x1234;
    // The background 0x1234 is expected to reach the pixel unchanged. The hot pixel of 1e9 clips
    // to 0xFFFF.
    const auto b16 = renderStarFrame(spec16, {}, {{1, 0, 1e9}}).bytes();
    ASSERT_EQ(b16.size(), 4u);
    EXPECT_EQ(b16[0], 0x34); // little endian
    EXPECT_EQ(b16[1], 0x12);
    EXPECT_EQ(b16[2], 0xFF);
    EXPECT_EQ(b16[3], 0xFF);
}

TEST(StarFrame, StarsAndHotPixelsOffTheFrameAreHarmless) {
    // These are a star far off the left edge, a star with NaN flux, a star centred past the
    // corner, and hot pixels at -1 and 10, just outside 0..9. All must be skipped without writing
    // out of range.
    const Frame f = renderStarFrame(quietSpec(10, 10), {{-50, 3, 1e6, 3}, {5, 5, NAN, 3}, {12, 12, 1e5, 4}},
                                    {{-1, 0, 1e5}, {10, 10, 1e5}});
    ASSERT_EQ(f.pixels.size(), 100u);
    // Pixel 99 is (9,9), nearest the star at (12,12). Pixel 0 stays empty, so neither the distant
    // star nor the NaN flux spreads there.
    EXPECT_GT(f.pixels[99], 0); // wing of the star just past the corner
    EXPECT_EQ(f.pixels[0], 0);
    // A zero width yields an empty frame rather than a failure.
    EXPECT_TRUE(renderStarFrame(quietSpec(0, 5), {}).pixels.empty());
}
