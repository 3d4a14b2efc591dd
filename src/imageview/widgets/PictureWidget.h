#pragma once
// The image frame of the main window: shows PictureView's picture at its scroll offset, the
// subframe selection on top, and hands mouse events (in view units) and its size to the view.

#include <QWidget>

namespace orrinel {

class PictureView;

class PictureWidget : public QWidget {
    Q_OBJECT
public:
    explicit PictureWidget(PictureView& view, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointF toView(QPointF widgetPos) const;
    PictureView& view_;
};

} // namespace orrinel
