// The drift-alignment and focus windows as widgets: opened and closed by their engines, the
// user's actions passed on; and both on the simulator, where their pictures are taken.

#include "app/widgets/MainWindow.h"
#include "guiding/FrameCycle.h"
#include "imageview/PictureView.h"
#include "platform/ProfileFile.h"
#include "platform/RegionalNumber.h"
#include "support/AppFixture.h"
#include "support/FrameFeeder.h"
#include "support/Screenshot.h"
#include "support/SimulatorSession.h"
#include "tools/DriftAlignment.h"
#include "tools/FocusAssistant.h"
#include "tools/widgets/ToolWindows.h"

#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

// Runs three rounds of pending Qt events, so that widget changes posted as events, and events
// those post in turn, are handled before the test looks at the widgets.
void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Builds the real MainWindow over an AppFixture whose settings and configuration paths point into
// the fixture's home folder, so profile writes land there.
class ToolWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The widget tests need a QApplication that was created outside the test; it is only
        // checked here.
        ASSERT_NE(QApplication::instance(), nullptr);
        fx.ctx.paths.SettingsFilePath = fx.settingsFile();
        fx.ctx.paths.ConfigFilePath = fx.home.file("config1.ini");
        GuideSettings& s = fx.ctx.settings;
        s.guidescope = 240;
        s.pixelX = s.pixelY = 3.75f;
        s.maxerror = 10;
        fx.ctx.g.WebcamConnected = true;
        feedFrame(fx.ctx, {star(150.3, 110.6)});
        window = std::make_unique<MainWindow>(fx.ctx);
        window->resize(1000, 720);
        window->show();
        // After show the view is sized for the fed frame, so ZoomFactor is settled before
        // clickStar scales by it.
        fx.ctx.pictureView->resizePicture();
        settle();
        // ToolWindows is found among the main window's children; it hands out the drift and focus
        // windows, and returns nullptr once one has been closed.
        host = window->findChild<ToolWindows*>();
        ASSERT_NE(host, nullptr);
    }
    void clickStar() {
        fx.ctx.pictureView->mouseDown(Qt::LeftButton, Qt::NoModifier, QPointF(150.3, 110.6) * fx.ctx.g.ZoomFactor);
        settle();
    }

    AppFixture fx;
    std::unique_ptr<MainWindow> window;
    ToolWindows* host = nullptr;
};

TEST_F(ToolWindowsTest, DriftWindowFollowsTheEngineAndPassesTheUserOn) {
    window->findChild<QAction*>("MenueDrift")->trigger();
    settle();
    DriftWindow* drift = host->driftWindow();
    ASSERT_NE(drift, nullptr);
    EXPECT_TRUE(drift->isVisible());
    EXPECT_EQ(drift->objectName(), "Form11");
    EXPECT_EQ(drift->windowTitle(), "Drift Alignment");
    for (const char* name : {"OptionSelectType-0", "OptionSelectType-1", "OptionSelectType-2", "OptionAzimuth-0",
                             "OptionAzimuth-1", "OptionAltitude-0", "OptionAltitude-1", "TextStarDec", "TextLatitude",
                             "CommandStart", "CommandStop", "FrameAzimuth", "FramePoleheight", "FrameResult",
                             "FrameAdjusting", "LabelRA", "LabelDE", "LabelTime", "LabelCorr"})
        EXPECT_NE(drift->findChild<QWidget*>(name), nullptr) << name;
    // The latitude field starts at "48" in a fresh home, and Stop is off until a run starts.
    EXPECT_EQ(drift->findChild<QLineEdit*>("TextLatitude")->text(), "48");
    EXPECT_FALSE(drift->findChild<QPushButton*>("CommandStop")->isEnabled());
    EXPECT_FALSE(drift->findChild<QWidget*>("FramePoleheight")->isVisible());

    // Choosing the second measurement type swaps the azimuth frame for the pole-height frame.
    drift->findChild<QRadioButton*>("OptionSelectType-1")->click();
    settle();
    EXPECT_TRUE(drift->findChild<QWidget*>("FramePoleheight")->isVisible());
    EXPECT_FALSE(drift->findChild<QWidget*>("FrameAzimuth")->isVisible());
    drift->findChild<QRadioButton*>("OptionAltitude-1")->click();
    // The profile cache is cleared so that the read goes to the file and shows the click was
    // already written there.
    ProfileFile::clearCache();
    EXPECT_EQ(ProfileFile::readInt("Scheiner", "OptionAltitude", -1, fx.ctx.paths.ConfigFilePath), 1);
    auto* latitude = drift->findChild<QLineEdit*>("TextLatitude");
    latitude->setFocus();
    // Selecting all first makes the typed text replace the old value, so the file must then hold
    // exactly "45.5".
    latitude->selectAll();
    QTest::keyClicks(latitude, "45.5");
    ProfileFile::clearCache();
    EXPECT_EQ(ProfileFile::readString("Scheiner", "Latitude", "", 32, fx.ctx.paths.ConfigFilePath), "45.5");

    drift->findChild<QPushButton*>("CommandStart")->click();
    // Start followed by a click on the star begins centring; Start and Stop swap their enabled
    // states and the result frame appears.
    clickStar();
    EXPECT_EQ(fx.ctx.g.MainStatus, StatusDriftCentring);
    EXPECT_TRUE(drift->findChild<QPushButton*>("CommandStop")->isEnabled());
    EXPECT_FALSE(drift->findChild<QPushButton*>("CommandStart")->isEnabled());
    EXPECT_TRUE(drift->findChild<QWidget*>("FrameResult")->isVisible());
    EXPECT_GE(drift->findChild<QLabel*>("LabelCorr")->font().pointSize(), 24);

    drift->close(); // the close box
    settle();
    // After the close box the host no longer holds the window, drift mode is over, and the
    // window's position is saved under WindowX1 in the settings file.
    EXPECT_EQ(host->driftWindow(), nullptr);
    EXPECT_EQ(fx.ctx.g.MainStatus, StatusIdle);
    ProfileFile::clearCache();
    EXPECT_NE(ProfileFile::readString("WindowX1", "Form11", "", 12, fx.settingsFile()), ""); // its place kept
}

TEST_F(ToolWindowsTest, FocusWindowOpensOnTheClickAndItsCloseBoxGivesTheButtonsBack) {
    // With the mount shown as connected, checkMainStatus must run before the Focus button is
    // enabled.
    fx.ctx.form1.setChecked("mAscomConnect", true);
    fx.ctx.frameCycle->checkMainStatus();
    settle();
    auto* focusButton = window->findChild<QPushButton*>("Commandfocus");
    ASSERT_TRUE(focusButton->isEnabled());
    focusButton->click();
    clickStar();
    FocusWindow* focus = host->focusWindow();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->objectName(), "Form13");
    EXPECT_EQ(focus->windowTitle(), "Focus");
    for (const char* name : {"LabelHell", "LabelFocus", "PictureZoomFOK", "MSChart1"})
        EXPECT_NE(focus->findChild<QWidget*>(name), nullptr) << name;
    EXPECT_GE(focus->findChild<QLabel*>("LabelFocus")->font().pointSize(), 24);
    fx.ctx.focus->measure();
    settle();
    // After a measurement the widget label shows the same text as the engine's own form13 model.
    EXPECT_EQ(focus->findChild<QLabel*>("LabelFocus")->text(), fx.ctx.focus->form13().text("LabelFocus"));
    fx.ctx.frameCycle->checkMainStatus();
    settle();
    EXPECT_FALSE(window->findChild<QPushButton*>("CommandGUIDE")->isEnabled());

    focus->close();
    settle();
    EXPECT_EQ(host->focusWindow(), nullptr);
    EXPECT_EQ(fx.ctx.g.MainStatus, StatusIdle);
    fx.ctx.frameCycle->checkMainStatus();
    settle();
    EXPECT_TRUE(window->findChild<QPushButton*>("CommandGUIDE")->isEnabled());
    EXPECT_TRUE(focusButton->isEnabled());
}

// Both windows after a run on the simulator: the drift assistant showing its target on the main
// picture, the focus window after the focuser went through focus. With ORRINEL_SCREENSHOT_DIR
// set the pictures are kept (scripts/tool-screenshots.sh).
class ToolWindowsOnSimulator : public ::testing::Test, public SimulatorSession {
protected:
    // Starts the simulator with a quiet mount plus a pole-height error and a 640 by 480 picture,
    // uses its calibration, then connects camera and mount through the real main window.
    void SetUp() override {
        ASSERT_NE(QApplication::instance(), nullptr);
        ASSERT_NO_FATAL_FAILURE(startSimulator(
            simulatorIni(0.3, kQuietMount + "PolarErrorUp=8\nHourAngle=90\n", QSize(640, 480))));
        useSimulatorCalibration();
        window = std::make_unique<MainWindow>(app.ctx);
        window->resize(1000, 720);
        window->show();
        ASSERT_NO_FATAL_FAILURE(connectCameraAndMount());
        settle();
        host = window->findChild<ToolWindows*>();
        // Two simulated seconds bring frames in; FindMaxHell must then report a brightness of at
        // least 1 before the brightest point is taken as the star to click.
        runSeconds(2);
        ASSERT_GE(app.ctx.imagelib.FindMaxHell(0, 0, 0), 1.0f);
        starX = app.ctx.imagelib.Get_Xmax();
        starY = app.ctx.imagelib.Get_Ymax();
    }
    void tick() {
        SimulatorSession::tick();
        // Qt events are handled only when nowMs falls on a whole multiple of 1000, not on every
        // tick.
        if (nowMs % 1000 == 0) QApplication::processEvents();
    }
    void runSeconds(double seconds) {
        // The tick count is seconds times 100: runSeconds(0.5) runs 50 ticks, runSeconds(180) runs
        // 18000.
        for (int i = 0; i < static_cast<int>(seconds * 100); ++i)
            tick();
        settle();
    }
    // Stops early once MainStatus reaches the wanted state and returns whether it got there;
    // runUntil(state, 60) runs at most 6000 ticks.
    bool runUntil(int state, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 100) && app.ctx.g.MainStatus != state; ++i)
            tick();
        settle();
        return app.ctx.g.MainStatus == state;
    }
    void clickAt(float x, float y) {
        app.ctx.pictureView->mouseDown(Qt::LeftButton, Qt::NoModifier, QPointF(x, y) * app.ctx.g.ZoomFactor);
        settle();
    }
    // The windows side by side in one picture, as they stand on the screen beside each other.
    static void keepSideBySide(const QList<QWidget*>& windows, const QString& name) {
        const QString dir = qEnvironmentVariable("ORRINEL_SCREENSHOT_DIR");
        // Without the folder variable nothing is grabbed or written, and the test goes on.
        if (dir.isEmpty()) return;
        QList<QPixmap> shots;
        int width = 0, height = 0;
        for (QWidget* w : windows) {
            shots << w->grab();
            // The width adds a 12-pixel gap before every grab after the first: grabs 1000 and 400
            // pixels wide give 1412.
            width += shots.back().width() + (shots.size() > 1 ? 12 : 0);
            height = std::max(height, shots.back().height());
        }
        QImage out(width, height, QImage::Format_RGB32);
        // The dark grey fill shows in the gaps and below windows shorter than the tallest one.
        out.fill(QColor(60, 60, 60));
        QPainter p(&out);
        int x = 0;
        for (const QPixmap& shot : shots) {
            p.drawPixmap(x, 0, shot);
            // The gap added after the last grab is never drawn, so the offsets match the width
            // worked out above.
            x += shot.width() + 12;
        }
        p.end();
        QDir().mkpath(dir);
        // The folder is made first if needed; a failed save fails the test and names the file.
        EXPECT_TRUE(out.save(QDir(dir).filePath(name))) << name.toStdString();
    }

    std::unique_ptr<MainWindow> window;
    ToolWindows* host = nullptr;
    float starX = 0, starY = 0;
};

TEST_F(ToolWindowsOnSimulator, DriftAlignmentShowsWhereToTurnTheStar) {
    window->findChild<QAction*>("MenueDrift")->trigger();
    settle();
    DriftWindow* drift = host->driftWindow();
    ASSERT_NE(drift, nullptr);
    // Pole-height drift with the second altitude option: the same choices the widget test above
    // makes by hand.
    drift->findChild<QRadioButton*>("OptionSelectType-1")->click();
    drift->findChild<QRadioButton*>("OptionAltitude-1")->click();
    drift->findChild<QPushButton*>("CommandStart")->click();
    clickAt(starX, starY);
    // Centring must turn into measuring within 60 simulated seconds, then three minutes of drift
    // are measured.
    ASSERT_TRUE(runUntil(StatusDriftMeasuring, 60));
    runSeconds(180);
    // One frame's reading after three minutes: seeing and the whole-pixel reference still show.
    EXPECT_NEAR(app.ctx.drift->LabelCorr(), 8.0, 2.0);
    drift->findChild<QPushButton*>("CommandStop")->click();
    // Stop moves on to adjusting; two more seconds let the target be drawn onto the main picture
    // before it is read.
    ASSERT_TRUE(runUntil(StatusDriftAdjusting, 60));
    runSeconds(2);
    EXPECT_EQ(window->findChild<QWidget*>("Picture1")->toolTip(),
              "Turn the screws for pole height (U/D) axis until the star has moved to the blue circle in direction "
              "of the green line.");
    // The target: a light-blue dotted line and circle, a light-green line from the reference.
    const QImage& picture = app.ctx.pictureView->picture();
    // Counts every pixel of the whole picture that exactly equals palette colours 9 and 10; a
    // shade that only comes close is not counted.
    int blue = 0, green = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            blue += c == paletteColor(9).rgb();
            green += c == paletteColor(10).rgb();
        }
    EXPECT_GT(blue, 200);
    EXPECT_GT(green, 50);
    keepSideBySide({window.get(), drift}, QStringLiteral("drift-alignment.png"));

    drift->close();
    settle();
    EXPECT_EQ(app.ctx.g.MainStatus, StatusIdle);
    // Closing during adjusting ends at idle without ever asking whether to run another improvement
    // loop.
    EXPECT_EQ(app.events().count("question:Another improvement loop?"), 0);
}

TEST_F(ToolWindowsOnSimulator, FocusWindowFollowsTheFocuser) {
    window->findChild<QPushButton*>("Commandfocus")->click();
    runSeconds(1);
    clickAt(starX, starY);
    // The window exists only after the click, while the focuser is still at its starting defocus.
    FocusWindow* focus = host->focusWindow();
    ASSERT_NE(focus, nullptr);
    // Through focus and a little beyond, one step per half-second frame.
    for (int i = 0; i <= 60; ++i) {
        // The defocus runs from 14 at i=0 down to 0 at i=45 and back up to about 4.7 at i=60, 61
        // frames in all.
        sim.setDefocus(std::abs(14.0 - i * 14.0 / 45.0));
        runSeconds(0.5);
    }
    // At least 40 rows must have been charted from the 61 frames.
    EXPECT_GE(app.ctx.focus->chart().rowCount(), 40);
    const QString width = focus->findChild<QLabel*>("LabelFocus")->text();
    EXPECT_NE(width, "XXX");
    // value_or(99) makes text that does not parse as a regional number fail the below-2.0 check.
    EXPECT_LT(regionalToNumber(width).value_or(99), 2.0);
    keepScreenshot(focus, QStringLiteral("focus-assistant.png"));
}

} // namespace
