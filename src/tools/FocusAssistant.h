#pragma once
// The focus assistant (window Form13, "Focus") as the engine sees it: after a click on a star,
// every displayed frame shows that star's peak brightness, its profile width ("FWHM") large
// enough to read from the eyepiece end, a ten-times enlarged view and a chart of the last 100
// widths. It never moves the mount.
//
//   Commandfocus_Click()  idle: "Focus Clicked", MainStatus 5, a star click is awaited (status
//                         line, tool tip, crosshair); otherwise: MainStatus 0, "Focus finisched!",
//                         the window closes (a wait for the click ends)
//   pickFinished()        the image view picked the star: Xsoll/Ysoll there, MainStatus 3, the
//                         window opens with an empty chart
//   measure()             the frame cycle, once per displayed frame in state 3
//   close()               the window closes: MainStatus 0 (the main buttons come back)
//
// Controls in form13(): LabelHell, LabelFocus; "Form13" is visible while the window is open.
// The zoom picture PictureZoomFOK and the chart are zoom() and chart(); changed() tells the
// window to repaint them.

#include "tools/FocusFigures.h"
#include "ui/ControlModel.h"

#include <QImage>
#include <QObject>

namespace orrinel {

class AppContext;

class FocusAssistant : public QObject {
    Q_OBJECT
public:
    explicit FocusAssistant(AppContext& ctx);

    void Commandfocus_Click();
    void pickFinished();
    void measure();
    void close();

    bool waitingForClick() const { return waiting_; }
    bool isLoaded() const { return loaded_; }
    ControlModel& form13() { return form13_; }
    const ControlModel& form13() const { return form13_; }
    const QImage& zoom() const { return zoom_; }
    const FocusChart& chart() const { return chart_; }

signals:
    void changed(); // zoom picture or chart

private:
    void endWait();
    void load();

    AppContext& ctx_;
    ControlModel form13_;
    QImage zoom_; // PictureZoomFOK, 200 x 200
    FocusChart chart_;
    bool waiting_ = false;
    bool loaded_ = false;
};

} // namespace orrinel
