#pragma once
// One exposure's frame from plain values: what reached the sensor during the exposure (stars,
// sky, hot pixels, in electrons, positions in frame pixels) and how the sensor turned it into
// numbers (SensorModel). renderExposure() depends on nothing but the job, so it may run on any
// thread: the simulator plug-in renders each frame on a worker thread while its exposure runs.

#include "sim/SensorNoise.h"
#include "sim/StarFrame.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orrinel::sim {

struct ExposureJob {
    std::uint64_t id = 0; // tells one job from another (a changed exposure gets a new id)
    int width = 0;        // frame pixels
    int height = 0;
    double skyElectrons = 0.0;       // sky background per pixel over the exposure
    std::vector<SimStar> stars;      // frame pixels; flux in electrons over the exposure
    std::vector<HotPixel> hotPixels; // frame pixels; electrons over the exposure
    SensorModel sensor;              // depth, electrons per ADU, offset, read noise, noise seed

    std::size_t frameBytes() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
               static_cast<std::size_t>(sensor.bitsPerPixel == 8 ? 1 : 2);
    }
};

// The frame as the camera hands it out: frameBytes() bytes, rows top down, 16-bit values little
// endian. Empty when `cancel` was raised before it was done.
std::vector<std::uint8_t> renderExposure(const ExposureJob& job, const std::atomic<bool>* cancel = nullptr);

// The same frame as pixel values (tests).
Frame renderExposureFrame(const ExposureJob& job);

} // namespace orrinel::sim
