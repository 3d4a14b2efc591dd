/*
 * Qt widget that paints PictureView's picture and selection rectangle, and forwards its size and
 * mouse events to the view. It turns widget coordinates into view units by removing the picture
 * offset, and repaints whenever the view signals changed.
 */
#include "imageview/widgets/PictureWidget.h"

#include "imageview/PictureView.h"

#include <QMouseEvent>
#include <QPainter>

namespace orrinel {

PictureWidget::PictureWidget(PictureView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("Picture1"));
    // Move events also arrive with no button held, so the view can follow the cursor.
    setMouseTracking(true);
    setMinimumSize(160, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(&view_, &PictureView::changed, this, qOverload<>(&QWidget::update));
}

QPointF PictureWidget::toView(QPointF widgetPos) const {
    // For example, with offset (20, 10) a click at (120, 60) becomes view position (100, 50),
    // which is image pixel (50, 25) at zoom 2.
    return widgetPos - QPointF(view_.pictureOffset());
}

void PictureWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Before the first layout the frame size is empty, so the whole widget is filled instead.
    const QRect frame(QPoint(0, 0), view_.frameSize().isEmpty() ? size() : view_.frameSize());
    p.fillRect(frame, Qt::black);
    p.setClipRect(frame);
    if (!view_.picture().isNull()) p.drawImage(view_.pictureOffset(), view_.picture());
    if (view_.shape1Visible()) {
        // XOR keeps the dashed outline visible over both bright and dark pixels, and the rectangle
        // is shifted from view units to widget coordinates.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(QPen(Qt::white, 1, Qt::DashLine));
        p.drawRect(view_.shape1().translated(view_.pictureOffset()));
    }
}

void PictureWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    view_.setAvailableSize(size());
}

void PictureWidget::mousePressEvent(QMouseEvent* event) {
    view_.mouseDown(event->button(), event->modifiers(), toView(event->position()));
}

void PictureWidget::mouseMoveEvent(QMouseEvent* event) {
    view_.mouseMove(event->buttons(), toView(event->position()));
}

void PictureWidget::mouseReleaseEvent(QMouseEvent* event) {
    view_.mouseUp(event->button(), toView(event->position()));
}

} // namespace orrinel
