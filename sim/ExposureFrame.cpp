/*
 * Builds one exposure's frame in two passes: expectedElectrons() adds up the noiseless electrons
 * each pixel should collect, then exposeSensorInto() turns them into noisy sensor values packed as
 * the camera's bytes. A raised cancel flag makes either pass stop, and renderExposure() then
 * returns an empty vector. renderExposureFrame() unpacks the same bytes into pixel values.
 */
#include "sim/ExposureFrame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orrinel::sim {

namespace {

// Converts a Gaussian FWHM to its sigma: a FWHM of 2.3548 pixels is a sigma of 1.
constexpr double kFwhmToSigma = 0.42466090014400953; // 1 / (2 sqrt(2 ln 2))

// Expected electrons per pixel: the sky everywhere, each star drawn by the star-frame generator
// on a small stamp of its own (far cheaper than a whole frame per star, and in the generator's
// 16-bit units, so each star gets a unit fine enough for its own peak), then the hot pixels.
std::vector<float> expectedElectrons(const ExposureJob& job, const std::atomic<bool>* cancel) {
    const std::size_t count = static_cast<std::size_t>(job.width) * static_cast<std::size_t>(job.height);
    std::vector<float> electrons(count, static_cast<float>(std::max(job.skyElectrons, 0.0)));
    for (const SimStar& star : job.stars) {
        if (cancel && cancel->load(std::memory_order_relaxed)) return {};
        // The tests are written as negations so that a NaN flux or width is skipped too.
        if (!(star.flux > 0.0) || !std::isfinite(star.x) || !std::isfinite(star.y) || !(star.fwhm > 0.0))
            continue;
        const double sx = star.fwhm * kFwhmToSigma;
        const double sy = (star.fwhmY > 0.0 ? star.fwhmY : star.fwhm) * kFwhmToSigma;
        // Beyond 8 sigma a star holds nothing a 16-bit pixel sees.
        const int x0 = std::max(0, static_cast<int>(std::floor(star.x - 8.0 * sx - 2.0)));
        const int x1 = std::min(job.width - 1, static_cast<int>(std::floor(star.x + 8.0 * sx + 2.0)));
        const int y0 = std::max(0, static_cast<int>(std::floor(star.y - 8.0 * sy - 2.0)));
        const int y1 = std::min(job.height - 1, static_cast<int>(std::floor(star.y + 8.0 * sy + 2.0)));
        // A star wholly off the frame gives an empty range: at x = -50 with sigma 1, x1 =
        // floor(-40) = -40 while x0 = 0.
        if (x0 > x1 || y0 > y1) continue;
        // This is the centre pixel of a Gaussian of this flux, capped at the flux for stars
        // narrower than a pixel. For example, flux 100000 e and FWHM 3 (sigma 1.27) give a peak
        // near 9800 e and a unit near 0.16 e.
        const double peak = star.flux * std::min(1.0, 1.0 / (2.0 * std::numbers::pi * sx * sy));
        const double unit = std::max(peak / 60000.0, 1e-6); // electrons per stamp unit

        // The stamp is bare, with no background, offset or noise and a gain of 1, so it holds only
        // this star's profile; noise is added once, to the whole frame, by exposeSensorInto().
        FrameSpec stamp;
        stamp.width = x1 - x0 + 1;
        stamp.height = y1 - y0 + 1;
        stamp.bitsPerPixel = 16;
        stamp.background = 0.0;
        stamp.readNoise = 0.0;
        stamp.gain = 1.0;
        stamp.offset = 0.0;
        stamp.noise = false;
        SimStar local = star;
        local.x -= x0;
        local.y -= y0;
        // Stamp values multiplied by unit give electrons back in the loop below.
        local.flux /= unit;
        const Frame drawn = renderStarFrame(stamp, {local});
        for (int y = 0; y < stamp.height; ++y) {
            float* row = electrons.data() + static_cast<std::size_t>(y0 + y) * job.width + x0;
            const std::uint16_t* from = drawn.pixels.data() + static_cast<std::size_t>(y) * stamp.width;
            for (int x = 0; x < stamp.width; ++x)
                row[x] += static_cast<float>(from[x] * unit);
        }
    }
    // Hot pixels off the frame or not finite are skipped, and negative ones add nothing.
    for (const HotPixel& hot : job.hotPixels) {
        if (hot.x < 0 || hot.y < 0 || hot.x >= job.width || hot.y >= job.height ||
            !std::isfinite(hot.electrons))
            continue;
        electrons[static_cast<std::size_t>(hot.y) * job.width + hot.x] +=
            static_cast<float>(std::max(0.0, hot.electrons));
    }
    return electrons;
}

} // namespace

std::vector<std::uint8_t> renderExposure(const ExposureJob& job, const std::atomic<bool>* cancel) {
    if (job.width <= 0 || job.height <= 0) return {};
    const std::vector<float> electrons = expectedElectrons(job, cancel);
    if (electrons.empty()) return {};
    std::vector<std::uint8_t> bytes(job.frameBytes());
    if (!exposeSensorInto(electrons.data(), electrons.size(), job.sensor, bytes.data(), cancel)) return {};
    return bytes;
}

Frame renderExposureFrame(const ExposureJob& job) {
    Frame frame;
    frame.width = job.width;
    frame.height = job.height;
    // Any depth other than 8 is treated as 16-bit, as in frameBytes().
    frame.bitsPerPixel = job.sensor.bitsPerPixel == 8 ? 8 : 16;
    const std::vector<std::uint8_t> bytes = renderExposure(job);
    frame.pixels.resize(bytes.size() / static_cast<std::size_t>(frame.bitsPerPixel / 8));
    // An empty render leaves no bytes and so no pixels; each 16-bit value is rebuilt low byte
    // first.
    for (std::size_t i = 0; i < frame.pixels.size(); ++i)
        frame.pixels[i] = frame.bitsPerPixel == 8
                              ? bytes[i]
                              : static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return frame;
}

} // namespace orrinel::sim
