#pragma once
// The drift-alignment assistant (window Form11, "Drift Alignment") as the engine sees it.
//
// The star is held on a reference in RA while its DEC drift is measured; the drift gives the
// remaining polar misalignment; then the star is re-centred and a target is drawn where turning
// the azimuth or altitude screws has to bring it. The user's waits are engine steps that the
// ending event resumes, never loops on the UI thread:
//
//   MenueDrift_Click()   idle: "Scheiner Clicked", MainStatus 10, the window opens (load());
//                        in any drift state: the window closes (unload())
//   CommandStart_Click() Start turns yellow and a star click is awaited (state 10)
//   pickFinished()       the image view picked a star (or the wait was ended): the centring
//                        starts (11), or after Finish the adjustment is checked and the
//                        improvement question asked
//   [frame cycle]        11: calcdrift() centres the star; measuringStarted() at 12; 12:
//                        calcdrift() holds RA and measures, drawDriftOverlay(); 13: centring;
//                        recentred() at 14; 14: drawAdjustTarget()
//   CommandStop_Click()  Finish: re-centre (13), then await the click on the adjusted star (14)
//   unload()             the window closes in any state: MainStatus 0, any wait ends; moves
//                        already given to the executor run out and stop as always
//
// The window's controls live in form11() under their own names (OptionSelectType-0..2,
// OptionAzimuth-0/1, OptionAltitude-0/1, TextStarDec, TextLatitude, CommandStart, CommandStop,
// FrameAzimuth, FramePoleheight, FrameResult, FrameAdjusting, LabelRA, LabelDE, LabelTime,
// LabelCorr); "Form11" is visible while the window is open. The four inputs are kept in the
// active configuration file, section [Scheiner].

#include "ui/ControlModel.h"

#include <QObject>
#include <QString>

namespace orrinel {

class AppContext;
enum class DriftMethod; // DriftArithmetic.h
struct DriftStar;
struct DriftView;

class DriftAlignment : public QObject {
    Q_OBJECT
public:
    // What the assistant is waiting for.
    enum class Wait { None, StartClick, Recentring, AdjustClick };

    explicit DriftAlignment(AppContext& ctx);

    ControlModel& form11() { return form11_; }
    const ControlModel& form11() const { return form11_; }

    // Main window.
    void MenueDrift_Click();

    // The window.
    void load();
    void unload();
    bool isLoaded() const { return loaded_; }
    void CommandStart_Click();
    void CommandStop_Click();
    void OptionSelectType_Click(int index);
    void OptionAzimuth_Click(int index);
    void OptionAltitude_Click(int index);
    // After the user changed the box's text in form11(): stored and used when accepted.
    void TextStarDec_Change();
    void TextLatitude_Change();
    // Double-clicks: the numeric keypad on the box, captioned as the box's label.
    void TextStarDec_DblClick(const QString& caption);
    void TextLatitude_DblClick(const QString& caption);
    // May the user leave a latitude or declination box with this text? (a number, -90..90)
    static bool angleAccepted(const QString& text);

    // The frame cycle.
    void calcdrift(float dx, float dy);
    void measuringStarted();
    void recentred();
    void drawDriftOverlay();
    void drawAdjustTarget();

    // The image view picked a star.
    void pickFinished();

    Wait wait() const { return wait_; }
    DriftMethod method() const;
    double LabelCorr() const { return labelCorr_; }
    double tscheinerstart() const { return tscheinerstart_; }

private:
    void setDefaults();
    void storeSetting(const QString& key, const QString& value);
    void angleChanged(const QString& box, const QString& key, double& value);
    DriftStar star() const;
    DriftView view() const;
    void setLabelCorr(double value, int decimals = 2);

    void WaitForClick(const QString& prompt, Wait wait);
    void endWaitForClick();
    void startCentring();
    void finishLoopStart();
    void adjustmentClicked();
    void finishLoopEnd();

    // The dotted RA-axis or DEC-axis line through an image point, to the image border.
    void DrawRALine(double x, double y, int colour);
    void DrawDELine(double x, double y, int colour);
    void drawLine(QPointF from, QPointF to, int colour, bool dotted);
    void drawCircle(QPointF centre, double radius, int colour, bool dotted);

    AppContext& ctx_;
    ControlModel form11_;
    bool loaded_ = false;
    Wait wait_ = Wait::None;
    double tscheinerstart_ = 0.0;
    double labelCorr_ = 0.0;  // as LabelCorr shows it
    double latitude_ = 48.0;  // the last accepted box values, degrees
    double declination_ = 15.0;
};

} // namespace orrinel
