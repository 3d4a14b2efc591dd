#pragma once
// What the start-up, tick and shutdown code needs from the main window beyond its control
// states (ControlModel): window-level services that only a real window can perform. The Qt main
// window implements it; tests use a recording fake.

#include <QString>

namespace orrinel {

class MainView {
public:
    virtual ~MainView() = default;
    // Show the debug log window (it sets the log flag when it loads).
    virtual void showDebugLog() = 0;
    // Show the splash window; start-up continues when it has closed.
    virtual void showSplash() = 0;
    // Translate the main window's texts from the language file.
    virtual void applyLanguage() = 0;
    virtual void restoreWindowPlacement() = 0;
    virtual void storeWindowPlacement() = 0;
    // Open a help page with the desktop's browser.
    virtual void openHelp(const QString& helpFile) = 0;
    // Show a tool window, not modal ("frmAbout", "Form5", ...).
    virtual void showToolWindow(const QString& name) = 0;
    // The caption as designed and translated, before the version is appended.
    virtual QString windowCaption() const = 0;
    // End the process at once; no other window's close handler runs.
    virtual void quit() = 0;
};

} // namespace orrinel
