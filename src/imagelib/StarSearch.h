#pragma once
// Star search: the brightest star in a rectangle of the image, never a hot pixel or a cosmic ray.
//
// findBrightestStar() works in two stages. A cheap pass smooths the search rectangle with a 5x5
// binomial kernel and keeps the local maxima that stand prefilterSigma above the local background
// (measured per 64 x 64 block). Each of those candidates is then cleaned of spikes (see spikeMask)
// and scored with matched filters: pixel-integrated Gaussians of five widths (FWHM 1.2 to 6.4 px)
// at four quarter-pixel phases. A candidate whose best matched-filter significance reaches
// detectionSigma is a star; the one with the largest matched-filter flux wins. Pixels within two
// pixels of the frame border are not searched (a star there cannot be measured anyway).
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
    double x = 0.0, y = 0.0;   // centre estimate, pixels (to a quarter pixel)
    double flux = 0.0;         // matched-filter flux above the background, image units
    double snr = 0.0;          // matched-filter significance
    double psfSigma = 0.0;     // Gaussian sigma of the best-matching filter, pixels
    double background = 0.0;   // local sky level, image units
    double noise = 0.0;        // per-pixel noise of the sky, image units
    double peak = 0.0;         // brightest non-spike pixel of the core, image units (raw)
    bool saturated = false;    // a core pixel reached the camera's full scale
};

StarDetection findBrightestStar(const ImageView& view, PixelRect searchRect, const SearchOptions& options = {});

// Marks (1) the pixels of rect that are spikes (hot pixels, cosmic-ray hits) and not parts of a star:
// a pixel stands out by more than 5 noise sigmas plus six times its second-brightest neighbour's
// excess over the background. The brightest neighbour is left out so that a two-pixel hit or the
// ends of a track are caught; a second pass, with flagged pixels taken as background, peels the
// middle of three-pixel tracks. The sharpest star this accepts (FWHM 1.2 px centred on a pixel)
// peaks at 4.1 times its second neighbour. Row-major over rect.
std::vector<std::uint8_t> spikeMask(const ImageView& view, PixelRect rect, double background, double noise);

} // namespace orrinel
