#pragma once
// Sub-pixel star measurement: a weighted least-squares fit of a pixel-integrated Gaussian.
//
// The model of pixel (i, j) is b + F * Ex(i) * Ey(j), where Ex(i) is the part of a Gaussian of
// width sigma centred at x0 that falls on [i, i+1) (a difference of two error functions); the
// five parameters x0, y0, F, b and sigma are fitted by Levenberg-Marquardt. Each pixel is weighted
// by its expected variance, sky noise^2 + g * (model - b): the star's own photon noise. The camera
// gain g is not known to us, so it is estimated from the residuals of a first, evenly weighted fit.
// With these weights the fit is the maximum-likelihood estimate for Poisson plus read noise and
// reaches the Cramer-Rao bound. Spikes (hot pixels, cosmic rays) and saturated pixels are left out.
//
// Reads a const ImageView and keeps no state: reentrant.

#include "imagelib/ImageView.h"

#include <cstdint>
#include <vector>

namespace orrinel {

enum class FitStatus {
    Ok = 0,
    NoStar = 1,       // nothing to refine
    TooFaint = 2,     // flux below 3 times its own uncertainty
    NearEdge = 3,      // the centre lies outside the frame
    NoConvergence = 4, // the iteration ran away or did not settle
    TooSharp = 5,      // narrower than any star can be: a hot pixel or a cosmic-ray track
    LeftTheStar = 6,   // the fit moved away from the star it started on (onto a neighbour)
};

struct FitGuess {
    double x = 0.0, y = 0.0; // pixels
    double sigma = 1.2;      // Gaussian sigma, pixels
    double flux = 0.0;       // image units; <= 0 lets the fit start from the data
    double background = 0.0;
    double noise = 1.0; // sky noise per pixel, image units
};

struct FitResult {
    FitStatus status = FitStatus::NoStar;
    double x = 0.0, y = 0.0;
    double sigma = 0.0; // Gaussian sigma; FWHM = 2.3548 sigma
    double flux = 0.0;
    double background = 0.0;
    double errorX = 0.0, errorY = 0.0; // one-sigma uncertainties from the fit
    double errorSigma = 0.0;
    double snr = 0.0;                  // flux / its uncertainty
    int iterations = 0;
    int pixelsUsed = 0;
    bool saturated = false;     // saturated pixels were present (and left out)
    bool saturatedCore = false; // some within two sigmas of the centre: the star's own core
    // What the fit worked on, for a closer look at the residuals.
    PixelRect stamp;
    std::vector<std::uint8_t> use; // row-major over stamp: 1 = fitted (not a spike, not saturated)
    double noise = 0.0;            // sky noise used
    double gain = 0.0;             // variance per unit of signal, from the residuals
};

FitResult fitGaussian(const ImageView& view, const FitGuess& guess);

// A fitted width (Gaussian sigma, or its equivalent for another profile, with its uncertainty) that
// lies clearly below the sharpest star the search accepts (FWHM 1.2 px) or at the fit's floor.
bool tooSharp(double sigma, double errorSigma);

} // namespace orrinel
