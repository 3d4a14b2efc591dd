// The generator's harder cases for the star measurement: Moffat stars must keep their flux, centre
// and FWHM; a cosmic track must put its charge along its path.
#include "sim/StarFrame.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orrinel::sim;

namespace {

FrameSpec quiet(int w, int h) {
    FrameSpec frameSpec;
    frameSpec.width = w;
    frameSpec.height = h;
    frameSpec.background = 0.0;
    frameSpec.readNoise = 0.0;
    frameSpec.noise = false;
    return frameSpec;
}

} // namespace

TEST(StarShapes, MoffatStarKeepsFluxCentreAndFwhm) {
    struct Case {
        double fwhm, beta;
    };
    for (const Case c : {Case{1.2, 2.5}, Case{3.0, 3.0}, Case{5.0, 4.0}}) {
        const double x = 100.3, y = 99.8;
        const Frame f = renderStarFrame(quiet(200, 200), {{x, y, 1e5, c.fwhm, c.beta}});
        double sum = 0, sx = 0, sy = 0;
        for (int j = 0; j < 200; ++j)
            for (int i = 0; i < 200; ++i) {
                const double v = f.pixels[static_cast<std::size_t>(j * 200 + i)];
                sum += v;
                sx += v * (i + 0.5);
                sy += v * (j + 0.5);
            }
        // Wing pixels below half an electron round to 0: up to 1e-3 of the flux at beta 2.5.
        EXPECT_NEAR(sum, 1e5, 1e5 * 3e-3) << c.fwhm;
        EXPECT_NEAR(sx / sum, x, 0.01) << c.fwhm;
        EXPECT_NEAR(sy / sum, y, 0.01) << c.fwhm;
    }
    // FWHM along a row through the centre of a star centred on a pixel, from a broad star where
    // pixel integration barely matters: half maximum is reached at fwhm / 2.
    const Frame f = renderStarFrame(quiet(101, 41), {{50.5, 20.5, 2e7, 16.0, 3.0}});
    const double peak = f.pixels[20 * 101 + 50];
    const double half = f.pixels[20 * 101 + 58]; // 8 px out
    EXPECT_NEAR(half / peak, 0.5, 0.01);
    // A Moffat's wings are far brighter than a Gaussian's of the same FWHM.
    const Frame g = renderStarFrame(quiet(101, 41), {{50.5, 20.5, 2e7, 16.0}});
    EXPECT_GT(f.pixels[20 * 101 + 80], 3 * g.pixels[20 * 101 + 80]);
}

TEST(StarShapes, CosmicTrackDepositsAlongItsPath) {
    const auto track = cosmicTrack(2.0, 3.5, 7.0, 3.5, 1000.0); // along row 3, five pixels
    ASSERT_EQ(track.size(), 5u);
    double total = 0;
    for (const HotPixel& h : track) {
        EXPECT_EQ(h.y, 3);
        EXPECT_NEAR(h.electrons, 1000.0, 1e-6);
        total += h.electrons;
    }
    EXPECT_NEAR(total, 5000.0, 1e-6);
    const auto diagonal = cosmicTrack(0.0, 0.0, 3.0, 3.0, 100.0);
    double sum = 0;
    for (const HotPixel& h : diagonal)
        sum += h.electrons;
    EXPECT_NEAR(sum, 100.0 * std::sqrt(18.0), 1e-6);
    EXPECT_TRUE(cosmicTrack(NAN, 0, 1, 1, 10).empty());
}
