// The version notice, the splash screen and the about box.

#include "platform/ProfileFile.h"
#include "support/AppFixture.h"
#include "support/Screenshot.h"
#include "ui/SplashScreen.h"
#include "ui/widgets/SplashWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace orrinel;
using orrinel::test::AppFixture;

namespace {

// Clearing the ProfileFile cache after each write lets the next read see the new content. A failed
// open returns from this helper only.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    ProfileFile::clearCache();
}

TEST(VersionNotice, FirstStartShowsItOnceThenNeverForTheSameVersion) {
    AppFixture first;
    first.program.startup(false);
    // A first start in an empty folder shows one message, titled Help needed, and stores the
    // program version under Setup.
    ASSERT_EQ(first.prompts.script.messages().size(), 1);
    EXPECT_EQ(first.prompts.script.records()[0].title, "Help needed");
    EXPECT_EQ(ProfileFile::readString("Setup", "Version", "", 20, first.settingsFile()), "2.0.25");

    AppFixture second; // the next start, in the same settings folder
    // Pointing programFolder at the first fixture's folder lets this start find the stored
    // version, so no message appears.
    second.ctx.paths.programFolder = first.home.path();
    second.program.startup(false);
    EXPECT_TRUE(second.prompts.script.messages().isEmpty());
}

TEST(Splash, TextsVersionAndLanguageLine) {
    AppFixture app;
    Language& language = app.ctx.language;
    language.setFolder(app.home.path());
    SplashTexts t = splashTexts(language, app.home.path());
    // Without a language file the splash shows the built-in texts and no language line.
    EXPECT_EQ(t.lblVersion, "Version: 2.0 Rev: 25 BETA");
    EXPECT_EQ(t.lblProductName, "Orrinel");
    EXPECT_EQ(t.lblCompanyProduct, "Quellmark's");
    EXPECT_FALSE(t.showLanguage);
    EXPECT_EQ(t.LabelLanguagefile, "No languagefile used");
    EXPECT_TRUE(t.brandImage.isEmpty());

    // The language line needs both Language and Author under [Global].
    writeFile(language.languageFile(), "[Global]\nLanguage=Deutsch\n"); // no author: no line
    EXPECT_FALSE(splashTexts(language, app.home.path()).showLanguage);
    writeFile(language.languageFile(), "[Global]\nLanguage=Deutsch\nAuthor=Erika Muster\n");
    t = splashTexts(language, app.home.path());
    EXPECT_TRUE(t.showLanguage);
    EXPECT_EQ(t.LabelLanguagefile, "The 'Deutsch' Languagefile was written by Erika Muster.");

    // Template mode writes the template's header.
    EXPECT_FALSE(QFile::exists(language.templateFile()));
    // Once template mode is on, splashTexts writes the template header: English as its language
    // and programAuthor() as its author.
    language.setTemplateMode(true);
    splashTexts(language, app.home.path());
    EXPECT_EQ(ProfileFile::readString("Global", "Language", "", 100, language.templateFile()), "English");
    EXPECT_EQ(ProfileFile::readString("Global", "Author", "", 100, language.templateFile()), programAuthor());
}

TEST(Splash, PartnerImagesAreLookedForInTheirOrder) {
    AppFixture app;
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // Only partner2.jpg exists, so it is used, with the caption of entry 2 of partnerBrands().
    ASSERT_TRUE(picture.save(app.home.file("partner2.jpg")));
    SplashTexts t = splashTexts(app.ctx.language, app.home.path());
    EXPECT_EQ(t.brandImage, app.home.file("partner2.jpg"));
    EXPECT_EQ(t.LabelBrand, QLatin1String(partnerBrands()[2].caption));
    // Once partner.gif exists it is chosen over partner2.jpg. The file holds PNG data and is still
    // accepted.
    ASSERT_TRUE(picture.save(app.home.file("partner.gif"), "PNG")); // any picture under that name
    EXPECT_EQ(splashTexts(app.ctx.language, app.home.path()).brandImage, app.home.file("partner.gif"));
}

TEST(Splash, HeightGrowsByAMarginAndEachFrameShown) {
    struct Case {
        std::optional<int> language, brand;
        SplashLayout expected;
    };
    // t is the margin and h1 the height of the first frame; -1 marks a frame that is not shown.
    // Example with both frames: the window is 5*8 + 150 + 30 + 60 = 280 high, the language frame
    // starts at 2*8 + 150 = 166, and the brand frame starts at 3*8 + 150 + 30 = 204.
    const int t = 8, h1 = 150;
    const Case cases[] = {
        {std::nullopt, std::nullopt, {3 * t + h1, -1, -1}},
        {30, std::nullopt, {4 * t + h1 + 30, 2 * t + h1, -1}},
        {std::nullopt, 60, {4 * t + h1 + 60, -1, 2 * t + h1}},
        {30, 60, {5 * t + h1 + 90, 2 * t + h1, 3 * t + h1 + 30}},
    };
    for (const Case& c : cases) {
        const SplashLayout l = splashLayout(t, h1, c.language, c.brand);
        EXPECT_EQ(l.windowHeight, c.expected.windowHeight);
        EXPECT_EQ(l.languageTop, c.expected.languageTop);
        EXPECT_EQ(l.brandTop, c.expected.brandTop);
    }
}

TEST(Splash, WindowLaysOutItsFramesAndClosesOnAnyKeyOrClick) {
    AppFixture app;
    SplashTexts texts = splashTexts(app.ctx.language, app.home.path());
    SplashWindow plain(texts);
    // The window takes the top of Frame1 as its margin, the same t that splashLayout uses.
    const int t = plain.frame1Top();
    const int h1 = plain.findChild<QWidget*>("Frame1")->height();
    EXPECT_EQ(plain.height(), 3 * t + h1);
    EXPECT_TRUE(plain.findChild<QWidget*>("FrameLanguage")->isHidden());
    EXPECT_TRUE(plain.findChild<QWidget*>("FrameBrand")->isHidden());
    EXPECT_EQ(plain.timer1().interval(), 6000);
    EXPECT_TRUE(plain.windowFlags() & Qt::FramelessWindowHint);

    texts.showLanguage = true;
    texts.LabelLanguagefile = "The 'Deutsch' Languagefile was written by Erika Muster.";
    SplashWindow withLanguage(texts);
    const QWidget* language = withLanguage.findChild<QWidget*>("FrameLanguage");
    EXPECT_FALSE(language->isHidden());
    EXPECT_EQ(language->y(), 2 * t + h1);
    EXPECT_EQ(withLanguage.height(), 4 * t + h1 + language->height());
    withLanguage.show();
    test::keepScreenshot(&withLanguage, "splash.png");
    withLanguage.hide();

    // A partner picture that cannot be read is left out.
    texts.brandImage = "/no/such/picture.jpg";
    texts.LabelBrand = "partner";
    SplashWindow broken(texts);
    EXPECT_TRUE(broken.findChild<QWidget*>("FrameBrand")->isHidden());

    // Each way must end exec with Accepted well before the 6000 ms timer, hence the 3000 ms limit.
    // The click goes to the product name label.
    for (int way = 0; way < 2; ++way) {
        SplashWindow splash(texts);
        // The key press or click is posted with singleShot(0), so it runs inside the modal loop of
        // exec.
        QTimer::singleShot(0, [&splash, way] {
            if (way == 0)
                QTest::keyClick(&splash, Qt::Key_A);
            else
                QTest::mouseClick(splash.findChild<QWidget*>("lblProductName"), Qt::LeftButton);
        });
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(splash.exec(), QDialog::Accepted);
        EXPECT_LT(clock.elapsed(), 3000) << way;
    }
}

TEST(About, TextsAndKeys) {
    const AboutTexts a = aboutTexts();
    EXPECT_EQ(a.caption, "Info zu Orrinel");
    EXPECT_EQ(a.lblTitle, "Orrinel");
    EXPECT_EQ(a.lblVersion, "Version 2.0.25");
    // The description separates its lines with \r. After the thanks header there are at least
    // three lines, each starting with "- ", and the disclaimer is a single line.
    ASSERT_TRUE(a.lblDescription.startsWith("\rSpecial thanks to:\r- "));
    const QStringList lines = a.lblDescription.mid(QStringLiteral("\rSpecial thanks to:\r").size()).split(u'\r');
    EXPECT_GE(lines.size(), 3);
    for (const QString& line : lines)
        EXPECT_TRUE(line.startsWith("- ")) << line.toStdString();
    EXPECT_TRUE(a.lblDescription.contains("FreeImage")); // the library that saves the pictures
    EXPECT_TRUE(a.lblDescription.contains("LGPL"));
    EXPECT_FALSE(a.lblDisclaimer.contains(u'\r'));

    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        // A new owner each round gives a fresh box; showAbout returns the one already open for
        // that owner.
        QWidget owner;
        QPointer<AboutWindow> about = showAbout(&owner);
        EXPECT_EQ(showAbout(&owner), about.data()); // a second click raises the same box
        EXPECT_EQ(about->windowTitle(), "Info zu Orrinel");
        EXPECT_TRUE(about->findChild<QPushButton*>("cmdOK")->isDefault());
        if (key == Qt::Key_Return) test::keepScreenshot(about, "about.png");
        QTest::keyClick(about, key);
        // The box may delete itself with deleteLater. Running the posted deletions lets the
        // QPointer turn null; a box that was only hidden passes too.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(about.isNull() || !about->isVisible()) << key;
    }
}

} // namespace
