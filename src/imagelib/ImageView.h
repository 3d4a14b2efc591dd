#pragma once
// A read-only view of the image the measurements work on, and the robust statistics they share.
//
// The frame store hands out an ImageView of its current, dark-subtracted image; the star search
// and the Gaussian fit take one and never modify it, so they are reentrant and can be tested on
// any buffer. Values are the sum of `frames` stacked camera frames in camera units (ADU); pixel
// (i, j) covers [i, i+1) x [j, j+1), so its centre is (i + 0.5, j + 0.5).

#include <cstddef>
#include <limits>
#include <vector>

namespace orrinel {

struct ImageView {
    const float* pixels = nullptr; // dark-subtracted (clamped at 0), row-major
    const float* raw = nullptr;    // the same before dark subtraction, for the saturation test
    int width = 0;
    int height = 0;
    int frames = 1;                                            // camera frames summed into each pixel
    float saturation = std::numeric_limits<float>::infinity(); // raw value at which a pixel is clipped

    bool valid() const { return pixels != nullptr && raw != nullptr && width > 0 && height > 0; }
    float at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
    bool saturatedAt(int x, int y) const {
        return raw[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)] >= saturation;
    }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// Integer rectangle, inclusive bounds.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool empty() const { return x1 < x0 || y1 < y0; }
    int width() const { return empty() ? 0 : x1 - x0 + 1; }
    int height() const { return empty() ? 0 : y1 - y0 + 1; }
};

// The rectangle clipped to the image; empty when they do not overlap.
PixelRect clipToImage(const ImageView& view, PixelRect rect);

// Background level and noise of a sample: the median, and the distance from it down to the 15.87th
// percentile (one sigma of a normal distribution). Stars and hot pixels only raise values, so they
// barely move either figure. The sample is reordered. An empty sample gives {0, 0}.
struct RobustLevel {
    double level = 0.0;
    double sigma = 0.0;
};
RobustLevel robustLevel(std::vector<float>& sample);

// Median of a sample (reordered); 0 for an empty sample.
double median(std::vector<float>& sample);

// Background and noise of a region from an evenly spread sample of at most maxSamples pixels.
RobustLevel regionLevel(const ImageView& view, PixelRect rect, int maxSamples = 1024);

// The smallest noise the measurement trusts: quantisation alone gives 1/sqrt(12) ADU per frame, and
// a flat 8-bit sky would otherwise report a noise of 0 and turn every pixel into a detection.
double noiseFloor(const ImageView& view);

} // namespace orrinel
