#pragma once
// The adaptive-filter window (Form8, "LMS Adaptive filter settings"): one alpha slider per axis,
// 5 to 100 (alpha = value / 5000). It has no close box: it comes and goes with the guide window.
//
// The engine decides when, through Form8's visible state in ctx.form8
// (GuideComputation::openAdaptiveFilterWindow / closeAdaptiveFilterWindow).
// followAdaptiveFilterWindow() watches that state for the main window: it loads the window (texts
// translated, placement restored) when it turns on, and stores the placement and unloads it when
// it turns off. The sliders write into ctx.form8, where the guide computation reads them.

#include <QPointer>
#include <QWidget>

namespace orrinel {

class AppContext;
class ControlBinder;

class AdaptiveFilterWindow : public QWidget {
    Q_OBJECT
public:
    AdaptiveFilterWindow(AppContext& ctx, QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ControlBinder* binder_ = nullptr;
};

void followAdaptiveFilterWindow(AppContext& ctx, QWidget* mainWindow);

} // namespace orrinel
