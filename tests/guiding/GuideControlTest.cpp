#include "guiding/FrameCycle.h"
#include "guiding/GuideComputation.h"
#include "guiding/GuideControl.h"
#include "guiding/GuideControls.h"
#include "guiding/GuidePanel.h"
#include "imageview/PictureView.h"
#include "support/AppFixture.h"
#include "support/FrameFeeder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orrinel;
using namespace orrinel::test;

namespace {

// A program with a star at (100.3, 80.6) in a 320 x 240 frame and the guide window's pictures on.
class GuideStart : public ::testing::Test {
protected:
    void SetUp() override {
        GuideSettings& s = app.ctx.settings;
        s.guidescope = 800;
        s.pixelX = s.pixelY = 5.6f;
        s.ShowGraphs = s.ShowXY = s.ShowZoom = true;
        s.maxerror = 10;
        app.ctx.g.WebcamConnected = true;
        feedFrame(app.ctx, {star(100.3, 80.6)});
    }
    // A left click on the main picture at image pixel (x, y), through the image view.
    void clickImage(double x, double y) {
        app.ctx.pictureView->mouseDown(Qt::LeftButton, Qt::NoModifier, QPointF(x, y) * app.ctx.g.ZoomFactor);
    }
    GuideControl& control() { return *app.ctx.guideControl; }
    const Globals& g() const { return app.ctx.g; }

    AppFixture app;
};

TEST_F(GuideStart, FirstStartOffersNoLastPositionAndWaitsForTheChoice) {
    control().CommandGUIDE_Click();
    EXPECT_EQ(g().MainStatus, StatusPickGuideStar);
    EXPECT_TRUE(g().SlowDown);
    EXPECT_TRUE(app.ctx.form7.isVisible(form7::kForm7, false));
    EXPECT_FALSE(app.ctx.form7.isEnabled(form7::kCommandOldPos)); // Xsoll is -1
    EXPECT_EQ(control().GuideStarExcangeVal(), 0);
    EXPECT_EQ(app.eventsWith("log:Guide"), QStringList{"log:Guide Clicked"});

    control().selectionMade(2); // the disabled button cannot be chosen
    EXPECT_EQ(control().step(), GuideControl::Step::Selecting);

    control().selectionMade(1);
    EXPECT_FALSE(app.ctx.form7.isVisible(form7::kForm7, false));
    EXPECT_EQ(app.eventsWith("log:GuideStarExcangeVal="), QStringList{"log:GuideStarExcangeVal=1"});
    EXPECT_TRUE(g().clicked);
    EXPECT_EQ(app.ctx.form1.text("StatusBar1-4"), "Status:Click on Guide/Reference Star");
    EXPECT_EQ(app.ctx.form1.toolTip("Picture1"), "Click on Guide/Reference Star");
    EXPECT_EQ(app.ctx.form1.cursor("Picture1"), static_cast<int>(Qt::CrossCursor));
}

TEST_F(GuideStart, AClickOnEmptySkyKeepsWaitingAndAClickOnTheStarStartsGuiding) {
    app.ctx.g.SumRA = 55;
    control().CommandGUIDE_Click();
    control().selectionMade(1);
    clickImage(250, 200); // nothing there
    EXPECT_EQ(g().MainStatus, StatusPickGuideStar);
    EXPECT_TRUE(g().clicked);
    EXPECT_EQ(g().warnstate, 1);

    clickImage(102, 79);
    EXPECT_EQ(g().MainStatus, StatusGuiding);
    EXPECT_FALSE(g().clicked);
    EXPECT_NEAR(g().Xsoll, 100.3, 0.1);
    EXPECT_NEAR(g().Ysoll, 80.6, 0.1);
    EXPECT_EQ(g().XsollClick, g().Xsoll);
    EXPECT_EQ(g().Xlast, g().Xsoll);
    EXPECT_EQ(g().Yexpected, g().Ysoll);
    EXPECT_EQ(g().SumRA, 0);
    EXPECT_TRUE(app.ctx.form6.isVisible(form6::kForm6, false));
    EXPECT_TRUE(app.ctx.guidePanel->isLoaded());
    EXPECT_FALSE(app.ctx.guidePanel->XYSmoothed());
    // The pick's prompt is gone again.
    EXPECT_FALSE(app.ctx.form1.isVisible("StatusBar1-4"));
    EXPECT_EQ(app.ctx.form1.toolTip("Picture1"), "");
    EXPECT_EQ(app.ctx.form1.cursor("Picture1"), static_cast<int>(Qt::ArrowCursor));

    // Pressed again: guiding stops and the guide window closes.
    control().CommandGUIDE_Click();
    EXPECT_EQ(g().MainStatus, StatusIdle);
    EXPECT_FALSE(app.ctx.form6.isVisible(form6::kForm6, false));
}

TEST_F(GuideStart, TheReferenceFollowsTheChoice) {
    struct Case {
        int choice;
        int width, height;
        float xsoll, ysoll; // expected; -2 = the picked star
    };
    const Case cases[] = {
        {1, 320, 240, -2, -2},
        {2, 320, 240, 50, 60},   // the earlier reference stays
        {3, 640, 480, 320, 240},
        {3, 641, 481, 320, 240}, // 320.5 and 240.5 go to the even neighbour
        {3, 643, 483, 322, 242}, // 321.5 and 241.5 likewise
        {3, 0, 0, 0, 0},         // no image size: no crash, the corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "choice " << c.choice << " " << c.width << "x" << c.height);
        AppFixture fx;
        fx.ctx.g.WebcamConnected = true;
        fx.ctx.settings.guidescope = 800;
        fx.ctx.settings.pixelX = fx.ctx.settings.pixelY = 5.6f;
        feedFrame(fx.ctx, {star(100.3, 80.6)});
        fx.ctx.g.ImageWidth = c.width;
        fx.ctx.g.ImageHeight = c.height;
        fx.ctx.g.Xsoll = 50;
        fx.ctx.g.Ysoll = 60;
        fx.ctx.guideControl->CommandGUIDE_Click();
        EXPECT_TRUE(fx.ctx.form7.isEnabled(form7::kCommandOldPos));
        fx.ctx.guideControl->selectionMade(c.choice);
        fx.ctx.pictureView->mouseDown(Qt::LeftButton, Qt::NoModifier, QPointF(101, 80));
        ASSERT_EQ(fx.ctx.g.MainStatus, StatusGuiding);
        const float starX = fx.ctx.g.Xlast, starY = fx.ctx.g.Ylast;
        EXPECT_NEAR(starX, 100.3, 0.1);
        EXPECT_FLOAT_EQ(fx.ctx.g.Xsoll, c.xsoll == -2 ? starX : c.xsoll);
        EXPECT_FLOAT_EQ(fx.ctx.g.Ysoll, c.ysoll == -2 ? starY : c.ysoll);
        EXPECT_EQ(fx.ctx.g.XsollClick, fx.ctx.g.Xsoll);
        EXPECT_EQ(fx.ctx.g.YsollClick, fx.ctx.g.Ysoll);
        fx.tick(3); // guiding runs on whatever reference came out
    }
}

TEST_F(GuideStart, PressingGuideWhileWaitingCancelsTheStart) {
    control().CommandGUIDE_Click();
    control().selectionMade(3);
    control().CommandGUIDE_Click();
    EXPECT_EQ(g().MainStatus, StatusIdle);
    EXPECT_FALSE(g().clicked);
    EXPECT_EQ(app.ctx.form1.cursor("Picture1"), static_cast<int>(Qt::ArrowCursor));
    EXPECT_FALSE(app.ctx.guidePanel->isLoaded());
    EXPECT_FLOAT_EQ(g().Xsoll, -1.0f);
    // A later click on the star is an ordinary click, not a late guide start.
    clickImage(101, 80);
    EXPECT_EQ(g().MainStatus, StatusIdle);
}

TEST_F(GuideStart, ClosingTheGuideWindowStopsGuiding) {
    control().CommandGUIDE_Click();
    control().selectionMade(1);
    clickImage(101, 80);
    ASSERT_EQ(g().MainStatus, StatusGuiding);
    app.ctx.guidePanel->close();
    EXPECT_EQ(g().MainStatus, StatusIdle);
    EXPECT_FALSE(app.ctx.form6.isVisible(form6::kForm6, false));
    // The next start offers the last position.
    control().CommandGUIDE_Click();
    EXPECT_TRUE(app.ctx.form7.isEnabled(form7::kCommandOldPos));
}

// Dithering: a table of random draws and where the reference lands.
TEST(Dither, StaysWithinTheRadiusOfTheGuideStartAndInsideTheImage) {
    struct Case {
        int D;
        float click;
        int width;
        double r;
        float expected;  // x
        float expectedY; // in a frame 3/4 as high
    };
    const Case cases[] = {
        {10, 100, 640, 0.0, 90, 90},
        {10, 100, 640, 0.5, 100, 100},
        {10, 100, 640, 0.999999, 110, 110},
        {10, 100, 640, 0.525, 100, 100},   // offset 0.5 goes to the even 0
        {10, 100, 640, 0.575, 102, 102},   // offset 1.5 goes to the even 2
        {10, 3, 640, 0.0, 5, 5},           // never below 5
        {10, 3, 640, 0.6, 5, 5},
        {1000, 320, 640, 0.999, 635, 475}, // radius larger than the image: 5 pixels from the edge
        {1000, 320, 640, 0.0, 5, 5},
        {10, 100, 0, 0.5, 5, 5},           // an image of 0 x 0: the lower bound wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "D=" << c.D << " click=" << c.click << " r=" << c.r);
        AppFixture fx;
        fx.ctx.settings.DitherVal = c.D;
        fx.ctx.g.ImageWidth = c.width;
        fx.ctx.g.ImageHeight = c.width * 3 / 4;
        fx.ctx.g.XsollClick = fx.ctx.g.YsollClick = c.click;
        fx.ctx.guideControl->setRandomSource([&c] { return c.r; });
        fx.ctx.guideControl->dither();
        EXPECT_FLOAT_EQ(fx.ctx.g.Xsoll, c.expected);
        EXPECT_FLOAT_EQ(fx.ctx.g.Ysoll, c.expectedY);
    }
}

TEST(Dither, ManyRealDrawsGiveWholePixelsWithinTheRadius) {
    AppFixture fx;
    fx.ctx.settings.DitherVal = 10;
    fx.ctx.g.ImageWidth = 640;
    fx.ctx.g.ImageHeight = 480;
    fx.ctx.g.XsollClick = fx.ctx.g.YsollClick = 100;
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < 2000; ++i) {
        fx.ctx.guideControl->dither();
        for (const float v : {fx.ctx.g.Xsoll, fx.ctx.g.Ysoll}) {
            ASSERT_EQ(v, std::round(v));
            ASSERT_GE(v, 90);
            ASSERT_LE(v, 110);
            sawLow |= v <= 91;
            sawHigh |= v >= 109;
        }
    }
    EXPECT_TRUE(sawLow && sawHigh);
}

TEST(Dither, OffDoesNothingAndHidesTheButton) {
    AppFixture fx;
    fx.ctx.settings.DitherVal = 0;
    fx.ctx.g.XsollClick = fx.ctx.g.YsollClick = 100;
    fx.ctx.g.Xsoll = fx.ctx.g.Ysoll = 101;
    fx.ctx.guideControl->dither(); // as the camera timer calls it between exposures
    EXPECT_FLOAT_EQ(fx.ctx.g.Xsoll, 101);
    fx.ctx.guidePanel->load();
    EXPECT_FALSE(fx.ctx.form6.isVisible(form6::kCommanddither));
    fx.ctx.settings.DitherVal = 4;
    fx.ctx.guidePanel->load();
    EXPECT_TRUE(fx.ctx.form6.isVisible(form6::kCommanddither));
}

TEST(Dither, BeforeAnyGuideStartLeavesTheReferenceAlone) {
    AppFixture fx;
    fx.ctx.settings.DitherVal = 10;
    fx.ctx.g.ImageWidth = 640;
    fx.ctx.g.ImageHeight = 480;
    fx.ctx.guideControl->dither();
    EXPECT_FLOAT_EQ(fx.ctx.g.Xsoll, -1);
    EXPECT_EQ(fx.eventsWith("log:Dither skipped").size(), 1);
}

} // namespace

namespace {

// Camera and mount both connected before the first tick (a plug-in camera and mount connect
// during the start-up): the first tick must still offer the Guide button.
TEST(GuideButton, IsOfferedWhenCameraAndMountAreReadyBeforeTheFirstTick) {
    AppFixture fx;
    fx.ctx.g.WebcamConnected = true;
    fx.ctx.form1.setChecked("mAscomConnect", true);
    fx.ctx.frameCycle->checkMainStatus();
    EXPECT_TRUE(fx.ctx.form1.isEnabled("CommandGUIDE"));
    EXPECT_TRUE(fx.ctx.form1.isEnabled("CommandCalibrate"));
}

} // namespace
