// Drawing (scale factor, the zoom mapping) and FITS files read back with CFITSIO.
#include "ImageLibFixture.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>

#include <fitsio.h>

#include <cmath>

using namespace orrinel;
using orrinel::test::loadFrame;

namespace {

// Pixel values follow (7x + 3y) mod 256, so every value is known without a table. For example, (5,
// 4) gives 35 + 12 = 47. Values stay within 0..255 even for 16-bit frames.
sim::Frame ramp(int w, int h, int bits) {
    sim::Frame f;
    f.width = w;
    f.height = h;
    f.bitsPerPixel = bits;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            f.pixels.push_back(static_cast<std::uint16_t>((x * 7 + y * 3) % 256));
    return f;
}

} // namespace

TEST(Display, DrawsAtTheScaleFactorAndIgnoresBadFactors) {
    ImageLib lib;
    loadFrame(lib, ramp(40, 30, 8));
    QImage target;
    // Factor 2 makes the 40×30 frame an 80×60 picture, each image pixel a 2×2 block.
    lib.setscalefactor(2.0f);
    ASSERT_TRUE(lib.DisplayImage(target));
    EXPECT_EQ(target.size(), QSize(80, 60));
    // 8-bit frames are shown as they are: pixel (5, 4) = 47.
    EXPECT_EQ(qGray(target.pixel(10, 8)), 47);
    // Target pixels (10, 8) and (11, 9) lie in the same 2×2 block, that of image pixel (5, 4).
    EXPECT_EQ(qGray(target.pixel(11, 9)), 47);
    // Zero, negative, NaN and infinite factors are refused and the factor stays 2.
    for (float bad : {0.0f, -1.0f, NAN, INFINITY}) {
        lib.setscalefactor(bad);
        EXPECT_EQ(lib.scalefactor(), 2.0f);
    }
}

TEST(Display, EveryTargetPixelShowsTheImagePixelUnderItsCentre) {
    ImageLib lib;
    loadFrame(lib, ramp(40, 30, 8));
    struct Case {
        float factor;
        QSize size;
    };
    // Half pixels round up here: 30 × 0.25 = 7.5 gives 8 rows, and 30 × 3.25 = 97.5 gives 98.
    for (Case c : {Case{1.0f, {40, 30}}, Case{0.5f, {20, 15}}, Case{1.5f, {60, 45}}, Case{0.25f, {10, 8}},
                   Case{3.25f, {130, 98}}}) {
        lib.setscalefactor(c.factor);
        // A target of the wrong size and format is replaced by one of the scaled size in RGB32.
        QImage target(7, 7, QImage::Format_ARGB32); // wrong size and format: replaced
        ASSERT_TRUE(lib.DisplayImage(target));
        ASSERT_EQ(target.size(), c.size) << c.factor;
        ASSERT_EQ(target.format(), QImage::Format_RGB32);
        for (int j = 0; j < target.height(); ++j)
            for (int i = 0; i < target.width(); ++i) {
                // The source pixel is the one under the target pixel's centre, clamped to the last
                // column or row. At factor 0.25, row 7 gives 7.5 / 0.25 = 30, which the rounded-up
                // height reaches and is clamped to 29.
                const int u = std::min(39, int(std::floor((i + 0.5) / c.factor)));
                const int v = std::min(29, int(std::floor((j + 0.5) / c.factor)));
                ASSERT_EQ(target.pixel(i, j),
                          qRgb((u * 7 + v * 3) % 256, (u * 7 + v * 3) % 256, (u * 7 + v * 3) % 256))
                    << "factor " << c.factor << " at " << i << "," << j;
            }
    }
}

TEST(Display, SixteenBitStretchIsTheSameOnEveryPath) {
    // Sky, a bright star and a saturated hot pixel, 16 bits: the stretch puts the sky near black
    // and the star near white; the RGB32 picture, the grey picture, the painter path and the zoom
    // box all show the same grey for a pixel.
    sim::FrameSpec frameSpec = test::skySpec(101, 67);
    frameSpec.bitsPerPixel = 16;
    frameSpec.offset = 500;
    // The hot pixel's 70000 is beyond the 16-bit range of 65535; the test expects it to show as
    // full white.
    const sim::Frame frame = sim::renderStarFrame(frameSpec, {{50.5, 30.5, 2e5, 3.0}}, {{10, 10, 70000}});
    ImageLib lib;
    loadFrame(lib, frame);
    QImage rgb;
    ASSERT_TRUE(lib.DisplayImage(rgb));
    const QImage grey = lib.displayPicture();
    ASSERT_EQ(grey.format(), QImage::Format_Grayscale8);
    ASSERT_EQ(grey.size(), rgb.size());
    QImage painted(101, 67, QImage::Format_RGB32);
    {
        QPainter p(&painted);
        ASSERT_TRUE(lib.DisplayImage(p));
    }
    for (int j = 0; j < 67; ++j)
        for (int i = 0; i < 101; ++i) {
            // `constScanLine` reads the 8-bit grey directly; the RGB and painted pictures must
            // both equal it pixel for pixel.
            const int g = grey.constScanLine(j)[i];
            ASSERT_EQ(rgb.pixel(i, j), qRgb(g, g, g)) << i << "," << j;
            ASSERT_EQ(painted.pixel(i, j), qRgb(g, g, g)) << i << "," << j;
        }
    EXPECT_LT(grey.constScanLine(50)[80], 40);  // sky
    EXPECT_GT(grey.constScanLine(30)[50], 200); // star core
    EXPECT_EQ(grey.constScanLine(10)[10], 255); // hot pixel
    QImage box(200, 200, QImage::Format_RGB32);
    {
        QPainter p(&box);
        ASSERT_TRUE(lib.DisplayImageZoom(p, 50, 30));
    }
    for (int v = 20; v < 40; v += 3)
        for (int u = 40; u < 60; u += 3) {
            const int g = grey.constScanLine(v)[u];
            // In the zoom box pixel (u, v) is a 10×10 block starting at 100 + 10 × (u − 50), and
            // +5 is its centre. For example, u = 58 gives 185.
            EXPECT_EQ(box.pixel(100 + (u - 50) * 10 + 5, 100 + (v - 30) * 10 + 5), qRgb(g, g, g))
                << u << "," << v;
        }
    // A new frame gets its own stretch.
    sim::FrameSpec brighter = frameSpec;
    // An offset of 20000 lifts every level; the sky still shows dark because the stretch is
    // recomputed for the new frame.
    brighter.offset = 20000;
    loadFrame(lib, sim::renderStarFrame(brighter, {{50.5, 30.5, 2e5, 3.0}}));
    ASSERT_TRUE(lib.DisplayImage(rgb));
    EXPECT_LT(qGray(rgb.pixel(80, 50)), 40);
    EXPECT_GT(qGray(rgb.pixel(50, 30)), 200);
}

TEST(Display, ZoomPutsPixelUVAtHundredPlusTenTimesTheOffset) {
    ImageLib lib;
    loadFrame(lib, ramp(40, 30, 8));
    QImage box(200, 200, QImage::Format_RGB32);
    // The red fill shows any box pixel the zoom leaves unpainted.
    box.fill(Qt::red);
    {
        QPainter p(&box);
        ASSERT_TRUE(lib.DisplayImageZoom(p, 20, 15));
    }
    struct Case {
        int u, v;
    };
    for (Case c : {Case{20, 15}, Case{10, 5}, Case{29, 24}, Case{23, 11}}) {
        // For (29, 24) the block starts at (190, 190) with value (203 + 72) mod 256 = 19, and (px
        // + 9, py + 9) is the block's last pixel.
        const int px = 100 + (c.u - 20) * 10, py = 100 + (c.v - 15) * 10;
        const int expected = (c.u * 7 + c.v * 3) % 256;
        EXPECT_EQ(qGray(box.pixel(px, py)), expected) << c.u << "," << c.v;
        EXPECT_EQ(qGray(box.pixel(px + 9, py + 9)), expected);
    }
    // Around a corner the part outside the frame is black.
    {
        QPainter p(&box);
        ASSERT_TRUE(lib.DisplayImageZoom(p, 0, 0));
    }
    // Box (50, 50) maps to image pixel (−5, −5), outside the frame; box (115, 105) maps to pixel
    // (1, 0), whose value is 7.
    EXPECT_EQ(box.pixel(50, 50), qRgb(0, 0, 0));
    EXPECT_EQ(qGray(box.pixel(100, 100)), 0); // pixel (0, 0) itself is 0 in the ramp
    EXPECT_EQ(qGray(box.pixel(115, 105)), 7);
}

TEST(Fits, WrittenAndReadBackWithHeader) {
    test::TempHome home;
    sim::FrameSpec frameSpec = test::skySpec(50, 40);
    const sim::Frame frame = sim::renderStarFrame(frameSpec, {{25.5, 20.5, 1e4, 3.0}});
    ImageLib lib;
    loadFrame(lib, frame);
    lib.setExposureTime(2.5);
    const QString name = home.file(QStringLiteral("frame [1].fit")); // brackets are not CFITSIO syntax here
    QString error;
    ASSERT_TRUE(lib.saveasFITS(name, &error)) << error.toStdString();
    // Saving again to the same name must replace the existing file.
    ASSERT_TRUE(lib.saveasFITS(name, &error)) << "overwrite: " << error.toStdString();

    fitsfile* f = nullptr;
    int status = 0;
    // `fits_open_diskfile` takes the name literally, without CFITSIO's extended filename syntax,
    // so the bracketed name opens as written.
    ASSERT_EQ(fits_open_diskfile(&f, QFile::encodeName(name).constData(), READONLY, &status), 0);
    int bitpix = 0, naxis = 0;
    long axes[2] = {};
    fits_get_img_param(f, 2, &bitpix, &naxis, axes, &status);
    // An unsigned 16-bit image is stored as signed 16-bit with an offset; the equivalent type
    // reports it as USHORT_IMG.
    fits_get_img_equivtype(f, &bitpix, &status);
    EXPECT_EQ(bitpix, USHORT_IMG);
    EXPECT_EQ(axes[0], 50);
    EXPECT_EQ(axes[1], 40);
    double exposure = 0;
    long stack = 0;
    char date[FLEN_VALUE] = {};
    fits_read_key(f, TDOUBLE, "EXPTIME", &exposure, nullptr, &status);
    fits_read_key(f, TLONG, "STACKCNT", &stack, nullptr, &status);
    fits_read_key(f, TSTRING, "DATE-OBS", date, nullptr, &status);
    EXPECT_DOUBLE_EQ(exposure, 2.5);
    EXPECT_EQ(stack, 1);
    // A 23-character DATE-OBS fits the form YYYY-MM-DDThh:mm:ss.sss.
    EXPECT_EQ(std::strlen(date), 23u);
    std::vector<unsigned short> data(2000);
    int anynull = 0;
    // 2000 = 50 × 40 values in row order, the order of `frame.pixels`.
    fits_read_img(f, TUSHORT, 1, 2000, nullptr, data.data(), &anynull, &status);
    fits_close_file(f, &status);
    // CFITSIO calls do nothing once the status is non-zero, so one check covers the whole
    // sequence.
    ASSERT_EQ(status, 0);
    EXPECT_EQ(data, std::vector<unsigned short>(frame.pixels.begin(), frame.pixels.end()));
}

TEST(Fits, StackedImageIsWrittenAsFloatSum) {
    test::TempHome home;
    sim::Frame f = ramp(10, 10, 16);
    for (auto& p : f.pixels)
        p = static_cast<std::uint16_t>(40000 + p);
    ImageLib lib;
    loadFrame(lib, f);
    // The second load with false adds the frame onto the first, as the doubled values read back
    // show.
    loadFrame(lib, f, false);
    const QString name = home.file(QStringLiteral("stack.fit"));
    ASSERT_TRUE(lib.saveasFITS(name));
    fitsfile* ff = nullptr;
    int status = 0, bitpix = 0, naxis = 0, anynull = 0;
    long axes[2] = {};
    fits_open_diskfile(&ff, QFile::encodeName(name).constData(), READONLY, &status);
    fits_get_img_param(ff, 2, &bitpix, &naxis, axes, &status);
    std::vector<float> data(100);
    fits_read_img(ff, TFLOAT, 1, 100, nullptr, data.data(), &anynull, &status);
    fits_close_file(ff, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(bitpix, FLOAT_IMG);
    // Pixel 99 is (9, 9): (63 + 27) mod 256 = 90, so 40090 × 2 = 80180. This is above 65535 and
    // needs the float image.
    EXPECT_FLOAT_EQ(data[99], 2.0f * f.pixels[99]); // beyond 16 bits, kept exactly
}

TEST(Fits, UnwritablePlaceReportsFailure) {
    ImageLib lib;
    loadFrame(lib, ramp(10, 10, 8));
    QString error;
    // A missing directory fails with a message; an empty name fails as well.
    EXPECT_FALSE(lib.saveasFITS(QStringLiteral("/nonexistent-dir/x.fit"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(lib.saveasFITS(QString()));
}
