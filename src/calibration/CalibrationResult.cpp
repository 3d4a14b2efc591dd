/*
 * Holds the calibration result window's state in the form4 control model and links it to the
 * config file's Vector sections. During a run, the slot text fields serve as the accumulators:
 * each addToSlot and averageSlots reads the current text back through regional parsing and writes
 * the new value as text. calcmove() passes the fields to the plain calcmove() and writes its
 * results into the globals and the result fields, and the plot methods turn the fields into
 * picture lines. CommandSave_Click() writes every field as it stands, in one transaction, then
 * reloads the vectors and unloads the window. The window must be loaded before a run fills the
 * slots, since load() resets the visibility that the run relies on.
 */
#include "calibration/CalibrationResult.h"

#include "app/AppContext.h"
#include "platform/Prompts.h"
#include "platform/RegionalNumber.h"
#include "settings/ConfigReader.h"
#include "settings/IniTransaction.h"
#include "settings/SettingsLoader.h"

#include <QColor>
#include <cmath>

namespace orrinel {
namespace {
const QString kCommands = QStringLiteral("Commands");
const QString kVector = QStringLiteral("Vector");
const QString kVectorRad = QStringLiteral("Vector_rad");
const QString kVectorAng = QStringLiteral("Vector_ang");
// Indexed by slot number 0..5, and used for the keys of both Vector_rad and Vector_ang, so a
// slot's length and angle share one key.
const char* const kSlotKeys[kCalSlots] = {"DEPlus", "DEMinus", "RAPlus", "RAMinus", "DEPlus2", "DEMinus2"};
// These texts are parsed with regionalToNumber when used; if that parse fails, the slot's default
// angle becomes 0.
const char* const kAngleDefaults[kCalSlots] = {"90", "270", "0", "180", "90", "270"};
// CheckEnable(0..3): DE+, DE-, RA+, RA-.
const char* const kEnableKeys[4] = {"EnableDEP", "EnableDEM", "EnableRAP", "EnableRAM"};
} // namespace

CalibrationResult::CalibrationResult(AppContext& ctx) : ctx_(ctx) {}

bool CalibrationResult::isShown() const {
    return ctx_.form4.isVisible(form4::kForm4, false);
}

void CalibrationResult::load() {
    ControlModel& ui = ctx_.form4;
    const GuideSettings& s = ctx_.settings;
    if (isShown()) ui.setVisible(form4::kForm4, false); // reloaded: starts hidden again
    loaded_ = true;
    for (int i = 0; i < kCalSlots; ++i) {
        // Slots 0, 1, 4 and 5 are the north and south moves, and slots 2 and 3 are west and east,
        // so each field is shown only when its axis is calibrated.
        const bool de = i == 0 || i == 1 || i == 4 || i == 5;
        const bool shown = de ? s.EN_DE : s.EN_RA;
        ui.setVisible(form4::Leng(i), shown);
        ui.setVisible(form4::Angle(i), shown);
    }
    // Backlash is measured only on DE moves, so its frame needs both DE calibration and backlash
    // detection.
    ui.setVisible(form4::kFrame2, s.EN_DE && s.Backlash);
    ui.setVisible(form4::kLRA, true);
    ui.setVisible(form4::kLDE, true);
    ui.setVisible(form4::kTextDecTime, false);
    // An existing text is kept; an empty field gets 1000, which matches the fallback that
    // calcmove() uses.
    if (ui.text(form4::kTextDecTime).isEmpty()) ui.setText(form4::kTextDecTime, QStringLiteral("1000"));
    ui.setColor(form4::kBacklashDE, QColor());
    const ConfigReader file(ctx_.paths.ConfigFilePath, ctx_.log);
    for (int i = 0; i < 4; ++i)
        ui.setChecked(form4::CheckEnable(i), file.readFlag(kVector, QLatin1String(kEnableKeys[i]), true));
    setLines({});
}

void CalibrationResult::showModal() {
    // Loading is skipped when the run has already loaded the window, so the visibility and check
    // boxes set at the run's start are kept.
    if (!loaded_) load();
    ctx_.form4.setValue(form4::kForm4, 1);
    ctx_.form4.setVisible(form4::kForm4, true);
}

void CalibrationResult::unload() {
    loaded_ = false;
    ctx_.form4.setVisible(form4::kForm4, false);
    ctx_.form4.setValue(form4::kForm4, 0);
}

void CalibrationResult::mVectors_Click() {
    if (ctx_.g.MainStatus == StatusCalibrating) {
        // The run fills this window's slots; showing the stored ones now would mix the two.
        ctx_.DebugLog(QStringLiteral("Vectors: not while calibrating"));
        return;
    }
    // load() resets visibility, the check boxes and the picture; the window is then shown with
    // value 0, meaning not modal.
    load();
    ControlModel& ui = ctx_.form4;
    ui.setValue(form4::kForm4, 0);
    ui.setVisible(form4::kForm4, true);
    const ConfigReader file(ctx_.paths.ConfigFilePath, ctx_.log);
    for (int i = 0; i < kCalSlots; ++i) {
        const QString key = QLatin1String(kSlotKeys[i]);
        // A missing key gives length 1.0, which plotOriginal() treats as the stored default and
        // draws only the axes.
        ui.setText(form4::Leng(i), fixedToRegional(file.readNum(kVectorRad, key, 1.0), 3));
        const double angleDefault = regionalToNumber(QLatin1String(kAngleDefaults[i])).value_or(0.0);
        ui.setText(form4::Angle(i), fixedToRegional(file.readNum(kVectorAng, key, angleDefault), 1));
    }
    ui.setText(form4::kTextDecTime, fixedToRegional(file.readNum(kVector, QStringLiteral("DETime"), 1000.0), 0));
    const Globals& g = ctx_.g;
    // Ticks are DETime / 10 (see CalibrationRun::cycleSteps), so ticks × 10 shows milliseconds: 35
    // ticks show "350".
    ui.setText(form4::kBacklashDE, QString::number(g.BacklashDETicks * 10));
    ui.setText(form4::kCameraWinkel, fixedToRegional(g.CameraAngle, 1));
    ui.setText(form4::kLRA, fixedToRegional(g.LengthRA, 3));
    ui.setText(form4::kLDE, fixedToRegional(g.LengthDE, 3));
}

double CalibrationResult::fieldNumber(const QString& name, double fallback) const {
    // Empty or non-numeric field text gives `fallback`.
    return regionalToNumber(ctx_.form4.text(name)).value_or(fallback);
}

double CalibrationResult::slotLength(int slot) const {
    return fieldNumber(form4::Leng(slot), 0.0);
}

double CalibrationResult::slotAngle(int slot) const {
    return fieldNumber(form4::Angle(slot), 0.0);
}

void CalibrationResult::clearSlots() {
    for (int i = 0; i < kCalSlots; ++i) {
        ctx_.form4.setText(form4::Leng(i), QStringLiteral("0"));
        ctx_.form4.setText(form4::Angle(i), QStringLiteral("0"));
    }
}

// Example: after two cycles the slot holds 710 (355 + 355). A new angle of 5 becomes sameTurn(5,
// 355) = 365, so the sum is 1075, and averageSlots(3) gives 358.3. Without sameTurn the sum would
// be 715, giving a mean of 238.3.
void CalibrationResult::addToSlot(int slot, double length, double angle, int cycles) {
    const double sum = slotAngle(slot);
    // With cycles 0 the slot holds no measurement to take a mean from, and there is no division by
    // 0.
    if (cycles > 0) angle = sameTurn(angle, sum / cycles);
    // The sum goes back through the field text, so each addition carries the precision that
    // fixedToRegional writes.
    ctx_.form4.setText(form4::Leng(slot), fixedToRegional(slotLength(slot) + length, 3));
    ctx_.form4.setText(form4::Angle(slot), fixedToRegional(sum + angle, 1));
}

void CalibrationResult::averageSlots(int cycles) {
    // A count of 0 or less leaves the sums as they are.
    if (cycles <= 0) return;
    for (int i = 0; i < kCalSlots; ++i) {
        ctx_.form4.setText(form4::Leng(i), fixedToRegional(slotLength(i) / cycles, 3));
        // fmod keeps the sign, so a negative mean is moved up: a sum of -30 over 2 cycles gives
        // -15, shown as 345.
        double mean = std::fmod(slotAngle(i) / cycles, 360.0);
        if (mean < 0) mean += 360.0;
        ctx_.form4.setText(form4::Angle(i), fixedToRegional(mean, 1));
    }
}

void CalibrationResult::calcmove() {
    ControlModel& ui = ctx_.form4;
    const GuideSettings& s = ctx_.settings;
    Globals& g = ctx_.g;
    CalcMoveInput in;
    for (int i = 0; i < kCalSlots; ++i) {
        in.L[i] = slotLength(i);
        in.A[i] = slotAngle(i);
    }
    in.EN_DE = s.EN_DE;
    in.EN_RA = s.EN_RA;
    in.Backlash = s.Backlash;
    // Falls back to 1000 ms when TextDecTime is empty or not a number.
    in.decTimeMs = fieldNumber(form4::kTextDecTime, 1000.0);
    // The current global is passed in so that the result keeps it when neither axis is enabled.
    in.CameraAngle = g.CameraAngle;
    last_ = orrinel::calcmove(in);
    const CalcMoveResult& r = last_;
    // An unusable result is only logged; the values below are still written to the globals and the
    // fields.
    if (r.unusable)
        ctx_.DebugLog(QStringLiteral("Calibration vectors give no direction (lengths 0)"));
    // Parallel axes raise a message, but the results are still written after it.
    if (r.axesParallel) {
        ctx_.DebugLog(QStringLiteral("Calibration: RA and DEC moves parallel"));
        ctx_.prompts.message(ctx_.GetLanguageText(kCommands, QStringLiteral("calparallel"),
                                                  QStringLiteral("RA and DEC moved the star along the same line: the "
                                                                 "camera angle cannot be found. Check the mount and "
                                                                 "calibrate again.")));
    }

    g.CameraAngle = static_cast<float>(r.CameraAngle);
    ui.setText(form4::kCameraWinkel, fixedToRegional(r.CameraAngle, 1));
    g.LengthDE = static_cast<float>(r.LengthDE);
    // The global takes r.LengthDE even when the field is hidden and shows "0"; the same holds for
    // RA below.
    ui.setText(form4::kLDE, r.showLDE ? fixedToRegional(r.LengthDE, 3) : QStringLiteral("0"));
    ui.setVisible(form4::kLDE, r.showLDE);
    g.LengthRA = static_cast<float>(r.LengthRA);
    ui.setText(form4::kLRA, r.showLRA ? fixedToRegional(r.LengthRA, 3) : QStringLiteral("0"));
    ui.setVisible(form4::kLRA, r.showLRA);

    if (r.backlashMs) {
        if (s.warnings) {
            // Each warning in the list gives one message, in list order, and only when warnings
            // are enabled in the settings.
            for (BacklashWarning w : r.warnings) {
                switch (w) {
                case BacklashWarning::Unsymmetric:
                    ctx_.prompts.message(ctx_.GetLanguageText(kCommands, QStringLiteral("backlashunsym"),
                                                              QStringLiteral("Backlash not symmetric (more than 20% missmatch)")));
                    break;
                case BacklashWarning::Big:
                    ctx_.prompts.message(ctx_.GetLanguageText(kCommands, QStringLiteral("backlashbig"),
                                                              QStringLiteral("Big Backlash (more than 1 sec)")));
                    break;
                case BacklashWarning::Overcompensated:
                    ctx_.prompts.message(ctx_.GetLanguageText(kCommands, QStringLiteral("backlashover"),
                                                              QStringLiteral("Backlash overcompensated")));
                    break;
                }
            }
        }
        // The overcompensated case gets palette colour 12; every other case resets the field to
        // the default colour.
        ui.setColor(form4::kBacklashDE, r.backlashRed ? paletteColor(12) : QColor());
        g.BacklashDETicks = r.BacklashDETicks;
        // The field shows the mean in milliseconds, while the global takes ticks.
        ui.setText(form4::kBacklashDE, fixedToRegional(*r.backlashMs, 0));
    } else {
        // Without a backlash result the field is reset to 0, but g.BacklashDETicks keeps its
        // previous value.
        ui.setColor(form4::kBacklashDE, QColor());
        ui.setText(form4::kBacklashDE, QStringLiteral("0"));
    }
    ctx_.DebugLog(QStringLiteral("Calibration computed: angle ") + fixedToRegional(r.CameraAngle, 1) +
                  QStringLiteral(" RA ") + fixedToRegional(r.LengthRA, 3) + QStringLiteral(" DE ") +
                  fixedToRegional(r.LengthDE, 3));
}

void CalibrationResult::plotorg() {
    std::array<double, kCalSlots> L{}, A{};
    for (int i = 0; i < kCalSlots; ++i) {
        L[i] = slotLength(i);
        A[i] = slotAngle(i);
    }
    // The slot fields are read as they stand, so after averageSlots() the picture shows the
    // averaged vectors.
    setLines(plotOriginal(L, A, ctx_.settings.EN_DE, ctx_.settings.EN_RA, ctx_.settings.Backlash));
}

void CalibrationResult::plotComp() {
    // Reads the result fields, which the user may have edited, rather than last_.
    setLines(plotComputed(fieldNumber(form4::kLRA, 0.0), fieldNumber(form4::kLDE, 0.0),
                          fieldNumber(form4::kCameraWinkel, 0.0)));
}

void CalibrationResult::setLines(std::vector<PlotLine> lines) {
    lines_ = std::move(lines);
    // Listeners redraw the picture from lines().
    emit pictureChanged();
}

void CalibrationResult::CommandSave_Click() {
    const ControlModel& ui = ctx_.form4;
    // The four result fields are typed by the user: a value that is no number would be read
    // back as the default and guide with a calibration nobody chose.
    for (const QString& name : {form4::kBacklashDE, form4::kCameraWinkel, form4::kLRA, form4::kLDE}) {
        // regionalToNumber gives no value for text that is not a number, and the first such field
        // stops the save.
        if (!regionalToNumber(ui.text(name))) {
            ctx_.DebugLog(QStringLiteral("Calibration not saved: ") + name + QStringLiteral("=") + ui.text(name));
            ctx_.prompts.message(ctx_.GetLanguageText(kCommands, QStringLiteral("calnotanumber"),
                                                      QStringLiteral("Not a number: ")) +
                                 ui.text(name));
            return;
        }
    }
    const QString file = ctx_.paths.ConfigFilePath;
    QList<IniWrite> writes;
    for (int i = 0; i < kCalSlots; ++i)
        writes.append({file, kVectorRad, QLatin1String(kSlotKeys[i]), ui.text(form4::Leng(i))});
    for (int i = 0; i < kCalSlots; ++i)
        writes.append({file, kVectorAng, QLatin1String(kSlotKeys[i]), ui.text(form4::Angle(i))});
    writes.append({file, kVector, QStringLiteral("BacklashDE"), ui.text(form4::kBacklashDE)});
    writes.append({file, kVector, QStringLiteral("DETime"), ui.text(form4::kTextDecTime)});
    writes.append({file, kVector, QStringLiteral("CameraAngle"), ui.text(form4::kCameraWinkel)});
    writes.append({file, kVector, QStringLiteral("LengthRA"), ui.text(form4::kLRA)});
    writes.append({file, kVector, QStringLiteral("LengthDE"), ui.text(form4::kLDE)});
    // Each check box is stored as "1" or "0", the form that load() reads back with readFlag.
    for (int i = 0; i < 4; ++i)
        writes.append({file, kVector, QLatin1String(kEnableKeys[i]),
                       ui.isChecked(form4::CheckEnable(i)) ? QStringLiteral("1") : QStringLiteral("0")});
    QString why;
    // On failure the window stays loaded and shown with its fields intact, so the save can be
    // tried again.
    if (!writeAllOrNothing(writes, &why)) {
        ctx_.DebugLog(QStringLiteral("Calibration not saved: ") + why);
        ctx_.prompts.message(ctx_.GetLanguageText(kCommands, QStringLiteral("calnotsaved"),
                                                  QStringLiteral("The calibration could not be saved: ")) +
                             why);
        return;
    }
    ctx_.DebugLog(QStringLiteral("Calibration saved"));
    // Reached only after every write succeeded; the window is then unloaded without waiting for
    // another event.
    ctx_.settingsLoader->LoadVectors();
    unload();
}

} // namespace orrinel
