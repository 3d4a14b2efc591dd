// The drift-alignment assistant's steps on a fixed frame: opening and the stored inputs, Start
// and the star click, the measurement (also across midnight), Finish with its improvement loop,
// and the window closed in every state.

#include "imageview/PictureView.h"
#include "platform/ProfileFile.h"
#include "platform/RegionalNumber.h"
#include "support/AppFixture.h"
#include "support/FrameFeeder.h"
#include "tools/DriftAlignment.h"
#include "tools/DriftArithmetic.h"

#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

// Runs the assistant without the simulator: one fixed frame with a star at (150.3, 110.6), the
// camera marked connected and a calibration near the simulator's (RA 6.5, DEC -7.5). Each step is
// called by hand, and the tests set MainStatus themselves where the frame cycle would move it on.
class DriftSteps : public ::testing::Test {
protected:
    void SetUp() override {
        // Both paths point into the test's own fresh folder; stored() reads the assistant's inputs
        // back from ConfigFilePath, so every test starts with no Scheiner keys written.
        app.ctx.paths.SettingsFilePath = app.settingsFile();
        app.ctx.paths.ConfigFilePath = app.home.file("config1.ini");
        GuideSettings& s = app.ctx.settings;
        // 240 mm and 3.75 um make 3.75 x 206 / 240 = 3.22 arc seconds per pixel, the scale that
        // every worked figure below uses.
        s.guidescope = 240;
        s.pixelX = s.pixelY = 3.75f;
        s.maxerror = 10;
        // The 100 here matches the largest single move that the far-off call in
        // CentringMovesBothAxesMeasuringHoldsOnlyRA adds.
        s.maxslewtime = 100;
        s.EnableRAP = s.EnableRAM = s.EnableDEP = s.EnableDEM = true;
        Globals& g = app.ctx.g;
        g.CameraAngle = 0;
        g.LengthRA = 6.5f;
        g.LengthDE = -7.5f;
        g.WebcamConnected = true;
        // The one frame that every click searches: clickStar's default point is this star, and
        // (40, 40) is empty sky.
        feedFrame(app.ctx, {star(150.3, 110.6)});
        app.ctx.pictureView->resizePicture();
    }
    DriftAlignment& drift() { return *app.ctx.drift; }
    ControlModel& form11() { return drift().form11(); }
    QString stored(const char* key) {
        ProfileFile::clearCache();
        return ProfileFile::readString("Scheiner", key, "<none>", 64, app.ctx.paths.ConfigFilePath);
    }
    // The points are image pixels; multiplying by ZoomFactor gives the picture coordinates that
    // mouseDown takes.
    void clickStar(double x = 150.3, double y = 110.6) {
        app.ctx.pictureView->mouseDown(Qt::LeftButton, Qt::NoModifier, QPointF(x, y) * app.ctx.g.ZoomFactor);
    }
    // Open, Start, click the star: centring (11).
    void startCentring() {
        drift().MenueDrift_Click();
        drift().CommandStart_Click();
        clickStar();
        ASSERT_EQ(app.ctx.g.MainStatus, StatusDriftCentring);
    }
    // The frame cycle's move from centring to measuring.
    void startMeasuring() {
        startCentring();
        // No frames run in this fixture, so both the status change and measuringStarted are called
        // here.
        app.ctx.g.MainStatus = StatusDriftMeasuring;
        drift().measuringStarted();
    }
    // Finish, and the frame cycle's move from re-centring to adjusting.
    void finishToAdjusting() {
        drift().CommandStop_Click();
        ASSERT_EQ(app.ctx.g.MainStatus, StatusDriftRecentring);
        app.ctx.g.MainStatus = StatusDriftAdjusting;
        drift().recentred();
        ASSERT_EQ(drift().wait(), DriftAlignment::Wait::AdjustClick);
    }
    // The DEC offset in pixels that makes a DEC error of errDE arc seconds at camera angle 0.
    static float dyFor(double errDE) { return static_cast<float>(-errDE * 240.0 / 206.0 / 3.75); }

    AppFixture app;
};

// Latitude, declination and both side options come back from config1.ini into the boxes, while the
// method always opens on option 0. Option 1 shows the pole-height frame; option 2 hides both
// frames and selects VerifyCameraAngle.
TEST_F(DriftSteps, MenuOpensTheWindowWithTheStoredInputs) {
    ProfileFile::writeString("Scheiner", "Latitude", "51.5", app.ctx.paths.ConfigFilePath);
    ProfileFile::writeString("Scheiner", "Declination", "-20", app.ctx.paths.ConfigFilePath);
    ProfileFile::writeString("Scheiner", "OptionAzimuth", "1", app.ctx.paths.ConfigFilePath);
    ProfileFile::writeString("Scheiner", "OptionAltitude", "1", app.ctx.paths.ConfigFilePath);
    drift().MenueDrift_Click();
    EXPECT_EQ(app.ctx.g.MainStatus, StatusDriftIdle);
    // Opening writes exactly one Scheiner log line.
    EXPECT_EQ(app.eventsWith("log:Scheiner").size(), 1);
    EXPECT_EQ(app.eventsWith("log:Scheiner").front(), "log:Scheiner Clicked");
    EXPECT_TRUE(form11().isVisible("Form11"));
    EXPECT_EQ(form11().text("TextLatitude"), "51.5");
    EXPECT_EQ(form11().text("TextStarDec"), "-20");
    EXPECT_TRUE(form11().isChecked("OptionAzimuth-1"));
    EXPECT_TRUE(form11().isChecked("OptionAltitude-1"));
    EXPECT_TRUE(form11().isChecked("OptionSelectType-0")); // the method is not stored
    EXPECT_TRUE(form11().isVisible("FrameAzimuth"));
    EXPECT_FALSE(form11().isVisible("FramePoleheight"));
    EXPECT_FALSE(form11().isEnabled("CommandStop"));
    EXPECT_FALSE(form11().isVisible("FrameResult"));

    drift().OptionSelectType_Click(1);
    EXPECT_FALSE(form11().isVisible("FrameAzimuth"));
    EXPECT_TRUE(form11().isVisible("FramePoleheight"));
    drift().OptionSelectType_Click(2);
    EXPECT_FALSE(form11().isVisible("FrameAzimuth"));
    EXPECT_FALSE(form11().isVisible("FramePoleheight"));
    EXPECT_EQ(drift().method(), DriftMethod::VerifyCameraAngle);
}

TEST_F(DriftSteps, InputsAreStoredAtOnceAndBadOnesRefused) {
    // A hand-edited file with no angle in it: the design defaults.
    ProfileFile::writeString("Scheiner", "Latitude", "north", app.ctx.paths.ConfigFilePath);
    ProfileFile::writeString("Scheiner", "Declination", "123", app.ctx.paths.ConfigFilePath);
    // Values that fail the check when loaded give way to 48 and 15.
    drift().MenueDrift_Click();
    EXPECT_EQ(form11().text("TextLatitude"), "48");
    EXPECT_EQ(form11().text("TextStarDec"), "15");

    struct Case {
        const char* box;
        const char* key;
        const char* typed;
        const char* storedAfter;
    } cases[] = {
        {"TextLatitude", "Latitude", "52", "52"},       {"TextLatitude", "Latitude", "abc", "52"},
        {"TextLatitude", "Latitude", "90.5", "52"},     {"TextLatitude", "Latitude", "-90", "-90"},
        {"TextLatitude", "Latitude", "", "-90"},        {"TextStarDec", "Declination", "7.25", "7.25"},
        {"TextStarDec", "Declination", "-91", "7.25"},  {"TextStarDec", "Declination", "1e3", "7.25"},
    };
    // Each case runs on the state the case before left. A refused entry leaves the last accepted
    // value in the file, so "abc" and "90.5" keep "52", and "" keeps "-90". Latitude accepts -90
    // but not 90.5; declination refuses -91 and "1e3".
    for (const Case& c : cases) {
        form11().setText(c.box, c.typed);
        if (QString(c.box) == "TextLatitude")
            drift().TextLatitude_Change();
        else
            drift().TextStarDec_Change();
        EXPECT_EQ(stored(c.key), c.storedAfter) << c.box << " '" << c.typed << "'";
        // angleAccepted must agree with the handler: a value counts as accepted exactly when it
        // got stored, which in this table is when typed and storedAfter are equal.
        EXPECT_EQ(DriftAlignment::angleAccepted(c.typed), QString(c.typed) == c.storedAfter) << c.typed;
    }

    // Option clicks are written at once and keep the two buttons of a pair exclusive.
    drift().OptionAzimuth_Click(1);
    EXPECT_EQ(stored("OptionAzimuth"), "1");
    EXPECT_TRUE(form11().isChecked("OptionAzimuth-1"));
    EXPECT_FALSE(form11().isChecked("OptionAzimuth-0"));
    drift().OptionAltitude_Click(1);
    EXPECT_EQ(stored("OptionAltitude"), "1");

    // The keypad: Enter stores, Cancel leaves the box.
    app.prompts.script.answer("33");
    // The scripted "33" comes back from the keypad, which shows the title passed here.
    drift().TextStarDec_DblClick("Star declination:");
    EXPECT_EQ(form11().text("TextStarDec"), "33");
    EXPECT_EQ(stored("Declination"), "33");
    EXPECT_EQ(app.prompts.script.records().back().title, "Star declination:");
    // nullopt is Cancel: the latitude stored earlier, "-90", stays.
    app.prompts.script.answer(std::nullopt);
    drift().TextLatitude_DblClick("Latitude:");
    EXPECT_EQ(stored("Latitude"), "-90");
}

// Start only arms the picture: the button turns yellow, g.clicked is set, and the cursor, tooltip
// and status bar ask for the star. MainStatus stays idle until a click finds one.
TEST_F(DriftSteps, StartAwaitsTheStarThenCentresIt) {
    drift().MenueDrift_Click();
    drift().CommandStart_Click();
    EXPECT_EQ(form11().color("CommandStart"), QColor(255, 255, 0));
    EXPECT_TRUE(app.ctx.g.clicked);
    EXPECT_EQ(app.ctx.form1.toolTip("Picture1"), "Click on Star");
    EXPECT_EQ(app.ctx.form1.cursor("Picture1"), Qt::CrossCursor);
    EXPECT_EQ(app.ctx.form1.text("StatusBar1-4"), "Status:Click on Star");
    EXPECT_EQ(app.ctx.g.MainStatus, StatusDriftIdle);

    // A click where no star is found changes nothing, and the wait goes on.
    clickStar(40, 40); // empty sky: still waiting
    EXPECT_EQ(app.ctx.g.MainStatus, StatusDriftIdle);
    EXPECT_TRUE(app.ctx.g.clicked);

    clickStar();
    const Globals& g = app.ctx.g;
    EXPECT_EQ(g.MainStatus, StatusDriftCentring);
    EXPECT_FALSE(g.clicked);
    EXPECT_EQ(app.ctx.form1.cursor("Picture1"), Qt::ArrowCursor);
    EXPECT_EQ(app.ctx.form1.toolTip("Picture1"), "");
    EXPECT_EQ(app.ctx.form1.text("StatusBar1-4"), "Status:Centering Star");
    // The reference goes to the middle, (160, 120), while the star's last and expected positions
    // are where the click found it.
    EXPECT_EQ(g.Xsoll, 160);
    EXPECT_EQ(g.Ysoll, 120);
    EXPECT_EQ(g.XsollClick, 160);
    EXPECT_NEAR(g.Xlast, 150.3, 0.3);
    EXPECT_NEAR(g.Yexpected, 110.6, 0.3);
    EXPECT_TRUE(form11().isEnabled("CommandStop"));
    EXPECT_FALSE(form11().isEnabled("CommandStart"));
    EXPECT_TRUE(form11().isVisible("FrameResult"));
}

TEST_F(DriftSteps, CentringMovesBothAxesMeasuringHoldsOnlyRA) {
    startCentring();
    Globals& g = app.ctx.g;
    // 2 px left and 1 px up of the reference: RA +6.44", DEC +3.22".
    drift().calcdrift(-2, -1);
    const double errRA = 2 * 3.75 * 206 / 240.0, errDE = 1 * 3.75 * 206 / 240.0;
    // Each move is cut toward zero: 6.44 / 6.5 x 40 = 39.6 gives 39, and 3.22 / 7.5 x 30 = 12.9
    // gives 12.
    EXPECT_EQ(g.PendingRA, static_cast<int>(errRA / 6.5 * 40)); // 39
    EXPECT_EQ(g.PendingDE, static_cast<int>(-errDE / -7.5 * 30)); // 12
    EXPECT_EQ(form11().text("LabelRA"), fixedToRegional(errRA, 2));
    EXPECT_EQ(form11().text("LabelDE"), fixedToRegional(errDE, 2));
    drift().calcdrift(-10, -5); // far off: the largest move, no more
    // Pending moves add up: the far-off call adds its 100 to the 39 still pending.
    EXPECT_EQ(g.PendingRA, 39 + 100);

    // Cleared so that the measuring step's moves are seen alone.
    g.PendingRA = g.PendingDE = 0;
    g.MainStatus = StatusDriftMeasuring;
    drift().measuringStarted();
    EXPECT_EQ(form11().color("CommandStart"), QColor(0, 255, 0));
    drift().calcdrift(-10, -5);
    EXPECT_GT(g.PendingRA, 0);
    // While measuring, only RA is corrected; the DEC error is left to drift, because that drift is
    // what gets measured.
    EXPECT_EQ(g.PendingDE, 0);
    EXPECT_EQ(form11().text("LabelCorr"), "0.0"); // no time has passed yet
}

TEST_F(DriftSteps, PoleHeightInTheWestAfterTwoMinutes) {
    // The clock counts seconds since midnight, and the 120 s between start and the reading is the
    // t of the correction.
    app.clock.setTime(3600);
    startMeasuring();
    drift().OptionSelectType_Click(1);
    drift().OptionAltitude_Click(1);
    app.clock.setTime(3600 + 120);
    // With the star in the West, a DEC error of -6" after 120 s reads -11.43, the same figure as
    // in DriftCorrection's table.
    drift().calcdrift(0, dyFor(-6));
    EXPECT_EQ(form11().text("LabelDE"), "-6.00");
    EXPECT_EQ(form11().text("LabelTime"), "120.00");
    EXPECT_EQ(form11().text("LabelCorr"), "-11.43");
    EXPECT_DOUBLE_EQ(drift().LabelCorr(), -11.43);
}

TEST_F(DriftSteps, AzimuthInTheSouthAcrossMidnight) {
    // Starts 20 s before midnight and reads 40 s after it: 40 + 86400 - 86380 = 60 s, not a
    // negative time.
    app.clock.setTime(86400 - 20);
    startMeasuring();
    app.clock.setTime(40); // 60 s later, on the next day
    drift().calcdrift(0, dyFor(3));
    EXPECT_EQ(form11().text("LabelTime"), "60.00");
    // -6.44 is the azimuth figure for a southern star at the default latitude 48 and declination
    // 15, with 3" in 60 s.
    EXPECT_EQ(form11().text("LabelCorr"), "-6.44");
}

TEST_F(DriftSteps, OverlayDrawsTheTargetOnTheMarginWhenItWouldLeaveTheImage) {
    startMeasuring();
    app.clock.setTime(app.clock.secondsSinceMidnight() + 10);
    // dyFor(-5) after 10 s gives a correction above 10 in size, far enough along RA from (160,
    // 120) that the target would leave the frame.
    drift().calcdrift(0, dyFor(-5)); // azimuth, south: a large correction
    ASSERT_GT(std::abs(drift().LabelCorr()), 10);
    drift().drawDriftOverlay();
    // drawDriftOverlay writes one position line, and its xpos shows the target pulled onto the
    // margin.
    const QStringList lines = app.eventsWith("log:Scheiner position: xpos=");
    ASSERT_EQ(lines.size(), 1);
    // Along RA from (160, 120) to the margin 10 pixels from the border.
    EXPECT_TRUE(lines[0].startsWith("log:Scheiner position: xpos=10 ysoll=120 r=")) << lines[0].toStdString();
}

TEST_F(DriftSteps, FinishLoopAsksForAnotherRoundUntilNo) {
    startMeasuring();
    // Option 1 without OptionAltitude_Click leaves the East side, so -6" over 120 s reads +11.43
    // here.
    drift().OptionSelectType_Click(1); // pole height
    app.clock.setTime(app.clock.secondsSinceMidnight() + 120);
    drift().calcdrift(0, dyFor(-6));
    ASSERT_DOUBLE_EQ(drift().LabelCorr(), 11.43); // star in the East

    finishToAdjusting();
    EXPECT_EQ(app.eventsWith("log:Scheiner finished. Centering...").size(), 1);
    EXPECT_EQ(app.eventsWith("log:...Centering finished.").size(), 1);
    EXPECT_EQ(app.ctx.form1.toolTip("Picture1"),
              "Turn the screws for pole height (U/D) axis until the star has moved to the blue circle in direction "
              "of the green line.");
    drift().drawAdjustTarget(); // no star search, only the drawing

    // The user turned the screws; the star now stands 10 pixels right of the reference.
    app.ctx.g.Xsoll = 140;
    app.ctx.g.Ysoll = 110;
    // Yes to the question starts another round of centring.
    app.prompts.script.answer(true);
    clickStar();
    // Worked: (150.3 - 140) x 3.22 / 60 = 0.55 arc minutes along RA; the question's figure is
    // LabelCorr plus this shift.
    const double shift = (app.ctx.imagelib.Get_Xmax() - 140) * 3.75 * 206 / 240.0 / 60.0;
    ASSERT_EQ(app.prompts.script.records().back().kind, ScriptedPrompts::Kind::Question);
    EXPECT_EQ(app.prompts.script.records().back().title, "Another improvement loop?");
    EXPECT_EQ(app.prompts.script.records().back().text,
              QString("Misalignment left:  %1[asec]. Another inprovement loop?").arg(11.43 + shift, 0, 'f', 2));
    EXPECT_NEAR(app.ctx.g.Xexpected, 150.3, 0.3);
    // Yes: centring again.
    EXPECT_EQ(app.ctx.g.MainStatus, StatusDriftRecentring);
    EXPECT_EQ(app.ctx.g.Xsoll, 160);

    app.ctx.g.MainStatus = StatusDriftAdjusting;
    drift().recentred();
    // No ends the loop: the program goes idle, one "Scheiner finished." line is written, and Start
    // is enabled again with the plain button face.
    app.prompts.script.answer(false);
    clickStar();
    EXPECT_EQ(app.ctx.g.MainStatus, StatusDriftIdle);
    EXPECT_EQ(app.events().count("log:Scheiner finished."), 1);
    EXPECT_FALSE(form11().isEnabled("CommandStop"));
    EXPECT_TRUE(form11().isEnabled("CommandStart"));
    EXPECT_EQ(form11().color("CommandStart"), kButtonFace);
    EXPECT_TRUE(form11().isEnabled("FrameAdjusting"));
    EXPECT_FALSE(app.ctx.g.clicked);
}

// Each case reaches one state and then closes the window. The cases run one after another on the
// same program, each starting from the idle state the previous close left, with the log and
// prompts cleared first.
TEST_F(DriftSteps, ClosingTheWindowInEveryStateLeavesTheProgramIdle) {
    struct Case {
        const char* what;
        std::function<void()> reach;
        int finishedLines; // "Scheiner finished." written by a Finish loop that ends
    } cases[] = {
        {"open", [&] { drift().MenueDrift_Click(); }, 0},
        {"awaiting the star", [&] { drift().MenueDrift_Click(); drift().CommandStart_Click(); }, 0},
        {"centring", [&] { startCentring(); }, 0},
        {"measuring", [&] { startMeasuring(); }, 0},
        {"re-centring", [&] { startMeasuring(); drift().CommandStop_Click(); }, 1},
        {"awaiting the adjusted star", [&] { startMeasuring(); finishToAdjusting(); }, 1},
    };
    for (const Case& c : cases) {
        app.log.events.clear();
        app.prompts.script.clear();
        c.reach();
        drift().unload(); // the close box
        const Globals& g = app.ctx.g;
        EXPECT_EQ(g.MainStatus, StatusIdle) << c.what;
        EXPECT_FALSE(form11().isVisible("Form11")) << c.what;
        EXPECT_FALSE(g.clicked) << c.what;
        EXPECT_EQ(app.ctx.form1.cursor("Picture1"), Qt::ArrowCursor) << c.what;
        EXPECT_FALSE(app.ctx.form1.isVisible("StatusBar1-4")) << c.what;
        EXPECT_EQ(drift().wait(), DriftAlignment::Wait::None) << c.what;
        // Closing never asks "Another improvement loop?", not even while waiting for the adjusted
        // star.
        EXPECT_EQ(app.eventsWith("question:").size(), 0) << c.what << ": no question asked";
        EXPECT_EQ(app.events().count("log:Scheiner finished."), c.finishedLines) << c.what;
        // A later click on a star is an ordinary one, and nothing reopens.
        clickStar();
        EXPECT_EQ(g.MainStatus, StatusIdle) << c.what;
    }
}

TEST_F(DriftSteps, MenuWhileAligningClosesTheWindowAndLeavesOtherModesAlone) {
    startCentring();
    // While aligning, the menu entry works as a toggle: a second click closes the window.
    drift().MenueDrift_Click();
    EXPECT_EQ(app.ctx.g.MainStatus, StatusIdle);
    EXPECT_FALSE(form11().isVisible("Form11"));

    app.ctx.g.MainStatus = StatusGuiding; // the entry is locked then; a stray call changes nothing
    drift().MenueDrift_Click();
    EXPECT_EQ(app.ctx.g.MainStatus, StatusGuiding);
    EXPECT_FALSE(form11().isVisible("Form11"));
}

} // namespace
