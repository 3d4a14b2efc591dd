/*
 * Checks the guide window's graph engine: the scale steps, the GuideGraphs ring of error columns
 * with its erase cursor, the de-duplicated XY scatter, and the painters that draw them. It also
 * checks GuidePanel, which loads its sliders from the settings file, writes changes back and feeds
 * each calcguide result into the graphs and the plot. Error columns store -error * GraphScale, so
 * a positive error points up from the middle. XY points store error * 250 / full-scale label, so
 * the outer circle sits at 250.
 */
#include "guiding/GuideComputation.h"
#include "guiding/GuideControls.h"
#include "guiding/GuideGraphPainter.h"
#include "guiding/GuideGraphs.h"
#include "guiding/GuidePanel.h"
#include "platform/ProfileFile.h"
#include "support/AppFixture.h"
#include "ui/ControlModel.h"

#include <QImage>
#include <QPainter>
#include <QSet>
#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

// Sets only the raw errors and brightness; the other members keep Sample's defaults.
GuideGraphs::Sample sample(double errRA, double errDE = 0.0, double brightness = 50.0) {
    GuideGraphs::Sample s;
    s.errRA = errRA;
    s.errDE = errDE;
    s.brightness = brightness;
    return s;
}

TEST(GraphScale, EveryPositionPutsTheFullScaleErrorAtTheGraphEdge) {
    const char* labels[] = {"0.5", "1", "2", "5", "10", "20", "50", "100", "200", "500"};
    for (int position = 1; position <= 10; ++position) {
        const GraphScaleStep step = graphScaleStep(position);
        EXPECT_EQ(step.label, labels[position - 1]);
        // GraphScale times the label is always 50, so a full-scale error lands 50 pixels from the
        // middle, the edge of a 101-pixel graph; position 7 is label 50 with GraphScale 1.
        EXPECT_FLOAT_EQ(step.GraphScale * step.label.toFloat(), 50.0f) << position;
    }
    EXPECT_EQ(graphScaleStep(0).position, 1); // a damaged PicScale reads as the nearest end
    EXPECT_EQ(graphScaleStep(99).position, 10);
}

TEST(GuideGraphs, AfterThreeHundredSamplesTheGraphsContinueFromTheLeft) {
    GuideGraphs g;
    // Samples fill columns 1 to 300 at GraphScale 10, so the last error of 3.00 is stored as -30.
    for (int i = 1; i <= 300; ++i)
        g.addGraphSample(sample(i * 0.01), 10);
    EXPECT_EQ(g.GraphX(), 300);
    EXPECT_FLOAT_EQ(g.ra(300)->raw, -30.0f); // 3 arc seconds, up
    EXPECT_FALSE(g.ra(0));                   // never written yet
    EXPECT_FLOAT_EQ(g.brightness(300), 50.0f);

    // Sample 301 wraps to column 0 and stores -(-1) * 10 = 10; the cursor runs two columns ahead,
    // and the column between them is erased.
    g.addGraphSample(sample(-1), 10);
    EXPECT_EQ(g.GraphX(), 0);
    EXPECT_FLOAT_EQ(g.ra(0)->raw, 10.0f);
    EXPECT_FALSE(g.ra(1)); // the column ahead is erased
    EXPECT_EQ(g.cursor(), 2);
    EXPECT_TRUE(g.ra(3)); // older columns stay until the cursor passes
    // The next sample goes to column 1 and stores -0.5 * 10 = -5, and the erased gap moves on to
    // column 2.
    g.addGraphSample(sample(0.5), 10);
    EXPECT_EQ(g.GraphX(), 1);
    EXPECT_FLOAT_EQ(g.ra(1)->raw, -5.0f);
    EXPECT_FALSE(g.ra(2));

    // clearGraphs resets the position, the cursor, every column and the brightness.
    g.clearGraphs();
    EXPECT_EQ(g.GraphX(), 0);
    EXPECT_FALSE(g.cursor());
    EXPECT_FALSE(g.ra(1));
    EXPECT_EQ(g.brightness(300), 0.0f);
}

TEST(GuideGraphs, XYPointsLandOnTheirSpotAndAreKeptOnce) {
    GuideGraphs g;
    // Label 50 at position 7 gives x = 50 * 250 / 50 = 250, and DE -50 gives +250 on y.
    g.addXYPoint(50, -50, 1, 7); // scale position 7: 50 arc seconds reach the outer circle
    ASSERT_EQ(g.xyPoints().size(), 1u);
    EXPECT_FLOAT_EQ(g.xyPoints()[0].x, 250.0f);
    EXPECT_FLOAT_EQ(g.xyPoints()[0].y, 250.0f); // DEC up: a negative DEC error is drawn below
    for (int i = 0; i < 100000; ++i)
        g.addXYPoint(1.0, 2.0, 10, 7); // a night of identical frames
    EXPECT_EQ(g.xyPoints().size(), 2u);
    g.addXYPoint(1.0, 2.0, 10, 11); // the same spot in the other colour is drawn again
    g.addXYPoint(400, 0, 10, 7);    // far outside the plot: nothing to draw
    g.addXYPoint(std::nan(""), 0, 10, 7);
    // 400 arc seconds scales to 2000, past the 250 radius, and NaN has no spot, so neither adds a
    // point and three remain.
    EXPECT_EQ(g.xyPoints().size(), 3u);
    g.clearXY();
    EXPECT_TRUE(g.xyPoints().empty());
    // After clearXY the same spot is accepted again.
    g.addXYPoint(1.0, 2.0, 10, 7);
    EXPECT_EQ(g.xyPoints().size(), 1u);
}

// The colours found in a painted picture.
QSet<QRgb> colours(const QImage& image) {
    QSet<QRgb> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.insert(image.pixel(x, y) | 0xff000000u);
    return out;
}

QImage paintGraph(const GuideGraphs& g, QSize logical, qreal dpr, GraphAxis axis = GraphAxis::RA) {
    QImage image(logical * dpr, QImage::Format_RGB32);
    // The image has logical * dpr device pixels and the matching ratio, so painting runs in
    // logical coordinates.
    image.setDevicePixelRatio(dpr);
    // The magenta fill marks any pixel left unpainted, which the palette check then catches.
    image.fill(Qt::magenta);
    QPainter p(&image);
    paintErrorGraph(p, QRectF(QPointF(0, 0), logical), g, axis);
    return image;
}

TEST(GuideGraphPainter, FullScaleReachesTheEdgeAndEveryPixelIsAPaletteColour) {
    GuideGraphs g;
    // GraphScale 1 stores RA +50 as -50, the top row, and DE -50 as +50, the bottom row of a
    // 101-pixel graph.
    const float scale = graphScaleStep(7).GraphScale;
    GuideGraphs::Sample s = sample(50.0, -50.0); // RA +50 up to the top, DE -50 down to the bottom
    s.SmoothRA = 20;
    s.showSmoothRA = true;
    g.addGraphSample(s, scale);
    g.addGraphSample(sample(0.2), scale);
    // The ratio 1.5 checks that columns still cover whole device pixels when the scaling is
    // fractional.
    for (const qreal dpr : {1.0, 2.0, 1.5}) {
        SCOPED_TRACE(dpr);
        const QImage ra = paintGraph(g, QSize(301, 101), dpr);
        const int column = static_cast<int>(1.5 * dpr); // the middle of column 1
        EXPECT_EQ(ra.pixelColor(column, 0), QColor(0, 0, 0)); // the raw bar at the very top
        // SmoothRA 20 spans rows 30 to 50 from the middle row, so it covers row 45.
        EXPECT_EQ(ra.pixelColor(column, static_cast<int>(45 * dpr)), paletteColor(10)); // smoothed over it
        // The samples sit in columns 1 and 2, which puts the cursor at column 4.
        EXPECT_EQ(ra.pixelColor(static_cast<int>(4.5 * dpr), 5), paletteColor(3)); // the cursor
        const QImage de = paintGraph(g, QSize(301, 101), dpr, GraphAxis::DE);
        EXPECT_EQ(de.pixelColor(column, de.height() - 1), QColor(0, 0, 0)); // the very bottom
        // Sharp at any resolution: no blended edges, only the colours drawn.
        const QSet<QRgb> expected = {paletteColor(7).rgb(), qRgb(0, 0, 0), paletteColor(10).rgb(),
                                     paletteColor(3).rgb()};
        // Removing the four drawn colours must leave nothing, so there is no blended pixel and no
        // magenta.
        EXPECT_TRUE(colours(ra).subtract(expected).isEmpty());
    }
}

TEST(GuideGraphPainter, XYPlotKeepsItsRasterAndAddsOnlyNewPoints) {
    GuideGraphs g;
    XYPlotCanvas canvas;
    QImage image(QSize(251, 251) * 2, QImage::Format_RGB32);
    image.setDevicePixelRatio(2);
    const auto paint = [&] {
        QPainter p(&image);
        canvas.paint(p, QRectF(0, 0, 251, 251), g);
    };
    // The first paint draws the circles and leaves the centre black.
    paint();
    // The outer circle touches the plot's edge at the middle of each side.
    EXPECT_GT(image.pixelColor(image.width() / 2, 0).green(), 60);
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(0, 0, 0));
    g.addXYPoint(0, 0, 10, 11);
    paint();
    // drawnPoints counts the points on the canvas's kept raster, so a repaint adds only the new
    // point.
    EXPECT_EQ(canvas.drawnPoints(), 1u);
    // A circle of radius 4 units around the centre: its right edge in light cyan.
    const int edge = static_cast<int>(image.width() / 2.0 + 4 * 2.0 * 251 / 500); // device pixels
    const auto blueNear = [&] {
        int most = 0;
        for (int x = edge - 2; x <= edge + 1; ++x)
            most = std::max(most, image.pixelColor(x, image.height() / 2).blue());
        return most;
    };
    EXPECT_GT(blueNear(), 100);
    g.clearXY();
    paint();
    // After clearXY the raster is redrawn from scratch, so the old point's colour is gone.
    EXPECT_EQ(canvas.drawnPoints(), 0u);
    EXPECT_EQ(blueNear(), 0);
}

// The guide window's engine.
class Panel : public ::testing::Test {
protected:
    void SetUp() override {
        // load and the change handlers read and write the fixture's settings file.
        app.ctx.paths.SettingsFilePath = app.settingsFile();
        app.ctx.settings.ShowGraphs = app.ctx.settings.ShowXY = true;
    }
    ControlModel& ui() { return app.ctx.form6; }
    GuidePanel& panel() { return *app.ctx.guidePanel; }
    QString setting(const char* key) {
        // The cache is cleared so that each read sees what the handlers wrote to disk.
        ProfileFile::clearCache();
        return ProfileFile::readString("Setup", key, "-", 20, app.settingsFile());
    }
    AppFixture app;
};

TEST_F(Panel, LoadTakesTheSlidersAndScaleFromTheSettingsAndWritesChangesBack) {
    ProfileFile::writeString("Setup", "Agressivra", "70", app.settingsFile());
    ProfileFile::writeString("Setup", "Agressivde", "130", app.settingsFile());
    ProfileFile::writeString("Setup", "PicScale", "7", app.settingsFile());
    app.ctx.settings.CheckGuideimmediatelly = true;
    panel().load();
    EXPECT_EQ(ui().value(form6::kAggressivRA), 70);
    // The stored value of 130 is clamped to the slider maximum of 100.
    EXPECT_EQ(ui().value(form6::kAgressivDE), 100); // limited to the slider
    EXPECT_EQ(ui().text(form6::kLabelScale), "50");
    // PicScale 7 selects label 50 and GraphScale 1.
    EXPECT_FLOAT_EQ(app.ctx.g.GraphScale, 1.0f);
    EXPECT_TRUE(ui().isChecked(form6::kActivateGuiding));
    EXPECT_TRUE(ui().isVisible(form6::kFrameAggressivness));
    EXPECT_EQ(ui().text(form6::kAverRA), "1");

    ui().setValue(form6::kAgressivDE, 35);
    panel().AgressivDE_Change();
    EXPECT_EQ(setting("Agressivde"), "35");
    ui().setValue(form6::kUpDownScale, 2);
    panel().UpDownScale_Change();
    // Position 2 is label 1 and is written back as PicScale.
    EXPECT_EQ(setting("PicScale"), "2");
    EXPECT_EQ(ui().text(form6::kLabelScale), "1");
    ui().setValue(form6::kUpDownAverDE, 7);
    panel().UpDownAverDE_Change();
    EXPECT_EQ(ui().text(form6::kAverDE), "7");

    ui().setChecked(form6::kActivateGuiding, false);
    panel().ActivateGuiding_Click();
    // Clearing ActivateGuiding hides the aggressiveness frame, which is what makes calcguide
    // inactive.
    EXPECT_FALSE(ui().isVisible(form6::kFrameAggressivness));
}

TEST_F(Panel, DefaultsWithoutSettingsAndTheAdaptiveFilterHidesTheRAAveraging) {
    app.ctx.settings.AdaptiveFilter = true;
    app.ctx.settings.ShowZoom = false;
    panel().load();
    // Without stored settings the slider defaults to 50 and the scale to label 5.
    EXPECT_EQ(ui().value(form6::kAggressivRA), 50);
    EXPECT_EQ(ui().text(form6::kLabelScale), "5");
    EXPECT_FALSE(ui().isChecked(form6::kActivateGuiding));
    EXPECT_FALSE(ui().isVisible(form6::kFrameAggressivness));
    // With the adaptive filter on, the RA averaging controls are hidden while the DE ones stay.
    for (const QString& name : {form6::kLabelAverRA, form6::kAverRA, form6::kUpDownAverRA})
        EXPECT_FALSE(ui().isVisible(name)) << name.toStdString();
    EXPECT_TRUE(ui().isVisible(form6::kUpDownAverDE));
    EXPECT_FALSE(ui().isVisible(form6::kPictureZoom));
    // The adaptive filter also opens form8, and closing the panel closes it.
    EXPECT_TRUE(app.ctx.form8.isVisible(form8::kForm8, false));
    panel().close();
    EXPECT_FALSE(app.ctx.form8.isVisible(form8::kForm8, false));
}

TEST_F(Panel, FramesFeedTheGraphsAndThePlotAndClicksClearThem) {
    app.ctx.settings.guidescope = 800;
    app.ctx.settings.pixelX = app.ctx.settings.pixelY = 5.6f;
    panel().load();
    ui().setVisible(form6::kFrameAggressivness, true);
    ui().setValue(form6::kUpDownAverDE, 3);
    app.ctx.guideComputation->calcguide(1, 1); // -1.442 on both axes
    const GuideGraphs& g = panel().graphs();
    ASSERT_TRUE(g.ra(1) && g.de(1));
    // Scale label 5 gives GraphScale 10, so -1.442 is stored as 14.42 below the middle, and DE
    // averaging 3 makes its smoothed bar a third of that.
    EXPECT_NEAR(g.ra(1)->raw, 14.42, 0.01); // scale 10: down, the error is negative
    EXPECT_FALSE(g.ra(1)->smooth);           // RA averaging 1: no smoothed bar
    ASSERT_TRUE(g.de(1)->smooth);
    EXPECT_NEAR(*g.de(1)->smooth, 14.42 / 3, 0.01);
    ASSERT_EQ(g.xyPoints().size(), 1u);
    // Colour 7 marks a raw-error point.
    EXPECT_EQ(g.xyPoints()[0].colour, 7);

    panel().PictureXY_DblClick(); // cleared, and smoothed errors from now on
    EXPECT_TRUE(g.xyPoints().empty());
    app.ctx.guideComputation->calcguide(1, 1);
    // Smoothed points take colour 11 and sit at SmoothRA * 50, since label 5 gives 250 / 5 = 50
    // per arc second.
    EXPECT_EQ(g.xyPoints().back().colour, 11);
    EXPECT_NEAR(g.xyPoints().back().x, app.ctx.g.SmoothRA * 50, 0.01);
    panel().PictureXY_Click();
    EXPECT_TRUE(g.xyPoints().empty());
    EXPECT_TRUE(panel().XYSmoothed());

    EXPECT_EQ(app.ctx.g.SumCount, 2);
    // The graph click clears both the graphs and the statistics.
    panel().PictureGraph_Click();
    EXPECT_EQ(g.GraphX(), 0);
    EXPECT_EQ(app.ctx.g.SumCount, 0);
    app.ctx.guideComputation->calcguide(1, 1);
    panel().LabelAVER_Click();
    EXPECT_EQ(app.ctx.g.SumCount, 0);
    EXPECT_EQ(g.GraphX(), 1); // the statistics labels leave the graphs alone

    const std::size_t points = g.xyPoints().size();
    app.ctx.settings.ShowGraphs = app.ctx.settings.ShowXY = false;
    // With both displays off, calcguide adds nothing to the graphs or the plot.
    app.ctx.guideComputation->calcguide(3, 3);
    EXPECT_EQ(g.GraphX(), 1);
    EXPECT_EQ(g.xyPoints().size(), points);
}

} // namespace
