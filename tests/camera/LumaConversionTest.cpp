// Camera pixel formats to 8-bit luminance: which byte is the luminance, row padding, and frames
// that are too short or of a format nobody converts.
#include "camera/LumaConversion.h"

#include <gtest/gtest.h>

#include <vector>

using namespace orrinel;

namespace {

struct Case {
    const char* name;
    std::uint32_t format;
    int bytesPerPixel;
    std::vector<std::uint8_t> pixel0, pixel1; // the bytes of two pixels (a 2 x 1 frame)
    std::uint8_t luma0, luma1;
};

TEST(LumaConversion, EachFormatGivesTheLuminanceOfItsPixels) {
    const Case cases[] = {
        {"GREY", fourcc('G', 'R', 'E', 'Y'), 1, {17}, {200}, 17, 200},
        {"Y16", fourcc('Y', '1', '6', ' '), 2, {0x34, 0x12}, {0xFF, 0xFF}, 0x12, 0xFF},
        {"Y10", fourcc('Y', '1', '0', ' '), 2, {0xFF, 0x03}, {0x00, 0x02}, 0xFF, 0x80},
        {"YUYV", fourcc('Y', 'U', 'Y', 'V'), 2, {10, 128}, {20, 128}, 10, 20},
        {"UYVY", fourcc('U', 'Y', 'V', 'Y'), 2, {128, 10}, {128, 20}, 10, 20},
        {"RGB3", fourcc('R', 'G', 'B', '3'), 3, {255, 0, 0}, {0, 0, 255}, 77, 29},
        {"BGR3", fourcc('B', 'G', 'R', '3'), 3, {255, 0, 0}, {0, 255, 0}, 29, 149},
        {"XR24", fourcc('X', 'R', '2', '4'), 4, {0, 0, 255, 9}, {255, 255, 255, 9}, 77, 255},
        {"RGBP", fourcc('R', 'G', 'B', 'P'), 2, {0x00, 0xF8}, {0x1F, 0x00}, 77, 29},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> data = c.pixel0;
        data.insert(data.end(), c.pixel1.begin(), c.pixel1.end());
        LumaFrame out;
        ASSERT_TRUE(convertToLuma(data.data(), data.size(), c.format, 2, 1, 0, out)) << c.name;
        EXPECT_EQ(out.pixels, std::vector<std::uint8_t>({c.luma0, c.luma1})) << c.name;
    }
}

TEST(LumaConversion, PlanarFormatsTakeTheirFirstPlaneAndRowsSkipTheirPadding) {
    // 2 x 2 YUV 4:2:0 with rows of 4 bytes (2 of padding), then the chroma planes.
    const std::vector<std::uint8_t> yu12 = {1, 2, 99, 99, 3, 4, 99, 99, 128, 128};
    LumaFrame out;
    ASSERT_TRUE(convertToLuma(yu12.data(), yu12.size(), fourcc('Y', 'U', '1', '2'), 2, 2, 4, out));
    EXPECT_EQ(out.width, 2);
    EXPECT_EQ(out.height, 2);
    EXPECT_EQ(out.pixels, std::vector<std::uint8_t>({1, 2, 3, 4}));
}

TEST(LumaConversion, ShortFramesUnknownFormatsAndAbsurdSizesAreRefused) {
    const std::vector<std::uint8_t> data(6, 50);
    LumaFrame out;
    out.width = 7;
    const std::uint32_t yuyv = fourcc('Y', 'U', 'Y', 'V');
    EXPECT_FALSE(convertToLuma(data.data(), data.size(), yuyv, 2, 2, 0, out)); // needs 8 bytes
    EXPECT_FALSE(convertToLuma(data.data(), data.size(), fourcc('M', 'J', 'P', 'G'), 2, 1, 0, out));
    EXPECT_FALSE(convertToLuma(data.data(), data.size(), yuyv, 0, 1, 0, out));
    EXPECT_FALSE(convertToLuma(data.data(), data.size(), yuyv, 2, 1, 3, out)); // row shorter than its pixels
    EXPECT_FALSE(convertToLuma(nullptr, 0, yuyv, 1, 1, 0, out));
    EXPECT_EQ(out.width, 7); // untouched
    EXPECT_FALSE(canConvertToLuma(fourcc('M', 'J', 'P', 'G')));
    EXPECT_TRUE(canConvertToLuma(fourcc('N', 'V', '1', '2')));
    // The last row needs no padding after its pixels.
    EXPECT_TRUE(convertToLuma(data.data(), 6, fourcc('G', 'R', 'E', 'Y'), 2, 2, 4, out));
}

} // namespace
