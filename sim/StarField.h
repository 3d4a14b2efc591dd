#pragma once
// The simulated star field: a handful of stars of different brightness, fixed on the sky.
//
// The brightest (the natural guide star) sits near the centre of the sensor; the others are
// spread over it, keeping clear of the edges and of each other, with brightness between the
// faintest flux and half the guide star's. Positions are in full-frame sensor pixels at the
// start of the run; the mount moves all of them together. Seeing adds an independent Gaussian
// jitter to every star in every frame. The same seed gives the same field and the same jitter.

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
    std::uint64_t next();
    double uniform();  // [0, 1)
    double gaussian(); // mean 0, sigma 1

private:
    std::uint64_t state_;
};

} // namespace orrinel::sim
