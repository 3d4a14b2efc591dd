/*
 * Tests how the star measurement follows a guide star from frame to frame and how clicks on the
 * picture pick a star or move the search centre. Each test feeds synthetic frames with `feedFrame`
 * and then calls `measure()` or `PictureView::mouseDown`. It checks the positions and flags the
 * engine keeps in `Globals`: the reference, last and expected positions, `clicked`, `warnstate`
 * and `holdframes`. `startAt` puts all three positions on one point, as when guiding starts.
 */
#include "guiding/StarMeasurement.h"
#include "imageview/PictureView.h"
#include "support/AppFixture.h"
#include "support/FrameFeeder.h"

#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

class Measurement : public ::testing::Test {
protected:
    void SetUp() override {
        app.ctx.settings.maxerror = 10;
        app.ctx.g.WebcamConnected = true;
    }
    void startAt(float x, float y) {
        Globals& g = app.ctx.g;
        g.Xsoll = g.Xlast = g.Xexpected = x;
        g.Ysoll = g.Ylast = g.Yexpected = y;
    }
    AppFixture app;
};

TEST_F(Measurement, FollowsAStarMovingFivePixelsPerFrame) {
    startAt(100.5f, 80.5f);
    for (int k = 1; k <= 12; ++k) {
        // The star moves 5 px in x and 2 px in y per frame, reaching (160.5, 104.5) at k = 12, 60
        // px from its start. It is followed only because each search starts where the last one
        // found it.
        const double x = 100.5 + 5 * k, y = 80.5 + 2 * k;
        feedFrame(app.ctx, {star(x, y)}, 320, 240, k);
        const auto found = app.ctx.measurement->measure();
        ASSERT_TRUE(found) << "frame " << k;
        EXPECT_NEAR(found->x, x, 0.1) << k;
        EXPECT_NEAR(found->y, y, 0.1) << k;
        EXPECT_NEAR(app.ctx.g.Xexpected, x, 1.0); // the next search starts where the star is now
    }
}

TEST_F(Measurement, LostStarIsFoundAgainAtTheReference) {
    startAt(100.5f, 80.5f);
    // The star wanders 30 px away, so the expected and last positions move there ...
    for (int k = 1; k <= 6; ++k) {
        feedFrame(app.ctx, {star(100.5 + 5 * k, 80.5)}, 320, 240, k);
        ASSERT_TRUE(app.ctx.measurement->measure());
    }
    // ... then vanishes for three frames: nothing found, positions kept ...
    const float lastX = app.ctx.g.Xlast;
    for (int k = 0; k < 3; ++k) {
        feedFrame(app.ctx, {}, 320, 240, 100 + k);
        EXPECT_FALSE(app.ctx.measurement->measure());
        EXPECT_EQ(app.ctx.g.Xlast, lastX);
    }
    // ... and comes back at the reference: only the third search window covers it.
    feedFrame(app.ctx, {star(100.5, 80.5)}, 320, 240, 200);
    const auto found = app.ctx.measurement->measure();
    ASSERT_TRUE(found);
    EXPECT_NEAR(found->x, 100.5, 0.1);
    EXPECT_NEAR(app.ctx.g.Xexpected, 100.5, 1.0);
}

TEST_F(Measurement, ClickPicksTheStarOrKeepsWaiting) {
    feedFrame(app.ctx, {star(100.5, 50.5), star(250.5, 180.5)});
    // At zoom 2 the picture is resized so that a view point maps to image pixels by halving.
    app.ctx.g.ZoomFactor = 2.0f;
    app.ctx.pictureView->resizePicture();
    // `clicked` set marks a pick as awaited; `recalcprofile` is set only to see the pick clear it.
    app.ctx.g.clicked = true;
    app.ctx.g.recalcprofile = true;

    // Empty sky: the pick stays open and the dim-star warning is set.
    app.ctx.pictureView->mouseDown(Qt::LeftButton, Qt::NoModifier, QPointF(400, 300));
    EXPECT_TRUE(app.ctx.g.clicked);
    EXPECT_EQ(app.ctx.g.warnstate, 1);

    // View (200, 100) at zoom 2 searches around pixel (100, 50).
    app.ctx.pictureView->mouseDown(Qt::LeftButton, Qt::NoModifier, QPointF(200, 100));
    EXPECT_FALSE(app.ctx.g.clicked);
    EXPECT_FALSE(app.ctx.g.recalcprofile);
    EXPECT_EQ(app.ctx.g.holdframes, 50);
    EXPECT_EQ(app.ctx.g.warnstate, 0);
    EXPECT_NEAR(app.ctx.imagelib.Get_Xmax(), 100.5, 0.1);
    EXPECT_NEAR(app.ctx.imagelib.Get_Ymax(), 50.5, 0.1);
    EXPECT_GT(app.ctx.g.StarShape, 0.0f);
    EXPECT_TRUE(app.eventsWith("log:clicked on Pic1: 1 0 100 50").size() == 1);
}

TEST_F(Measurement, ShiftClickMovesTheSearchCentreAndClicksOutsideAreHarmless) {
    feedFrame(app.ctx, {star(100.5, 50.5)});
    app.ctx.g.ZoomFactor = 2.0f;
    // A Shift-click sets the expected position to the clicked pixel (100, 50) itself, not to the
    // star's 100.5 and 50.5.
    app.ctx.pictureView->mouseDown(Qt::LeftButton, Qt::ShiftModifier, QPointF(200, 100));
    EXPECT_EQ(app.ctx.g.Xexpected, 100.0f);
    EXPECT_EQ(app.ctx.g.Yexpected, 50.0f);
    app.ctx.g.clicked = true;
    // Points far outside the picture and at its corner leave the pick open.
    for (QPointF p : {QPointF(-500, -500), QPointF(1e6, 1e6), QPointF(0, 0)})
        app.ctx.pictureView->mouseDown(Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_TRUE(app.ctx.g.clicked);
}

TEST_F(Measurement, ZoomPictureLinesShowTheStarAroundTheReference) {
    feedFrame(app.ctx, {star(101.2, 50.2)});
    app.ctx.g.StarShape = 1.5f;
    // Each image pixel spans 10 zoom pixels around the centre (100, 50). The star's offset of 1.2
    // and 0.2 then puts marker lines at column 112 and row 102, not at column 100.
    app.ctx.measurement->drawzoom(100, 50, 101.2f, 50.2f); // reference (100.7, 50.2) rounded down
    const QImage& zoom = app.ctx.measurement->PictureZoom();
    ASSERT_EQ(zoom.size(), QSize(200, 200));
    const QColor yellow = paletteColor(14);
    EXPECT_EQ(zoom.pixelColor(112, 3), yellow);
    EXPECT_EQ(zoom.pixelColor(3, 102), yellow);
    EXPECT_NE(zoom.pixelColor(100, 3), yellow);
}

} // namespace
