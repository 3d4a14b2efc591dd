// The calibration result window's engine: Compute, Save (every key as shown, all or nothing, then
// the vectors reloaded), Discard, the Vectors menu with the stored values, the backlash warnings
// and the red field, and the window itself offscreen.

#include "CalibrationFixture.h"

#include "calibration/widgets/CalibrationWindow.h"
#include "platform/ProfileFile.h"
#include "platform/RegionalNumber.h"
#include "settings/SettingsLoader.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

using namespace orrinel;
using namespace orrinel::test;

namespace {

QString read(const CalibrationFixture& f, const char* section, const char* key) {
    return ProfileFile::readString(QLatin1String(section), QLatin1String(key), QStringLiteral("<none>"), 40,
                                   f.app.ctx.paths.ConfigFilePath);
}

// Writes the six length and angle fields of the result window; index i is the same slot in both
// arrays, in the order DE+, DE-, RA+, RA-, DE+2, DE-2 that the Vector_rad and Vector_ang keys
// follow below.
void setSlots(CalibrationFixture& f, std::array<const char*, 6> lengths, std::array<const char*, 6> angles) {
    for (int i = 0; i < 6; ++i) {
        f.app.ctx.form4.setText(form4::Leng(i), QLatin1String(lengths[i]));
        f.app.ctx.form4.setText(form4::Angle(i), QLatin1String(angles[i]));
    }
}

// A finished run's result window, as the user sees it before Save or Discard.
void finishedRun(CalibrationFixture& f) {
    f.start();
    ASSERT_TRUE(f.frames_until_idle_or_click());
    ASSERT_TRUE(f.result().isShown());
}

TEST(CalibrationResult, SaveWritesEveryKeyAsShownAndReloads) {
    CalibrationFixture f;
    finishedRun(f);
    // Slot 2 is RA+, so only EnableRAP must be stored as 0 and reloaded as false.
    f.app.ctx.form4.setChecked(form4::CheckEnable(2), false); // "RA+" off
    // Read before Save, which hides and unloads the window.
    const QString angle = f.app.ctx.form4.text(form4::kCameraWinkel);
    const QString lra = f.app.ctx.form4.text(form4::kLRA);
    f.result().CommandSave_Click();
    EXPECT_FALSE(f.result().isShown());
    EXPECT_FALSE(f.result().isLoaded());

    EXPECT_EQ(read(f, "Vector", "CameraAngle"), angle);
    EXPECT_EQ(read(f, "Vector", "LengthRA"), lra);
    EXPECT_EQ(read(f, "Vector", "LengthDE"), f.app.ctx.form4.text(form4::kLDE));
    EXPECT_EQ(read(f, "Vector", "BacklashDE"), QStringLiteral("0"));
    // The run had no backlash cycle, so DETime keeps its design value of 1000.
    EXPECT_EQ(read(f, "Vector", "DETime"), QStringLiteral("1000")); // no backlash run: the design value
    EXPECT_EQ(read(f, "Vector", "EnableDEP"), QStringLiteral("1"));
    EXPECT_EQ(read(f, "Vector", "EnableRAP"), QStringLiteral("0"));
    const char* keys[] = {"DEPlus", "DEMinus", "RAPlus", "RAMinus", "DEPlus2", "DEMinus2"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(read(f, "Vector_rad", keys[i]), f.app.ctx.form4.text(form4::Leng(i))) << keys[i];
        EXPECT_EQ(read(f, "Vector_ang", keys[i]), f.app.ctx.form4.text(form4::Angle(i))) << keys[i];
    }
    // Reloaded: the globals are the stored texts, the RA+ corrections are off.
    EXPECT_FLOAT_EQ(f.g().CameraAngle, regionalToNumber(angle).value());
    EXPECT_FLOAT_EQ(f.g().LengthRA, regionalToNumber(lra).value());
    EXPECT_FALSE(f.app.ctx.settings.EnableRAP);
    EXPECT_TRUE(f.app.ctx.settings.EnableRAM);
    EXPECT_TRUE(f.logLines().contains(QStringLiteral("Loading vectors")));
}

// Each case breaks Save in one way; in every case Save must write no key at all, show one message,
// keep the window open and leave the globals as they were.
TEST(CalibrationResult, SaveThatCannotWriteLeavesTheFileAndTheWindow) {
    const struct {
        const char* name;
        std::function<void(CalibrationFixture&)> spoil;
        QString message;
    } cases[] = {
        {"configuration file is a folder",
         [](CalibrationFixture& f) { QDir(f.app.home.path()).mkdir(QStringLiteral("config1.ini")); },
         QStringLiteral("The calibration could not be saved: ")},
        {"angle typed is no number",
         [](CalibrationFixture& f) { f.app.ctx.form4.setText(form4::kCameraWinkel, QStringLiteral("east")); },
         QStringLiteral("Not a number: east")},
        {"length left empty", [](CalibrationFixture& f) { f.app.ctx.form4.setText(form4::kLRA, QString()); },
         QStringLiteral("Not a number: ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CalibrationFixture f;
        finishedRun(f);
        const float angleBefore = f.g().CameraAngle;
        c.spoil(f);
        f.result().CommandSave_Click();
        const QStringList messages = f.app.prompts.script.messages();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(c.message)) << messages[0].toStdString();
        EXPECT_TRUE(f.result().isShown()); // still there to fix or discard
        // The substring "Vector" also covers the Vector_rad and Vector_ang sections, so this
        // proves that no section was written.
        EXPECT_FALSE(f.configText().contains(QStringLiteral("Vector")));
        EXPECT_FALSE(f.logLines().contains(QStringLiteral("Loading vectors")));
        // Exact equality: a failed Save must not update even part of the globals.
        EXPECT_EQ(f.g().CameraAngle, angleBefore);
    }
}

TEST(CalibrationResult, DiscardWritesNothingButTheComputedValuesGuide) {
    CalibrationFixture f;
    finishedRun(f);
    f.result().CommandDiscard_Click();
    EXPECT_FALSE(f.result().isShown());
    EXPECT_FALSE(f.configText().contains(QStringLiteral("Vector")));
    // The fixture's mount moves the star east to +x, which gives 180.
    EXPECT_NEAR(f.g().CameraAngle, 180, 0.5); // until the next settings load
}

TEST(CalibrationResult, VectorsMenuShowsTheStoredValues) {
    CalibrationFixture f;
    const QString file = f.app.ctx.paths.ConfigFilePath;
    // Only the RA+ slot and a few Vector keys are stored; every other field must show its default.
    ProfileFile::writeString(QStringLiteral("Vector_rad"), QStringLiteral("RAPlus"), QStringLiteral("6.5"), file);
    ProfileFile::writeString(QStringLiteral("Vector_ang"), QStringLiteral("RAPlus"), QStringLiteral("359.96"), file);
    ProfileFile::writeString(QStringLiteral("Vector"), QStringLiteral("DETime"), QStringLiteral("5000"), file);
    ProfileFile::writeString(QStringLiteral("Vector"), QStringLiteral("EnableDEM"), QStringLiteral("0"), file);
    ProfileFile::writeString(QStringLiteral("Vector"), QStringLiteral("BacklashDE"), QStringLiteral("437"), file);
    ProfileFile::writeString(QStringLiteral("Vector"), QStringLiteral("LengthRA"), QStringLiteral("-6.5123"), file);
    f.app.ctx.settingsLoader->LoadVectors();
    f.result().mVectors_Click();
    const ControlModel& ui = f.app.ctx.form4;
    EXPECT_TRUE(f.result().isShown());
    EXPECT_EQ(ui.value(form4::kForm4), 0); // not modal
    EXPECT_EQ(ui.text(form4::Leng(2)), QStringLiteral("6.500"));
    // 359.96 shown with one decimal rounds to 360.0.
    EXPECT_EQ(ui.text(form4::Angle(2)), QStringLiteral("360.0"));
    EXPECT_EQ(ui.text(form4::Leng(0)), QStringLiteral("1.000")); // defaults for the rest
    // Default angles of the unstored slots; slot 2 is stored and checked above, so its entry is
    // never read.
    const char* angles[] = {"90.0", "270.0", nullptr, "180.0", "90.0", "270.0"};
    for (int i : {0, 1, 3, 4, 5})
        EXPECT_EQ(ui.text(form4::Angle(i)), QLatin1String(angles[i])) << i;
    EXPECT_EQ(ui.text(form4::kTextDecTime), QStringLiteral("5000"));
    // The field holds whole ticks times 10, as the BacklashDETicks * 10 comparison elsewhere
    // shows, so a stored 437 becomes 43 ticks and is shown as 430.
    EXPECT_EQ(ui.text(form4::kBacklashDE), QStringLiteral("430")); // whole ticks
    EXPECT_EQ(ui.text(form4::kLRA), QStringLiteral("-6.512"));
    EXPECT_EQ(ui.text(form4::kLDE), QStringLiteral("1.000"));
    EXPECT_EQ(ui.text(form4::kCameraWinkel), QStringLiteral("0.0"));
    EXPECT_TRUE(ui.isChecked(form4::CheckEnable(0)));
    // EnableDEM=0 unchecks slot 1 (DE-); slot 0 keeps its default, checked.
    EXPECT_FALSE(ui.isChecked(form4::CheckEnable(1)));
    f.result().plotorg();
    // Two axes plus the four vectors of the first pass.
    EXPECT_EQ(f.result().lines().size(), 6u); // scaled to the 6.5 of RA+
    // Nothing stored at all: every length is the default 1, which is not plotted.
    QFile::remove(file);
    f.result().mVectors_Click();
    f.result().plotorg();
    // With no file, all lengths fall back to 1 and none of them is drawn, leaving only the two
    // axes.
    EXPECT_EQ(f.result().lines().size(), 2u);
}

TEST(CalibrationResult, AllLengthsZeroComputeZerosAndPlotOnlyAxes) {
    CalibrationFixture f;
    f.result().mVectors_Click();
    // With every slot at zero, Compute must give zero lengths, zero backlash and a finite angle,
    // and neither plot may draw a vector.
    setSlots(f, {"0", "0", "0", "0", "0", "0"}, {"0", "0", "0", "0", "0", "0"});
    f.app.ctx.settings.Backlash = true;
    f.result().CommandCompute_Click();
    const ControlModel& ui = f.app.ctx.form4;
    EXPECT_EQ(ui.text(form4::kLRA), QStringLiteral("0.000"));
    EXPECT_EQ(ui.text(form4::kLDE), QStringLiteral("0.000"));
    EXPECT_EQ(ui.text(form4::kBacklashDE), QStringLiteral("0"));
    EXPECT_TRUE(std::isfinite(f.g().CameraAngle));
    EXPECT_EQ(f.g().LengthRA, 0.0f);
    EXPECT_EQ(f.g().LengthDE, 0.0f);
    f.result().plotorg();
    EXPECT_EQ(f.result().lines().size(), 2u);
    f.result().plotComp();
    EXPECT_EQ(f.result().lines().size(), 2u);
    // Saved as shown, read back as an uncalibrated mount: no corrections, no division by zero.
    f.result().CommandSave_Click();
    EXPECT_EQ(f.g().LengthRA, 0.0f);
}

// With DETime 5000, the expected backlash fits 5000 × (1 − mean of the first DE pair / 10, the
// length of the second pair): 8 and 9 give 750, 7 and 7 give 1500, and 10.2 and 10.2 give −100.
// The ticks are a tenth of the value shown.
TEST(CalibrationResult, BacklashWarningsAndRedField) {
    const struct {
        std::array<const char*, 6> lengths;
        bool warnings;
        QStringList messages;
        QString shown;
        int ticks;
        bool red;
    } cases[] = {
        {{"8", "9", "5", "5", "10", "10"}, true, {"Backlash not symmetric (more than 20% missmatch)"}, "750", 75, false},
        {{"8", "9", "5", "5", "10", "10"}, false, {}, "750", 75, false},
        {{"10.2", "10.2", "5", "5", "10", "10"}, true, {"Backlash overcompensated"}, "-100", -10, true},
        {{"7", "7", "5", "5", "10", "10"}, true, {"Big Backlash (more than 1 sec)"}, "1500", 150, false},
    };
    for (const auto& c : cases) {
        CalibrationFixture f;
        f.app.ctx.settings.Backlash = true;
        f.app.ctx.settings.warnings = c.warnings;
        f.result().mVectors_Click();
        // RA+ at 270 and RA- at 90 with length 5 fix the results at a camera angle of 90 and a
        // LengthRA of −5 in every case, whatever the DE lengths.
        setSlots(f, c.lengths, {"0", "180", "270", "90", "0", "180"});
        f.app.ctx.form4.setText(form4::kTextDecTime, QStringLiteral("5000"));
        f.result().CommandCompute_Click();
        // Case 2 repeats case 1 with warnings off: the same values but no message.
        EXPECT_EQ(f.app.prompts.script.messages(), c.messages);
        EXPECT_EQ(f.app.ctx.form4.text(form4::kBacklashDE), c.shown);
        EXPECT_EQ(f.g().BacklashDETicks, c.ticks);
        // Only the negative, overcompensated value turns the field red (palette colour 12).
        EXPECT_EQ(f.app.ctx.form4.color(form4::kBacklashDE) == paletteColor(12), c.red);
        EXPECT_NEAR(f.g().CameraAngle, 90, 1e-4);
        EXPECT_NEAR(f.g().LengthRA, -5, 1e-6);
    }
}

TEST(CalibrationResult, WindowFollowsTheEngine) {
    CalibrationFixture f;
    QWidget main;
    // Parented to main, so the window set is deleted with it when the test ends.
    auto* windows = new CalibrationWindows(f.app.ctx, &main);
    f.result().mVectors_Click();
    CalibrationWindow* w = windows->window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), QStringLiteral("Form4"));
    EXPECT_FALSE(w->isModal());
    for (const QString& name : {form4::Leng(0), form4::Angle(5), form4::kCameraWinkel, form4::kLRA, form4::kLDE,
                                form4::kBacklashDE, form4::kTextDecTime})
        EXPECT_NE(w->findChild<QLineEdit*>(name), nullptr) << name.toStdString();
    EXPECT_EQ(w->findChild<QLineEdit*>(form4::kLDE)->text(), QStringLiteral("4.000"));
    EXPECT_NE(w->findChild<QWidget*>(form4::kPicture1), nullptr);

    // A typed value reaches the engine; Compute overwrites it.
    QLineEdit* lra = w->findChild<QLineEdit*>(form4::kLRA);
    lra->setText(QStringLiteral("9"));
    // setText does not emit textEdited, which Qt sends only for user edits, so the signal is
    // emitted here to stand for typing.
    emit lra->textEdited(QStringLiteral("9"));
    EXPECT_EQ(f.app.ctx.form4.text(form4::kLRA), QStringLiteral("9"));
    w->findChild<QPushButton*>(QStringLiteral("CommandCompute"))->click();
    // Compute recalculates the RA length from the slots and replaces the typed 9.
    EXPECT_EQ(lra->text(), QStringLiteral("-1.000"));
    // reject is what Escape triggers; the window ignores it and the engine stays shown.
    w->reject(); // Escape does not close it
    EXPECT_TRUE(f.result().isShown());
    w->findChild<QPushButton*>(QStringLiteral("CommandDiscard"))->click();
    // Discard closes the window, and the window set no longer holds one.
    EXPECT_EQ(windows->window(), nullptr);
}

} // namespace
