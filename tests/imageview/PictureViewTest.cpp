/*
 * Drives the picture view through a fresh AppFixture in every test, so the shared globals in ctx.g
 * start from their defaults each time. The tests step the zoom through the menu handlers and read
 * back the shared zoom factor, menu enabling and the image library's scale. They size the frame
 * against an available area and check its scroll bars. They also run mouse-driven subframe
 * selection and follow ActivateSubFrameChoice through its values. Results are read from form1
 * control states, the view's accessors and logged events.
 */
#include "imageview/PictureView.h"
#include "support/AppFixture.h"
#include "support/FrameFeeder.h"
#include "support/SimPlugin.h"

#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

TEST(PictureView, ZoomStepsAndMenuEnabling) {
    AppFixture app;
    PictureView& view = *app.ctx.pictureView;
    for (int i = 0; i < 4; ++i)
        view.menueZoomIn_Click(); // no image yet: nothing to resize, no crash
    // Four zoom-ins give 1.5^4 = 5.0625, so each step multiplies by 1.5 from 1. At that factor the
    // zoom-in entry is disabled, and one step back re-enables it.
    EXPECT_FLOAT_EQ(app.ctx.g.ZoomFactor, 5.0625f);
    EXPECT_FALSE(app.ctx.form1.isEnabled("menueZoomIn"));
    view.menueZoomOut_Click();
    EXPECT_FLOAT_EQ(app.ctx.g.ZoomFactor, 3.375f);
    EXPECT_TRUE(app.ctx.form1.isEnabled("menueZoomIn"));
    // The zoom factor is also handed to the image library's scale factor.
    EXPECT_FLOAT_EQ(app.ctx.imagelib.scalefactor(), 3.375f);

    AppFixture out;
    for (int i = 0; i < 4; ++i)
        out.ctx.pictureView->menueZoomOut_Click();
    // Four zoom-outs divide by 1.5 each: (2/3)^4 = 16/81 ≈ 0.19753. Zoom-out is then disabled, and
    // every step logs one line.
    EXPECT_NEAR(out.ctx.g.ZoomFactor, 0.1975, 1e-4);
    EXPECT_FALSE(out.ctx.form1.isEnabled("menueZoomOut"));
    EXPECT_EQ(out.eventsWith("log:Display zomm to:").size(), 4);
}

// The picture and the image drawn into it have one size at every zoom: no frame reallocates it
// (rounding 320 x 0.667 up and 240 x 0.667 = 160.00001 up gave 214 x 161 against 213 x 160).
TEST(PictureView, ThePictureHasTheSizeOfTheDrawnImageAtEveryZoom) {
    struct Case {
        int zoomOuts;
        QSize size;
    };
    // Each expected size is the fed 320 x 240 frame times (2/3)^zoomOuts, rounded to nearest. For
    // 4 steps, 320 x 16/81 = 63.2 gives 63 and 240 x 16/81 = 47.4 gives 47.
    for (const Case c : {Case{0, {320, 240}}, Case{1, {213, 160}}, Case{2, {142, 107}}, Case{4, {63, 47}}}) {
        AppFixture app;
        PictureView& view = *app.ctx.pictureView;
        feedFrame(app.ctx, {star(100, 80)});
        for (int i = 0; i < c.zoomOuts; ++i)
            view.menueZoomOut_Click();
        view.showFrame();
        EXPECT_EQ(view.picture().size(), c.size) << c.zoomOuts;
        EXPECT_EQ(view.scaleSize(), c.size) << c.zoomOuts;
        // A second showFrame at the same zoom must reuse the buffer; an unchanged data pointer
        // shows no reallocation.
        const uchar* bits = view.picture().constBits();
        view.showFrame();
        EXPECT_EQ(view.picture().constBits(), bits) << "reallocated at " << c.zoomOuts;
    }
}

// An image smaller than the area shrinks the frame, hides both scroll bars and resets HScrollPic
// to 0. A larger one caps the frame at the area and shows scroll bars.
TEST(PictureView, FrameShrinksToASmallImageAndScrollsALargeOne) {
    AppFixture app;
    PictureView& view = *app.ctx.pictureView;
    app.ctx.g.ImageWidth = 320;
    app.ctx.g.ImageHeight = 240;
    app.ctx.form1.setValue("HScrollPic", 40);
    view.setAvailableSize(QSize(800, 600));
    EXPECT_EQ(view.frameSize(), QSize(320, 240));
    EXPECT_FALSE(app.ctx.form1.isVisible("HScrollPic"));
    EXPECT_FALSE(app.ctx.form1.isVisible("VScrollPic"));
    EXPECT_EQ(app.ctx.form1.value("HScrollPic", -1), 0);

    app.ctx.g.ImageWidth = 1280;
    app.ctx.g.ImageHeight = 960;
    view.setAvailableSize(QSize(800, 600));
    EXPECT_EQ(view.frameSize(), QSize(800, 600));
    EXPECT_TRUE(app.ctx.form1.isVisible("VScrollPic"));
    EXPECT_EQ(app.ctx.form1.state("VScrollPic").pageStep, 63); // round(100 * 600 / 960)
    app.ctx.form1.setValue("HScrollPic", 100);
    app.ctx.form1.setValue("VScrollPic", 50);
    view.scrollChanged();
    // Scroll values are percentages of the overflow. Horizontal 100% of (1280 - 800) gives -480,
    // and vertical 50% of (960 - 600) gives -180.
    EXPECT_EQ(view.pictureOffset(), QPoint(-480, -180));

    view.setAvailableSize(QSize(0, 0)); // window squeezed below its controls: view unchanged
    EXPECT_EQ(view.frameSize(), QSize(800, 600));
}

TEST(PictureView, FreeSubframeIsTheSameWhicheverWayItIsDragged) {
    QRect rects[2];
    QStringList logs[2];
    for (int way = 0; way < 2; ++way) {
        AppFixture app;
        SimPlugin sim; // offers a free rectangle
        ASSERT_TRUE(sim.load(app.ctx));
        PictureView& view = *app.ctx.pictureView;
        app.ctx.g.ImageWidth = 640;
        app.ctx.g.ImageHeight = 480;
        view.mSetSubframearea_Click();
        // The menu entry puts selection into state 1. A mouse-down moves it to 2, and releasing
        // after a real drag moves it to 4.
        ASSERT_EQ(app.ctx.g.ActivateSubFrameChoice, 1);
        EXPECT_EQ(app.ctx.form1.text("StatusBar1-4"), "Status:Select Subframe area");

        // Fractional corners are given in both orders, so the rectangle must not depend on which
        // corner the drag starts from.
        const QPointF a(300.4, 200.6), b(101.2, 51.7);
        const QPointF from = way == 0 ? a : b, to = way == 0 ? b : a;
        view.mouseDown(Qt::LeftButton, Qt::NoModifier, from);
        EXPECT_EQ(app.ctx.g.ActivateSubFrameChoice, 2);
        view.mouseMove(Qt::LeftButton, from);
        view.mouseMove(Qt::LeftButton, (from + to) / 2);
        view.mouseMove(Qt::LeftButton, to);
        EXPECT_TRUE(view.shape1Visible());
        view.mouseUp(Qt::LeftButton, to);
        EXPECT_EQ(app.ctx.g.ActivateSubFrameChoice, 4);
        EXPECT_FALSE(view.shape1Visible());
        EXPECT_FALSE(app.ctx.form1.isVisible("StatusBar1-4"));
        rects[way] = view.shape1();
        logs[way] = app.eventsWith("log:Set subpixel size");
    }
    // Rounding each corner gives 101,52 to 300,201, so the shape is 199 x 149. The logged subframe
    // is 100,52 with W 198 and H 148.
    EXPECT_EQ(rects[0], QRect(101, 52, 199, 149));
    EXPECT_EQ(rects[0], rects[1]);
    EXPECT_EQ(logs[0], QStringList({"log:Set subpixel size: Xdown:100 Ydown:52 W:198 H:148"}));
    EXPECT_EQ(logs[0], logs[1]);
}

// A release at the press point leaves state 1, so the user can still select. A drag past the 320 x
// 240 image is clipped: x runs 200..320 (width 120) and y runs 0..100.
TEST(PictureView, SubframeDraggedOutsideIsClippedAndAClickIsNoSelection) {
    AppFixture app;
    SimPlugin sim;
    ASSERT_TRUE(sim.load(app.ctx));
    PictureView& view = *app.ctx.pictureView;
    app.ctx.g.ImageWidth = 320;
    app.ctx.g.ImageHeight = 240;
    view.mSetSubframearea_Click();
    view.mouseDown(Qt::LeftButton, Qt::NoModifier, QPointF(200, 100));
    view.mouseMove(Qt::LeftButton, QPointF(200, 100));
    view.mouseUp(Qt::LeftButton, QPointF(200, 100)); // no drag
    EXPECT_EQ(app.ctx.g.ActivateSubFrameChoice, 1);  // still selecting

    view.mouseDown(Qt::LeftButton, Qt::NoModifier, QPointF(200, 100));
    view.mouseMove(Qt::LeftButton, QPointF(200, 100));
    view.mouseMove(Qt::LeftButton, QPointF(900, -50));
    view.mouseUp(Qt::LeftButton, QPointF(900, -50));
    EXPECT_EQ(app.ctx.g.ActivateSubFrameChoice, 4);
    EXPECT_EQ(view.shape1(), QRect(200, 0, 120, 100));
}

} // namespace
