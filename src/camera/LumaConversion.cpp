/*
 * Maps a V4L2 pixel format to one of a few byte layouts and converts each frame row by row into
 * 8-bit luminance. Grey and planar rows are copied, packed 4:2:2 takes every second byte, 16-bit
 * grey is shifted down, and RGB is weighted from its colour bytes. Every size check runs before
 * the output frame is touched, so a refused frame leaves it as it was.
 */
#include "camera/LumaConversion.h"

#include <linux/videodev2.h>

#include <cstring>

namespace orrinel {
namespace {

enum class Layout { None, Grey8, Grey16, Packed422, FirstPlane, Rgb, Rgb565 };

// r, g and b are the byte offsets of each colour within one Rgb pixel.
struct FormatInfo {
    Layout layout = Layout::None;
    int bytesPerPixel = 1; // of the luminance (or only) plane
    int lumaOffset = 0;    // Packed422: byte of Y within each pair's first pixel
    int shift = 0;         // Grey16: right shift down to 8 bits
    int r = 0, g = 0, b = 0;
};

FormatInfo formatInfo(std::uint32_t f) {
    switch (f) {
    case V4L2_PIX_FMT_GREY:
        return {Layout::Grey8, 1};
    // Y10, Y12 and Y16 hold 16-bit little-endian samples, shifted right by 2, 4 and 8 so their top
    // 8 significant bits remain, e.g. a Y12 value of 4095 gives 255.
    case V4L2_PIX_FMT_Y10:
        return {Layout::Grey16, 2, 0, 2};
    case V4L2_PIX_FMT_Y12:
        return {Layout::Grey16, 2, 0, 4};
    case V4L2_PIX_FMT_Y16:
        return {Layout::Grey16, 2, 0, 8};
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_YVYU:
        // YUYV and YVYU start each pixel pair with Y, while UYVY and VYUY start it with a chroma
        // byte, hence offset 0 or 1.
        return {Layout::Packed422, 2, 0};
    case V4L2_PIX_FMT_UYVY:
    case V4L2_PIX_FMT_VYUY:
        return {Layout::Packed422, 2, 1};
    case V4L2_PIX_FMT_YUV420:
    case V4L2_PIX_FMT_YVU420:
    case V4L2_PIX_FMT_NV12:
    case V4L2_PIX_FMT_NV21:
    case V4L2_PIX_FMT_NV16:
    case V4L2_PIX_FMT_NV61:
    case V4L2_PIX_FMT_YUV422P:
        // Only the first plane is read, so the chroma planes after it need not fit in the byte
        // count checked below.
        return {Layout::FirstPlane, 1};
    case V4L2_PIX_FMT_RGB24:
        return {Layout::Rgb, 3, 0, 0, 0, 1, 2};
    case V4L2_PIX_FMT_BGR24:
        return {Layout::Rgb, 3, 0, 0, 2, 1, 0};
    case V4L2_PIX_FMT_BGR32:
    case V4L2_PIX_FMT_ABGR32:
    case V4L2_PIX_FMT_XBGR32:
        return {Layout::Rgb, 4, 0, 0, 2, 1, 0};
    case V4L2_PIX_FMT_RGB32:
    case V4L2_PIX_FMT_ARGB32:
    case V4L2_PIX_FMT_XRGB32:
        return {Layout::Rgb, 4, 0, 0, 1, 2, 3};
    case V4L2_PIX_FMT_BGRA32:
    case V4L2_PIX_FMT_BGRX32:
        return {Layout::Rgb, 4, 0, 0, 3, 2, 1};
    case V4L2_PIX_FMT_RGBA32:
    case V4L2_PIX_FMT_RGBX32:
        return {Layout::Rgb, 4, 0, 0, 0, 1, 2};
    case V4L2_PIX_FMT_RGB565:
        return {Layout::Rgb565, 2};
    default:
        return {};
    }
}

// Rec. 601 luminance in integers: (77 R + 150 G + 29 B + 128) / 256.
inline std::uint8_t luma(unsigned r, unsigned g, unsigned b) {
    // The weights add up to 256, so white 255, 255, 255 gives (65280 + 128) >> 8 = 255 and the
    // result never exceeds a byte.
    return static_cast<std::uint8_t>((77 * r + 150 * g + 29 * b + 128) >> 8);
}

} // namespace

bool canConvertToLuma(std::uint32_t pixelFormat) {
    return formatInfo(pixelFormat).layout != Layout::None;
}

bool convertToLuma(const std::uint8_t* data, std::size_t bytes, std::uint32_t pixelFormat, int width,
                   int height, int bytesPerLine, LumaFrame& out) {
    const FormatInfo info = formatInfo(pixelFormat);
    if (info.layout == Layout::None || data == nullptr) return false;
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return false;
    const std::size_t packed = static_cast<std::size_t>(width) * static_cast<std::size_t>(info.bytesPerPixel);
    const std::size_t stride = bytesPerLine > 0 ? static_cast<std::size_t>(bytesPerLine) : packed;
    // Rows are bytesPerLine apart when it is given, else packed; e.g. 640-wide YUYV packs 1280
    // bytes a row, and 480 rows then need at least 1280 × 479 + 1280 = 614400 bytes.
    if (stride < packed) return false;
    // The last row needs only its own pixels, not the padding after them.
    if (bytes < stride * static_cast<std::size_t>(height - 1) + packed) return false;

    const auto w = static_cast<std::size_t>(width);
    out.width = width;
    out.height = height;
    out.pixels.resize(w * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = data + stride * static_cast<std::size_t>(y);
        std::uint8_t* dst = out.pixels.data() + w * static_cast<std::size_t>(y);
        switch (info.layout) {
        case Layout::Grey8:
        case Layout::FirstPlane:
            std::memcpy(dst, row, w);
            break;
        case Layout::Grey16:
            for (std::size_t x = 0; x < w; ++x) {
                const unsigned v = static_cast<unsigned>(row[2 * x]) | static_cast<unsigned>(row[2 * x + 1])
                                                                           << 8;
                const unsigned v8 = v >> info.shift;
                // Samples above the format's range would exceed 255 after the shift and are
                // clamped, e.g. a Y10 sample of 2000 gives 500, stored as 255.
                dst[x] = static_cast<std::uint8_t>(v8 > 255 ? 255 : v8);
            }
            break;
        case Layout::Packed422:
            for (std::size_t x = 0; x < w; ++x)
                dst[x] = row[2 * x + static_cast<std::size_t>(info.lumaOffset)];
            break;
        case Layout::Rgb: {
            const auto n = static_cast<std::size_t>(info.bytesPerPixel);
            for (std::size_t x = 0; x < w; ++x) {
                const std::uint8_t* p = row + n * x;
                dst[x] = luma(p[info.r], p[info.g], p[info.b]);
            }
            break;
        }
        case Layout::Rgb565:
            for (std::size_t x = 0; x < w; ++x) {
                const unsigned v = static_cast<unsigned>(row[2 * x]) | static_cast<unsigned>(row[2 * x + 1])
                                                                           << 8;
                const unsigned r5 = v >> 11, g6 = (v >> 5) & 0x3F, b5 = v & 0x1F;
                // Each 5- or 6-bit field is widened to 8 bits by repeating its top bits, so 31
                // becomes 255 and 0 stays 0; the 16-bit pixel is read little-endian.
                dst[x] = luma((r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2));
            }
            break;
        case Layout::None:
            break;
        }
    }
    return true;
}

} // namespace orrinel
