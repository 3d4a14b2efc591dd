#include "guiding/widgets/GuideWindows.h"

#include "app/AppContext.h"
#include "guiding/GuideControls.h"
#include "guiding/widgets/AdaptiveFilterWindow.h"
#include "guiding/widgets/GuideWindow.h"
#include "guiding/widgets/SelectionWindow.h"
#include "ui/widgets/ApplyLanguage.h"
#include "ui/widgets/ControlBinder.h"
#include "ui/widgets/WindowPlacement.h"

namespace orrinel {

GuideWindows::GuideWindows(AppContext& ctx, QWidget* mainWindow) : QObject(mainWindow), ctx_(ctx), main_(mainWindow) {
    connect(&ctx_.form6, &ControlModel::changed, this, [this](const QString& name) {
        if (name == form6::kForm6) sync(guide_, ctx_.form6.isVisible(name, false));
    });
    connect(&ctx_.form7, &ControlModel::changed, this, [this](const QString& name) {
        if (name == form7::kForm7) sync(selection_, ctx_.form7.isVisible(name, false));
    });
    connect(&ctx_.form8, &ControlModel::changed, this, [this](const QString& name) {
        if (name == form8::kForm8) sync(filter_, ctx_.form8.isVisible(name, false));
    });
}

template <typename Window>
void GuideWindows::sync(QPointer<Window>& window, bool wanted) {
    if (wanted && !window) {
        window = new Window(ctx_, main_);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        RestoreWindowPlacement(*window, ctx_.paths.SettingsFilePath, ctx_.log);
        ApplyLanguage(*window, ctx_.language, ctx_.log, ctx_.prompts);
        window->binder().applyAll();
        window->show();
        window->raise();
    } else if (!wanted && window) {
        StoreWindowPlacement(*window, ctx_.paths.SettingsFilePath, ctx_.log);
        window->hide();
        window->deleteLater();
        window = nullptr;
    }
}

} // namespace orrinel
