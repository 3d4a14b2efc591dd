#include "guiding/FrameCycle.h"

#include "app/AppContext.h"
#include "platform/Prompts.h"

#include <QStringList>

namespace orrinel {
namespace {
const QColor kGreen(0, 255, 0);
const QStringList kModeControls = {QStringLiteral("CommandCalibrate"), QStringLiteral("CommandGUIDE"),
                                   QStringLiteral("Darkframe"), QStringLiteral("Commandfocus"),
                                   QStringLiteral("MenueDrift")};
} // namespace

void FrameCycle::DoPicture() {}

void FrameCycle::checkMainStatus() {
    ControlModel& ui = ctx_.form1;
    if (!ctx_.g.WebcamConnected || !ui.isChecked(QStringLiteral("mAscomConnect"))) {
        for (const QString& name : kModeControls) ui.setEnabled(name, false);
        laststatus_ = -1;
        return;
    }
    const int status = ctx_.g.MainStatus;
    if (status == laststatus_) return;
    if (status != StatusIdle) {
        for (const QString& name : kModeControls) ui.setEnabled(name, false);
    } else {
        ui.setColor(QStringLiteral("CommandCalibrate"), kButtonFace);
        ui.setColor(QStringLiteral("CommandGUIDE"), kButtonFace);
        ui.setColor(QStringLiteral("Commandfocus"), kButtonFace);
        for (const QString& name : kModeControls) ui.setEnabled(name, true);
        ctx_.g.SlowDown = false;
    }
    auto light = [&ui](const char* name) {
        ui.setColor(QLatin1String(name), kGreen);
        ui.setEnabled(QLatin1String(name), true);
    };
    switch (status) {
    case StatusCalibrating: light("CommandCalibrate"); break;
    case StatusGuiding:
    case StatusPickGuideStar: light("CommandGUIDE"); break;
    case StatusFocusing:
    case StatusPickFocusStar: light("Commandfocus"); break;
    default:
        if (status >= StatusDriftIdle && status <= StatusDriftAdjusting) ui.setEnabled(QStringLiteral("MenueDrift"), true);
        break;
    }
    laststatus_ = status;
}

void FrameCycle::warning() {
    const int state = ctx_.g.warnstate;
    if (state != lastwarning_) {
        if (state == 1) {
            ctx_.ShowStatus(ctx_.g.DimStarText);
            ctx_.prompts.beep();
        } else if (state == 2) {
            ctx_.ShowStatus(ctx_.g.HugeErrorText);
            ctx_.prompts.beep();
        } else if (state == 0) {
            ctx_.ShowStatus(QString());
        }
    }
    lastwarning_ = state;
}

} // namespace orrinel
