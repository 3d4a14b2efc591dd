#pragma once
// The guide-window (Form6) and adaptive-filter-window (Form8) controls the guide computation
// reads, by object name, with the values they have before the windows set them.
//
// The windows keep their controls' state in AppContext::form6 and ::form8 (ControlModel); the
// guide computation reads a snapshot of it once per frame through readGuideControls(). A control
// the window has not set yet reads as its documented start value:
//   FrameAggressivness visible  follows "Activate Guiding", which starts ticked exactly when
//                               GuideSettings::CheckGuideimmediatelly is set
//   AggressivRA, AgressivDE     50 (the settings.ini default), 0..100
//   CheckDynamic                not ticked
//   UpDownAverRA, UpDownAverDE  1, 1..19
//   SliderAlphaRA, SliderAlphaDEC 50, 5..100 (alpha = value / 5000)

#include <QString>

namespace orrinel {

class ControlModel;
struct GuideSettings;

namespace form6 {
inline const QString kForm6 = QStringLiteral("Form6"); // visible = the window is loaded and shown
inline const QString kActivateGuiding = QStringLiteral("ActivateGuiding");
// The frame "Aggressivness": corrections are computed exactly while it is visible.
inline const QString kFrameAggressivness = QStringLiteral("FrameAggressivness");
inline const QString kAggressivRA = QStringLiteral("AggressivRA");
inline const QString kAgressivDE = QStringLiteral("AgressivDE");
// The check box "Dynamic Aggressivness".
inline const QString kCheckDynamic = QStringLiteral("CheckDynamic");
inline const QString kUpDownAverRA = QStringLiteral("UpDownAverRA");
inline const QString kUpDownAverDE = QStringLiteral("UpDownAverDE");
// Figures written by the guide computation.
inline const QString kLabelRA = QStringLiteral("LabelRA");
inline const QString kLabelDE = QStringLiteral("LabelDE");
inline const QString kLabelSumRA = QStringLiteral("LabelSumRA");
inline const QString kLabelSumDE = QStringLiteral("LabelSumDE");
inline const QString kLabelHell = QStringLiteral("LabelHell");
inline const QString kLabeRate = QStringLiteral("LabeRate");
inline const QString kLabelRAAVER = QStringLiteral("LabelRAAVER");
inline const QString kLabelDEAVER = QStringLiteral("LabelDEAVER");
// The rest of the guide window (GuidePanel.h).
inline const QString kAverRA = QStringLiteral("AverRA"); // read-only boxes beside the up-downs
inline const QString kAverDE = QStringLiteral("AverDE");
inline const QString kLabelAverRA = QStringLiteral("LabelAverRA"); // "Averaging RA:"
inline const QString kCommanddither = QStringLiteral("Commanddither");
// "Write to file": value 0 clear, 1 ticked, 2 grey (the log file is open).
inline const QString kCheckWriteFile = QStringLiteral("CheckWriteFile");
inline const QString kPictureRA = QStringLiteral("PictureRA");
inline const QString kPictureDE = QStringLiteral("PictureDE");
inline const QString kPictureHell = QStringLiteral("PictureHell");
inline const QString kPictureXY = QStringLiteral("PictureXY");
inline const QString kPictureZoom = QStringLiteral("PictureZoom");
inline const QString kUpDownScale = QStringLiteral("UpDownScale");
inline const QString kLabelScale = QStringLiteral("LabelScale");
// Captions above the pictures; shown and hidden with them.
inline const QString kLabelPicRA = QStringLiteral("LabelPicRA");
inline const QString kLabelPicDE = QStringLiteral("LabelPicDE");
inline const QString kLabelPicHell = QStringLiteral("LabelPicHell");
inline const QString kLabelPicXY = QStringLiteral("LabelPicXY");
inline const QString kLabelPicZoom = QStringLiteral("LabelPicZoom");
} // namespace form6

namespace form7 {
inline const QString kForm7 = QStringLiteral("Form7"); // visible = the selection window is shown
inline const QString kCommandActual = QStringLiteral("CommandActual");
inline const QString kCommandOldPos = QStringLiteral("CommandOldPos");
inline const QString kCommandCenter = QStringLiteral("CommandCenter");
} // namespace form7

namespace form8 {
inline const QString kForm8 = QStringLiteral("Form8"); // visible = the window is loaded and shown
inline const QString kSliderAlphaRA = QStringLiteral("SliderAlphaRA");
inline const QString kSliderAlphaDEC = QStringLiteral("SliderAlphaDEC");
inline constexpr int kAlphaMin = 5;
inline constexpr int kAlphaMax = 100;
inline constexpr int kAlphaStart = 50;
} // namespace form8

struct GuideControlValues {
    bool active = false; // the frame "Aggressivness" is visible: corrections are computed
    int AggressivRA = 50;
    int AgressivDE = 50;
    bool dynamic = false;
    int averRA = 1;
    int averDE = 1;
    float alphaRA = 0.01f; // SliderAlphaRA / 5000
    float alphaDEC = 0.01f;
};

GuideControlValues readGuideControls(const ControlModel& form6, const ControlModel& form8,
                                     const GuideSettings& settings);

} // namespace orrinel
