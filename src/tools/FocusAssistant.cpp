/*
 * Runs the focus assistant's states through the shared Globals record. Commandfocus_Click either
 * starts a star pick or ends focusing. pickFinished is polled until the image view clears the
 * click flag; it then takes the picked star as Xsoll/Ysoll and opens the window. measure is then
 * run once per frame, and close ends it. MainStatus, clicked, Xsoll/Ysoll, Xlast/Ylast and
 * warnstate carry the state between these calls and the rest of the program.
 */
#include "tools/FocusAssistant.h"

#include "app/AppContext.h"
#include "imageview/PictureView.h"

#include <QPainter>
#include <cmath>

namespace orrinel {
namespace {
const QString kForm13 = QStringLiteral("Form13");
const QString kPicture1 = QStringLiteral("Picture1");
const QString kLabelHell = QStringLiteral("LabelHell");
const QString kLabelFocus = QStringLiteral("LabelFocus");
constexpr int kArrowCursor = 0; // Qt::ArrowCursor
constexpr int kCrossCursor = 2; // Qt::CrossCursor
constexpr int kSearchSize = 20;
} // namespace

// The zoom picture starts black at 200 x 200, and Form13 stays hidden until load() runs.
FocusAssistant::FocusAssistant(AppContext& ctx) : ctx_(ctx), zoom_(200, 200, QImage::Format_RGB32) {
    zoom_.fill(Qt::black);
    form13_.setVisible(kForm13, false);
}

void FocusAssistant::Commandfocus_Click() {
    Globals& g = ctx_.g;
    // Any status other than idle counts as a request to finish, whether a pick is awaited or
    // focusing is running.
    if (g.MainStatus != StatusIdle) {
        g.MainStatus = StatusIdle;
        ctx_.DebugLog(QStringLiteral("Focus finisched!"));
        // The wait ends first, so cursor, tool tip and status line are restored; close() only
        // hides a window that was loaded.
        if (waiting_) endWait();
        close();
        return;
    }
    ctx_.DebugLog(QStringLiteral("Focus Clicked"));
    g.MainStatus = StatusPickFocusStar;
    // The image view clears clicked once the star is picked; pickFinished waits for that.
    g.clicked = true;
    const QString prompt = ctx_.GetLanguageText(QStringLiteral("Commands"), QStringLiteral("clickrefstar"),
                                                QStringLiteral("Click on reference star"));
    ctx_.ShowStatus(prompt);
    ctx_.form1.setToolTip(kPicture1, prompt);
    ctx_.form1.setCursor(kPicture1, kCrossCursor);
    waiting_ = true;
}

void FocusAssistant::endWait() {
    waiting_ = false;
    ctx_.g.clicked = false; // a cancelled pick awaits no click any more
    ctx_.form1.setCursor(kPicture1, kArrowCursor);
    ctx_.form1.setToolTip(kPicture1, QString());
    ctx_.ShowStatus(QString());
}

void FocusAssistant::pickFinished() {
    if (!waiting_) return;
    Globals& g = ctx_.g;
    // Both conditions still hold, so the pick is pending and nothing changes yet.
    if (g.clicked && g.MainStatus == StatusPickFocusStar) return; // still waiting
    endWait();
    // The status was changed elsewhere during the wait, so the wait ends without opening the
    // window.
    if (g.MainStatus != StatusPickFocusStar) return;
    g.Xsoll = ctx_.imagelib.Get_Xmax();
    g.Ysoll = ctx_.imagelib.Get_Ymax();
    g.MainStatus = StatusFocusing;
    load();
}

void FocusAssistant::load() {
    chart_.clear();
    zoom_.fill(Qt::black);
    form13_.setText(kLabelHell, QString());
    form13_.setText(kLabelFocus, QString());
    // loaded_ is set before the window is shown, so close() and the window's close event see a
    // loaded assistant.
    loaded_ = true;
    form13_.setVisible(kForm13, true);
    emit changed();
}

void FocusAssistant::close() {
    // The guard keeps a repeated close from resetting MainStatus when nothing is open.
    if (!loaded_) return;
    loaded_ = false;
    form13_.setVisible(kForm13, false);
    ctx_.g.MainStatus = StatusIdle;
}

void FocusAssistant::measure() {
    Globals& g = ctx_.g;
    ImageLib& lib = ctx_.imagelib;
    // The star is searched for around the reference first, then around the last found position; a
    // peak of at least 1 counts as found.
    bool found = lib.FindMaxHell(kSearchSize, g.Xsoll, g.Ysoll) >= 1.0f;
    if (!found) found = lib.FindMaxHell(kSearchSize, g.Xlast, g.Ylast) >= 1.0f;
    // On a miss both figures show XXX and the warning is raised; the chart, the zoom and the cross
    // stay as they were.
    if (!found) {
        form13_.setText(kLabelHell, QStringLiteral("XXX"));
        form13_.setText(kLabelFocus, QStringLiteral("XXX"));
        g.warnstate = 1;
        return;
    }
    // The last position follows the star, so the next frame's fallback search starts where it was
    // last seen.
    g.Xlast = lib.Get_Xmax();
    g.Ylast = lib.Get_Ymax();
    form13_.setText(kLabelHell, QString::number(lib.Get_MaxHell()));
    const float width = focusWidth(lib.calculateGausshape());
    form13_.setText(kLabelFocus, focusWidthText(width));
    // Without a connected webcam the zoom keeps its previous contents.
    if (g.WebcamConnected) {
        zoom_.fill(Qt::black);
        QPainter p(&zoom_);
        lib.DisplayImageZoom(p, static_cast<int>(std::nearbyint(g.Xlast + 1.0f)),
                             static_cast<int>(std::nearbyint(g.Ylast)));
    }
    chart_.add(focusChartText(width));
    ctx_.pictureView->drawcross(g.Xlast, g.Ylast, 14, false, 2, 20);
    // A found star clears the warning left by a missed frame.
    g.warnstate = 0;
    emit changed();
}

} // namespace orrinel
