// Stars as a guide camera sees them on a real night: spikes and tracks on the frame's border, a
// fainter neighbour close by, stars at the very edge, cosmic-ray tracks, Moffat-shaped stars.
// Each case is a frame the library used to get wrong.
#include "ImageLibFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orrinel;
using orrinel::test::loadFrame;
using orrinel::test::skySpec;

namespace {

bool inside(const ImageLib& lib) {
    return lib.Get_Xmax() >= 0.0f && lib.Get_Ymax() >= 0.0f && lib.Get_Xmax() < lib.width() &&
           lib.Get_Ymax() < lib.height();
}

} // namespace

TEST(DifficultStars, SpikesAndTracksOnTheBorderAreNeverTakenForAStar) {
    // Each used to be "found" far brighter than the star, half a pixel outside the frame.
    struct Case {
        const char* what;
        std::vector<sim::HotPixel> spikes;
    };
    const Case cases[] = {
        {"track along the left column", {{0, 40, 5e4}, {0, 41, 5e4}, {0, 42, 5e4}}},
        {"hot pixel in the corner", {{159, 119, 1e5}}},
        {"track along the top row", {{30, 0, 4e4}, {31, 0, 4e4}, {32, 0, 4e4}, {33, 0, 4e4}}},
        {"slanted track into the right border", sim::cosmicTrack(160.0, 70.3, 154.0, 73.1, 3e4)},
    };
    int seed = 10;
    for (const Case& c : cases) {
        ImageLib lib;
        loadFrame(lib, sim::renderStarFrame(skySpec(160, 120, static_cast<std::uint64_t>(seed++)),
                                            {{80.4, 60.6, 1.5e4, 2.5}}, c.spikes));
        ASSERT_GE(lib.FindMaxHell(0, 0, 0), 1.0f) << c.what;
        EXPECT_NEAR(lib.Get_Xmax(), 80.4, 0.4) << c.what;
        EXPECT_NEAR(lib.Get_Ymax(), 60.6, 0.4) << c.what;
        EXPECT_EQ(lib.calculateGaussSub(), 0) << c.what;
        // The spikes alone are no star, not even in a window on them.
        ImageLib alone;
        loadFrame(alone, sim::renderStarFrame(skySpec(160, 120, static_cast<std::uint64_t>(seed++)), {}, c.spikes));
        EXPECT_EQ(alone.FindMaxHell(0, 0, 0), 0.0f) << c.what;
        const sim::HotPixel& first = c.spikes.front();
        EXPECT_EQ(alone.FindMaxHell(10, float(first.x), float(first.y)), 0.0f) << c.what;
    }
}

TEST(DifficultStars, SaturatedTrackOnABrightSkyIsNoStar) {
    // An 8-bit camera with the sky at 200 of 255: a cosmic ray saturates a few noise sigmas above
    // the sky, too little for any sharpness test, but no star is a one-pixel-wide saturated line.
    auto frameSpec = skySpec(96, 80, 3);
    frameSpec.bitsPerPixel = 8;
    frameSpec.background = 200.0;
    frameSpec.offset = 8.0;
    ImageLib lib;
    loadFrame(lib, sim::renderStarFrame(frameSpec, {}, sim::cosmicTrack(0.2, 79.8, 8.6, 71.4, 4e3)));
    EXPECT_EQ(lib.FindMaxHell(0, 0, 0), 0.0f);
}

TEST(DifficultStars, FitStaysOnItsStarBesideAFainterNeighbour) {
    // A sharp Moffat star with a neighbour a quarter as bright 2.1 FWHM away: the fit used to end
    // on the neighbour in every frame.
    const double tx = 32.3, ty = 32.6;
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        auto frameSpec = skySpec(64, 64, seed);
        frameSpec.background = 200.0;
        frameSpec.offset = 200.0;
        ImageLib lib;
        loadFrame(lib, sim::renderStarFrame(frameSpec, {{tx, ty, 3e4, 1.34, 2.5}, {tx - 1.22, ty + 2.55, 8.1e3, 1.34, 2.5}}));
        ASSERT_GE(lib.FindMaxHell(10, 32.0f, 33.0f), 1.0f);
        ASSERT_EQ(lib.calculateGaussSub(), 0) << seed;
        EXPECT_NEAR(lib.Get_Xmax(), tx, 0.03) << seed;
        EXPECT_NEAR(lib.Get_Ymax(), ty, 0.03) << seed;
        EXPECT_EQ(lib.lastFit().neighbours, 1) << seed;
    }
    // Two Gaussian stars 2.1 FWHM apart, one half as bright: the wide filter that suits the fainter
    // one best took in the brighter one's light, and the search chose the fainter.
    const double fwhm = 2.72, sep = 2.11 * fwhm;
    for (std::uint64_t seed : {1u, 2u}) {
        ImageLib lib;
        loadFrame(lib, sim::renderStarFrame(skySpec(64, 64, seed),
                                            {{32.4, 31.7, 2e4, fwhm}, {32.4 + 0.77 * sep, 31.7 - 0.64 * sep, 1e4, fwhm}}));
        ASSERT_GE(lib.FindMaxHell(0, 0, 0), 1.0f);
        EXPECT_NEAR(lib.Get_Xmax(), 32.4, 0.5) << seed;
        EXPECT_NEAR(lib.Get_Ymax(), 31.7, 0.5) << seed;
        ASSERT_EQ(lib.calculateGaussSub(), 0);
        EXPECT_NEAR(lib.Get_Xmax(), 32.4, 0.05) << seed;
        EXPECT_NEAR(lib.Get_Ymax(), 31.7, 0.05) << seed;
    }
}

TEST(DifficultStars, StarsAtTheEdgeAreMeasuredOverThePixelsThatExist) {
    // Each used to fail as "near the edge", its search position pushed outward, some outside.
    struct Case {
        double x, y;
    };
    for (const Case c : {Case{1.0, 60.3}, Case{0.5, 60.3}, Case{2.5, 60.3}, Case{80.3, 1.0}, Case{159.0, 60.3},
                         Case{80.3, 119.2}}) {
        ImageLib lib;
        loadFrame(lib, sim::renderStarFrame(skySpec(160, 120, 5), {{c.x, c.y, 3e4, 2.5}}));
        ASSERT_GE(lib.FindMaxHell(10, float(c.x), float(c.y)), 1.0f) << c.x << "," << c.y;
        EXPECT_TRUE(inside(lib)) << c.x << "," << c.y;
        ASSERT_EQ(lib.calculateGaussSub(), 0) << c.x << "," << c.y;
        EXPECT_NEAR(lib.Get_Xmax(), c.x, 0.06) << c.x << "," << c.y;
        EXPECT_NEAR(lib.Get_Ymax(), c.y, 0.06) << c.x << "," << c.y;
    }
    // A star centred beyond the border: found where its light is, inside the frame; the fit sees
    // its centre outside and fails rather than report it there or hold it at the edge.
    ImageLib lib;
    loadFrame(lib, sim::renderStarFrame(skySpec(160, 120, 5), {{-0.3, 60.3, 3e4, 2.5}}));
    ASSERT_GE(lib.FindMaxHell(10, 0.0f, 60.0f), 1.0f);
    EXPECT_TRUE(inside(lib));
    EXPECT_EQ(lib.calculateGaussSub(), int(FitStatus::NearEdge));
    EXPECT_TRUE(inside(lib));
}

TEST(DifficultStars, NarrowTrackIsNoStarAndAStarBesideATrackIsFound) {
    // A faint three-pixel track, 8 noise sigmas per pixel: accepted as a star of FWHM 0.6 px.
    ImageLib lib;
    loadFrame(lib, sim::renderStarFrame(skySpec(64, 64, 6), {},
                                        sim::cosmicTrack(30.5, 30.5, 30.5 + 3 * std::cos(0.35),
                                                         30.5 + 3 * std::sin(0.35), 8 * std::sqrt(125.0))));
    if (lib.FindMaxHell(10, 31.0f, 31.0f) >= 1.0f) {
        EXPECT_EQ(lib.calculateGaussSub(), int(FitStatus::TooSharp));
    }
    // A star 2.8 px from a bright track: the search used to land on the track.
    const double sx = 32.3, sy = 31.6;
    for (std::uint64_t seed : {1u, 2u}) {
        loadFrame(lib, sim::renderStarFrame(skySpec(64, 64, seed), {{sx, sy, 8e3, 2.2}},
                                            sim::cosmicTrack(sx - 2.0, sy - 6.0, sx + 6.0, sy + 2.0, 2e5)));
        ASSERT_GE(lib.FindMaxHell(10, 32.0f, 32.0f), 1.0f);
        EXPECT_NEAR(lib.Get_Xmax(), sx, 0.4) << seed;
        EXPECT_NEAR(lib.Get_Ymax(), sy, 0.4) << seed;
        ASSERT_EQ(lib.calculateGaussSub(), 0);
        EXPECT_NEAR(lib.Get_Xmax(), sx, 0.05) << seed;
        EXPECT_NEAR(lib.Get_Ymax(), sy, 0.05) << seed;
    }
}

TEST(DifficultStars, MoffatStarsAreFittedWithAMoffatAndTheirFwhmReported) {
    // The Gaussian fit of a Moffat star reported FWHM 1.79 for a 1.2 px star, and its centre
    // carried an error several times its bound on bright sharp stars.
    struct Case {
        double fwhm, beta;
        int bits;
    };
    for (const Case c : {Case{1.2, 3.0, 16}, Case{2.0, 2.5, 16}, Case{4.0, 4.0, 16}, Case{2.5, 3.0, 8}}) {
        auto frameSpec = skySpec(96, 96, 7);
        frameSpec.bitsPerPixel = c.bits;
        if (c.bits == 8) frameSpec.gain = 100.0;
        ImageLib lib;
        loadFrame(lib, sim::renderStarFrame(frameSpec, {{48.3, 47.8, 1e5, c.fwhm, c.beta}}));
        ASSERT_GE(lib.FindMaxHell(10, 48.0f, 48.0f), 1.0f);
        ASSERT_EQ(lib.calculateGaussSub(), 0) << c.fwhm;
        EXPECT_EQ(lib.lastFit().psf.shape, PsfShape::Moffat) << c.fwhm;
        EXPECT_NEAR(lib.calculateGausshape(), c.fwhm, 0.03 * c.fwhm) << c.fwhm;
        EXPECT_NEAR(lib.Get_Xmax(), 48.3, 0.02) << c.fwhm;
        EXPECT_NEAR(lib.Get_Ymax(), 47.8, 0.02) << c.fwhm;
    }
    // A Gaussian star keeps its Gaussian.
    ImageLib lib;
    loadFrame(lib, sim::renderStarFrame(skySpec(96, 96, 8), {{48.3, 47.8, 1e5, 3.0}}));
    ASSERT_GE(lib.FindMaxHell(10, 48.0f, 48.0f), 1.0f);
    ASSERT_EQ(lib.calculateGaussSub(), 0);
    EXPECT_EQ(lib.lastFit().psf.shape, PsfShape::Gaussian);
    EXPECT_NEAR(lib.calculateGausshape(), 3.0, 0.05);
}
