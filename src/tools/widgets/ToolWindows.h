#pragma once
// Opens and closes the drift-alignment window (Form11) and the focus window (Form13) as their
// engines ask ("Form11" / "Form13" visible in their control models). Each is placed where the
// user last left it and translated when it opens, and its place is stored when it closes.
//
//   new ToolWindows(ctx, mainWindow);   // once, by the main window

#include "tools/widgets/DriftWindow.h"
#include "tools/widgets/FocusWindow.h"

#include <QObject>
#include <QPointer>

namespace orrinel {

class AppContext;

class ToolWindows : public QObject {
    Q_OBJECT
public:
    ToolWindows(AppContext& ctx, QWidget* mainWindow);
    ~ToolWindows() override;

    DriftWindow* driftWindow() const { return drift_; }
    FocusWindow* focusWindow() const { return focus_; }

private:
    template <typename Window>
    void sync(QPointer<Window>& window, bool wanted);

    AppContext& ctx_;
    QWidget* main_;
    QPointer<DriftWindow> drift_;
    QPointer<FocusWindow> focus_;
};

} // namespace orrinel
