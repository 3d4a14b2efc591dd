#pragma once
// The simulated star field: a handful of stars of different brightness, fixed on the sky.
//
// The brightest (the natural guide star) sits near the centre of the sensor; the others are
// spread over it, keeping clear of the edges and of each other, with brightness between the
// faintest flux and half the guide star's. Positions are in full-frame sensor pixels at the
// start of the run; the mount moves all of them together, the seeing's image motion moves them
// about (ImageMotion.h). The same seed gives the same field.

#include "sim/SimParams.h"

#include <cstdint>
#include <vector>

namespace orrinel::sim {

struct FieldStar {
    double x = 0.0; // full-frame pixels (pixel i spans [i, i+1))
    double y = 0.0;
    double fluxPerSecond = 0.0; // electrons
};

std::vector<FieldStar> makeStarField(const SkyParams& sky, int width, int height);

// Deterministic Gaussian numbers for the seeing jitter and hot-pixel placement: independent of
// the standard library's distribution implementations, so a seed means the same sky everywhere.
class SimRandom {
public:
    explicit SimRandom(std::uint64_t seed) : state_(seed) {}
    // splitmix64
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform();  // [0, 1)
    double gaussian(); // mean 0, sigma 1

private:
    std::uint64_t state_;
};

// The seed of one of the simulation's random streams, derived from the run's seed so that the
// streams never share a state (whatever the seed, 0 included) and each frame's noise is its own.
enum class SeedStream : std::uint64_t { Seeing = 1, Noise = 2 };
std::uint64_t seedFor(std::uint64_t seed, SeedStream stream, std::uint64_t index = 0);

} // namespace orrinel::sim
