#include "guiding/widgets/AdaptiveFilterWindow.h"

#include "app/AppContext.h"
#include "guiding/GuideControls.h"
#include "ui/widgets/ApplyLanguage.h"
#include "ui/widgets/ControlBinder.h"
#include "ui/widgets/WindowPlacement.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>

namespace orrinel {

AdaptiveFilterWindow::AdaptiveFilterWindow(AppContext& ctx, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(form8::kForm8);
    setWindowTitle(QStringLiteral("LMS Adaptive filter settings"));
    auto* grid = new QGridLayout(this);
    const QString captions[] = {QStringLiteral("Alpha RA:"), QStringLiteral("Alpha DEC:")};
    const QString sliders[] = {form8::kSliderAlphaRA, form8::kSliderAlphaDEC};
    for (int i = 0; i < 2; ++i) {
        auto* label = new QLabel(captions[i], this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(sliders[i]);
        slider->setRange(form8::kAlphaMin, form8::kAlphaMax);
        slider->setValue(form8::kAlphaStart);
        slider->setMinimumWidth(200);
        grid->addWidget(label, i, 0);
        grid->addWidget(slider, i, 1);
    }
    binder_ = new ControlBinder(this, &ctx.form8);
    binder_->applyAll();
}

// No close box; a close request from the window manager is refused, as the guide window owns it.
void AdaptiveFilterWindow::closeEvent(QCloseEvent* event) {
    if (event->spontaneous())
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void followAdaptiveFilterWindow(AppContext& ctx, QWidget* mainWindow) {
    auto window = std::make_shared<QPointer<AdaptiveFilterWindow>>();
    QObject::connect(&ctx.form8, &ControlModel::changed, mainWindow,
                     [&ctx, mainWindow, window](const QString& name) {
                         if (name != form8::kForm8) return;
                         const bool shown = ctx.form8.isVisible(form8::kForm8, false);
                         if (shown && !*window) {
                             auto* w = new AdaptiveFilterWindow(ctx, mainWindow);
                             *window = w;
                             ApplyLanguage(*w, ctx.language, ctx.log, ctx.prompts);
                             RestoreWindowPlacement(*w, ctx.paths.SettingsFilePath, ctx.log);
                             w->show();
                         } else if (!shown && *window) {
                             StoreWindowPlacement(**window, ctx.paths.SettingsFilePath, ctx.log);
                             delete window->data();
                         }
                     });
}

} // namespace orrinel
