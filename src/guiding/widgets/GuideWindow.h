#pragma once
// The guide window (Form6, "Guide"): the guiding switch and aggressiveness, averaging, the
// figures, the full-scale control, "Manual Dither", "Write to file", the error and brightness
// graphs, the XY plot and the zoom picture. A thin view of GuidePanel: it mirrors ctx.form6 and
// passes every user action to the engine.

#include <QWidget>

namespace orrinel {

class AppContext;
class ControlBinder;
class GuidePicture;

class GuideWindow : public QWidget {
    Q_OBJECT
public:
    explicit GuideWindow(AppContext& ctx, QWidget* parent = nullptr);
    ControlBinder& binder() { return *binder_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildControls();
    QWidget* buildGraphs();
    QWidget* buildPlots();
    void onUserChanged(const QString& name);

    AppContext& ctx_;
    ControlBinder* binder_ = nullptr;
    QList<GuidePicture*> pictures_;
};

} // namespace orrinel
