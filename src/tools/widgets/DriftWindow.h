#pragma once
// The drift-alignment window (Form11, "Drift Alignment"): the method and the star's side, the
// star's declination and the observer's latitude, Start and Finish, and the result figures. A
// thin view of DriftAlignment: it mirrors form11() and passes every user action on.

#include <QWidget>

namespace orrinel {

class AppContext;
class ControlBinder;

class DriftWindow : public QWidget {
    Q_OBJECT
public:
    explicit DriftWindow(AppContext& ctx, QWidget* parent = nullptr);
    ControlBinder& binder() { return *binder_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void onUserChanged(const QString& name);

    AppContext& ctx_;
    ControlBinder* binder_ = nullptr;
};

} // namespace orrinel
