#pragma once
// Mirrors a ControlModel onto the widgets and actions of one window, found by object name, and
// feeds the user's changes (moved sliders and spin boxes, typed text, ticked check boxes and option
// buttons, entries chosen in lists and drop-down lists) back into the model.
// Menu entries are not fed back: their clicks go to the engine, which decides the check mark.
//
// Names the binder does not find are ignored: the model may hold state for controls a window
// creates later. The window's own name sets its title; "Timer1" is left to the window.

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace orrinel {

class ControlModel;

class ControlBinder : public QObject {
    Q_OBJECT
public:
    ControlBinder(QWidget* window, ControlModel* model);
    // Applies every state the model holds (after the window has built its controls).
    void applyAll();
    void apply(const QString& name);

signals:
    // The user (not the engine) changed the control of that name; the model already holds it.
    void userChanged(const QString& name);

private:
    QObject* find(const QString& name) const;
    void connectUserChanges();

    QPointer<QWidget> window_;
    ControlModel* model_;
    bool applying_ = false;
};

} // namespace orrinel
