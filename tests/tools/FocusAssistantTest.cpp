// The focus assistant's steps on fixed frames: the Focus button and the star click, the figures
// of each frame, a lost star, and the ways focusing ends.

#include "guiding/FrameCycle.h"
#include "imageview/PictureView.h"
#include "support/AppFixture.h"
#include "support/FrameFeeder.h"
#include "tools/FocusAssistant.h"

#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

// Each test gets a fresh AppFixture; SetUp feeds one frame holding a single star at (150.3,
// 110.6), brightness 40000 and width 3.0, which the later clicks and measurements aim at.
class FocusSteps : public ::testing::Test {
protected:
    void SetUp() override {
        app.ctx.settings.maxerror = 10;
        app.ctx.g.WebcamConnected = true;
        feedFrame(app.ctx, {star(150.3, 110.6, 40000, 3.0)});
        // Sizes the picture view for the fed frame before any click, because clickStar scales
        // image coordinates by g.ZoomFactor.
        app.ctx.pictureView->resizePicture();
    }
    FocusAssistant& focus() { return *app.ctx.focus; }
    ControlModel& form13() { return focus().form13(); }
    // Image coordinates are turned into view coordinates by multiplying with ZoomFactor; the
    // defaults land on the fixture's star.
    void clickStar(double x = 150.3, double y = 110.6) {
        app.ctx.pictureView->mouseDown(Qt::LeftButton, Qt::NoModifier, QPointF(x, y) * app.ctx.g.ZoomFactor);
    }
    // An ASSERT failing inside a void helper only returns from the helper, so the calling test
    // goes on and reports its own failures after it.
    void startFocusing() {
        focus().Commandfocus_Click();
        clickStar();
        ASSERT_EQ(app.ctx.g.MainStatus, StatusFocusing);
    }

    AppFixture app;
};

// Pressing Focus alone only enters star picking; the focus window opens on the click, with an
// empty chart and the picking cursor and tooltip taken back.
TEST_F(FocusSteps, FocusButtonAwaitsTheStarThenOpensTheWindow) {
    focus().Commandfocus_Click();
    const Globals& g = app.ctx.g;
    EXPECT_EQ(app.eventsWith("log:Focus").size(), 1);
    EXPECT_EQ(app.eventsWith("log:Focus").front(), "log:Focus Clicked");
    EXPECT_EQ(g.MainStatus, StatusPickFocusStar);
    EXPECT_TRUE(g.clicked);
    EXPECT_EQ(app.ctx.form1.text("StatusBar1-4"), "Status:Click on reference star");
    EXPECT_EQ(app.ctx.form1.toolTip("Picture1"), "Click on reference star");
    EXPECT_EQ(app.ctx.form1.cursor("Picture1"), Qt::CrossCursor);
    EXPECT_FALSE(form13().isVisible("Form13"));

    clickStar();
    EXPECT_EQ(g.MainStatus, StatusFocusing);
    EXPECT_NEAR(g.Xsoll, 150.3, 0.3);
    EXPECT_NEAR(g.Ysoll, 110.6, 0.3);
    EXPECT_TRUE(form13().isVisible("Form13"));
    EXPECT_EQ(focus().chart().rowCount(), 0);
    EXPECT_EQ(app.ctx.form1.cursor("Picture1"), Qt::ArrowCursor);
    EXPECT_EQ(app.ctx.form1.toolTip("Picture1"), "");
    EXPECT_FALSE(app.ctx.form1.isVisible("StatusBar1-4"));
}

TEST_F(FocusSteps, EachFrameShowsBrightnessWidthAndAddsAChartRow) {
    startFocusing();
    // warnstate is preset to 1 so the check below shows that a successful measurement resets it to
    // 0.
    app.ctx.g.warnstate = 1;
    focus().measure();
    ImageLib& lib = app.ctx.imagelib;
    EXPECT_EQ(form13().text("LabelHell"), QString::number(lib.Get_MaxHell()));
    // The expected width is the Gaussian fit less one pixel, the same figure focusWidthText
    // formats; a fit of 3.4 shows as "2.4".
    const float width = lib.calculateGausshape() - 1.0f;
    EXPECT_GT(width, 1.0f);
    EXPECT_EQ(form13().text("LabelFocus"), focusWidthText(width));
    EXPECT_EQ(focus().chart().rowCount(), 1);
    EXPECT_EQ(focus().chart().text(1), focusChartText(width));
    EXPECT_EQ(app.ctx.g.warnstate, 0);
    EXPECT_NEAR(app.ctx.g.Xlast, 150.3, 1.0);
    EXPECT_NE(focus().zoom().pixel(100, 100), QColor(Qt::black).rgb()); // the star, enlarged

    // A wider star (defocused): a larger figure.
    feedFrame(app.ctx, {star(150.3, 110.6, 40000, 6.0)});
    focus().measure();
    // Doubling the star's width from 3.0 to 6.0 must raise the figure by more than 1.5 pixels, and
    // the new measurement adds a second row instead of replacing the first.
    EXPECT_GT(lib.calculateGausshape() - 1.0f, width + 1.5f);
    EXPECT_EQ(focus().chart().rowCount(), 2);
}

TEST_F(FocusSteps, AStarThatJumpsOutOfTheWindowShowsXXXUntilItComesBack) {
    startFocusing();
    focus().measure();
    feedFrame(app.ctx, {star(150.3 + 45, 110.6, 40000, 3.0)}); // beyond the search window
    focus().measure();
    EXPECT_EQ(form13().text("LabelHell"), "XXX");
    EXPECT_EQ(form13().text("LabelFocus"), "XXX");
    // A lost star sets warnstate to 1 but leaves MainStatus at focusing, so the mode goes on
    // without figures.
    EXPECT_EQ(app.ctx.g.warnstate, 1);
    EXPECT_EQ(focus().chart().rowCount(), 1); // nothing stored for a lost star
    EXPECT_EQ(app.ctx.g.MainStatus, StatusFocusing);

    feedFrame(app.ctx, {star(152, 111, 40000, 3.0)}); // back near the picked place
    focus().measure();
    EXPECT_NE(form13().text("LabelFocus"), "XXX");
    EXPECT_EQ(app.ctx.g.warnstate, 0);
    // The chart goes from 1 to 2 rows: a row is added only for frames in which the star was found.
    EXPECT_EQ(focus().chart().rowCount(), 2);
}

// Both ways of ending run in one loop on the same fixture; the events are cleared at the start of
// each case, so the final count of one covers only the last case.
TEST_F(FocusSteps, EndingFocusingGivesTheMainButtonsBack) {
    // Camera and mount connected: the mode buttons follow MainStatus.
    app.ctx.form1.setChecked("mAscomConnect", true);
    FrameCycle& cycle = *app.ctx.frameCycle;
    struct Case {
        const char* what;
        std::function<void()> end;
    } cases[] = {
        {"window closed", [&] { focus().close(); }},
        {"Focus pressed again", [&] { focus().Commandfocus_Click(); }},
    };
    for (const Case& c : cases) {
        app.log.events.clear();
        startFocusing();
        // Button states follow MainStatus only after checkMainStatus runs; while focusing, Guide
        // is off and Focus stays on so that focusing can be ended.
        cycle.checkMainStatus();
        EXPECT_FALSE(app.ctx.form1.isEnabled("CommandGUIDE")) << c.what;
        EXPECT_TRUE(app.ctx.form1.isEnabled("Commandfocus")) << c.what;
        c.end();
        EXPECT_EQ(app.ctx.g.MainStatus, StatusIdle) << c.what;
        EXPECT_FALSE(form13().isVisible("Form13")) << c.what;
        // After ending, checkMainStatus must run again before all five mode controls show as
        // enabled.
        cycle.checkMainStatus();
        for (const char* name : {"CommandGUIDE", "CommandCalibrate", "Commandfocus", "Darkframe", "MenueDrift"})
            EXPECT_TRUE(app.ctx.form1.isEnabled(name)) << c.what << ": " << name;
    }
    EXPECT_EQ(app.events().count("log:Focus finisched!"), 1);
}

// A second press before any star is picked returns to StatusIdle and clears the picking flag, so
// the click that follows is handled as an ordinary click and opens no window.
TEST_F(FocusSteps, FocusPressedWhileAwaitingTheClickCancels) {
    focus().Commandfocus_Click();
    focus().Commandfocus_Click();
    EXPECT_EQ(app.ctx.g.MainStatus, StatusIdle);
    EXPECT_FALSE(app.ctx.g.clicked);
    EXPECT_EQ(app.ctx.form1.cursor("Picture1"), Qt::ArrowCursor);
    clickStar(); // an ordinary click now
    EXPECT_EQ(app.ctx.g.MainStatus, StatusIdle);
    EXPECT_FALSE(form13().isVisible("Form13"));
}

} // namespace
