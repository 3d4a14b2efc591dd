#include "imageview/ImageSaver.h"
#include "camera/PluginCamera.h"
#include "camera/PluginLibrary.h"
#include "imageview/PictureView.h"
#include "imageview/SaveFormats.h"
#include "support/AppFixture.h"
#include "support/FrameFeeder.h"
#include "support/SimPlugin.h"

#include <FreeImage.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <limits>

using namespace orrinel;
using namespace orrinel::test;

namespace {

// Width and height of a saved JPEG or TIFF file, read back by the library that wrote it.
QSize pictureFileSize(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(name.constData(), 0);
    if (format == FIF_UNKNOWN) return {};
    FIBITMAP* dib = FreeImage_Load(format, name.constData(), 0);
    if (!dib) return {};
    const QSize size(static_cast<int>(FreeImage_GetWidth(dib)), static_cast<int>(FreeImage_GetHeight(dib)));
    FreeImage_Unload(dib);
    return size;
}

// NAXIS1 x NAXIS2 of a FITS file's primary header (80-character cards).
QSize fitsFileSize(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray header = f.read(2880 * 4);
    int axis[2] = {0, 0};
    for (qsizetype at = 0; at + 80 <= header.size(); at += 80) {
        const QByteArray card = header.mid(at, 80);
        for (int i = 0; i < 2; ++i)
            if (card.startsWith(QByteArray("NAXIS") + QByteArray::number(i + 1) + ' '))
                axis[i] = card.mid(10, 20).trimmed().toInt();
    }
    return {axis[0], axis[1]};
}

class ImageSaving : public ::testing::Test {
protected:
    ImageSaver& saver() { return *app.ctx.imageSaver; }
    QString dir(const QString& name = QStringLiteral("guide")) {
        const QString path = app.home.file(name);
        QDir().mkpath(path);
        return path;
    }
    // The menu flow: the format window with option `format` chosen, then `fileName` in the save dialog.
    void switchOn(int format, const QString& fileName) {
        if (savingOn()) saver().MenueSavePics_Click(); // off first
        saver().MenueSavePics_Click();
        ASSERT_TRUE(saver().form12().isVisible(form12::kForm12, false));
        for (int i = 0; i < 6; ++i)
            saver().form12().setChecked(form12::optionStoreas(i), i == format);
        app.prompts.script.answer(fileName);
        saver().CommandOk_Click();
    }
    // One displayed frame: the camera's image shown in the view, then the save step.
    void showAndSave(int width = 320, int height = 240) {
        feedFrame(app.ctx, {star(100, 80)}, width, height);
        app.ctx.pictureView->showFrame();
        saver().saveDisplayed();
    }
    bool savingOn() const { return app.ctx.form1.isChecked("MenueSavePics"); }

    AppFixture app;
};

TEST_F(ImageSaving, MenuFlowAsksFormatAndNameAndNumbersTheFilesFromZero) {
    const QString base = dir() + "/star";
    switchOn(SaveJpegGood, base + ".jpg");
    EXPECT_FALSE(saver().form12().isVisible(form12::kForm12, false));
    EXPECT_EQ(app.ctx.g.SaveFormat, 1);
    EXPECT_EQ(app.eventsWith("log:Selected imagequality:"), QStringList{"log:Selected imagequality:1"});
    ASSERT_EQ(app.prompts.script.records().size(), 2u);
    EXPECT_EQ(app.prompts.script.records()[0].title, "Select filename to save pictures");
    EXPECT_EQ(app.prompts.script.messages(), QStringList{base});
    EXPECT_EQ(saver().SaveBasePath(), base);
    EXPECT_TRUE(savingOn());

    for (int i = 0; i < 11; ++i)
        showAndSave();
    for (int i = 0; i <= 10; ++i)
        EXPECT_TRUE(QFileInfo::exists(base + QString::number(i) + ".jpg")) << i;
    EXPECT_FALSE(QFileInfo::exists(base + "11.jpg"));
    const QStringList lines = app.eventsWith("log:Saving of ");
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines.last(), "log:Saving of Good " + base + "10.jpg :True");

    // Off, then on again: a new format and name, the counter back at 0.
    saver().MenueSavePics_Click();
    EXPECT_FALSE(savingOn());
    EXPECT_FALSE(saver().form12().isVisible(form12::kForm12, false));
    switchOn(SaveFits, base + ".fit");
    EXPECT_EQ(saver().SaveCounter(), 0);
    showAndSave();
    EXPECT_TRUE(QFileInfo::exists(base + "0.fit"));
    EXPECT_EQ(app.eventsWith("log:Saving of ").last(), "log:Saving of " + base + "0.fit :True");
}

TEST_F(ImageSaving, TheBaseIsTheChosenNameWithoutItsLastFourCharacters) {
    const struct {
        const char* chosen;
        const char* base;
    } cases[] = {{"/data/guide/star.jpg", "/data/guide/star"},
                 {"/data/guide/starfield", "/data/guide/starf"}, // no extension: four characters go anyway
                 {"/data/guide/.jpg", "/data/guide/"},           // only an extension
                 {"abcd", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(saveBasePath(QString::fromUtf8(c.chosen)), QString::fromUtf8(c.base)) << c.chosen;
        EXPECT_EQ(savedFileName(QString::fromUtf8(c.base), 3, SaveTiff), QString::fromUtf8(c.base) + "3.tif");
    }
    EXPECT_FALSE(saveBasePath("abc").has_value());

    switchOn(SaveJpegVeryGood, "/data/guide/starfield");
    EXPECT_EQ(saver().SaveBasePath(), "/data/guide/starf");
    EXPECT_TRUE(savingOn());
}

TEST_F(ImageSaving, CancelledDialogLeavesSavingOffWithTheNewFormatKept) {
    switchOn(SaveTiff, QString()); // the dialog answers nothing: cancelled
    EXPECT_FALSE(savingOn());
    EXPECT_EQ(app.ctx.g.SaveFormat, SaveTiff);
    EXPECT_TRUE(app.prompts.script.messages().isEmpty());
    // The window opens next time on the format chosen last; none chosen counts as the first.
    saver().MenueSavePics_Click();
    EXPECT_TRUE(saver().form12().isChecked(form12::optionStoreas(SaveTiff)));
    for (int i = 0; i < 6; ++i)
        saver().form12().setChecked(form12::optionStoreas(i), false);
    app.prompts.script.answer(QString());
    saver().CommandOk_Click();
    EXPECT_EQ(app.ctx.g.SaveFormat, 0);
}

// JPEG and TIFF keep the view as displayed (at zoom 2 twice the camera's size), FITS the camera frame.
TEST_F(ImageSaving, ViewFormatsHaveTheDisplayedSizeAndFitsTheCameraSize) {
    app.ctx.g.ZoomFactor = 2.0f;
    app.ctx.imagelib.setscalefactor(2.0f);
    const QString base = dir() + "/z";
    for (int format : {SaveJpegVeryGood, SaveTiff, SaveFits}) {
        switchOn(format, base + QString::number(format) + "_.xyz");
        showAndSave(200, 150);
    }
    EXPECT_EQ(pictureFileSize(base + "0_0.jpg"), QSize(400, 300));
    EXPECT_EQ(pictureFileSize(base + "4_0.tif"), QSize(400, 300));
    EXPECT_EQ(fitsFileSize(base + "5_0.fit"), QSize(200, 150));
}

TEST_F(ImageSaving, TheFourJpegLevelsGiveSmallerFilesFromVeryGoodToSmall) {
    const QString base = dir() + "/q";
    qint64 previous = std::numeric_limits<qint64>::max();
    for (int format : {SaveJpegVeryGood, SaveJpegGood, SaveJpegMedium, SaveJpegSmall}) {
        switchOn(format, base + QString::number(format) + "_.jpg");
        showAndSave();
        const qint64 size = QFileInfo(base + QString::number(format) + "_0.jpg").size();
        EXPECT_GT(size, 0) << format;
        EXPECT_LT(size, previous) << format;
        previous = size;
    }
    EXPECT_EQ(app.eventsWith("log:Saving of Nedium ").size(), 1);
    EXPECT_EQ(app.eventsWith("log:Saving of Bad ").size(), 1);
    EXPECT_EQ(app.eventsWith("log:Saving of VeryGood ").size(), 1);
}

// A folder that cannot take the files: each frame's line says False, the reason is told once,
// the numbers go on, and saving picks up as soon as the folder is there.
TEST_F(ImageSaving, UnwritableFolderShowsInTheResultAndSavingGoesOn) {
    const QString missing = app.home.file("gone");
    switchOn(SaveJpegGood, missing + "/star.jpg");
    for (int i = 0; i < 3; ++i)
        showAndSave();
    const QStringList lines = app.eventsWith("log:Saving of ");
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2], "log:Saving of Good " + missing + "/star2.jpg :False");
    EXPECT_EQ(app.eventsWith("log:Cannot save ").size(), 1);
    EXPECT_TRUE(app.ctx.form1.text("StatusBar1-4").contains("Cannot save images"));
    EXPECT_TRUE(savingOn());

    QDir().mkpath(missing);
    showAndSave();
    EXPECT_TRUE(QFileInfo::exists(missing + "/star3.jpg"));
    EXPECT_FALSE(app.ctx.form1.isVisible("StatusBar1-4"));
    // FITS into the missing folder fails the same way, without a half-written file left.
    switchOn(SaveFits, app.home.file("gone2") + "/f.fit");
    showAndSave();
    EXPECT_EQ(app.eventsWith("log:Saving of ").last(), "log:Saving of " + app.home.file("gone2") + "/f0.fit :False");
}

// Frames only added into a stack are not saved: one file per finished stack.
TEST(ImageSavingOnSimulator, StackedFramesAreSavedOncePerStack) {
    AppFixture app;
    SimPlugin sim;
    ASSERT_TRUE(sim.load(app.ctx));
    QFile ini(app.home.file("simulator.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Camera]\nWidth=160\nHeight=120\n");
    ini.close();
    app.ctx.plugin->cap_Init(app.home.file("config1.ini"));
    app.ctx.settings.CaptureDriver = CapturePlugin;
    app.ctx.plugin->cap_SetExposureTime(100);
    app.ctx.pluginCamera->ConnectPluginCamera();
    ASSERT_TRUE(app.ctx.g.WebcamConnected);
    app.ctx.form1.setText("TextStack", "2");

    const QString base = app.home.file("s");
    app.ctx.imageSaver->MenueSavePics_Click();
    app.ctx.imageSaver->form12().setChecked(form12::optionStoreas(SaveFits), true);
    app.ctx.imageSaver->form12().setChecked(form12::optionStoreas(0), false);
    app.prompts.script.answer(base + ".fit");
    app.ctx.imageSaver->CommandOk_Click();

    auto framesRead = [&] { return app.eventsWith("log:ext cam Pic downloadtime").size(); };
    std::int64_t nowMs = 0;
    for (int i = 0; i < 20000 && framesRead() < 9; ++i) {
        nowMs += 10;
        sim.setTimeMs(nowMs);
        app.clock.advanceMs(10);
        app.tick();
    }
    ASSERT_EQ(framesRead(), 9);
    EXPECT_EQ(app.eventsWith("log:Saving of ").size(), 3);
    EXPECT_TRUE(QFileInfo::exists(base + "2.fit"));
    EXPECT_FALSE(QFileInfo::exists(base + "3.fit"));
}

} // namespace
