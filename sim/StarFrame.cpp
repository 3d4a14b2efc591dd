#include "sim/StarFrame.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace orrinel::sim {

namespace {

constexpr double kFwhmToSigma = 0.42466090014400953; // 1 / (2 sqrt(2 ln 2))

// Fraction of a unit 1-D Gaussian (centre c, width sigma) falling in pixel i, i.e. on [i, i+1).
// Filled for pixels first..last inclusive; the edges are evaluated once each.
void pixelFractions(double c, double sigma, int first, int last, std::vector<double>& out) {
    out.assign(static_cast<std::size_t>(last - first + 1), 0.0);
    const double k = 1.0 / (std::sqrt(2.0) * sigma);
    double lower = std::erf((first - c) * k);
    for (int i = first; i <= last; ++i) {
        const double upper = std::erf((i + 1 - c) * k);
        out[static_cast<std::size_t>(i - first)] = 0.5 * (upper - lower);
        lower = upper;
    }
}

} // namespace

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
            out[2 * i + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
        }
    }
    return out;
}

Frame renderStarFrame(const FrameSpec& frameSpec, const std::vector<SimStar>& stars,
                      const std::vector<HotPixel>& hotPixels) {
    Frame frame;
    const int width = std::clamp(frameSpec.width, 0, 65536);
    const int height = std::clamp(frameSpec.height, 0, 65536);
    frame.width = width;
    frame.height = height;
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
        const double sigma = star.fwhm * kFwhmToSigma;
        const double sigmaY = (star.fwhmY > 0.0 ? star.fwhmY : star.fwhm) * kFwhmToSigma;
        // Beyond 8 sigma the PSF holds nothing a 16-bit pixel sees.
        const double reach = 8.0 * sigma + 2.0;
        const double reachY = 8.0 * sigmaY + 2.0;
        const int x0 = std::max(0, static_cast<int>(std::floor(star.x - reach)));
        const int x1 = std::min(width - 1, static_cast<int>(std::floor(star.x + reach)));
        const int y0 = std::max(0, static_cast<int>(std::floor(star.y - reachY)));
        const int y1 = std::min(height - 1, static_cast<int>(std::floor(star.y + reachY)));
        if (x0 > x1 || y0 > y1) continue;
        pixelFractions(star.x, sigma, x0, x1, fx);
        pixelFractions(star.y, sigmaY, y0, y1, fy);
        for (int y = y0; y <= y1; ++y) {
            const double rowFlux = star.flux * fy[static_cast<std::size_t>(y - y0)];
            double* row = expected.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            for (int x = x0; x <= x1; ++x)
                row[x] += rowFlux * fx[static_cast<std::size_t>(x - x0)];
        }
    }
    for (const HotPixel& hot : hotPixels) {
        if (hot.x < 0 || hot.y < 0 || hot.x >= width || hot.y >= height || !std::isfinite(hot.electrons))
            continue;
        expected[static_cast<std::size_t>(hot.y) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(hot.x)] += std::max(0.0, hot.electrons);
    }

    const double gain = (std::isfinite(frameSpec.gain) && frameSpec.gain > 0.0) ? frameSpec.gain : 1.0;
    const double readNoise = std::isfinite(frameSpec.readNoise) ? std::max(0.0, frameSpec.readNoise) : 0.0;
    const double offset = std::isfinite(frameSpec.offset) ? frameSpec.offset : 0.0;
    const double maxAdu = frame.bitsPerPixel == 8 ? 255.0 : 65535.0;

    std::mt19937_64 rng(frameSpec.seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    frame.pixels.resize(count);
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
        const double adu = std::nearbyint(electrons / gain + offset);
        frame.pixels[i] = static_cast<std::uint16_t>(std::clamp(adu, 0.0, maxAdu));
    }
    return frame;
}

} // namespace orrinel::sim
