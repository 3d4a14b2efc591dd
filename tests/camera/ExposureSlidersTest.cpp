// The exposure and gain sliders: the label in the regional format, the stored position, and the
// dark frame that no longer matches; and what a Camera menu click does to the dark frame.
#include "camera/CameraMenu.h"
#include "camera/ExposureControl.h"
#include "platform/ProfileFile.h"
#include "support/AppFixture.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace orrinel;
using orrinel::test::AppFixture;

namespace {

// The fixture holds an 8x8 dark frame made from a frame filled with the value 3, marked green,
// with the plain video capture driver selected.
class Sliders : public ::testing::Test {
protected:
    Sliders() {
        app.ctx.paths.SettingsFilePath = app.settingsFile();
        app.ctx.settings.CaptureDriver = CaptureVideo;
        app.ctx.form1.setRange("Exposuretime", 0, 20);
        // A dark frame is held.
        app.ctx.imagelib.OpenStack(8, 8, 8);
        QImage frame(8, 8, QImage::Format_Grayscale8);
        frame.fill(3);
        app.ctx.imagelib.LoadDisplay(frame, true);
        app.ctx.g.DarkFrameActive = app.ctx.imagelib.MakeDarkFrame();
        app.ctx.form1.setColor("Darkframe", QColor(0, 255, 0));
    }
    QString setup(const char* key) const {
        return ProfileFile::readString("Setup", key, "-", 20, app.settingsFile());
    }
    // A dropped dark frame means the flag is off, the marker turns yellow and the profile is
    // recalculated; the argument tells whether the library also deleted its copy.
    void expectDarkFrameDropped(bool deletedInLibrary) {
        EXPECT_FALSE(app.ctx.g.DarkFrameActive);
        EXPECT_EQ(app.ctx.form1.color("Darkframe"), QColor(255, 255, 0));
        EXPECT_EQ(app.ctx.imagelib.hasDarkFrame(), !deletedInLibrary);
        EXPECT_TRUE(app.ctx.g.recalcprofile);
    }

    AppFixture app;
};

TEST_F(Sliders, ExposureChangeLabelsStoresAndDropsTheDarkFrame) {
    ASSERT_TRUE(app.ctx.g.DarkFrameActive);
    struct Case {
        int v;
        const char* label;
    };
    // The label maps the 0 to 20 positions onto 0 to 5 s with one decimal: 3 is 0.75 s shown as
    // "0.8", 8 is 2.0 s, while the stored value stays the raw position.
    for (const Case& c : {Case{0, "0.0 sec"}, Case{3, "0.8 sec"}, Case{8, "2.0 sec"}, Case{20, "5.0 sec"}}) {
        app.ctx.form1.setValue("Exposuretime", c.v);
        app.ctx.exposure->Exposuretime_Change();
        EXPECT_EQ(app.ctx.form1.text("ExLabel"), c.label);
        EXPECT_EQ(setup("Exposuretime"), QString::number(c.v));
    }
    expectDarkFrameDropped(true);
    EXPECT_TRUE(app.eventsWith("log:Capturetime changed").isEmpty()); // only a plug-in camera is told

    // With a German locale, 5 steps give 1.25 s, shown as "1,3"; the default locale is set back to
    // C right after, so the label is checked later.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    app.ctx.form1.setValue("Exposuretime", 5);
    app.ctx.exposure->Exposuretime_Change();
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(app.ctx.form1.text("ExLabel"), "1,3 sec");
}

TEST_F(Sliders, GainChangeStoresAndDropsTheDarkFrame) {
    app.ctx.form1.setValue("SliderGain", 77);
    app.ctx.exposure->SliderGain_Change();
    EXPECT_EQ(setup("Gain"), "77");
    expectDarkFrameDropped(true);
}

// Camera menu entry 40 only marks the dark frame absent; the library keeps its copy.
TEST_F(Sliders, CameraMenuClickMarksTheDarkFrameAbsentButKeepsIt) {
    mControl_Click(app.ctx, 40);
    expectDarkFrameDropped(false);
}

} // namespace
