/*
 * Looks up the main window's move controls by object name and connects each one it finds to the
 * MoveExecutor held in ctx.moves; a control that is not found is skipped. The connections use the
 * window as context, so they go away with it.
 */
#include "mount/widgets/MoveControls.h"

#include "app/AppContext.h"
#include "mount/MoveExecutor.h"
#include "ui/widgets/KeepFocus.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

namespace orrinel {

void bindMoveControls(QWidget& window, AppContext& ctx) {
    // The lambdas capture this raw pointer, so the executor owned by ctx.moves must outlive the
    // window.
    MoveExecutor* moves = ctx.moves.get();
    // Buttons Movement-0 to Movement-3 pass their index to Movement_Click.
    for (int i = 0; i < 4; ++i)
        if (auto* b = window.findChild<QPushButton*>(QStringLiteral("Movement-%1").arg(i)))
            QObject::connect(b, &QPushButton::clicked, &window, [moves, i] { moves->Movement_Click(i); });
    if (auto* b = window.findChild<QPushButton*>(QStringLiteral("CommandFocusP")))
        QObject::connect(b, &QPushButton::clicked, &window, [moves] { moves->CommandFocusP_Click(); });
    if (auto* b = window.findChild<QPushButton*>(QStringLiteral("CommandFocusN")))
        QObject::connect(b, &QPushButton::clicked, &window, [moves] { moves->CommandFocusN_Click(); });

    // A time box keeps the focus until it holds an accepted time.
    for (const char* name : {"TextMovetime", "TextFocusTime"})
        keepFocusUntil(window.findChild<QLineEdit*>(QLatin1String(name)), &MoveExecutor::timeBoxAccepts);

    if (auto* a = window.findChild<QAction*>(QStringLiteral("menueInvRA")))
        QObject::connect(a, &QAction::triggered, &window, [moves] { moves->menueInvRA_Click(); });
    if (auto* a = window.findChild<QAction*>(QStringLiteral("menueInvDE")))
        QObject::connect(a, &QAction::triggered, &window, [moves] { moves->menueInvDE_Click(); });
}

} // namespace orrinel
