#pragma once
// The adaptive-filter window (Form8, "LMS Adaptive filter settings"): the filters' alpha for RA
// and DEC. Open while the guide window is, when the adaptive filter is on; no close box. State
// in ctx.form8, read by the guide computation each frame.

#include <QWidget>

namespace orrinel {

class AppContext;
class ControlBinder;

class AdaptiveFilterWindow : public QWidget {
    Q_OBJECT
public:
    AdaptiveFilterWindow(AppContext& ctx, QWidget* parent);
    ControlBinder& binder() { return *binder_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ControlBinder* binder_ = nullptr;
};

} // namespace orrinel
