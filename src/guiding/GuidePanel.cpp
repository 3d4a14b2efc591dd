/*
 * Drives the guide window's controls in the form6 ControlModel. load sets ranges, values and
 * visibility from the settings file and settings, and the event handlers write settings back,
 * update labels and clear the pictures. frameFigures feeds each frame's figures into GuideGraphs,
 * the XY plot and the log, then emits picturesChanged. The write-file box has three states: 0 off,
 * 1 while the file dialog is open, and 2 while writing. The log is written only in state 2.
 */
#include "guiding/GuidePanel.h"

#include "app/AppContext.h"
#include "guiding/GuideComputation.h"
#include "guiding/GuideControl.h"
#include "guiding/GuideControls.h"
#include "guiding/GuideLog.h"
#include "platform/ProfileFile.h"
#include "platform/Prompts.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace orrinel {
namespace {
const QString kSetup = QStringLiteral("Setup");
const QString kAgressivra = QStringLiteral("Agressivra");
const QString kAgressivde = QStringLiteral("Agressivde");
const QString kPicScale = QStringLiteral("PicScale");
constexpr int kAverMin = 1;
constexpr int kAverMax = 19;
} // namespace

GuidePanel::GuidePanel(AppContext& ctx) : ctx_(ctx) {}

void GuidePanel::load() {
    using namespace form6;
    ControlModel& ui = ctx_.form6;
    const GuideSettings& s = ctx_.settings;
    const QString& file = ctx_.paths.SettingsFilePath;
    // Set first so that close() knows the window was loaded.
    loaded_ = true;

    for (const auto& [slider, key] : {std::pair{kAggressivRA, kAgressivra}, std::pair{kAgressivDE, kAgressivde}}) {
        ui.setRange(slider, 0, 100);
        // The saved aggressiveness is clamped to 0..100, with 50 when no value is saved.
        ui.setValue(slider, std::clamp(ProfileFile::readInt(kSetup, key, 50, file), 0, 100));
    }
    ui.setRange(kUpDownScale, kScaleMin, kScaleMax);
    // The position is not clamped here; UpDownScale_Change clamps it, saves the clamped value and
    // clears both pictures.
    ui.setValue(kUpDownScale, ProfileFile::readInt(kSetup, kPicScale, kScaleDefault, file));
    UpDownScale_Change();

    for (const auto& [updown, box] : {std::pair{kUpDownAverRA, kAverRA}, std::pair{kUpDownAverDE, kAverDE}}) {
        ui.setRange(updown, kAverMin, kAverMax);
        // Averaging always restarts at 1 on load.
        ui.setValue(updown, kAverMin);
        ui.setText(box, QString::number(kAverMin));
    }
    // A fresh window shows no figures of an earlier run.
    for (const QString& label : {kLabelRA, kLabelDE, kLabelHell, kLabeRate, kLabelSumRA, kLabelSumDE, kLabelRAAVER,
                                 kLabelDEAVER})
        ui.setText(label, QString());
    ui.setChecked(kCheckDynamic, false);
    ui.setValue(kCheckWriteFile, 0);

    setPictureVisible(kPictureRA, kLabelPicRA, s.ShowGraphs);
    setPictureVisible(kPictureDE, kLabelPicDE, s.ShowGraphs);
    setPictureVisible(kPictureHell, kLabelPicHell, s.ShowGraphs);
    setPictureVisible(kPictureXY, kLabelPicXY, s.ShowXY);
    setPictureVisible(kPictureZoom, kLabelPicZoom, s.ShowZoom);
    ui.setVisible(kCommanddither, s.DitherVal > 0);

    // With the adaptive filter on, its window is opened and the RA averaging controls are hidden.
    if (s.AdaptiveFilter) ctx_.guideComputation->openAdaptiveFilterWindow();
    for (const QString& control : {kLabelAverRA, kAverRA, kUpDownAverRA})
        ui.setVisible(control, !s.AdaptiveFilter);

    ui.setChecked(kActivateGuiding, s.CheckGuideimmediatelly);
    // Brings the aggressiveness frame's visibility in line with the check just set.
    ActivateGuiding_Click();
}

void GuidePanel::show() {
    const GuideSettings& s = ctx_.settings;
    ctx_.form6.setVisible(form6::kForm6, true);
    // Only zoom and XY visibility are applied again here; the graphs keep theirs.
    setPictureVisible(form6::kPictureZoom, form6::kLabelPicZoom, s.ShowZoom);
    setPictureVisible(form6::kPictureXY, form6::kLabelPicXY, s.ShowXY);
}

void GuidePanel::close() {
    if (!loaded_) return;
    ControlModel& ui = ctx_.form6;
    // A log in state 1 or 2 is closed and the box cleared.
    if (ui.value(form6::kCheckWriteFile) != 0) {
        ctx_.guideLog->close();
        ui.setValue(form6::kCheckWriteFile, 0);
    }
    ctx_.g.MainStatus = StatusIdle;
    loaded_ = false;
    ui.setVisible(form6::kForm6, false);
    if (ctx_.settings.AdaptiveFilter) ctx_.guideComputation->closeAdaptiveFilterWindow();
}

void GuidePanel::setPictureVisible(const QString& picture, const QString& caption, bool visible) {
    ctx_.form6.setVisible(picture, visible);
    ctx_.form6.setVisible(caption, visible);
}

void GuidePanel::writeSetting(const QString& key, int value) {
    // A settings write failure is only logged.
    if (!ProfileFile::writeString(kSetup, key, QString::number(value), ctx_.paths.SettingsFilePath))
        ctx_.DebugLog(QStringLiteral("Cannot write settings: ") + ProfileFile::lastWriteError());
}

void GuidePanel::ActivateGuiding_Click() {
    ctx_.form6.setVisible(form6::kFrameAggressivness, ctx_.form6.isChecked(form6::kActivateGuiding));
}

void GuidePanel::AggressivRA_Change() {
    writeSetting(kAgressivra, ctx_.form6.value(form6::kAggressivRA, 50));
}

void GuidePanel::AgressivDE_Change() {
    writeSetting(kAgressivde, ctx_.form6.value(form6::kAgressivDE, 50));
}

void GuidePanel::UpDownAverRA_Change() {
    ctx_.form6.setText(form6::kAverRA, QString::number(ctx_.form6.value(form6::kUpDownAverRA, kAverMin)));
}

void GuidePanel::UpDownAverDE_Change() {
    ctx_.form6.setText(form6::kAverDE, QString::number(ctx_.form6.value(form6::kUpDownAverDE, kAverMin)));
}

void GuidePanel::UpDownScale_Change() {
    // Position 4 is used when the control has no value.
    const GraphScaleStep step = graphScaleStep(ctx_.form6.value(form6::kUpDownScale, kScaleDefault));
    ctx_.g.GraphScale = step.GraphScale;
    ctx_.form6.setText(form6::kLabelScale, step.label);
    writeSetting(kPicScale, step.position);
    // Both pictures are cleared because their stored coordinates were scaled with the old
    // GraphScale.
    clearGraphs();
    clearXY();
}

void GuidePanel::LabelAVER_Click() {
    ctx_.guideComputation->resetStatistics();
}

void GuidePanel::PictureGraph_Click() {
    clearGraphs();
    ctx_.guideComputation->resetStatistics();
}

void GuidePanel::PictureXY_Click() {
    clearXY();
}

void GuidePanel::PictureXY_DblClick() {
    clearXY();
    // A double click switches the XY plot between raw and smoothed figures, starting from an empty
    // plot.
    XYSmoothed_ = !XYSmoothed_;
}

void GuidePanel::Commanddither_Click() {
    ctx_.guideControl->dither();
}

void GuidePanel::CheckWriteFile_Click() {
    ControlModel& ui = ctx_.form6;
    GuideLog& log = *ctx_.guideLog;
    // An open log or any nonzero state means this click turns writing off.
    if (log.isOpen() || ui.value(form6::kCheckWriteFile) != 0) {
        log.close();
        ui.setValue(form6::kCheckWriteFile, 0);
        return;
    }
    // State 1 while the dialog is open, so frameFigures writes nothing yet.
    ui.setValue(form6::kCheckWriteFile, 1);
    const QString previous = ctx_.settings.FileName.trimmed();
    // The dialog starts in the previous file's folder, or in the home folder when there is none.
    const QString folder = previous.isEmpty() ? QDir::homePath() : QFileInfo(previous).absolutePath();
    QString path = ctx_.prompts.saveFileName(QStringLiteral("Save File"), folder,
                                             QStringLiteral("Data (*.dat);;all(*.*) (*)"));
    if (path.isEmpty()) {
        ui.setValue(form6::kCheckWriteFile, 0);
        return;
    }
    // A name without a suffix gets ".dat".
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".dat");
    // The whole path is kept: a path cut to a fixed length would name another file.
    ctx_.settings.FileName = path;
    ctx_.DebugLog(QStringLiteral("Filename for write: ") + path);
    // On failure the box goes back to 0, and the reason is logged and shown to the user.
    if (!log.start(path)) {
        ctx_.DebugLog(QStringLiteral("Cannot write the guide log ") + path + QStringLiteral(": ") + log.whyNot());
        ui.setValue(form6::kCheckWriteFile, 0);
        ctx_.prompts.message(QStringLiteral("Cannot write the guide log file\r\n") + path + QStringLiteral("\r\n") +
                                 log.whyNot(),
                             QStringLiteral("Guide"));
        return;
    }
    ui.setValue(form6::kCheckWriteFile, 2);
}

void GuidePanel::frameFigures(const GuideFigures& f) {
    const GuideSettings& s = ctx_.settings;
    const float scale = ctx_.g.GraphScale;
    if (s.ShowGraphs) {
        GuideGraphs::Sample sample;
        sample.errRA = f.errRA;
        sample.errDE = f.errDE;
        sample.SmoothRA = f.SmoothRA;
        sample.SmoothDE = f.SmoothDE;
        sample.brightness = f.brightness;
        // Smoothed RA bars are shown when averaging over more than one frame or when the adaptive
        // filter is on; smoothed DE bars only when averaging.
        sample.showSmoothRA = f.averRA > 1 || f.adaptive;
        sample.showSmoothDE = f.averDE > 1;
        graphs_.addGraphSample(sample, scale);
    }
    if (s.ShowXY) {
        // Smoothed points are drawn in colour 11 and raw points in colour 7.
        if (XYSmoothed_)
            graphs_.addXYPoint(f.SmoothRA, f.SmoothDE, scale, 11);
        else
            graphs_.addXYPoint(f.errRA, f.errDE, scale, 7);
    }
    if (ctx_.form6.value(form6::kCheckWriteFile) == 2) ctx_.guideLog->write(f);
    emit picturesChanged();
}

void GuidePanel::clearGraphs() {
    graphs_.clearGraphs();
    emit picturesChanged();
}

void GuidePanel::clearXY() {
    graphs_.clearXY();
    emit picturesChanged();
}

} // namespace orrinel
