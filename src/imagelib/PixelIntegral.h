#pragma once
// The share of a 1-D Gaussian that falls on a pixel, and its derivatives, for the fits.
//
// A pixel's share is a difference of two error functions at its edges, and its derivatives need
// the Gaussian at the same edges. The error function is taken from the Gaussian's own exponential
// (Abramowitz and Stegun 7.1.26, absolute error below 1.5e-7), so each edge costs one exponential:
// the fits spend most of their time here.

#include <cmath>

namespace orrinel {

// erf(x) given exp(-x^2).
inline double erfWithExp(double x, double expMinusX2) {
    const double ax = std::fabs(x);
    const double t = 1.0 / (1.0 + 0.3275911 * ax);
    const double poly =
        t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))));
    const double e = 1.0 - poly * expMinusX2;
    return x < 0.0 ? -e : e;
}

// Shares of a Gaussian (centre c, width sigma) in n pixels from `first` (pixel i spans [i, i+1)),
// with their derivatives by the centre (dc) and by sigma (ds).
inline void pixelShares(double c, double sigma, int first, int n, double* e, double* dc, double* ds) {
    constexpr double kInvSqrt2 = 0.70710678118654752, kInvSqrt2Pi = 0.39894228040143268;
    const double inv = kInvSqrt2 / sigma, norm = kInvSqrt2Pi / sigma;
    double t0 = first - c;
    double x0 = t0 * inv, ex0 = std::exp(-x0 * x0);
    double erf0 = erfWithExp(x0, ex0), g0 = norm * ex0;
    for (int i = 0; i < n; ++i) {
        const double t1 = t0 + 1.0, x1 = t1 * inv, ex1 = std::exp(-x1 * x1);
        const double erf1 = erfWithExp(x1, ex1), g1 = norm * ex1;
        e[i] = 0.5 * (erf1 - erf0);
        dc[i] = g0 - g1;
        ds[i] = -(t1 * g1 - t0 * g0) / sigma;
        t0 = t1;
        erf0 = erf1;
        g0 = g1;
    }
}

} // namespace orrinel
