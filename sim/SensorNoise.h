#pragma once
// The sensor's part of a simulated frame: photon (shot) noise, read noise, gain, bias and
// quantisation to 8 or 16 bits, applied to an image of expected electrons.
//
// Fast enough for a 1280x960 frame well inside a 10 Hz loop: shot noise is drawn exactly
// (Poisson, from a table of its distribution function) where fewer than 10 electrons are
// expected and as a Gaussian of the same mean and variance above that, where the two no longer
// differ visibly; one Gaussian draw covers shot and read noise together there; Gaussian numbers
// come from a table of quantiles.

#include "sim/StarFrame.h"

#include <atomic>
#include <cstddef>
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

// The same from `count` expected electrons per pixel, written straight into a camera buffer of
// the model's depth (16-bit values little endian). Checks `cancel` as it goes and answers
// false, leaving the buffer partly written, when it was raised.
bool exposeSensorInto(const float* electrons, std::size_t count, const SensorModel& model, std::uint8_t* out,
                      const std::atomic<bool>* cancel = nullptr);

} // namespace orrinel::sim
