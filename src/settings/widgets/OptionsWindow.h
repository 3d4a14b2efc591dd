#pragma once
// The options dialog's window (Form2, "Optionen"): four tabs, Save and Close. A thin view of
// OptionsDialog: the engine holds every control's state, the window shows it and hands the
// user's actions back. Not modal, no close box: it closes through its buttons (Escape is Close,
// Return is Save). Leaving a numeric box with a refused text puts the focus back in it, on its
// tab; a double-click on a numeric box opens the keypad.
//
//   showOptionsDialog(ctx, mainWindow);   // General > Setup; raises the open one if any

#include "settings/OptionsDialog.h"

#include <QDialog>

class QTabWidget;

namespace orrinel {

class AppContext;
class ControlBinder;

class OptionsWindow : public QDialog {
    Q_OBJECT
public:
    OptionsWindow(AppContext& ctx, QWidget* parent = nullptr);

    OptionsDialog& engine() { return engine_; }
    QTabWidget* tabs() const { return tabs_; }
    // Restores the placement, translates, fills the controls (the load of the window).
    void load();

    void reject() override; // Escape: Close

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildTelescopeTab(QWidget* page);
    void buildGuidingScopeTab(QWidget* page);
    void buildDlsrTab(QWidget* page);
    void buildImagerTab(QWidget* page);
    void save();
    void finish();
    void refuse(QWidget* box);

    AppContext& ctx_;
    OptionsDialog engine_;
    QTabWidget* tabs_ = nullptr;
    ControlBinder* binder_ = nullptr;
    bool finished_ = false;
};

// Opens the options dialog over `parent`, or brings the open one to the front.
OptionsWindow* showOptionsDialog(AppContext& ctx, QWidget* parent);

} // namespace orrinel
