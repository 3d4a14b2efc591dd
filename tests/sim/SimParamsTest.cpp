// The simulator's parameter file: defaults, every section read, bad values refused.
#include "sim/SimParams.h"

#include <gtest/gtest.h>

using namespace orrinel::sim;

// Empty text has no sections or keys, so every field keeps its initial value and nothing is
// reported. The field-by-field checks pin the values that SimParams{} compares equal to, so
// changing a default in the struct also means changing it here.
TEST(SimParams, EmptyFileGivesTheDocumentedDefaults) {
    std::vector<std::string> problems;
    const SimParams p = simParamsFromText("", &problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(p, SimParams{});
    EXPECT_EQ(p.camera.width, 1280);
    EXPECT_EQ(p.camera.height, 960);
    EXPECT_EQ(p.camera.bitDepth, 16);
    EXPECT_DOUBLE_EQ(p.camera.pixelWidthUm, 3.75);
    EXPECT_DOUBLE_EQ(p.mount.focalLengthMm, 240);
    EXPECT_DOUBLE_EQ(p.mount.guideRateRA, 0.5);
    EXPECT_DOUBLE_EQ(p.mount.periodicErrorArcsec, 15);
    EXPECT_DOUBLE_EQ(p.mount.periodicErrorPeriodS, 480);
    EXPECT_DOUBLE_EQ(p.sky.seeingArcsec, 1.5);
}

// Section and key names match in any case ("camera", "[Mount]", "[SKY]"). Text after ';' is
// dropped, spaces around '=' are trimmed, and a decimal comma reads as a point (37,5 gives 37.5).
// [Camera] appears twice, and the second one adds keys without undoing Width = 640 from the first.
TEST(SimParams, ReadsKeysInAnyCaseWithCommentsAndDecimalCommas) {
    const SimParams p = simParamsFromText("; demo\n[camera]\nwidth=640\nBitDepth = 8 ; video\n"
                                          "[Mount]\nCameraAngle = 37,5\nMirrorDEC=1\nBacklash = 250\n"
                                          "[SKY]\nSeeing=0.8\nSeeingTime = 0,5\nseeingcommon=0.6\nSeed = 0\n"
                                          "[Camera]\nElectronsPerADU8 = 32\nReadNoise8 = 50\nBias8 = 4\n");
    EXPECT_EQ(p.camera.width, 640);
    EXPECT_EQ(p.camera.bitDepth, 8);
    EXPECT_DOUBLE_EQ(p.mount.cameraAngleDeg, 37.5);
    EXPECT_TRUE(p.mount.mirrorDec);
    EXPECT_EQ(p.mount.backlashMs, 250);
    EXPECT_DOUBLE_EQ(p.sky.seeingArcsec, 0.8);
    EXPECT_DOUBLE_EQ(p.sky.seeingTimeS, 0.5);
    EXPECT_DOUBLE_EQ(p.sky.seeingCommon, 0.6);
    // Zero is accepted for Seed and stored as given, not refused like the zero values in the next
    // test.
    EXPECT_EQ(p.sky.seed, 0u);
    EXPECT_DOUBLE_EQ(p.camera.electronsPerAdu8, 32);
    EXPECT_DOUBLE_EQ(p.camera.readNoise8, 50);
    EXPECT_DOUBLE_EQ(p.camera.bias8, 4);
}

// Each refused value leaves its field at the default and adds one problem. That is seven keys and
// seven problems: negative and oversized sizes, depth 12, unparsable text, zero focal length, a
// shared part above 1 and zero seeing time.
TEST(SimParams, NonsenseValuesKeepTheDefaultAndAreReported) {
    std::vector<std::string> problems;
    const SimParams p = simParamsFromText("[Camera]\nWidth = -5\nHeight = 99999\nBitDepth = 12\n"
                                          "PixelWidth = abc\n[Mount]\nFocalLength = 0\n"
                                          "[Sky]\nSeeingCommon = 1.5\nSeeingTime = 0\n",
                                          &problems);
    EXPECT_EQ(p.camera.width, 1280);
    EXPECT_EQ(p.camera.height, 960);
    EXPECT_EQ(p.camera.bitDepth, 16);
    EXPECT_DOUBLE_EQ(p.camera.pixelWidthUm, 3.75);
    EXPECT_DOUBLE_EQ(p.mount.focalLengthMm, 240);
    EXPECT_DOUBLE_EQ(p.sky.seeingCommon, 0.8);
    EXPECT_DOUBLE_EQ(p.sky.seeingTimeS, 0.3);
    EXPECT_EQ(problems.size(), 7u);
}

// A file that cannot be opened is not treated as an error: the loader returns the defaults.
TEST(SimParams, MissingFileGivesDefaults) {
    EXPECT_EQ(loadSimParams("/nonexistent/simulator.ini"), SimParams{});
}

// demo/simulator.ini must parse cleanly and restate every default, so a default changed in code
// needs the same change there.
TEST(SimParams, TheDemoFileDocumentsExactlyTheDefaults) {
    std::vector<std::string> problems;
    const SimParams p = loadSimParams(ORRINEL_SOURCE_DIR "/demo/simulator.ini", &problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(p, SimParams{});
}
