/*
 * Runs one step of the frame loop per timer tick and keeps the main window's mode buttons,
 * warnings and move LEDs in step with the shared Globals. DoPicture starts a frame once nothing
 * moves or settles and calls the capture driver's step. Once the driver has set picval back to 0,
 * completeFrame loads the frame, stacks it or turns it into a dark frame. Only after a stack is
 * finished is the frame shown and saved, and runBranch acts on it according to MainStatus: focus
 * measurement, a guide correction or drift alignment. checkMainStatus and warning remember the
 * last value they showed and redraw only when it changes.
 */
#include "guiding/FrameCycle.h"

#include "app/AppContext.h"
#include "camera/CooledCamera.h"
#include "camera/PluginCamera.h"
#include "camera/PluginLibrary.h"
#include "camera/VideoCapture.h"
#include "guiding/GuideComputation.h"
#include "guiding/StarMeasurement.h"
#include "imageview/ImageSaver.h"
#include "imageview/PictureView.h"
#include "mount/MoveExecutor.h"
#include "platform/Clock.h"
#include "platform/Prompts.h"
#include "tools/DriftAlignment.h"
#include "tools/FocusAssistant.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace orrinel {
namespace {
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QStringList kModeControls = {QStringLiteral("CommandCalibrate"), QStringLiteral("CommandGUIDE"),
                                   QStringLiteral("Darkframe"), QStringLiteral("Commandfocus"),
                                   QStringLiteral("MenueDrift")};
} // namespace

// A box that does not hold a number counts as 0; "15" gives 10.
int FrameCycle::stackLength() const {
    bool ok = false;
    const int n = ctx_.form1.text(QStringLiteral("TextStack")).trimmed().toInt(&ok);
    return ok ? std::clamp(n, 0, 10) : 0;
}

void FrameCycle::UpDownStack_Change() {
    const int v = std::clamp(ctx_.form1.value(QStringLiteral("UpDownStack"), 0), 0, 10);
    ctx_.form1.setText(QStringLiteral("TextStack"), QString::number(v));
}

// The button's colour is the dark-frame state: yellow idle, red armed (the next frame becomes the
// dark frame), green active. A click on yellow arms, a click on red disarms, and a click on green
// or with an active dark frame deletes it.
void FrameCycle::Darkframe_Click() {
    ControlModel& ui = ctx_.form1;
    const QColor colour = ui.color(QStringLiteral("Darkframe"));
    if (ctx_.g.DarkFrameActive || colour == kGreen) {
        ctx_.g.DarkFrameActive = false;
        ctx_.imagelib.DeleteDarkFrame();
        ui.setColor(QStringLiteral("Darkframe"), kYellow);
    } else {
        ui.setColor(QStringLiteral("Darkframe"), colour == kRed ? kYellow : kRed);
    }
}

void FrameCycle::DoPicture() {
    Globals& g = ctx_.g;

    ctx_.moves->pollPluginMount();

    // holdframes is counted down on every tick, and a new frame starts (outside slow-down) only
    // when it has reached 0.
    if (g.holdframes > 0) --g.holdframes;

    if (g.picval == 0 && !g.MovingDE && !g.MovingRA && !g.MovingFocus && g.PendingRA == 0 &&
        g.PendingDE == 0 && g.PendingFocus == 0 && g.SettleTicks == 0) {
        // In slow-down with exposure 0, slowtoggle_ flips on each idle tick, so a frame starts
        // only on every second one.
        if (g.SlowDown && ctx_.form1.value(QStringLiteral("Exposuretime"), 0) == 0) {
            if (slowtoggle_) g.picval = 1;
            slowtoggle_ = !slowtoggle_;
        } else if (g.holdframes == 0) {
            g.picval = 1;
        }
    }

    // picval 0 means no frame is in progress; picval 1 or more means the driver step is counting
    // or grabbing.
    if (g.picval < 1) return;
    if (!g.WebcamConnected) {
        g.picval = 0;
        return;
    }
    switch (ctx_.settings.CaptureDriver) {
    case CaptureVideo:
        ctx_.video->DOWFWPIC();
        break;
    case CaptureDirectX:
        ctx_.video->DODIRECTXPIC();
        break;
    case CaptureCooled:
        ctx_.cooledCamera->DOSBIGPIC();
        break;
    case CapturePlugin:
        ctx_.pluginCamera->DOextcamPIC();
        break;
    // An unknown driver cancels the frame.
    default:
        g.picval = 0;
        break;
    }

    // The driver sets picval back to 0 when its frame is in.
    if (g.picval == 0 && g.WebcamConnected && ctx_.settings.CaptureDriver != CapturePlugin) completeFrame();
    // While a stack runs, stackcount is non-zero, so nothing is shown until the last frame of the
    // stack.
    if (g.picval != 0 || g.stackcount != 0 || !g.WebcamConnected) return;

    ctx_.pictureView->showFrame();
    if (ctx_.form1.isChecked(QStringLiteral("MenueSavePics"))) ctx_.imageSaver->saveDisplayed();
    runBranch();
    // A target coordinate of 0 counts as no target, so no cross is drawn.
    if (g.Xsoll > 0 && g.Xsoll < g.ImageWidth && g.Ysoll > 0 && g.Ysoll < g.ImageHeight)
        ctx_.pictureView->drawcross(g.Xsoll, g.Ysoll, 12, false, 2, ctx_.settings.maxerror);
    if ((g.MainStatus == StatusCalibrating || g.MainStatus == StatusFocusing) && g.PendingDE == 0 &&
        g.PendingRA == 0 && g.PendingFocus == 0)
        g.newframe = true;
    if (ctx_.form1.isChecked(QStringLiteral("menueCrosshair"))) ctx_.pictureView->drawCrosshair();
    if (onFrameShown) onFrameShown();
}

// Frames of the video drivers arrive in the hidden picture; the cooled camera has already handed
// its lines to the image library (GetLine); the plug-in step does all of this work itself.
void FrameCycle::completeFrame() {
    Globals& g = ctx_.g;
    const bool linesLoaded = ctx_.settings.CaptureDriver == CaptureCooled;
    const QImage& frame = ctx_.video->hiddenPicture();
    // Trace with TextStack 3: the first frame is loaded and sets stackcount 1; the next three are
    // stacked, stackcount going 2, 3, 4; at 4 the count exceeds 3, so stackcount returns to 0 and
    // picval stays 0, and the sum of four frames is shown.
    if (g.stackcount > 0) {
        if (!linesLoaded) ctx_.imagelib.LoadDisplay(frame, false);
        ctx_.imagelib.StackImage();
        ++g.stackcount;
        if (stackLength() < g.stackcount)
            g.stackcount = 0;
        else
            g.picval = 1;
        return;
    }
    if (!linesLoaded) ctx_.imagelib.LoadDisplay(frame, true);
    // The armed frame becomes the dark frame. DarkFrameActive takes MakeDarkFrame's result, while
    // the button turns green either way.
    if (ctx_.form1.color(QStringLiteral("Darkframe")) == kRed) {
        g.DarkFrameActive = ctx_.imagelib.MakeDarkFrame();
        ctx_.form1.setColor(QStringLiteral("Darkframe"), kGreen);
    }
    // A fresh frame with a stack length set starts a stack, so the next tick grabs again.
    if (stackLength() > 0) {
        g.picval = 1;
        g.stackcount = 1;
    }
}

void FrameCycle::runBranch() {
    Globals& g = ctx_.g;
    switch (g.MainStatus) {
    case StatusFocusing:
        ctx_.focus->measure();
        break;
    case StatusGuiding: {
        const std::optional<StarPosition> star = ctx_.measurement->measure();
        // warnstate 1 makes warning() show DimStarText and beep.
        if (!star) {
            g.warnstate = 1;
            break;
        }
        ctx_.measurement->drawzoom(static_cast<int>(std::floor(g.Xsoll)),
                                   static_cast<int>(std::floor(g.Ysoll)), star->x, star->y);
        ctx_.pictureView->drawcross(star->x, star->y, 14, false, 2, ctx_.settings.maxerror);
        g.warnstate = 0;
        // The star's offset from the target in pixels drives the guide correction.
        ctx_.guideComputation->calcguide(star->x - g.Xsoll, star->y - g.Ysoll);
        break;
    }
    case StatusDriftCentring:
    case StatusDriftMeasuring:
    case StatusDriftRecentring:
        driftBranch();
        break;
    case StatusDriftAdjusting:
        ctx_.drift->drawAdjustTarget();
        break;
    default:
        break;
    }
}

void FrameCycle::driftBranch() {
    Globals& g = ctx_.g;
    ctx_.DebugLog(QStringLiteral("Scheiner mode-0:") + QString::number(g.MainStatus));
    const std::optional<StarPosition> star = ctx_.measurement->measure();
    if (!star) {
        g.warnstate = 1;
        return;
    }
    ctx_.pictureView->drawcross(star->x, star->y, 14, false, 2, ctx_.settings.maxerror);
    const float dx = star->x - g.Xsoll, dy = star->y - g.Ysoll;
    if (g.MainStatus == StatusDriftCentring || g.MainStatus == StatusDriftRecentring) {
        ctx_.DebugLog(QStringLiteral("Scheiner mode-1:") + QString::number(g.MainStatus));
        // The star counts as centred when it lies less than 10 pixels from the target; dx 6, dy 8
        // gives exactly 10, so it does not, and the drift is still measured.
        if (std::hypot(dx, dy) < 10.0f) {
            const bool recentred = g.MainStatus == StatusDriftRecentring;
            if (recentred) {
                g.MainStatus = StatusDriftAdjusting;
            } else {
                g.MainStatus = StatusDriftMeasuring;
                ctx_.ShowStatus(ctx_.GetLanguageText(
                    QStringLiteral("Commands"), QStringLiteral("ExploringDrift"),
                    QStringLiteral("Exploring Drift, press finish when drift measurement is stable.")));
                ctx_.drift->measuringStarted();
            }
            // The target snaps to the star's rounded position, so later drift is measured from
            // where the star actually sits.
            g.Xsoll = std::nearbyint(star->x);
            g.Ysoll = std::nearbyint(star->y);
            if (recentred) ctx_.drift->recentred(); // the Finish loop now awaits the adjusted star
        } else {
            ctx_.drift->calcdrift(dx, dy);
        }
    } else {
        ctx_.DebugLog(QStringLiteral("Scheiner mode-2:") + QString::number(g.MainStatus));
        ctx_.drift->calcdrift(dx, dy);
        ctx_.drift->drawDriftOverlay();
    }
    g.recalcprofile = false;
    g.warnstate = 0;
}

void FrameCycle::checkMainStatus() {
    ControlModel& ui = ctx_.form1;
    // Without a camera and a mount connection, every mode control is disabled. laststatus_ -1
    // makes the next call after reconnecting redraw them.
    if (!ctx_.g.WebcamConnected || !ui.isChecked(QStringLiteral("mAscomConnect"))) {
        for (const QString& name : kModeControls)
            ui.setEnabled(name, false);
        laststatus_ = -1;
        return;
    }
    const int status = ctx_.g.MainStatus;
    if (status == laststatus_) return;
    if (status != StatusIdle) {
        for (const QString& name : kModeControls)
            ui.setEnabled(name, false);
    } else {
        ui.setColor(QStringLiteral("CommandCalibrate"), kButtonFace);
        ui.setColor(QStringLiteral("CommandGUIDE"), kButtonFace);
        ui.setColor(QStringLiteral("Commandfocus"), kButtonFace);
        for (const QString& name : kModeControls)
            ui.setEnabled(name, true);
        // Returning to idle also ends slow-down.
        ctx_.g.SlowDown = false;
    }
    // Lights the active mode's button and enables it again after all were disabled above.
    auto light = [&ui](const char* name) {
        ui.setColor(QLatin1String(name), kGreen);
        ui.setEnabled(QLatin1String(name), true);
    };
    switch (status) {
    case StatusCalibrating:
        light("CommandCalibrate");
        break;
    case StatusGuiding:
    case StatusPickGuideStar:
        light("CommandGUIDE");
        break;
    case StatusFocusing:
    case StatusPickFocusStar:
        light("Commandfocus");
        break;
    default:
        // In the drift states only the drift menu is re-enabled.
        if (status >= StatusDriftIdle && status <= StatusDriftAdjusting)
            ui.setEnabled(QStringLiteral("MenueDrift"), true);
        break;
    }
    laststatus_ = status;
}

void FrameCycle::warning() {
    const int state = ctx_.g.warnstate;
    // A state is announced only when it changes; values other than 0, 1 and 2 show nothing, but
    // they are still remembered.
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

void FrameCycle::setRALEDs() {
    const bool inverted = ctx_.form1.isChecked(QStringLiteral("menueInvRA"));
    const int p = ctx_.g.PendingRA;
    // With PendingRA 0, east is false, so Movement-3 is the LED lit.
    const bool east = (p > 0 && !inverted) || (p < 0 && inverted);
    ctx_.form1.setColor(QStringLiteral("Movement-2"), east ? kGreen : kButtonFace);
    ctx_.form1.setColor(QStringLiteral("Movement-3"), east ? kButtonFace : kGreen);
}

void FrameCycle::setDELEDs() {
    const bool inverted = ctx_.form1.isChecked(QStringLiteral("menueInvDE"));
    const int p = ctx_.g.PendingDE;
    const bool north = (p > 0 && !inverted) || (p < 0 && inverted);
    ctx_.form1.setColor(QStringLiteral("Movement-0"), north ? kGreen : kButtonFace);
    ctx_.form1.setColor(QStringLiteral("Movement-1"), north ? kButtonFace : kGreen);
}

void FrameCycle::setFOLEDs() {
    // With PendingFocus 0, CommandFocusP is the one lit.
    const bool minus = ctx_.g.PendingFocus < 0;
    ctx_.form1.setColor(QStringLiteral("CommandFocusN"), minus ? kGreen : kButtonFace);
    ctx_.form1.setColor(QStringLiteral("CommandFocusP"), minus ? kButtonFace : kGreen);
}

void FrameCycle::ClearRALEDs() {
    ctx_.form1.setColor(QStringLiteral("Movement-2"), kButtonFace);
    ctx_.form1.setColor(QStringLiteral("Movement-3"), kButtonFace);
}

void FrameCycle::ClearDELEDs() {
    ctx_.form1.setColor(QStringLiteral("Movement-0"), kButtonFace);
    ctx_.form1.setColor(QStringLiteral("Movement-1"), kButtonFace);
}

void FrameCycle::ClearFOLEDs() {
    ctx_.form1.setColor(QStringLiteral("CommandFocusP"), kButtonFace);
    ctx_.form1.setColor(QStringLiteral("CommandFocusN"), kButtonFace);
}

} // namespace orrinel
