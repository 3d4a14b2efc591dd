/*
 * Builds the guide-star selection dialog. Each of its three buttons passes its own number (1
 * actual position, 2 last position, 3 centre) to the guide control's selectionMade(), and the
 * window's state is bound to ctx.form7.
 */
#include "guiding/widgets/SelectionWindow.h"

#include "app/AppContext.h"
#include "guiding/GuideControl.h"
#include "guiding/GuideControls.h"
#include "ui/widgets/ControlBinder.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace orrinel {

// With these flags the window has a title bar but no close box.
SelectionWindow::SelectionWindow(AppContext& ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(form7::kForm7);
    setWindowTitle(QStringLiteral("Selection"));
    setWindowModality(Qt::WindowModal);
    auto* v = new QVBoxLayout(this);
    const struct {
        QString name;
        const char* caption;
        int choice;
    } buttons[] = {{form7::kCommandActual, "Lock on actual position", 1},
                   {form7::kCommandOldPos, "Use last postion", 2},
                   {form7::kCommandCenter, "Center guide star", 3}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.caption), this);
        button->setObjectName(b.name);
        // Not auto-default, so pressing Enter in the dialog does not click whichever button has
        // focus.
        button->setAutoDefault(false);
        button->setMinimumWidth(220);
        const int choice = b.choice;
        // ctx is captured by reference and must outlive the window. choice is copied because b
        // refers into the local array, which is gone once the constructor returns.
        connect(button, &QPushButton::clicked, this, [&ctx, choice] { ctx.guideControl->selectionMade(choice); });
        v->addWidget(button);
    }
    binder_ = new ControlBinder(this, &ctx.form7);
}

void SelectionWindow::reject() {}

} // namespace orrinel
