#pragma once
// The guide-star selection window (Form7, "Selection"): where the star is to be held, chosen
// with one of three buttons. It has no close box; it blocks the main window while it is open,
// without holding up the program (frames keep coming). State in ctx.form7.

#include <QDialog>

namespace orrinel {

class AppContext;
class ControlBinder;

class SelectionWindow : public QDialog {
    Q_OBJECT
public:
    SelectionWindow(AppContext& ctx, QWidget* parent);
    ControlBinder& binder() { return *binder_; }

public slots:
    void reject() override; // Escape: a choice must be made

private:
    ControlBinder* binder_ = nullptr;
};

} // namespace orrinel
