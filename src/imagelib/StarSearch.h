#pragma once
// Star search: the brightest star in a rectangle of the image, never a hot pixel or a cosmic ray.
//
// findBrightestStar() works in two stages. A cheap pass smooths the search rectangle with a 5x5
// binomial kernel and keeps the local maxima that stand prefilterSigma above the local background
// (measured per 64 x 64 block). Each of those candidates is then cleaned of spikes (see spikeMask),
// re-centred by climbing the cleaned 3x3 means (a spike's candidate walks to the star beside it)
// and scored with matched filters: pixel-integrated Gaussians of five widths (FWHM 1.2 to 6.4 px)
// at four quarter-pixel phases; once the star's width is known the spike test is repeated with it.
// A candidate whose best matched-filter significance reaches detectionSigma is a star; the one with
// the largest matched-filter flux wins. Pixels within two pixels of the frame border are not
// searched (a star there cannot be measured anyway).
//
// Everything here reads a const ImageView and keeps no state: reentrant, safe on any input.

#include "imagelib/ImageView.h"

#include <cstdint>
#include <vector>

namespace orrinel {

struct SearchOptions {
    double detectionSigma = 6.0; // matched-filter significance of a star
    double prefilterSigma = 3.0; // significance of the smoothed peak to be looked at closer
    int maxCandidates = 64;      // strongest candidates examined per search
};

struct StarDetection {
    bool found = false;
    double x = 0.0, y = 0.0; // centre estimate, pixels (to a quarter pixel)
    double flux = 0.0;       // matched-filter flux above the background, image units
    double snr = 0.0;        // matched-filter significance
    double psfSigma = 0.0;   // Gaussian sigma of the best-matching filter, pixels
    double background = 0.0; // local sky level, image units
    double noise = 0.0;      // per-pixel noise of the sky, image units
    double peak = 0.0;       // brightest non-spike pixel of the core, image units (raw)
    bool saturated = false;  // a core pixel reached the camera's full scale
    int scale = 0;           // index of the matched filter (internal)
    int peakX = 0, peakY = 0; // the peak pixel the filter was centred on
};

StarDetection findBrightestStar(const ImageView& view, PixelRect searchRect,
                                const SearchOptions& options = {});

// Every star of the rectangle, the brightest first, then by flux.
std::vector<StarDetection> findStars(const ImageView& view, PixelRect searchRect,
                                     const SearchOptions& options = {});

// The sharpest star the search accepts: FWHM 1.2 px.
constexpr double kSharpestStarSigma = 0.51;

// Marks (1) the pixels of rect that are spikes (hot pixels, cosmic-ray hits) and not parts of a star.
// A star's profile is smooth, and it is log-concave (a pixel-integrated Gaussian is): along a row or
// a column a star pixel neither exceeds the geometric mean of its two neighbours by more than the
// sharpest star allows (smoothnessLimit), nor rises above a / (a2 / a) on either side, where a and
// a2 are the neighbour and the next pixel out (the drop from a2 to a cannot flatten on the way in).
// A pixel that breaks either rule by more than 5 noise sigmas, with a margin for photon noise and
// for the gently convex wings of real stars, in its row or in its column, is a spike: a hot pixel
// fails both lines, a track fails across its direction, and a spike on the wing of a star fails
// even when it is fainter than the star's peak. sharpestSigma is the narrowest Gaussian sigma to
// accept (kSharpestStarSigma when nothing is known; the star's own width tightens the first rule).
// Neighbours outside the frame or saturated do not take part, so a flat-topped star is left whole.
// Row-major over rect.
std::vector<std::uint8_t> spikeMask(const ImageView& view, PixelRect rect, double background, double noise,
                                    double sharpestSigma = kSharpestStarSigma);

// The largest ratio of a pixel to the geometric mean of its two neighbours in a row that a
// pixel-integrated Gaussian of this sigma (or a wider one) shows anywhere within 5 px of its centre,
// at any sub-pixel position: about 6.2 for FWHM 1.2 px, 1.35 for 3 px, 1.07 for 6.4 px.
double smoothnessLimit(double sharpestSigma);

} // namespace orrinel
