// Frames in, stacked and dark-subtracted image out: the arithmetic the measurements rely on.
#include "ImageLibFixture.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace orrinel;
using orrinel::test::loadFrame;

namespace {

sim::Frame flat(int w, int h, int bits, std::uint16_t value) {
    sim::Frame f;
    f.width = w;
    f.height = h;
    f.bitsPerPixel = bits;
    f.pixels.assign(static_cast<std::size_t>(w * h), value);
    return f;
}

} // namespace

TEST(FrameStore, OpenRejectsAbsurdSizesAndDepths) {
    struct Case {
        int w, h, bits;
        ImageStatus expected;
    };
    const Case cases[] = {{1, 1, 8, ImageStatus::Ok},           {8192, 1, 16, ImageStatus::Ok},
                          {0, 10, 16, ImageStatus::BadSize},    {10, -1, 16, ImageStatus::BadSize},
                          {8193, 10, 16, ImageStatus::BadSize}, {10, 10, 12, ImageStatus::BadDepth}};
    for (const Case& c : cases) {
        ImageLib lib;
        EXPECT_EQ(lib.OpenStack(c.w, c.h, c.bits), c.expected) << c.w << "x" << c.h << "x" << c.bits;
    }
}

TEST(FrameStore, CameraBufferIsLittleEndianAndTakenAtTheNextCall) {
    ImageLib lib;
    ASSERT_EQ(lib.OpenStack(3, 2, 16), ImageStatus::Ok);
    ASSERT_EQ(lib.GetBufSize(), 12u);
    std::uint8_t* buf = lib.GetBufPointer(true);
    ASSERT_NE(buf, nullptr);
    for (int i = 0; i < 6; ++i) {
        buf[2 * i] = static_cast<std::uint8_t>(0x10 + i);
        buf[2 * i + 1] = 0x01;
    }
    // Taken by the first reader: the area sum sees 0x0110 + ... + 0x0115.
    EXPECT_DOUBLE_EQ(lib.CalcAreaHell(1.5f, 1.0f, 10.0f), 6 * 0x0110 + 15);
}

TEST(FrameStore, StackingSumsWithoutOverflowAndDarkIsSubtractedPerFrame) {
    ImageLib lib;
    loadFrame(lib, flat(4, 4, 16, 60000));
    loadFrame(lib, flat(4, 4, 16, 60000), false);
    loadFrame(lib, flat(4, 4, 16, 60000), false);
    EXPECT_EQ(lib.stackedFrames(), 3);
    EXPECT_DOUBLE_EQ(lib.CalcAreaHell(2, 2, 0.8f), 4 * 60000.0); // per frame, no wrap at 65535

    // Dark taken from a one-frame image of 1000, then a stack of 3 frames of 1500: 3 x 500 left.
    loadFrame(lib, flat(4, 4, 16, 1000));
    ASSERT_TRUE(lib.MakeDarkFrame());
    loadFrame(lib, flat(4, 4, 16, 1500));
    loadFrame(lib, flat(4, 4, 16, 1500), false);
    loadFrame(lib, flat(4, 4, 16, 1500), false);
    EXPECT_DOUBLE_EQ(lib.CalcAreaHell(2, 2, 0.8f), 4 * 500.0);

    // A frame darker than the dark is clamped at 0, not wrapped.
    loadFrame(lib, flat(4, 4, 16, 200));
    EXPECT_DOUBLE_EQ(lib.CalcAreaHell(2, 2, 0.8f), 0.0);
    lib.DeleteDarkFrame();
    EXPECT_DOUBLE_EQ(lib.CalcAreaHell(2, 2, 0.8f), 4 * 200.0);
}

TEST(FrameStore, NewSizeDropsImageAndDark) {
    ImageLib lib;
    loadFrame(lib, flat(4, 4, 16, 100));
    ASSERT_TRUE(lib.MakeDarkFrame());
    ASSERT_EQ(lib.OpenStack(8, 8, 16), ImageStatus::Ok);
    EXPECT_FALSE(lib.hasDarkFrame());
    EXPECT_EQ(lib.stackedFrames(), 0);
    EXPECT_FALSE(lib.MakeDarkFrame()); // nothing loaded at the new size
    EXPECT_FALSE(lib.StackImage());
}

TEST(FrameStore, GetLineLoadsRowsAndRejectsBadRows) {
    ImageLib lib;
    ASSERT_EQ(lib.OpenStack(4, 3, 16), ImageStatus::Ok);
    const std::uint16_t row[4] = {1, 2, 3, 4};
    for (int y = 0; y < 3; ++y)
        ASSERT_EQ(lib.GetLine(row, 4, y, true), ImageStatus::Ok);
    EXPECT_EQ(lib.GetLine(row, 4, 3, true), ImageStatus::BadArgument);
    EXPECT_EQ(lib.GetLine(row, 4, -1, true), ImageStatus::BadArgument);
    EXPECT_EQ(lib.GetLine(nullptr, 4, 0, true), ImageStatus::BadArgument);
    EXPECT_EQ(lib.GetLine(row, 400, 0, true), ImageStatus::Ok); // long rows are cut to the width
    EXPECT_DOUBLE_EQ(lib.CalcAreaHell(2, 1.5f, 10), 3 * 10.0);
    // A row for stacking is added by StackImage.
    for (int y = 0; y < 3; ++y)
        lib.GetLine(row, 4, y, false);
    EXPECT_TRUE(lib.StackImage());
    EXPECT_DOUBLE_EQ(lib.CalcAreaHell(2, 1.5f, 10), 3 * 10.0); // per frame: same mean
    EXPECT_EQ(lib.stackedFrames(), 2);
}

TEST(FrameStore, DisplayedPictureLoadsAsGreyAndMustFitTheSize) {
    ImageLib lib;
    QImage pic(5, 4, QImage::Format_RGB32);
    pic.fill(QColor(200, 200, 200));
    EXPECT_EQ(lib.LoadDisplay(pic, true), ImageStatus::Ok); // opens an 8-bit frame of its size
    EXPECT_EQ(lib.bitsPerPixel(), 8);
    EXPECT_DOUBLE_EQ(lib.CalcAreaHell(0.5f, 0.5f, 0.1f), 200.0);
    EXPECT_EQ(lib.LoadDisplay(QImage(6, 4, QImage::Format_RGB32), true), ImageStatus::SizeMismatch);
    EXPECT_EQ(lib.LoadDisplay(QImage(), true), ImageStatus::BadArgument);
    // In a 16-bit frame an 8-bit picture spans the full range.
    ASSERT_EQ(lib.OpenStack(5, 4, 16), ImageStatus::Ok);
    pic.fill(Qt::white);
    EXPECT_EQ(lib.LoadDisplay(pic, true), ImageStatus::Ok);
    EXPECT_DOUBLE_EQ(lib.CalcAreaHell(0.5f, 0.5f, 0.1f), 65535.0);
}

TEST(FrameStore, EverythingBeforeAFrameIsDefined) {
    ImageLib lib;
    EXPECT_EQ(lib.GetBufPointer(true), nullptr);
    EXPECT_EQ(lib.GetBufSize(), 0u);
    EXPECT_FALSE(lib.StackImage());
    EXPECT_FALSE(lib.MakeDarkFrame());
    lib.DeleteDarkFrame();
    EXPECT_EQ(lib.FindMaxHell(0, 0, 0), 0.0f);
    EXPECT_EQ(lib.FindMaxHell(10, 50, 50), 0.0f);
    EXPECT_NE(lib.calculateGaussSub(), 0);
    EXPECT_EQ(lib.calculateGausshape(), 0.0f);
    EXPECT_EQ(lib.calculateSigma(), 0.0f);
    EXPECT_EQ(lib.Get_MaxHell(), 0);
    EXPECT_EQ(lib.CalcAreaHell(1, 1, 5), 0.0);
    QImage target;
    EXPECT_FALSE(lib.DisplayImage(target));
    EXPECT_FALSE(lib.saveasFITS(QStringLiteral("/nonexistent/x.fit")));
    // Open but nothing loaded yet.
    ASSERT_EQ(lib.OpenStack(64, 64, 16), ImageStatus::Ok);
    EXPECT_EQ(lib.FindMaxHell(0, 0, 0), 0.0f);
    EXPECT_FALSE(lib.DisplayImage(target));
}
