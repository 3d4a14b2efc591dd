#pragma once
// The guide window (Form6) as the engine sees it: its controls' state in ctx.form6 (names in
// GuideControls.h), the graphs and XY plot it shows (GuideGraphs.h), and the guide log behind its
// "Write to file" box. The window itself (widgets/GuideWindow.h) only mirrors this and reports
// the user's clicks.
//
//   load()                 the window loads: sliders and scale from settings.ini, pictures and
//                          "Manual Dither" shown by the settings, the adaptive-filter window,
//                          "Activate Guiding" from CheckGuideimmediatelly
//   show()                 makes it visible (ctx.form6 "Form6")
//   close()                the window unloads (its close box, or guiding stopped): log closed,
//                          MainStatus 0, adaptive-filter window closed; nothing when not loaded
//   frameFigures(figures)  after every guide computation: graphs, XY plot, log record
//
// The user's changes arrive as the *_Click / *_Change calls below, after the window has put the
// new value into ctx.form6.

#include "guiding/GuideGraphs.h"

#include <QObject>

namespace orrinel {

class AppContext;
struct GuideFigures;

class GuidePanel : public QObject {
    Q_OBJECT
public:
    explicit GuidePanel(AppContext& ctx);

    void load();
    void show();
    void close();
    bool isLoaded() const { return loaded_; }

    void ActivateGuiding_Click();
    void AggressivRA_Change();
    void AgressivDE_Change();
    void UpDownAverRA_Change();
    void UpDownAverDE_Change();
    void UpDownScale_Change();
    void LabelAVER_Click(); // LabelRAAVER or LabelDEAVER
    void PictureGraph_Click(); // PictureRA or PictureDE
    void PictureXY_Click();
    void PictureXY_DblClick();
    void Commanddither_Click();
    void CheckWriteFile_Click();

    void frameFigures(const GuideFigures& f);

    void clearGraphs();
    void clearXY();
    const GuideGraphs& graphs() const { return graphs_; }
    bool XYSmoothed() const { return XYSmoothed_; }
    void setXYSmoothed(bool on) { XYSmoothed_ = on; }

signals:
    // The graphs, the XY plot or the zoom picture have something new to show.
    void picturesChanged();

private:
    void setPictureVisible(const QString& picture, const QString& caption, bool visible);
    void writeSetting(const QString& key, int value);

    AppContext& ctx_;
    GuideGraphs graphs_;
    bool loaded_ = false;
    bool XYSmoothed_ = false;
};

} // namespace orrinel
