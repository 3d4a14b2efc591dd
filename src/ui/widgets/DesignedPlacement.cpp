#include "ui/widgets/DesignedPlacement.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace orrinel {

void placeAsDesigned(QWidget& window, const QWidget* over) {
    // Controls shown or hidden before the window was ever shown leave stale sizes in the layouts'
    // caches; they must count (or not) in the size.
    for (QWidget* child : window.findChildren<QWidget*>())
        child->updateGeometry();
    for (QLayout* layout : window.findChildren<QLayout*>())
        layout->invalidate();
    if (QLayout* layout = window.layout()) layout->activate();
    window.adjustSize();
    QRect area;
    if (over && over->isVisible())
        area = over->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isEmpty()) return;
    QRect rect(QPoint(0, 0), window.size());
    rect.moveCenter(area.center());
    window.move(rect.topLeft());
}

} // namespace orrinel
