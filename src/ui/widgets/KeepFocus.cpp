/*
 * Installs a filter on a line edit. When focus leaves while the check rejects the text, it beeps
 * and pulls the focus back with the text selected. The focus-out event itself is not consumed.
 */
#include "ui/widgets/KeepFocus.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTimer>

namespace orrinel {
namespace {

class KeepFocusFilter : public QObject {
public:
    KeepFocusFilter(QLineEdit* box, std::function<bool(const QString&)> accepts)
        : QObject(box), box_(box), accepts_(std::move(accepts)) {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut && !accepts_(box_->text())) {
            QApplication::beep();
            QLineEdit* box = box_;
            // Deferred to the next event-loop turn so it runs after the focus has finished moving
            // away; with the box as context, the call is dropped if the box is deleted first.
            QTimer::singleShot(0, box, [box] {
                box->setFocus(Qt::OtherFocusReason);
                box->selectAll();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit* box_;
    std::function<bool(const QString&)> accepts_;
};

} // namespace

void keepFocusUntil(QLineEdit* box, std::function<bool(const QString&)> accepts) {
    if (box) new KeepFocusFilter(box, std::move(accepts));
}

} // namespace orrinel
