#include "imagelib/ImageView.h"

#include <algorithm>
#include <cmath>

namespace orrinel {

PixelRect clipToImage(const ImageView& view, PixelRect rect) {
    PixelRect r{std::max(rect.x0, 0), std::max(rect.y0, 0), std::min(rect.x1, view.width - 1),
                std::min(rect.y1, view.height - 1)};
    if (r.empty()) return PixelRect{};
    return r;
}

double median(std::vector<float>& sample) {
    if (sample.empty()) return 0.0;
    const std::size_t mid = sample.size() / 2;
    std::nth_element(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(mid), sample.end());
    double m = sample[mid];
    if (sample.size() % 2 == 0) {
        const float below =
            *std::max_element(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(mid));
        m = 0.5 * (m + below);
    }
    return m;
}

RobustLevel robustLevel(std::vector<float>& sample) {
    RobustLevel out;
    if (sample.empty()) return out;
    // Stars and hot pixels only ever add light, so the noise comes from the lower half of the
    // distribution: its mean square distance below the median is sigma^2 for a normal sky. Values
    // more than 5 sigma below (dead pixels) are left out; the first guess is the distance from the
    // median down to the 15.87th percentile.
    out.level = median(sample);
    const std::size_t k = static_cast<std::size_t>(0.1587 * static_cast<double>(sample.size()));
    std::nth_element(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(k), sample.end());
    const double guess = std::max(0.5, out.level - sample[k]);
    double sum = 0.0;
    std::size_t n = 0;
    for (float v : sample) {
        const double d = v - out.level;
        if (d < -5.0 * guess) continue;
        if (d < 0.0) sum += d * d;
        ++n;
    }
    out.sigma = n > 0 ? std::sqrt(2.0 * sum / static_cast<double>(n)) : 0.0;
    return out;
}

RobustLevel regionLevel(const ImageView& view, PixelRect rect, int maxSamples) {
    rect = clipToImage(view, rect);
    if (rect.empty() || !view.valid()) return {};
    const long long area = static_cast<long long>(rect.width()) * rect.height();
    int stride = 1;
    while (area / (static_cast<long long>(stride) * stride) > std::max(maxSamples, 16))
        ++stride;
    std::vector<float> sample;
    sample.reserve(static_cast<std::size_t>(area / (static_cast<long long>(stride) * stride) + 16));
    for (int y = rect.y0; y <= rect.y1; y += stride)
        for (int x = rect.x0; x <= rect.x1; x += stride)
            sample.push_back(view.at(x, y));
    RobustLevel level = robustLevel(sample);
    level.sigma = std::max(level.sigma, noiseFloor(view));
    return level;
}

double noiseFloor(const ImageView& view) {
    return 0.5 * std::sqrt(static_cast<double>(std::max(view.frames, 1)));
}

} // namespace orrinel
