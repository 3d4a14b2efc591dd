// The joint PSF fit recovers what the generator drew, exactly when there is no noise: Gaussian and
// Moffat profiles, one star or two, and its pixel integral matches the generator's.
#include "imagelib/PsfFit.h"
#include "sim/StarFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace orrinel;

namespace {

// view points into pixels, so the view stays valid only while this object's vector keeps its
// buffer.
struct Exact {
    std::vector<float> pixels;
    ImageView view;
};

// A noiseless frame in float, so the fit sees the model and nothing else.
Exact exactFrame(const std::vector<sim::SimStar>& stars, int size = 48) {
    sim::FrameSpec frameSpec;
    frameSpec.width = frameSpec.height = size;
    frameSpec.background = 50.0;
    frameSpec.noise = false;
    // With offset 0 each electron is 100 ADU, so the 50 e- sky reads 5000 and a star's flux reads
    // 100 times its electron count.
    frameSpec.gain = 0.01; // fine steps: 100 ADU per electron
    frameSpec.offset = 0.0;
    Exact e;
    const sim::Frame f = sim::renderStarFrame(frameSpec, stars);
    e.pixels.assign(f.pixels.begin(), f.pixels.end());
    // Both the working and the raw pointer see the same float buffer, so the fit reads unrounded
    // model values.
    e.view.pixels = e.view.raw = e.pixels.data();
    e.view.width = e.view.height = size;
    return e;
}

} // namespace

TEST(PsfFit, RecoversNoiselessStarsAndNeighbours) {
    struct Case {
        PsfShape shape;
        double fwhm, beta;
        bool pair;
    };
    for (const Case c : {Case{PsfShape::Gaussian, 2.2, 0.0, false}, Case{PsfShape::Moffat, 1.3, 3.4, false},
                         Case{PsfShape::Moffat, 3.0, 2.5, true}, Case{PsfShape::Gaussian, 1.6, 0.0, true}}) {
        std::vector<sim::SimStar> stars{{24.27, 23.61, 300.0, c.fwhm, c.beta}};
        // The neighbour sits 2.3 FWHM right and 0.8 FWHM up from the first star, so it overlaps
        // its wing. For FWHM 3.0 it is at (31.17, 21.21) with flux 120.
        if (c.pair) stars.push_back({24.27 + 2.3 * c.fwhm, 23.61 - 0.8 * c.fwhm, 120.0, c.fwhm, c.beta});
        const Exact e = exactFrame(stars);
        PsfFitInput in;
        // The start width is 10% too wide; Moffat starts from beta 3.0, and a Gaussian ignores
        // beta.
        in.psf = {c.shape, 1.1 * c.fwhm, c.shape == PsfShape::Moffat ? 3.0 : 0.0};
        for (const sim::SimStar& s : stars)
            in.stars.push_back({s.x + 0.15, s.y - 0.1, 0.8 * s.flux * 100.0});
        // The starting sky is 30 ADU above the true 5000.
        in.background = 5000.0 + 30.0;
        in.noise = 50.0;
        in.rect = {12, 12, 40, 40};
        // use holds one flag per pixel of rect, and rect counts both ends: 12 to 40 is 29 pixels a
        // side.
        in.use.assign(29 * 29, 1);
        const PsfFitOutput out = fitPsf(e.view, in);
        ASSERT_TRUE(out.converged) << c.fwhm;
        ASSERT_EQ(out.stars.size(), stars.size());
        for (std::size_t k = 0; k < stars.size(); ++k) {
            EXPECT_NEAR(out.stars[k].x, stars[k].x, 1e-3) << c.fwhm << " star " << k;
            EXPECT_NEAR(out.stars[k].y, stars[k].y, 1e-3) << c.fwhm << " star " << k;
            EXPECT_NEAR(out.stars[k].flux, stars[k].flux * 100.0, 2e-3 * stars[k].flux * 100.0) << c.fwhm;
        }
        EXPECT_NEAR(out.psf.fwhm, c.fwhm, 2e-3 * c.fwhm);
        if (c.shape == PsfShape::Moffat) {
            EXPECT_NEAR(out.psf.beta, c.beta, 0.01 * c.beta);
        }
        EXPECT_NEAR(out.background, 5000.0, 1.0);
    }
}

TEST(PsfFit, MoffatPixelIntegralMatchesTheGenerator) {
    for (const double beta : {2.0, 3.0, 6.0}) {
        const Exact e = exactFrame({{20.3, 19.8, 1000.0, 1.5, beta}}, 40);
        const PixelRect rect{10, 10, 30, 30};
        const std::vector<double> model = renderPsf({PsfShape::Moffat, 1.5, beta}, 20.3, 19.8, rect);
        double worst = 0.0;
        for (int j = 0; j < rect.height(); ++j)
            for (int i = 0; i < rect.width(); ++i) {
                // The 5000 ADU sky is removed. The model is per unit flux, so it is scaled by 1000
                // e- times 100 ADU/e-, which is 1e5.
                const double drawn = e.view.at(rect.x0 + i, rect.y0 + j) - 5000.0;
                worst = std::max(worst, std::fabs(drawn - 1e5 * model[static_cast<std::size_t>(j * rect.width() + i)]));
            }
        // Against a peak of about 3e4: the generator rounds to whole units and truncates far wings.
        EXPECT_LT(worst, 2.0) << beta;
    }
}

TEST(PsfFit, RefusesWhatItCannotFit) {
    const Exact e = exactFrame({{24.3, 23.6, 300.0, 2.0}});
    PsfFitInput in;
    in.stars = {{24.0, 24.0, 1e4}};
    in.noise = 50.0;
    in.rect = {40, 40, 60, 60}; // beyond the frame
    in.use.assign(21 * 21, 1);
    EXPECT_FALSE(fitPsf(e.view, in).converged);
    // A 3x3 rectangle gives 9 pixels, fewer than the fit's parameters.
    in.rect = {20, 20, 22, 22}; // fewer pixels than parameters need
    in.use.assign(9, 1);
    EXPECT_FALSE(fitPsf(e.view, in).converged);
    in.rect = {12, 12, 36, 36};
    in.use.assign(25 * 25, 1);
    // A zero noise level is refused even on a fittable frame.
    in.noise = 0.0;
    EXPECT_FALSE(fitPsf(e.view, in).converged);
    in.noise = 50.0;
    // One star more than kMaxStars is refused.
    in.stars.assign(kMaxStars + 1, {24.0, 24.0, 1e4});
    EXPECT_FALSE(fitPsf(e.view, in).converged);
}
