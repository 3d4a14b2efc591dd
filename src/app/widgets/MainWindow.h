#pragma once
// The main window (Form1): the column of control frames on the left, the image area, the status
// bar and the menu bar. It is a thin view: the engine (Program and the subsystems) owns every
// decision and keeps the controls' state in AppContext::form1; this window mirrors it.

#include "app/MainView.h"
#include "app/Program.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace orrinel {

class AppContext;
class ControlBinder;
class DebugLogWindow;

class MainWindow : public QMainWindow, public MainView {
    Q_OBJECT
public:
    explicit MainWindow(AppContext& ctx, QWidget* parent = nullptr);
    ~MainWindow() override;

    Program& program() { return program_; }
    // Runs the start-up sequence (the window's load).
    void startup(bool commandLineLog);

    // MainView
    void showDebugLog() override;
    void showSplash() override;
    void applyLanguage() override;
    void restoreWindowPlacement() override;
    void storeWindowPlacement() override;
    void openHelp(const QString& helpFile) override;
    void showToolWindow(const QString& name) override;
    QString windowCaption() const override;
    void quit() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Keeps the menu shortcuts (Zoom + on Ctrl+A) working while a text box has the focus.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void buildStatusBar();
    void onModelChanged(const QString& name);
    void onAction(const QString& name);
    void onUserChanged(const QString& name);

    AppContext& ctx_;
    Program program_;
    ControlBinder* binder_ = nullptr;
    QTimer timer1_;
    QPointer<DebugLogWindow> debugLog_;
    bool quitting_ = false;
};

} // namespace orrinel
