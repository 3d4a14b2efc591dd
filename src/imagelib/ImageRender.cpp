#include "imagelib/ImageRender.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orrinel {

namespace {

constexpr int kStretchSamples = 16384;

// The same arithmetic as the vector loop below, so every path gives the same grey.
inline std::uint32_t greyOf(float v, float black, float scale) {
    float g = v * scale + (0.5f - black * scale);
    g = std::min(std::max(g, 0.0f), 255.0f);
    return static_cast<std::uint32_t>(static_cast<int>(g));
}

// One row to RGB32.
void convertRow(const float* src, std::uint32_t* dst, int n, float black, float scale) {
    int i = 0;
#if defined(__SSE2__)
    // Sixteen pixels at a time: the saturating packs clamp to 0..255 (after the float min keeps the
    // conversion in range), the unpacks copy the grey byte into blue, green and red.
    const __m128 mul = _mm_set1_ps(scale);
    const __m128 add = _mm_set1_ps(0.5f - black * scale);
    const __m128 top = _mm_set1_ps(255.0f);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 16 <= n; i += 16) {
        __m128i q[4];
        for (int k = 0; k < 4; ++k) {
            const __m128 v = _mm_loadu_ps(src + i + 4 * k);
            q[k] = _mm_cvttps_epi32(_mm_min_ps(_mm_add_ps(_mm_mul_ps(v, mul), add), top));
        }
        const __m128i g = _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3]));
        const __m128i lo = _mm_unpacklo_epi8(g, g), hi = _mm_unpackhi_epi8(g, g);
        __m128i* out = reinterpret_cast<__m128i*>(dst + i);
        _mm_storeu_si128(out + 0, _mm_or_si128(_mm_unpacklo_epi16(lo, lo), alpha));
        _mm_storeu_si128(out + 1, _mm_or_si128(_mm_unpackhi_epi16(lo, lo), alpha));
        _mm_storeu_si128(out + 2, _mm_or_si128(_mm_unpacklo_epi16(hi, hi), alpha));
        _mm_storeu_si128(out + 3, _mm_or_si128(_mm_unpackhi_epi16(hi, hi), alpha));
    }
#endif
    for (; i < n; ++i) {
        const std::uint32_t g = greyOf(src[i], black, scale);
        dst[i] = 0xFF000000u | g | (g << 8) | (g << 16);
    }
}

} // namespace

DisplayStretch displayStretch(const ImageView& view, int cameraBits) {
    DisplayStretch out;
    if (!view.valid()) return out;
    out.scale = 1.0f / static_cast<float>(std::max(view.frames, 1));
    if (cameraBits != 16) return out;
    // An evenly spread grid of about kStretchSamples pixels, offset by half a step from the edges.
    const long long area = static_cast<long long>(view.width) * view.height;
    int stride = 1;
    while (area / (static_cast<long long>(stride) * stride) > kStretchSamples)
        ++stride;
    std::vector<float> sample;
    sample.reserve(static_cast<std::size_t>(area / (static_cast<long long>(stride) * stride) + 16));
    for (int y = std::min(stride / 2, view.height - 1); y < view.height; y += stride) {
        const float* row = view.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(view.width);
        for (int x = std::min(stride / 2, view.width - 1); x < view.width; x += stride)
            sample.push_back(row[x]);
    }
    // The sky needs far fewer pixels than the bright end: every fourth one of the sample.
    std::vector<float> skySample;
    skySample.reserve(sample.size() / 4 + 1);
    for (std::size_t i = 0; i < sample.size(); i += 4)
        skySample.push_back(sample[i]);
    RobustLevel sky = robustLevel(skySample);
    sky.sigma = std::max(sky.sigma, noiseFloor(view));
    const double black = std::max(0.0, sky.level - 2.0 * sky.sigma);
    // White is the 99.95th percentile, but never closer than 16 sigma above black; only the few
    // pixels above that floor need ordering.
    double white = black + 16.0 * std::max(sky.sigma, 1.0);
    const std::size_t rank =
        sample.size() - 1 -
        std::min(sample.size() - 1, static_cast<std::size_t>(0.9995 * static_cast<double>(sample.size())));
    std::vector<float> bright;
    for (float v : sample)
        if (v > white) bright.push_back(v);
    if (bright.size() > rank) {
        std::nth_element(bright.begin(), bright.begin() + static_cast<std::ptrdiff_t>(rank), bright.end(),
                         std::greater<float>());
        white = bright[rank];
    }
    out.black = static_cast<float>(black);
    out.scale = static_cast<float>(255.0 / (white - black));
    return out;
}

bool renderRgb32(const ImageView& view, const DisplayStretch& stretch, double factor, QImage& target) {
    if (!view.valid() || target.isNull() || target.format() != QImage::Format_RGB32) return false;
    if (!(std::isfinite(factor) && factor > 0.0)) return false;
    const int tw = target.width(), th = target.height();
    const std::size_t w = static_cast<std::size_t>(view.width);
    if (tw == view.width && th == view.height && factor == 1.0) {
        for (int y = 0; y < th; ++y)
            convertRow(view.pixels + static_cast<std::size_t>(y) * w,
                       reinterpret_cast<std::uint32_t*>(target.scanLine(y)), tw, stretch.black,
                       stretch.scale);
        return true;
    }
    // Any other size: each target pixel shows the image pixel under its centre. A row of the image
    // is converted once and then picked from; target rows showing the same image row are copies.
    std::vector<int> column(static_cast<std::size_t>(tw));
    for (int i = 0; i < tw; ++i)
        column[static_cast<std::size_t>(i)] =
            std::clamp(static_cast<int>(std::floor((i + 0.5) / factor)), 0, view.width - 1);
    std::vector<std::uint32_t> converted(w);
    int lastRow = -1;
    std::uint32_t* lastDst = nullptr;
    for (int y = 0; y < th; ++y) {
        std::uint32_t* dst = reinterpret_cast<std::uint32_t*>(target.scanLine(y));
        const int sy = std::clamp(static_cast<int>(std::floor((y + 0.5) / factor)), 0, view.height - 1);
        if (sy == lastRow && lastDst != nullptr) {
            std::memcpy(dst, lastDst, static_cast<std::size_t>(tw) * sizeof(std::uint32_t));
            continue;
        }
        convertRow(view.pixels + static_cast<std::size_t>(sy) * w, converted.data(), view.width,
                   stretch.black, stretch.scale);
        for (int i = 0; i < tw; ++i)
            dst[i] = converted[static_cast<std::size_t>(column[static_cast<std::size_t>(i)])];
        lastRow = sy;
        lastDst = dst;
    }
    return true;
}

QImage displayGrey(const ImageView& view, const DisplayStretch& stretch) {
    if (!view.valid()) return {};
    QImage out(view.width, view.height, QImage::Format_Grayscale8);
    if (out.isNull()) return out;
    for (int y = 0; y < view.height; ++y) {
        uchar* dst = out.scanLine(y);
        const float* src = view.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(view.width);
        for (int x = 0; x < view.width; ++x)
            dst[x] = static_cast<uchar>(greyOf(src[x], stretch.black, stretch.scale));
    }
    return out;
}

void drawZoom(QPainter& painter, const ImageView& view, const DisplayStretch& stretch, int x, int y) {
    painter.fillRect(0, 0, 200, 200, Qt::black);
    // Far-away centres show nothing; the check also keeps the offsets below from overflowing.
    if (!view.valid() || x < -10 || y < -10 || x > view.width + 10 || y > view.height + 10) return;
    for (int v = y - 10; v < y + 10; ++v) {
        if (v < 0 || v >= view.height) continue;
        for (int u = x - 10; u < x + 10; ++u) {
            if (u < 0 || u >= view.width) continue;
            const int g = static_cast<int>(greyOf(view.at(u, v), stretch.black, stretch.scale));
            painter.fillRect(100 + (u - x) * 10, 100 + (v - y) * 10, 10, 10, QColor(g, g, g));
        }
    }
}

} // namespace orrinel
