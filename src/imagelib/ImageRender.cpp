#include "imagelib/ImageRender.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orrinel {

QImage displayGrey(const ImageView& view, int cameraBits) {
    if (!view.valid()) return {};
    QImage out(view.width, view.height, QImage::Format_Grayscale8);
    if (out.isNull()) return out;
    double black = 0.0, scale = 1.0 / std::max(view.frames, 1);
    if (cameraBits == 16) {
        const RobustLevel sky = regionLevel(view, {0, 0, view.width - 1, view.height - 1}, 20000);
        std::vector<float> sample;
        const std::size_t count = static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height);
        const std::size_t step = std::max<std::size_t>(1, count / 20000);
        for (std::size_t i = 0; i < count; i += step) sample.push_back(view.pixels[i]);
        const std::size_t k = std::min(sample.size() - 1, static_cast<std::size_t>(0.9995 * sample.size()));
        std::nth_element(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(k), sample.end());
        black = std::max(0.0, sky.level - 2.0 * sky.sigma);
        const double white = std::max<double>(sample[k], black + 16.0 * std::max(sky.sigma, 1.0));
        scale = 255.0 / (white - black);
    }
    for (int y = 0; y < view.height; ++y) {
        uchar* dst = out.scanLine(y);
        const float* src = view.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(view.width);
        for (int x = 0; x < view.width; ++x)
            dst[x] = static_cast<uchar>(std::clamp((src[x] - black) * scale + 0.5, 0.0, 255.0));
    }
    return out;
}

void drawZoom(QPainter& painter, const QImage& grey, int x, int y) {
    painter.fillRect(0, 0, 200, 200, Qt::black);
    if (grey.isNull()) return;
    for (int v = y - 10; v < y + 10; ++v) {
        if (v < 0 || v >= grey.height()) continue;
        const uchar* row = grey.constScanLine(v);
        for (int u = x - 10; u < x + 10; ++u) {
            if (u < 0 || u >= grey.width()) continue;
            const int g = row[u];
            painter.fillRect(100 + (u - x) * 10, 100 + (v - y) * 10, 10, 10, QColor(g, g, g));
        }
    }
}

} // namespace orrinel
