#include "sim/StarField.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orrinel::sim {

std::uint64_t seedFor(std::uint64_t seed, SeedStream stream, std::uint64_t index) {
    // Three rounds of splitmix64, each mixing in one more part.
    const std::uint64_t a = SimRandom(seed).next();
    const std::uint64_t b = SimRandom(a ^ static_cast<std::uint64_t>(stream)).next();
    return SimRandom(b ^ index).next();
}

double SimRandom::uniform() {
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

double SimRandom::gaussian() {
    const double u1 = 1.0 - uniform(); // (0, 1]
    const double u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

std::vector<FieldStar> makeStarField(const SkyParams& sky, int width, int height) {
    std::vector<FieldStar> stars;
    if (sky.stars <= 0) return stars;
    SimRandom random(sky.seed * 0x2545F4914F6CDD1Dull + 7);
    // Slightly off the pixel grid so the centroid is a real sub-pixel measurement.
    stars.push_back({width / 2.0 + 0.37, height / 2.0 - 0.21, sky.guideStarFlux});

    const double margin = std::min({40.0, width / 8.0, height / 8.0});
    const double spacing = std::min(width, height) / 12.0;
    const double brightest = std::max(sky.faintestFlux, sky.guideStarFlux / 2.0);
    for (int i = 1; i < sky.stars; ++i) {
        FieldStar star;
        // A few tries to keep stars apart; a crowded request simply accepts overlaps.
        for (int attempt = 0; attempt < 20; ++attempt) {
            star.x = margin + random.uniform() * (width - 2 * margin);
            star.y = margin + random.uniform() * (height - 2 * margin);
            const bool clear = std::all_of(stars.begin(), stars.end(), [&](const FieldStar& s) {
                return std::hypot(s.x - star.x, s.y - star.y) >= spacing;
            });
            if (clear) break;
        }
        // Log-uniform brightness, like a real field: many faint stars, few bright ones.
        const double lo = std::log(std::max(sky.faintestFlux, 1.0));
        const double hi = std::log(std::max(brightest, 1.0));
        star.fluxPerSecond = std::exp(lo + random.uniform() * (hi - lo));
        stars.push_back(star);
    }
    return stars;
}

} // namespace orrinel::sim
