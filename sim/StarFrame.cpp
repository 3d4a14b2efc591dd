/*
 * Renders a simulated star frame in two passes. The first fills a buffer of expected electrons per
 * pixel: the sky background, then each star's PSF integrated over pixels, then hot pixels. The
 * second turns each expectation into a noisy ADU value. Gaussian stars are separable, so
 * pixelFractions fills one row and one column of per-pixel shares and their products give each
 * pixel. Moffat stars are not separable, so addMoffat integrates every pixel in 2-D with
 * Gauss-Legendre points from a table built on the first call. cosmicTrack turns a straight path
 * into HotPixel deposits that the renderer adds like any hot pixel.
 */
#include "sim/StarFrame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <random>

namespace orrinel::sim {

namespace {

// A 3-pixel FWHM gives a sigma of about 1.27 pixels.
constexpr double kFwhmToSigma = 0.42466090014400953; // 1 / (2 sqrt(2 ln 2))

// Fraction of a unit 1-D Gaussian (centre c, width sigma) falling in pixel i, i.e. on [i, i+1).
// Filled for pixels first..last inclusive; the edges are evaluated once each.
void pixelFractions(double c, double sigma, int first, int last, std::vector<double>& out) {
    out.assign(static_cast<std::size_t>(last - first + 1), 0.0);
    // With k = 1/(sqrt 2 sigma), erf((x - c) k) is twice the Gaussian's cumulative share up to x,
    // minus one.
    const double k = 1.0 / (std::sqrt(2.0) * sigma);
    // Carrying each upper edge over as the next lower edge needs one erf per pixel boundary. The
    // shares sum to below 1 when the range cuts the wings off.
    double lower = std::erf((first - c) * k);
    for (int i = first; i <= last; ++i) {
        const double upper = std::erf((i + 1 - c) * k);
        out[static_cast<std::size_t>(i - first)] = 0.5 * (upper - lower);
        lower = upper;
    }
}

// Gauss-Legendre nodes and weights on [0, 1] for n points.
struct Quadrature {
    std::vector<double> node, weight;
};

// Returns the n-point rule with n clamped to 1..8. Entry 0 of the table stays empty because the
// clamp never selects it.
const Quadrature& gaussLegendre(int n) {
    static const std::array<Quadrature, 9> table = [] {
        std::array<Quadrature, 9> t;
        for (int m = 1; m <= 8; ++m)
            for (int k = 0; k < m; ++k) {
                // Newton's method on the Legendre polynomial P_m from the usual first guess.
                double z = std::cos(std::numbers::pi * (k + 0.75) / (m + 0.5)), dp = 1.0;
                // Stops once a Newton step falls below 1e-15, or after 100 rounds.
                for (int it = 0; it < 100; ++it) {
                    double p0 = 1.0, p1 = z;
                    // The three-term recurrence j P_j = (2j-1) z P_(j-1) - (j-1) P_(j-2) leaves
                    // P_m in p1 and P_(m-1) in p0.
                    for (int j = 2; j <= m; ++j) {
                        const double p2 = ((2.0 * j - 1.0) * z * p1 - (j - 1.0) * p0) / j;
                        p0 = p1;
                        p1 = p2;
                    }
                    // P_m' = m (z P_m - P_(m-1)) / (z^2 - 1). dp is kept after the loop because
                    // the weight needs it at the converged root.
                    dp = m * (z * p1 - p0) / (z * z - 1.0);
                    const double step = p1 / dp;
                    z -= step;
                    if (std::fabs(step) < 1e-15) break;
                }
                // Mapping [-1, 1] onto [0, 1] by t = (1 - z)/2 halves the usual weight 2/((1 -
                // z^2) P'^2). The weights of each rule therefore sum to 1.
                t[static_cast<std::size_t>(m)].node.push_back(0.5 * (1.0 - z));
                t[static_cast<std::size_t>(m)].weight.push_back(1.0 / ((1.0 - z * z) * dp * dp));
            }
        return t;
    }();
    return table[static_cast<std::size_t>(std::clamp(n, 1, 8))];
}

// Adds a Moffat star's expected electrons. The profile is integrated over each pixel with
// Gauss-Legendre points, more of them near the core where it bends within a pixel; the wings are
// drawn out to where less than 1e-4 of the flux lies beyond (at most 60 FWHM).
void addMoffat(const SimStar& star, int width, int height, std::vector<double>& expected) {
    const double beta = star.beta;
    // For a Moffat profile, FWHM = 2 alpha sqrt(2^(1/beta) - 1). With beta 3 and FWHM 3, alpha is
    // about 2.94. The profile is round: fwhmY does not enter it.
    const double alpha = star.fwhm / (2.0 * std::sqrt(std::pow(2.0, 1.0 / beta) - 1.0));
    // The profile integrates to pi alpha^2 / (beta - 1) over the plane, so this scale makes the
    // star's total equal flux. It needs beta > 1, which the caller checks.
    const double norm = star.flux * (beta - 1.0) / (std::numbers::pi * alpha * alpha);
    // The share of flux beyond r is (1 + r^2/alpha^2)^(1 - beta). For beta 3 and alpha 2.94,
    // setting this to 1e-4 gives about 29.3, so reach is about 30.3 pixels.
    const double reach =
        std::min(alpha * std::sqrt(std::pow(1e-4, 1.0 / (1.0 - beta)) - 1.0), 60.0 * star.fwhm) + 1.0;
    const int x0 = std::max(0, static_cast<int>(std::floor(star.x - reach)));
    const int x1 = std::min(width - 1, static_cast<int>(std::floor(star.x + reach)));
    const int y0 = std::max(0, static_cast<int>(std::floor(star.y - reach)));
    const int y1 = std::min(height - 1, static_cast<int>(std::floor(star.y + reach)));
    const double inv2 = 1.0 / (alpha * alpha);
    for (int y = y0; y <= y1; ++y) {
        double* row = expected.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        // The distance from the star's centre to the nearest edge of this pixel row; it is 0 when
        // the centre lies within the row.
        const double ny = std::max(0.0, std::max(y - star.y, star.y - (y + 1)));
        for (int x = x0; x <= x1; ++x) {
            const double nx = std::max(0.0, std::max(x - star.x, star.x - (x + 1)));
            const double near = std::hypot(nx, ny) / alpha;
            // An 8x8 grid is used within 2 alpha of the centre, 4x4 out to 6 alpha, and 2x2
            // beyond.
            const Quadrature& q = gaussLegendre(near < 2.0 ? 8 : near < 6.0 ? 4 : 2);
            double sum = 0.0;
            for (std::size_t j = 0; j < q.node.size(); ++j) {
                const double dy = y + q.node[j] - star.y;
                double line = 0.0;
                for (std::size_t i = 0; i < q.node.size(); ++i) {
                    const double dx = x + q.node[i] - star.x;
                    line += q.weight[i] * std::pow(1.0 + (dx * dx + dy * dy) * inv2, -beta);
                }
                sum += q.weight[j] * line;
            }
            // The weights sum to 1, so sum is the profile's mean over the unit pixel; norm times
            // that is the pixel's electrons.
            row[x] += norm * sum;
        }
    }
}

} // namespace

std::vector<HotPixel> cosmicTrack(double x0, double y0, double x1, double y1, double electronsPerPixel) {
    std::vector<HotPixel> out;
    // The negated comparison also rejects a NaN electronsPerPixel.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) ||
        !(electronsPerPixel > 0.0))
        return out;
    const double length = std::hypot(x1 - x0, y1 - y0);
    // Overlong paths give no deposit, which caps the steps at about 6.4 million.
    if (length > 1e5) return out;
    // Fine steps along the path; each step's share goes to the pixel it lies in.
    const int steps = std::max(1, static_cast<int>(std::ceil(length * 64.0)));
    // Keyed by (row, column), so the result is sorted row by row with one entry per pixel. Pixels
    // off any frame are kept here; renderStarFrame skips them.
    std::map<std::pair<int, int>, double> deposit;
    for (int k = 0; k < steps; ++k) {
        const double t = (k + 0.5) / steps;
        const int px = static_cast<int>(std::floor(x0 + t * (x1 - x0)));
        const int py = static_cast<int>(std::floor(y0 + t * (y1 - y0)));
        // The total deposit is electronsPerPixel times the length. A zero-length track puts a
        // negligible 1e-9 share into one pixel.
        deposit[{py, px}] += electronsPerPixel * std::max(length, 1e-9) / steps;
    }
    for (const auto& [at, electrons] : deposit)
        out.push_back({at.second, at.first, electrons});
    return out;
}

std::vector<std::uint8_t> Frame::bytes() const {
    std::vector<std::uint8_t> out;
    if (bitsPerPixel == 8) {
        out.resize(pixels.size());
        for (std::size_t i = 0; i < pixels.size(); ++i)
            out[i] = static_cast<std::uint8_t>(pixels[i] & 0xFF);
    } else {
        out.resize(pixels.size() * 2);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            out[2 * i] = static_cast<std::uint8_t>(pixels[i] & 0xFF);
            // The high byte follows the low one: little endian.
            out[2 * i + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
        }
    }
    return out;
}

Frame renderStarFrame(const FrameSpec& frameSpec, const std::vector<SimStar>& stars,
                      const std::vector<HotPixel>& hotPixels) {
    Frame frame;
    // A width or height of 0 or below gives an empty frame with no pixels.
    const int width = std::clamp(frameSpec.width, 0, 65536);
    const int height = std::clamp(frameSpec.height, 0, 65536);
    frame.width = width;
    frame.height = height;
    // Any depth other than 8 renders as 16 bits.
    frame.bitsPerPixel = frameSpec.bitsPerPixel == 8 ? 8 : 16;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (count == 0) return frame;

    // Expected electrons per pixel.
    const double background = std::isfinite(frameSpec.background) ? std::max(0.0, frameSpec.background) : 0.0;
    std::vector<double> expected(count, background);
    std::vector<double> fx, fy;
    for (const SimStar& star : stars) {
        if (!(star.flux > 0.0) || !std::isfinite(star.x) || !std::isfinite(star.y) || !(star.fwhm > 0.0))
            continue;
        // A beta of 1 or less, including the default 0, selects the Gaussian profile.
        if (star.beta > 1.0 && std::isfinite(star.beta)) {
            addMoffat(star, width, height, expected);
            continue;
        }
        const double sigma = star.fwhm * kFwhmToSigma;
        // A zero, negative or NaN fwhmY falls back to fwhm.
        const double sigmaY = (star.fwhmY > 0.0 ? star.fwhmY : star.fwhm) * kFwhmToSigma;
        // Beyond 8 sigma the PSF holds nothing a 16-bit pixel sees.
        const double reach = 8.0 * sigma + 2.0;
        const double reachY = 8.0 * sigmaY + 2.0;
        const int x0 = std::max(0, static_cast<int>(std::floor(star.x - reach)));
        const int x1 = std::min(width - 1, static_cast<int>(std::floor(star.x + reach)));
        const int y0 = std::max(0, static_cast<int>(std::floor(star.y - reachY)));
        const int y1 = std::min(height - 1, static_cast<int>(std::floor(star.y + reachY)));
        // The window lies wholly outside the frame.
        if (x0 > x1 || y0 > y1) continue;
        pixelFractions(star.x, sigma, x0, x1, fx);
        pixelFractions(star.y, sigmaY, y0, y1, fy);
        for (int y = y0; y <= y1; ++y) {
            // Separability: each pixel gets flux times its row share times its column share.
            const double rowFlux = star.flux * fy[static_cast<std::size_t>(y - y0)];
            double* row = expected.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            for (int x = x0; x <= x1; ++x)
                row[x] += rowFlux * fx[static_cast<std::size_t>(x - x0)];
        }
    }
    for (const HotPixel& hot : hotPixels) {
        // Negative electrons are treated as 0 by the max below.
        if (hot.x < 0 || hot.y < 0 || hot.x >= width || hot.y >= height || !std::isfinite(hot.electrons))
            continue;
        expected[static_cast<std::size_t>(hot.y) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(hot.x)] += std::max(0.0, hot.electrons);
    }

    const double gain = (std::isfinite(frameSpec.gain) && frameSpec.gain > 0.0) ? frameSpec.gain : 1.0;
    const double readNoise = std::isfinite(frameSpec.readNoise) ? std::max(0.0, frameSpec.readNoise) : 0.0;
    const double offset = std::isfinite(frameSpec.offset) ? frameSpec.offset : 0.0;
    const double maxAdu = frame.bitsPerPixel == 8 ? 255.0 : 65535.0;

    // The engine's sequence is fixed by the standard. The values drawn through the normal and
    // Poisson distributions depend on the standard library in use.
    std::mt19937_64 rng(frameSpec.seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    frame.pixels.resize(count);
    // Each pixel draws its photon noise and then its read noise in order. Any change in the number
    // or order of draws shifts the noise of every later pixel for the same seed.
    for (std::size_t i = 0; i < count; ++i) {
        double electrons = expected[i];
        if (frameSpec.noise) {
            // Poisson draws above ~1e7 would only cost time; the normal limit is exact enough there.
            if (electrons > 1e7) {
                electrons += std::sqrt(electrons) * normal(rng);
            } else if (electrons > 0.0) {
                std::poisson_distribution<long long> poisson(electrons);
                electrons = static_cast<double>(poisson(rng));
            }
            if (readNoise > 0.0) electrons += readNoise * normal(rng);
        }
        // With 6400 electrons, gain 64 and offset 8, this gives 108 ADU. With 300 electrons, gain
        // 1 and offset 100, it gives 400.
        const double adu = std::nearbyint(electrons / gain + offset);
        // The clamp models saturation at the top and floors read-noise dips below zero at 0.
        frame.pixels[i] = static_cast<std::uint16_t>(std::clamp(adu, 0.0, maxAdu));
    }
    return frame;
}

} // namespace orrinel::sim
