#pragma once
// Turns one video frame, in the pixel format the camera delivers, into 8-bit luminance: the
// picture every video driver hands to the image library.
//
// Formats converted here (V4L2 four-character codes): GREY, Y10, Y12, Y16 (the high bits are
// kept), the packed 4:2:2 formats YUYV, YVYU, UYVY, VYUY, the planar and semi-planar YUV formats
// whose first plane is the luminance (YU12, YV12, NV12, NV21, NV16, NV61, 422P), and RGB/BGR in
// 24 and 32 bits and RGB565 (Rec. 601 weights). Everything else (MJPEG, Bayer, ...) is left to
// the capture library, which is asked for planar YUV instead.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orrinel {

struct LumaFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height, row-major
};

// The V4L2 code of four characters, e.g. fourcc('Y','U','Y','V').
constexpr std::uint32_t fourcc(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

bool canConvertToLuma(std::uint32_t pixelFormat);

// Converts `bytes` bytes of a frame of width x height in `pixelFormat` whose rows are
// `bytesPerLine` apart (0: packed) into `out` (resized to width x height). False, with `out`
// untouched, for an unknown format, a size outside 1..32767 or too few bytes.
bool convertToLuma(const std::uint8_t* data, std::size_t bytes, std::uint32_t pixelFormat, int width,
                   int height, int bytesPerLine, LumaFrame& out);

} // namespace orrinel
