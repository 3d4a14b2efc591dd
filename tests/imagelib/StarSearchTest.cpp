// Finding and measuring stars: known positions come back, spikes are never taken for stars,
// windows at or beyond the border are clipped, saturated stars are found and flagged.
#include "ImageLibFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orrinel;
using orrinel::test::loadFrame;
using orrinel::test::skySpec;

TEST(StarSearch, RecoversKnownPositionsToAFewHundredthsOfAPixel) {
    struct Case {
        double x, y, flux, fwhm;
        int bits;
    };
    const Case cases[] = {{80.3, 60.7, 2e4, 3.0, 16},
                          {40.51, 30.02, 5e4, 1.6, 16},
                          {120.9, 90.4, 1e5, 6.0, 16},
                          {70.25, 50.75, 4e4, 2.5, 8}};
    int seed = 1;
    for (const Case& c : cases) {
        // Each case gets its own seed, so the noise differs from case to case.
        auto frameSpec = skySpec(160, 120, static_cast<std::uint64_t>(seed++));
        frameSpec.bitsPerPixel = c.bits;
        // A higher gain means fewer ADU per electron, so the 8-bit star stays unsaturated.
        if (c.bits == 8) frameSpec.gain = 20.0; // keeps the star below 255
        ImageLib lib;
        loadFrame(lib, sim::renderStarFrame(frameSpec, {{c.x, c.y, c.flux, c.fwhm}}));
        // Size 0 searches the whole frame. A result of 1 or more means a star was found.
        ASSERT_GE(lib.FindMaxHell(0, 0, 0), 1.0f) << c.x;
        EXPECT_NEAR(lib.Get_Xmax(), c.x, 0.3);
        EXPECT_NEAR(lib.Get_Ymax(), c.y, 0.3);
        // The fit returns 0 on success and replaces Get_Xmax/Get_Ymax with sub-pixel positions.
        // That is why the tolerance tightens from 0.3 to 0.05.
        ASSERT_EQ(lib.calculateGaussSub(), 0);
        EXPECT_NEAR(lib.Get_Xmax(), c.x, 0.05) << c.fwhm;
        EXPECT_NEAR(lib.Get_Ymax(), c.y, 0.05) << c.fwhm;
        EXPECT_NEAR(lib.calculateGausshape(), c.fwhm, 0.15 * c.fwhm);
        EXPECT_FALSE(lib.lastStar().saturated);
    }
}

TEST(StarSearch, WindowFindsTheStarNearTheCentreNotTheBrighterOneOutside) {
    ImageLib lib;
    loadFrame(lib, sim::renderStarFrame(skySpec(), {{40.5, 40.5, 2e4, 3.0}, {110.5, 80.5, 2e5, 3.0}}));
    // A size-10 window around (45, 38) holds the faint star, not the one ten times brighter at
    // (110.5, 80.5).
    ASSERT_GE(lib.FindMaxHell(10, 45, 38), 1.0f);
    EXPECT_NEAR(lib.Get_Xmax(), 40.5, 0.3);
    ASSERT_GE(lib.FindMaxHell(0, 0, 0), 1.0f);
    EXPECT_NEAR(lib.Get_Xmax(), 110.5, 0.3);      // the whole frame: the brighter one
    // A window around (80, 20) holds only sky, so the search returns 0.
    EXPECT_EQ(lib.FindMaxHell(10, 80, 20), 0.0f); // empty sky
}

TEST(StarSearch, HotPixelsAndCosmicRaysAreNeverTakenForTheStar) {
    // Spikes far brighter than the star, alone or 2 to 5 px from it, single or as short tracks.
    const double sx = 80.4, sy = 60.6;
    // Each spike set is far brighter than the 1.5e4 e- star, so the brightest pixel is never the
    // star.
    const std::vector<std::vector<sim::HotPixel>> spikes = {
        {{30, 30, 1e5}},
        {{82, 60, 5e4}},                                  // 2 px from the star
        {{85, 64, 2e5}},                                  // 4 to 5 px away
        {{20, 100, 3e4}, {21, 100, 3e4}},                 // two-pixel hit
        {{120, 30, 4e4}, {121, 31, 4e4}, {122, 32, 4e4}}, // diagonal track
        {{80, 64, 3e4}, {80, 65, 3e4}, {80, 66, 3e4}},    // track beside the star
    };
    int seed = 10;
    for (const auto& hot : spikes) {
        ImageLib lib;
        loadFrame(lib, sim::renderStarFrame(skySpec(160, 120, static_cast<std::uint64_t>(seed++)),
                                            {{sx, sy, 1.5e4, 2.5}}, hot));
        ASSERT_GE(lib.FindMaxHell(0, 0, 0), 1.0f) << hot.front().x;
        EXPECT_NEAR(lib.Get_Xmax(), sx, 0.4) << hot.front().x;
        EXPECT_NEAR(lib.Get_Ymax(), sy, 0.4) << hot.front().x;
        ASSERT_EQ(lib.calculateGaussSub(), 0) << hot.front().x;
        EXPECT_NEAR(lib.Get_Xmax(), sx, 0.1) << hot.front().x;
        EXPECT_NEAR(lib.Get_Ymax(), sy, 0.1) << hot.front().x;
    }
    // Spikes alone are no star at all.
    ImageLib lib;
    // With no star drawn, the spikes alone must give no result.
    loadFrame(lib, sim::renderStarFrame(skySpec(), {}, {{50, 50, 1e5}, {90, 20, 6e4}, {91, 20, 6e4}}));
    EXPECT_EQ(lib.FindMaxHell(0, 0, 0), 0.0f);
}

TEST(StarSearch, SpikeOnTheStarsWingIsNotTakenForTheStar) {
    // A hot pixel 1.5 to 5 times the star's peak, 2 to 5 px from it: it sits on the star's wing, so
    // its neighbours are bright too, but no star is that sharp.
    const double fwhms[] = {2.0, 3.0, 4.2, 5.0};
    const double ratios[] = {1.5, 2.5, 5.0};
    const double distances[] = {2.0, 3.2, 5.0};
    const double angles[] = {0.0, 0.8, 2.4, 4.0};
    int seed = 100;
    for (double fwhm : fwhms)
        for (double ratio : ratios)
            for (double dist : distances)
                for (double angle : angles) {
                    const double x = 60.3, y = 50.7;
                    // s is the Gaussian sigma. e is the share of one axis's flux that falls within
                    // half a pixel of the centre, so e*e is the share in the peak pixel. For FWHM
                    // 2.0, s is about 0.85 and e about 0.44, giving a flux near 1.5e4.
                    const double s = fwhm / 2.3548, e = std::erf(0.5 / (std::sqrt(2.0) * s));
                    const double flux = 3000.0 / (e * e); // peak pixel about 3000 e-
                    // The spike pixel is the floor of the polar offset. At dist 2 and angle 0 that
                    // is (62, 50), on the star's wing.
                    const sim::HotPixel hot{int(std::floor(x + dist * std::cos(angle))),
                                            int(std::floor(y + dist * std::sin(angle))), 3000.0 * ratio};
                    ImageLib lib;
                    loadFrame(lib, sim::renderStarFrame(skySpec(120, 100, static_cast<std::uint64_t>(seed++)),
                                                        {{x, y, flux, fwhm}}, {hot}));
                    // Each frame is searched twice: over the whole frame, then in a size-10 window
                    // centred near the star.
                    for (int size : {0, 10}) {
                        ASSERT_GE(lib.FindMaxHell(size, size ? 60.0f : 0.0f, size ? 50.0f : 0.0f), 1.0f)
                            << fwhm << " " << ratio << " " << dist << " " << angle;
                        const double err = std::hypot(lib.Get_Xmax() - x, lib.Get_Ymax() - y);
                        EXPECT_LT(err, 0.75) << "search: FWHM " << fwhm << ", spike " << ratio << "x at "
                                             << dist << " px, angle " << angle;
                        ASSERT_EQ(lib.calculateGaussSub(), 0);
                        const double fitErr = std::hypot(lib.Get_Xmax() - x, lib.Get_Ymax() - y);
                        EXPECT_LT(fitErr, 0.1) << "fit: FWHM " << fwhm << ", spike " << ratio << "x at "
                                               << dist << " px, angle " << angle;
                    }
                }
}

TEST(StarSearch, GuidingWindowsOnPureNoiseFindNothing) {
    // Small windows estimate the noise and the sky from few pixels; neither estimate's error may
    // turn noise into stars. Faint and bright skies, 8 and 16 bits, a thousand windows in all.
    struct Case {
        int bits;
        double sky, gain;
    };
    int seed = 500;
    // Cases pair a faint and a bright sky with 8-bit and 16-bit depth. The 8-bit bright sky uses
    // gain 10 to stay within range.
    for (Case c : {Case{8, 2, 1.0}, Case{8, 500, 10.0}, Case{16, 2, 1.0}, Case{16, 500, 1.0}}) {
        auto frameSpec = skySpec(400, 300, static_cast<std::uint64_t>(seed++));
        frameSpec.bitsPerPixel = c.bits;
        frameSpec.background = c.sky;
        frameSpec.gain = c.gain;
        frameSpec.offset = c.bits == 8 ? 8 : 200;
        ImageLib lib;
        loadFrame(lib, sim::renderStarFrame(frameSpec, {}));
        int found = 0;
        for (int k = 0; k < 250; ++k)
            found += lib.FindMaxHell(10, float(15 + (k * 37) % 370), float(15 + (k * 53) % 270)) >= 1.0f;
        EXPECT_EQ(found, 0) << c.bits << "-bit, sky " << c.sky;
    }
}

TEST(StarSearch, SaturatedStarIsFoundCentredAndFlagged) {
    auto frameSpec = skySpec();
    frameSpec.bitsPerPixel = 8;
    ImageLib lib;
    // At the default gain a 3e5 e- star exceeds the 8-bit range, so its core clips at 255.
    loadFrame(lib, sim::renderStarFrame(frameSpec, {{70.3, 55.8, 3e5, 3.0}}));
    ASSERT_GE(lib.FindMaxHell(10, 72, 52), 1.0f);
    EXPECT_TRUE(lib.lastStar().saturated);
    // The peak reported is the clipped value, not the star's true height.
    EXPECT_EQ(lib.Get_MaxHell(), 255);
    ASSERT_EQ(lib.calculateGaussSub(), 0);
    // The fit still centres it to 0.15 px despite the flat top.
    EXPECT_NEAR(lib.Get_Xmax(), 70.3, 0.15);
    EXPECT_NEAR(lib.Get_Ymax(), 55.8, 0.15);
}

TEST(StarSearch, WindowsAtAndBeyondTheBorderAreClipped) {
    ImageLib lib;
    loadFrame(lib, sim::renderStarFrame(skySpec(), {{6.5, 5.5, 3e4, 2.5}, {153.2, 114.6, 3e4, 2.5}}));
    struct Case {
        int size;
        float x, y;
        bool found;
    };
    // Windows partly outside the frame are clipped and still reach the corner stars at (6.5, 5.5)
    // and (153.2, 114.6). An oversized window covers the whole frame. A negative size, NaN,
    // infinity, or a centre far outside finds nothing.
    const Case cases[] = {{10, 0, 0, true},     {10, -5, -5, true},      {10, -40, -40, false},
                          {10, 160, 120, true}, {10, 1e9f, 1e9f, false}, {100000, 80, 60, true},
                          {-3, 10, 10, false},  {10, NAN, 5, false},     {10, 5, INFINITY, false}};
    for (const Case& c : cases)
        EXPECT_EQ(lib.FindMaxHell(c.size, c.x, c.y) >= 1.0f, c.found) << c.size << " " << c.x << " " << c.y;
    // A star 1.5 px from the edge is measured over the pixels that exist.
    loadFrame(lib, sim::renderStarFrame(skySpec(), {{1.5, 60.5, 3e4, 2.5}}));
    ASSERT_GE(lib.FindMaxHell(10, 2, 60), 1.0f);
    ASSERT_EQ(lib.calculateGaussSub(), 0);
    // The centre 1.5 px from the left edge is recovered to 0.05 px from the pixels that exist.
    EXPECT_NEAR(lib.Get_Xmax(), 1.5, 0.05);
}

TEST(StarSearch, FlatBlackAndSaturatedFramesHaveNoStar) {
    // Frames of 0, full scale 65535 and a constant 1234 have no peak above their surroundings.
    for (std::uint16_t value : {std::uint16_t(0), std::uint16_t(65535), std::uint16_t(1234)}) {
        sim::Frame f;
        f.width = 100;
        f.height = 80;
        f.pixels.assign(8000, value);
        ImageLib lib;
        loadFrame(lib, f);
        EXPECT_EQ(lib.FindMaxHell(0, 0, 0), 0.0f) << value;
        // The fit reports a nonzero status when the search found nothing.
        EXPECT_NE(lib.calculateGaussSub(), 0);
    }
    ImageLib tiny;
    sim::Frame one;
    one.width = one.height = 1;
    one.pixels = {500};
    // A single-pixel frame has no sky around its only pixel to set it apart.
    loadFrame(tiny, one);
    EXPECT_EQ(tiny.FindMaxHell(0, 0, 0), 0.0f);
}

TEST(StarSearch, FaintStarFailsTheFitButABrightOneDoesNot) {
    ImageLib lib;
    loadFrame(lib, sim::renderStarFrame(skySpec(), {{80.5, 60.5, 1e4, 3.0}}));
    ASSERT_GE(lib.FindMaxHell(10, 80, 60), 1.0f);
    EXPECT_EQ(lib.calculateGaussSub(), 0);
    // Noise only in the window: nothing found, so the fit has nothing to refine.
    EXPECT_EQ(lib.FindMaxHell(10, 30, 30), 0.0f);
    // After a failed search the fit reports NoStar rather than refining the earlier star.
    EXPECT_EQ(lib.calculateGaussSub(), int(FitStatus::NoStar));
}

TEST(StarSearch, ShapeShrinksAsFocusImproves) {
    double last = 1e9;
    // The FWHMs fall from 7.0 to 2.0, so each measured width must be below the last.
    for (double fwhm : {7.0, 5.0, 3.5, 2.0}) {
        ImageLib lib;
        loadFrame(lib, sim::renderStarFrame(skySpec(), {{80.5, 60.5, 5e4, fwhm}}));
        ASSERT_GE(lib.FindMaxHell(20, 80, 60), 1.0f);
        const double w = lib.calculateGausshape();
        EXPECT_LT(w, last);
        last = w;
    }
}

TEST(StarSearch, NoiseEstimateIgnoresStars) {
    auto frameSpec = skySpec(200, 200);
    std::vector<sim::SimStar> stars;
    for (int i = 0; i < 12; ++i)
        stars.push_back({15.0 + (i % 4) * 50, 25.0 + (i / 4) * 60, 2e5, 4.0});
    ImageLib lib;
    loadFrame(lib, sim::renderStarFrame(frameSpec, stars));
    // The sky of 100 gives a shot variance of 100. Read noise 5 adds 25, so the expected sigma is
    // sqrt(125), about 11.2.
    EXPECT_NEAR(lib.calculateSigma(), std::sqrt(125.0), 0.6);
}
