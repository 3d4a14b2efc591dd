#pragma once
// The calibration result window (Form4) as the engine sees it: its fields in ctx.form4 (the
// six slot vectors "Leng-i" / "Angle-i", the results "BacklashDE", "CameraWinkel", "LRA", "LDE",
// the hidden "TextDecTime", the check boxes "CheckEnable-0..3"), the lines of its picture, and
// what its buttons do. The window (widgets/CalibrationWindow.h) only mirrors this.
//
//   load()                   loaded hidden (the calibration run, the Vectors menu): slot fields
//                            shown as the calibrated axes say, the check boxes from [Vector]
//   showModal() / unload()   after a run: shown blocking the main window / dropped unsaved
//   mVectors_Click()         shows the stored calibration, not modal
//   calcmove()               CommandCompute, the end of a run: results from the slots, into
//                            the globals and the fields, with the backlash warnings
//   plotorg() / plotComp()   the measured / the computed vectors in the picture
//   CommandSave_Click()      every key written as shown (all or nothing), LoadVectors, unload
//   CommandDiscard_Click()   unload without writing
//
// The slot fields are the run's accumulators: addToSlot() adds a measured vector to one, and
// averageSlots() divides them all by the number of cycles, each time written back as shown.

#include "calibration/CalibrationMath.h"

#include <QObject>
#include <QString>
#include <vector>

namespace orrinel {

class AppContext;

namespace form4 {
inline const QString kForm4 = QStringLiteral("Form4"); // visible: shown; value 1: modal
inline const QString kFrame1 = QStringLiteral("Frame1");
inline const QString kFrame2 = QStringLiteral("Frame2");
inline const QString kBacklashDE = QStringLiteral("BacklashDE");
inline const QString kCameraWinkel = QStringLiteral("CameraWinkel");
inline const QString kLRA = QStringLiteral("LRA");
inline const QString kLDE = QStringLiteral("LDE");
inline const QString kTextDecTime = QStringLiteral("TextDecTime");
inline const QString kPicture1 = QStringLiteral("Picture1");
inline QString Leng(int i) { return QStringLiteral("Leng-%1").arg(i); }
inline QString Angle(int i) { return QStringLiteral("Angle-%1").arg(i); }
inline QString CheckEnable(int i) { return QStringLiteral("CheckEnable-%1").arg(i); }
} // namespace form4

class CalibrationResult : public QObject {
    Q_OBJECT
public:
    explicit CalibrationResult(AppContext& ctx);

    void load();
    void showModal();
    void unload();
    bool isLoaded() const { return loaded_; }
    bool isShown() const;

    void mVectors_Click();
    void calcmove();
    void plotorg();
    void plotComp();
    void CommandCompute_Click() { calcmove(); }
    void CommandSave_Click();
    void CommandDiscard_Click() { unload(); }

    // The run's accumulation into the slot fields.
    void clearSlots();
    // `cycles`: measurements already in the slot; the angle is added within half a turn of their
    // mean, so directions near 0 degrees average as directions (averageSlots() brings the mean
    // back into 0..360).
    void addToSlot(int slot, double length, double angle, int cycles = 0);
    void averageSlots(int cycles);
    double slotLength(int slot) const;
    double slotAngle(int slot) const;

    const std::vector<PlotLine>& lines() const { return lines_; }
    const CalcMoveResult& lastResult() const { return last_; }

signals:
    void pictureChanged();

private:
    double fieldNumber(const QString& name, double fallback) const;
    void setLines(std::vector<PlotLine> lines);

    AppContext& ctx_;
    bool loaded_ = false;
    std::vector<PlotLine> lines_;
    CalcMoveResult last_;
};

} // namespace orrinel
