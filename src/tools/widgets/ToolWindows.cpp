/*
 * Opens and removes the drift and focus windows to follow the visibility of "Form11" and "Form13"
 * in the engines' control models, so an engine shows or hides its window by setting that flag. A
 * new window gets its designed and stored placement, the language texts and all model values
 * before it is shown. A removed window stores its placement first, and the destructor stores it
 * for any window still open.
 */
#include "tools/widgets/ToolWindows.h"

#include "app/AppContext.h"
#include "tools/DriftAlignment.h"
#include "tools/FocusAssistant.h"
#include "ui/widgets/ApplyLanguage.h"
#include "ui/widgets/ControlBinder.h"
#include "ui/widgets/DesignedPlacement.h"
#include "ui/widgets/WindowPlacement.h"

namespace orrinel {

ToolWindows::ToolWindows(AppContext& ctx, QWidget* mainWindow) : QObject(mainWindow), ctx_(ctx), main_(mainWindow) {
    ControlModel& form11 = ctx_.drift->form11();
    ControlModel& form13 = ctx_.focus->form13();
    connect(&form11, &ControlModel::changed, this, [this, &form11](const QString& name) {
        // Only the window's own visibility entry matters, and a missing entry counts as hidden.
        if (name == QStringLiteral("Form11")) sync(drift_, form11.isVisible(name, false));
    });
    connect(&form13, &ControlModel::changed, this, [this, &form13](const QString& name) {
        if (name == QStringLiteral("Form13")) sync(focus_, form13.isVisible(name, false));
    });
}

ToolWindows::~ToolWindows() {
    if (drift_) StoreWindowPlacement(*drift_, ctx_.paths.SettingsFilePath, ctx_.log);
    if (focus_) StoreWindowPlacement(*focus_, ctx_.paths.SettingsFilePath, ctx_.log);
}

template <typename Window>
void ToolWindows::sync(QPointer<Window>& window, bool wanted) {
    if (wanted && !window) {
        window = new Window(ctx_, main_);
        // This object, not the close event, decides when a window is deleted.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        placeAsDesigned(*window, main_);
        RestoreWindowPlacement(*window, ctx_.paths.SettingsFilePath, ctx_.log);
        ApplyLanguage(*window, ctx_.language, ctx_.log, ctx_.prompts);
        // Values are applied after the language texts and before showing, so the window opens with
        // the engine's current state.
        window->binder().applyAll();
        window->show();
        window->raise();
    } else if (!wanted && window) {
        StoreWindowPlacement(*window, ctx_.paths.SettingsFilePath, ctx_.log);
        window->hide();
        // deleteLater is needed because this can run inside the window's own close event, through
        // the engine's close.
        window->deleteLater();
        window = nullptr;
    }
}

} // namespace orrinel
