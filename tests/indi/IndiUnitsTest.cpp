// The INDI plug-in's plain parts: FITS images into frames, guide pulses into timed-guide values
// and their end, the settings file.

#include "FitsFrame.h"
#include "GuidePulses.h"
#include "IndiSettings.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cstring>
#include <fitsio.h>
#include <vector>

namespace orrinel::test {
namespace {

using namespace orrinel::indi;

// A FITS image in memory, written by CFITSIO: `bitpix`, w x h (x planes), values from `value`.
std::vector<std::uint8_t> makeFits(int bitpix, long w, long h, long planes, double (*value)(long i)) {
    // The buffer starts as one 2880-byte FITS block, and CFITSIO grows it through std::realloc,
    // updating memory and size through the pointers it was given, so after the close they describe
    // the whole file. Each CFITSIO call does nothing once status is nonzero, which is why status
    // is checked only once, after the close.
    std::size_t size = 2880;
    void* memory = std::malloc(size);
    fitsfile* f = nullptr;
    int status = 0;
    fits_create_memfile(&f, &memory, &size, 2880, std::realloc, &status);
    long axes[3] = {w, h, planes};
    // A single plane gives two axes, and axes[2] is then ignored; with planes > 1 the image is a
    // cube.
    fits_create_img(f, bitpix, planes > 1 ? 3 : 2, axes, &status);
    std::vector<double> data(static_cast<std::size_t>(w * h * planes));
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = value(static_cast<long>(i));
    // Values go in as doubles and CFITSIO converts them to the image's type; for USHORT_IMG that
    // is signed 16-bit storage with its BZERO offset.
    fits_write_img(f, TDOUBLE, 1, static_cast<LONGLONG>(data.size()), data.data(), &status);
    fits_close_file(f, &status);
    EXPECT_EQ(status, 0);
    // The bytes are copied out before the free, because memory may have moved during the
    // reallocations.
    std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(memory), static_cast<std::uint8_t*>(memory) + size);
    std::free(memory);
    return out;
}

// Frames keep 16-bit samples as two bytes each in host order, so sample i starts at byte 2 * i;
// memcpy reads it without needing an aligned address.
std::uint16_t pixel16(const Frame& f, int i) {
    std::uint16_t v;
    std::memcpy(&v, f.pixels.data() + 2 * i, 2);
    return v;
}

TEST(FitsFrame, DecodesTheDepthsCamerasSend) {
    // 16-bit signed with BZERO, as cameras write unsigned data: full range survives.
    auto fits16 = makeFits(USHORT_IMG, 4, 3, 1, [](long i) { return i == 0 ? 65535.0 : static_cast<double>(i * 1000); });
    // 4 x 3 samples of two bytes give the 24 bytes checked below. Sample 0 is 65535, the top of
    // the unsigned range, and sample 5 is 5 * 1000.
    auto d16 = decodeFits(fits16.data(), fits16.size());
    ASSERT_TRUE(d16.ok) << d16.error;
    EXPECT_EQ(d16.frame.width, 4);
    EXPECT_EQ(d16.frame.height, 3);
    EXPECT_EQ(d16.frame.depth, 16);
    ASSERT_EQ(d16.frame.pixels.size(), 24u);
    EXPECT_EQ(pixel16(d16.frame, 0), 65535);
    EXPECT_EQ(pixel16(d16.frame, 5), 5000); // row 1, column 1: rows in file order

    auto fits8 = makeFits(BYTE_IMG, 5, 2, 1, [](long i) { return static_cast<double>(i * 20); });
    // Eight-bit data keeps one byte per sample, here the ten values 0, 20, ... 180.
    auto d8 = decodeFits(fits8.data(), fits8.size());
    ASSERT_TRUE(d8.ok) << d8.error;
    EXPECT_EQ(d8.frame.depth, 8);
    EXPECT_EQ(d8.frame.pixels, (std::vector<std::uint8_t>{0, 20, 40, 60, 80, 100, 120, 140, 160, 180}));

    // Floating point is clipped into 16 bits; a colour cube gives its first plane.
    auto fitsF = makeFits(FLOAT_IMG, 3, 1, 2, [](long i) { return i == 0 ? -5.0 : i == 1 ? 1e9 : 1234.4 + i; });
    // Plane one of the 3 x 1 x 2 cube holds -5, 1e9 and 1236.4. The first two clip to 0 and 65535,
    // and the last becomes 1236. Width 3 and height 1 show that the second plane leaves no trace.
    auto dF = decodeFits(fitsF.data(), fitsF.size());
    ASSERT_TRUE(dF.ok) << dF.error;
    EXPECT_EQ(dF.frame.width, 3);
    EXPECT_EQ(dF.frame.height, 1);
    EXPECT_EQ(pixel16(dF.frame, 0), 0);
    EXPECT_EQ(pixel16(dF.frame, 1), 65535);
    EXPECT_EQ(pixel16(dF.frame, 2), 1236);
}

TEST(FitsFrame, RefusesWhatIsNotAnImage) {
    // 64 x 64 samples of two bytes make 8192 bytes of data after the header, and the truncated
    // copy keeps only the header block and 100 of them.
    auto good = makeFits(USHORT_IMG, 64, 64, 1, [](long i) { return static_cast<double>(i); });
    // Raw bytes with no FITS header at all.
    std::vector<std::uint8_t> raw(640 * 512 * 2, 7);
    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + 2880 + 100);
    // A one-dimensional "image": NAXIS = 1.
    std::size_t size = 2880;
    // A file with NAXIS = 1 and no data written, built the same way as in makeFits.
    void* memory = std::malloc(size);
    fitsfile* f = nullptr;
    int status = 0;
    fits_create_memfile(&f, &memory, &size, 2880, std::realloc, &status);
    long axes[1] = {10};
    fits_create_img(f, USHORT_IMG, 1, axes, &status);
    fits_close_file(f, &status);
    std::vector<std::uint8_t> line(static_cast<std::uint8_t*>(memory), static_cast<std::uint8_t*>(memory) + size);
    std::free(memory);

    const struct {
        const char* what;
        const std::vector<std::uint8_t>* bytes;
        const char* reason;
    } cases[] = {
        {"raw sensor bytes", &raw, "not a FITS image"},
        {"header promising more data", &truncated, "unreadable"},
        {"one axis", &line, "unusable dimensions"},
    };
    // Each reason is text that must appear in the error, and a refused image must leave no pixels
    // behind.
    for (const auto& c : cases) {
        const auto d = decodeFits(c.bytes->data(), c.bytes->size());
        EXPECT_FALSE(d.ok) << c.what;
        EXPECT_NE(d.error.find(c.reason), std::string::npos) << c.what << ": " << d.error;
        EXPECT_TRUE(d.frame.pixels.empty()) << c.what;
    }
    // A null buffer of length zero is refused too.
    EXPECT_FALSE(decodeFits(nullptr, 0).ok);
}

TEST(GuidePulses, SignsGoToTheirDirectionsAndTheOtherIsZero) {
    const struct {
        std::int32_t ms;
        bool dec;
        const char* property;
        double first, second;
    } cases[] = {
        {1500, true, "TELESCOPE_TIMED_GUIDE_NS", 1500, 0},  // north
        {-700, true, "TELESCOPE_TIMED_GUIDE_NS", 0, 700},   // south
        {900, false, "TELESCOPE_TIMED_GUIDE_WE", 0, 900},   // east
        {-250, false, "TELESCOPE_TIMED_GUIDE_WE", 250, 0},  // west
    };
    for (const auto& c : cases) {
        // Positive Dec goes to the first element and positive RA to the second, and negatives go
        // to the other element. Each value is the pulse's length without its sign, so -700 on Dec
        // gives 0 north and 700 south.
        const TimedGuide g = c.dec ? decPulse(c.ms) : raPulse(c.ms);
        EXPECT_STREQ(g.property, c.property);
        EXPECT_EQ(g.first, c.first) << c.ms;
        EXPECT_EQ(g.second, c.second) << c.ms;
    }
    EXPECT_STREQ(decPulse(1).firstElement, "TIMED_GUIDE_N");
    EXPECT_STREQ(raPulse(1).secondElement, "TIMED_GUIDE_E");
}

TEST(GuidePulses, AnAxisMovesUntilTheDriverFinishesOrTheGraceRunsOut) {
    using S = PropertyState;
    {
        SCOPED_TRACE("Busy then Ok");
        // A queued pulse counts as moving at once, even before it is sent, and after sent it is no
        // longer due. Busy keeps it moving past its 1000 ms, and only the Ok reported at 1010 ends
        // it.
        AxisPulse a;
        a.queue(-1000, false);
        EXPECT_TRUE(a.moving());
        EXPECT_TRUE(a.dueToSend(true));
        a.sent(0);
        EXPECT_FALSE(a.dueToSend(true));
        EXPECT_EQ(a.stateReported(S::Busy, 20), "");
        EXPECT_EQ(a.tick(900, 3000), "");
        EXPECT_TRUE(a.moving());
        EXPECT_EQ(a.stateReported(S::Ok, 1010), "");
        EXPECT_FALSE(a.moving());
    }
    {
        SCOPED_TRACE("Ok at once: moving for the pulse's length");
        // When Ok comes at once, the axis still moves for the pulse's length from the send time, 0
        // + 800 ms. It is still moving at 700 and stopped at 800.
        AxisPulse a;
        a.queue(800, false);
        a.sent(0);
        a.stateReported(S::Ok, 5);
        EXPECT_EQ(a.tick(700, 3000), "");
        EXPECT_TRUE(a.moving());
        EXPECT_EQ(a.tick(800, 3000), "");
        EXPECT_FALSE(a.moving());
    }
    {
        SCOPED_TRACE("refused");
        // An Alert answer returns a message and ends the motion at once.
        AxisPulse a;
        a.queue(500, false);
        a.sent(0);
        EXPECT_NE(a.stateReported(S::Alert, 10), "");
        EXPECT_FALSE(a.moving());
    }
    {
        SCOPED_TRACE("stuck Busy");
        // The limit is send time plus pulse length plus grace, 0 + 500 + 3000 = 3500. So 3499
        // passes quietly and 3500 reports the Busy that never ended.
        AxisPulse a;
        a.queue(500, false);
        a.sent(0);
        a.stateReported(S::Busy, 10);
        EXPECT_EQ(a.tick(3499, 3000), "");
        EXPECT_NE(a.tick(3500, 3000).find("stays Busy"), std::string::npos);
        EXPECT_FALSE(a.moving());
    }
    {
        SCOPED_TRACE("never answered");
        // With no state reported at all, the same limit gives a different message: by 3600 the
        // driver has not answered.
        AxisPulse a;
        a.queue(500, false);
        a.sent(0);
        EXPECT_NE(a.tick(3600, 3000).find("did not answer"), std::string::npos);
        EXPECT_FALSE(a.moving());
    }
    {
        SCOPED_TRACE("after the other axis");
        // Queued with the second argument true, the pulse is due only when dueToSend is given
        // true. It already counts as moving while it waits.
        AxisPulse a;
        a.queue(500, true);
        EXPECT_FALSE(a.dueToSend(false));
        EXPECT_TRUE(a.dueToSend(true));
        EXPECT_TRUE(a.moving());
    }
    {
        SCOPED_TRACE("an answer before anything was sent is no pulse's");
        // A state reported with nothing sent is ignored, and a 0 ms pulse starts no motion.
        AxisPulse a;
        EXPECT_EQ(a.stateReported(S::Busy, 0), "");
        EXPECT_FALSE(a.moving());
        a.queue(0, false);
        EXPECT_FALSE(a.moving());
    }
}

TEST(IndiSettings, RoundTripAndForgivingRead) {
    TempHome home;
    const std::string path = home.file(QStringLiteral("indi.ini")).toStdString();
    // Without a file, every field keeps its default.
    EXPECT_EQ(loadSettings(path), IndiSettings{}); // no file: defaults

    IndiSettings s;
    s.host = "observatory.local";
    s.port = 7625;
    s.camera = "ZWO CCD ASI120MM";
    s.chip = Chip::GuideHead;
    s.mount = "EQMod Mount";
    s.pulsesVia = PulseRoute::CameraPort;
    s.connectTimeoutMs = 8000;
    s.pulseGraceMs = 1500;
    s.pixelWidthUm = 3.75;
    s.pixelHeightUm = 3.75;
    // Every field set away from its default must come back unchanged.
    ASSERT_TRUE(saveSettings(path, s));
    EXPECT_EQ(loadSettings(path), s);

    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A hand-edited file with CRLF line ends, a comment line, spaces around key and value, and a
    // Port in another section.
    f.write("; edited by hand\r\n[other]\r\nPort=1\r\n[indi]\r\n host = scope \r\nPORT=99999\r\nChip=7\r\n"
            "PulsesVia=1\r\nPixelWidth=4,65\r\nPixelHeight=-3\r\nConnectTimeoutMs=abc\r\n");
    f.close();
    const IndiSettings r = loadSettings(path);
    EXPECT_EQ(r.host, "scope");
    // 99999 is above any TCP port, and the [other] section's Port=1 is not taken either.
    EXPECT_EQ(r.port, 7624);  // out of range: default
    // Chip=7 names no chip and falls back to Main, while PulsesVia=1 picks the camera port.
    EXPECT_EQ(r.chip, Chip::Main);
    EXPECT_EQ(r.pulsesVia, PulseRoute::CameraPort);
    // A decimal comma is read as a point. A negative pixel height becomes 0, and a timeout that is
    // not a number gets its default of 5000.
    EXPECT_DOUBLE_EQ(r.pixelWidthUm, 4.65);
    EXPECT_EQ(r.pixelHeightUm, 0.0);
    EXPECT_EQ(r.connectTimeoutMs, 5000);

    // Saving into a missing folder fails rather than creating it.
    EXPECT_FALSE(saveSettings(home.file(QStringLiteral("missing/indi.ini")).toStdString(), s));
    // The settings file sits beside the config file and is named indi.ini, whatever the config
    // file's number.
    EXPECT_EQ(settingsPathFor("/home/u/.config/orrinel/config3.ini"), "/home/u/.config/orrinel/indi.ini");
}

} // namespace
} // namespace orrinel::test
