#pragma once
// The sub-pixel measurement of one detected star: where it is, how wide, and which profile fits it.
//
// measureStar() starts with the fast single-star Gaussian fit (GaussFit) and keeps it when the star
// is alone and Gaussian-shaped. It then looks at the fit's residuals for two things:
//   - a neighbour: a significant bump that the star's own profile cannot explain, because it is
//     lopsided (a profile that does not match leaves rings, which are the same on both sides of the
//     centre). The star and its neighbours (up to three) are then fitted together, so the
//     neighbour's light no longer pulls the star's centre toward it.
//   - a Moffat profile: the residuals projected on the way a Moffat departs from a Gaussian (fuller
//     core and wings, thinner shoulders), against their noise. When that is significant a Moffat
//     is fitted too, and kept when its likelihood is higher.
// Whatever the model, the result may never leave the star the search found (a fit that ends on a
// neighbour fails), never lies outside the frame, and is no star when it is narrower than any star
// can be (a hot pixel or a cosmic-ray track). The FWHM is the fitted model's.
//
// Reads a const ImageView and keeps no state: reentrant.

#include "imagelib/GaussFit.h"
#include "imagelib/ImageView.h"
#include "imagelib/PsfFit.h"
#include "imagelib/StarSearch.h"

namespace orrinel {

struct StarFit {
    FitStatus status = FitStatus::NoStar;
    double x = 0.0, y = 0.0;
    double fwhm = 0.0; // of the fitted model, pixels; 0 when the fit failed
    double flux = 0.0, background = 0.0;
    double errorX = 0.0, errorY = 0.0;
    double snr = 0.0;
    PsfParams psf;      // the model kept
    int neighbours = 0; // fitted together with the star
    double moffatScore = 0.0; // significance of a Moffat-like departure from the Gaussian fit
    bool saturated = false;
    int pixelsUsed = 0;
};

// A star found by the search and checked to be one: the brightest detection of the rectangle whose
// Gaussian fit is not narrower than any star can be (a hot pixel or a cosmic-ray track the spike
// test could not tell from a faint star, being too faint). The fit is kept for measureStar.
struct CheckedStar {
    StarDetection detection; // found = false when there is none
    FitResult gaussian;
};
CheckedStar findStar(const ImageView& view, PixelRect searchRect, const SearchOptions& options = {});

// gaussian: the detection's Gaussian fit when already made (findStar's), else null.
StarFit measureStar(const ImageView& view, const StarDetection& detection, const FitResult* gaussian = nullptr);

// Significance above which the residuals of a Gaussian fit call for a Moffat fit.
constexpr double kMoffatScore = 3.0;

} // namespace orrinel
