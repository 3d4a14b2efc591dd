/*
 * Attaches an event filter to a widget that runs a function on a double-click and swallows that
 * event, while every other event passes through.
 */
#include "ui/widgets/DoubleClick.h"

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace orrinel {
namespace {

class DoubleClickFilter : public QObject {
public:
    // Parented to the widget, so the filter is deleted with it.
    DoubleClickFilter(QWidget* widget, std::function<void()> action) : QObject(widget), action_(std::move(action)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonDblClick) return false;
        action_();
        return true;
    }

private:
    std::function<void()> action_;
};

} // namespace

void onDoubleClick(QWidget* widget, std::function<void()> action) {
    if (widget) new DoubleClickFilter(widget, std::move(action));
}

} // namespace orrinel
