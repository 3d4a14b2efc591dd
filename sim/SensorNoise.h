#pragma once
// The sensor's part of a simulated frame: photon (shot) noise, read noise, gain, bias and
// quantisation to 8 or 16 bits, applied to an image of expected electrons.
//
// Fast enough for a 1280x960 frame well inside a 10 Hz loop: shot noise is drawn exactly
// (Poisson) where fewer than 10 electrons are expected and as a Gaussian of the same mean and
// variance above that, where the two no longer differ visibly; one Gaussian draw covers shot
// and read noise together there; Gaussian numbers come from a table of quantiles.

#include "sim/StarFrame.h"

#include <cstdint>

namespace orrinel::sim {

struct SensorModel {
    int bitsPerPixel = 16;  // 8 or 16
    double gain = 1.0;      // electrons per ADU
    double offset = 0.0;    // ADU added before quantisation
    double readNoise = 0.0; // electrons RMS
    bool noise = true;
    std::uint64_t seed = 1;
};

// `expected` holds expected electrons / electronsPerUnit per pixel (an unclipped 16-bit
// rendering); the result has the model's depth, values clamped to it.
Frame exposeSensor(const Frame& expected, double electronsPerUnit, const SensorModel& model);

} // namespace orrinel::sim
