/*
 * Creates and removes the guide, selection and adaptive-filter windows so that each follows the
 * visibility of its own form entry (Form6, Form7, Form8) in its ControlModel. When a window is
 * wanted and absent, sync() builds it, gives it a first-time place, restores any saved place,
 * applies the language, fills it from the model and shows it. When it is no longer wanted, sync()
 * stores its place, hides it and deletes it later. The destructor stores the places of the guide
 * and filter windows that are still open.
 */
#include "guiding/widgets/GuideWindows.h"

#include "app/AppContext.h"
#include "guiding/GuideControls.h"
#include "guiding/widgets/AdaptiveFilterWindow.h"
#include "guiding/widgets/GuideWindow.h"
#include "guiding/widgets/SelectionWindow.h"
#include "ui/widgets/ApplyLanguage.h"
#include "ui/widgets/ControlBinder.h"
#include "ui/widgets/WindowPlacement.h"

#include <QScreen>
#include <algorithm>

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

GuideWindows::~GuideWindows() {
    if (guide_) StoreWindowPlacement(*guide_, ctx_.paths.SettingsFilePath, ctx_.log);
    if (filter_) StoreWindowPlacement(*filter_, ctx_.paths.SettingsFilePath, ctx_.log);
}

// Where a window opens before the user has ever moved it: the guide window beside the main
// window (moved onto the screen if there is no room), the small ones over its middle.
void GuideWindows::placeFirstTime(QWidget& window) const {
    if (!main_) return;
    // The size is settled before the window is placed, because placement depends on it.
    window.adjustSize();
    const QRect m = main_->frameGeometry();
    if (qobject_cast<GuideWindow*>(&window)) {
        // The guide window opens at least 980 x 560.
        window.resize(window.size().expandedTo(QSize(980, 560)));
        QPoint at(m.right() + 8, m.top());
        // No room beside it: over its right part instead, whole on the screen.
        if (const QScreen* screen = main_->screen()) {
            const QRect free = screen->availableGeometry();
            // For example, with the free area's right edge at 1919, x at 1208 and a width of 980,
            // 2188 passes the edge, so x becomes 939. It never goes left of the free area.
            if (at.x() + window.width() > free.right())
                at.setX(std::max(free.left(), free.right() - window.width()));
            if (at.y() + window.height() > free.bottom())
                at.setY(std::max(free.top(), free.bottom() - window.height()));
        }
        window.move(at);
    } else {
        // The selection and filter windows are centred over the main window.
        window.move(m.center() - QPoint(window.width() / 2, window.height() / 2));
    }
}

template <typename Window>
void GuideWindows::sync(QPointer<Window>& window, bool wanted) {
    if (wanted && !window) {
        window = new Window(ctx_, main_);
        // Closing never deletes the window, and the QPointer keeps it until sync() removes it.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        placeFirstTime(*window);
        // The saved place is restored after the default, so it wins whenever it exists.
        RestoreWindowPlacement(*window, ctx_.paths.SettingsFilePath, ctx_.log);
        ApplyLanguage(*window, ctx_.language, ctx_.log, ctx_.prompts);
        // The widgets take the model's state before the window is first shown.
        window->binder().applyAll();
        window->show();
        window->raise();
    } else if (!wanted && window) {
        StoreWindowPlacement(*window, ctx_.paths.SettingsFilePath, ctx_.log);
        window->hide();
        // Deletion is deferred because this can run while the window is still handling one of its
        // own events.
        window->deleteLater();
        // Clearing the pointer lets a later request build a fresh window.
        window = nullptr;
    }
}

} // namespace orrinel
