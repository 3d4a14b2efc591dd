#pragma once
// Joint maximum-likelihood fit of one or more stars that share one PSF, Gaussian or Moffat.
//
// The model of pixel (i, j) is b + sum over stars k of F_k * P(i - x_k, j - y_k), where P is the PSF
// integrated over the pixel. A Gaussian PSF is separable: its pixel integral is a product of two
// differences of error functions. A Moffat PSF, (beta - 1) / (pi alpha^2) * (1 + r^2 / alpha^2)^-beta,
// is not, but it is a mixture of Gaussians: (1 + q)^-beta is the mean of exp(-t q) over a Gamma(beta)
// distribution of t. The mixture is summed with the trapezoid rule over ln t, which for a smooth,
// fast-falling integrand like this one is exact to about 1e-5 (beta up to 12), so each component is
// again a product of error-function differences and the pixel integral needs no sampling.
//
// Fitted: every star's x, y and flux, the sky, the FWHM and (Moffat) beta; the weights are the
// pixels' variances, sky noise^2 + g * signal, with the gain g estimated from the residuals of a
// first, evenly weighted pass, as in the single-star Gaussian fit. Pixels marked in `use` as 0
// (spikes, saturated pixels) are left out.
//
// Reads a const ImageView and keeps no state: reentrant.

#include "imagelib/ImageView.h"

#include <cstdint>
#include <vector>

namespace orrinel {

enum class PsfShape { Gaussian, Moffat };

struct PsfParams {
    PsfShape shape = PsfShape::Gaussian;
    double fwhm = 3.0; // pixels
    double beta = 3.0; // Moffat only
};

struct StarParams {
    double x = 0.0, y = 0.0; // pixels
    double flux = 0.0;       // image units
};

struct PsfFitInput {
    PsfParams psf;
    std::vector<StarParams> stars; // the target first; at most kMaxStars
    double background = 0.0;
    double noise = 1.0;       // sky noise per pixel, image units
    PixelRect rect;           // the pixels fitted (inside the frame)
    std::vector<std::uint8_t> use; // row-major over rect: 1 = fitted
    double tolerance = 1e-4;  // pixels, for the centres in the weighted pass
};

struct PsfFitOutput {
    bool converged = false;
    PsfParams psf;
    std::vector<StarParams> stars;
    double background = 0.0;
    double errorX = 0.0, errorY = 0.0; // of the target
    double errorFwhm = 0.0;
    double snr = 0.0; // the target's flux over its uncertainty
    double gain = 0.0;
    double chi2 = 0.0; // weighted, at the end
    int pixelsUsed = 0;
    int iterations = 0;
};

constexpr int kMaxStars = 4;

PsfFitOutput fitPsf(const ImageView& view, const PsfFitInput& input);

// The pixel-integrated PSF of unit flux at (x, y) over rect (row-major), for residuals and tests.
std::vector<double> renderPsf(const PsfParams& psf, double x, double y, PixelRect rect);

// The FWHM of a Gaussian of this sigma, and back.
constexpr double kFwhmPerSigma = 2.3548200450309493;

} // namespace orrinel
