#include "mount/widgets/MoveControls.h"

#include "app/AppContext.h"
#include "mount/MoveExecutor.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace orrinel {
namespace {

// Keeps the focus in a time box until it holds an accepted time.
class TimeBoxGuard final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            auto* box = qobject_cast<QLineEdit*>(watched);
            if (box && !MoveExecutor::timeBoxAccepts(box->text())) {
                QApplication::beep();
                QTimer::singleShot(0, box, [box] {
                    box->setFocus(Qt::OtherFocusReason);
                    box->selectAll();
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void bindMoveControls(QWidget& window, AppContext& ctx) {
    MoveExecutor* moves = ctx.moves.get();
    for (int i = 0; i < 4; ++i)
        if (auto* b = window.findChild<QPushButton*>(QStringLiteral("Movement-%1").arg(i)))
            QObject::connect(b, &QPushButton::clicked, &window, [moves, i] { moves->Movement_Click(i); });
    if (auto* b = window.findChild<QPushButton*>(QStringLiteral("CommandFocusP")))
        QObject::connect(b, &QPushButton::clicked, &window, [moves] { moves->CommandFocusP_Click(); });
    if (auto* b = window.findChild<QPushButton*>(QStringLiteral("CommandFocusN")))
        QObject::connect(b, &QPushButton::clicked, &window, [moves] { moves->CommandFocusN_Click(); });

    auto* guard = new TimeBoxGuard(&window);
    for (const char* name : {"TextMovetime", "TextFocusTime"})
        if (auto* box = window.findChild<QLineEdit*>(QLatin1String(name))) box->installEventFilter(guard);

    if (auto* a = window.findChild<QAction*>(QStringLiteral("menueInvRA")))
        QObject::connect(a, &QAction::triggered, &window, [moves] { moves->menueInvRA_Click(); });
    if (auto* a = window.findChild<QAction*>(QStringLiteral("menueInvDE")))
        QObject::connect(a, &QAction::triggered, &window, [moves] { moves->menueInvDE_Click(); });
}

} // namespace orrinel
