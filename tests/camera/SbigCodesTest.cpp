// The cooled camera's value codings: error texts, thermistor conversions, link types, BCD pixel
// sizes and the check of the CCD information answer.
#include "camera/SbigCodes.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace orrinel;

TEST(SbigErrorText, IsAlwaysThirtyCharacters) {
    struct Case {
        int number;
        const char* text;
    };
    const Case cases[] = {
        {0, "NO ERROR"},
        {1, "CAMERA NOT FOUND"},
        {19, "DRIVER NOT FOUND"},
        {30, "DEVICE NOT IMPLEMENTED"},
        {36, "NEXT ERROR"},
        {37, "Sbig error Nr: 37"},
        {40, "Sbig error Nr: 40"},
        {-1, "Sbig error Nr:-1"},
        {32767, "Sbig error Nr: 32767"},
    };
    for (const Case& c : cases) {
        const QString text = SbigErrorText(c.number);
        EXPECT_EQ(text.size(), 30) << c.number;
        EXPECT_EQ(text, QString::fromLatin1(c.text).leftJustified(30, u' ')) << c.number;
    }
}

TEST(SbigTemperature, ConvertsBothWays) {
    // Half scale reads 25 - 25 ln(10/3) / ln(2.57).
    EXPECT_NEAR(sbigTemperatureFromRaw(2048), 25.0 - 25.0 * std::log(10.0 / 3.0) / std::log(2.57), 1e-12);
    EXPECT_NEAR(sbigTemperatureFromRaw(2048), -6.888, 0.001);
    EXPECT_NEAR(sbigSetpointRatio(-10.0), 11.25, 0.01);
    EXPECT_EQ(sbigSetpointRaw(sbigSetpointRatio(-10.0)), 2168.0);
    EXPECT_EQ(sbigSetpointRaw(sbigSetpointRatio(25.0)), 945.0);
    // A set point read back is the temperature again, within a thermistor step.
    for (double t : {-40.0, -20.0, 0.0, 10.0, 30.0})
        EXPECT_NEAR(sbigTemperatureFromRaw(sbigSetpointRaw(sbigSetpointRatio(t))), t, 0.2) << t;
    // The ends of the scale are no temperature.
    EXPECT_FALSE(std::isfinite(sbigTemperatureFromRaw(0)));
    EXPECT_FALSE(std::isfinite(sbigTemperatureFromRaw(4096)));
}

TEST(SbigDeviceType, FollowsTheLinkSetting) {
    EXPECT_EQ(sbigDeviceType(0), 1);
    EXPECT_EQ(sbigDeviceType(1), 2);
    EXPECT_EQ(sbigDeviceType(2), 3);
    EXPECT_EQ(sbigDeviceType(3), 0x7F00);
    EXPECT_EQ(sbigDeviceType(4), 0x7F01);
    EXPECT_EQ(sbigDeviceType(9), 0x7F01);
}

TEST(SbigCcdInfo, ReadsModesAndRefusesAnotherLayout) {
    sbig::GetCcdInfoResults0 r{};
    std::strcpy(r.name, "ST-X");
    r.readoutModes = 2;
    r.readoutInfo[0] = {0, 765, 510, 0x0230, 0x00000900, 0x00000740};
    r.readoutInfo[1] = {1, 382, 255, 0x0230, 0x00001800, 0x00001480};
    SbigCcdInfo info = readSbigCcdInfo(r);
    ASSERT_TRUE(info.layoutProblem.isEmpty()) << info.layoutProblem.toStdString();
    EXPECT_EQ(info.name, "ST-X");
    ASSERT_EQ(info.modes.size(), 2u);
    EXPECT_DOUBLE_EQ(info.modes[0].pixelWidthUm, 9.0);
    EXPECT_DOUBLE_EQ(info.modes[0].pixelHeightUm, 7.4);
    EXPECT_DOUBLE_EQ(info.findMode(1)->pixelWidthUm, 18.0);
    EXPECT_EQ(info.findMode(2), nullptr);

    // The same answer as a library with 32-bit fields writes it: pixel width and height share
    // one 64-bit field, and the second mode starts inside the first.
    sbig::GetCcdInfoResults0 narrow{};
    narrow.readoutModes = 2;
    const std::uint16_t mode0[] = {0, 765, 510, 0x0230};
    const std::uint32_t sizes0[] = {0x00000900, 0x00000740};
    unsigned char* modes = reinterpret_cast<unsigned char*>(&narrow.readoutInfo[0]);
    std::memcpy(modes, mode0, sizeof mode0);
    std::memcpy(modes + 8, sizes0, sizeof sizes0);
    info = readSbigCcdInfo(narrow);
    EXPECT_FALSE(info.layoutProblem.isEmpty());
    EXPECT_TRUE(info.modes.empty());

    sbig::GetCcdInfoResults0 tooMany{};
    tooMany.readoutModes = 21;
    EXPECT_FALSE(readSbigCcdInfo(tooMany).layoutProblem.isEmpty());
}

TEST(SbigCodes, BcdAndBinningLabels) {
    EXPECT_EQ(sbigBcd(0x00000900, 2), 9.0);
    EXPECT_EQ(sbigBcd(0x12345678, 2), 123456.78);
    EXPECT_FALSE(sbigBcd(0x0000090A, 2));
    EXPECT_FALSE(sbigBcd(0x100000000ul, 2));
    EXPECT_EQ(sbigBinningLabel(0), "1x1");
    EXPECT_EQ(sbigBinningLabel(1), "2x2");
    EXPECT_EQ(sbigBinningLabel(2), "3x3");
    EXPECT_EQ(sbigBinningLabel(9), "");
    const char unterminated[4] = {'A', 'B', 'C', 'D'};
    EXPECT_EQ(sbigText(unterminated, 4), "ABCD");
}
