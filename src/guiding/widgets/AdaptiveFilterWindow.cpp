/*
 * Builds the adaptive-filter window as two rows, each with a caption and a horizontal slider, one
 * for RA and one for DEC. Each slider carries its ctx.form8 control name, and a ControlBinder over
 * this window and ctx.form8 keeps them in step with that state. The window refuses every close
 * request, so it goes only when the code that owns it removes it.
 */
#include "guiding/widgets/AdaptiveFilterWindow.h"

#include "app/AppContext.h"
#include "guiding/GuideControls.h"
#include "ui/widgets/ControlBinder.h"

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
    const struct {
        const char* labelName;
        const char* caption;
        QString slider;
    } rows[] = {{"Label1", "Alpha RA:", form8::kSliderAlphaRA}, {"Label2", "Alpha DEC:", form8::kSliderAlphaDEC}};
    int r = 0;
    for (const auto& row : rows) {
        auto* label = new QLabel(QString::fromUtf8(row.caption), this);
        label->setObjectName(QLatin1String(row.labelName));
        grid->addWidget(label, r, 0);
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(row.slider);
        // Each slider starts at kAlphaStart, inside the form8 alpha range, until the binder
        // applies the stored value.
        slider->setRange(form8::kAlphaMin, form8::kAlphaMax);
        slider->setValue(form8::kAlphaStart);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setTickInterval(5);
        slider->setMinimumWidth(220);
        grid->addWidget(slider, r, 1);
        ++r;
    }
    // The binder is created after both sliders exist under their form8 names.
    binder_ = new ControlBinder(this, &ctx.form8);
}

void AdaptiveFilterWindow::closeEvent(QCloseEvent* event) {
    // Every close request, for example from the keyboard, is refused here.
    event->ignore(); // closes with the guide window
}

} // namespace orrinel
