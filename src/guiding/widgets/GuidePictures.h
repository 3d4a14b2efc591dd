#pragma once
// The guide window's pictures: the error graphs (PictureRA, PictureDE), the brightness graph
// (PictureHell), the XY plot (PictureXY) and the zoom picture (PictureZoom). Each paints the
// engine's data at the widget's own resolution (GuideGraphPainter.h) and reports clicks.

#include "guiding/GuideGraphPainter.h"

#include <QFrame>

namespace orrinel {

class GuidePanel;
class StarMeasurement;

class GuidePicture : public QFrame {
    Q_OBJECT
public:
    enum class Kind { ErrorRA, ErrorDE, Brightness, XY, Zoom };
    GuidePicture(Kind kind, const GuidePanel& panel, const StarMeasurement& zoom, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Kind kind_;
    const GuidePanel& panel_;
    const StarMeasurement& zoom_;
    XYPlotCanvas xy_;
};

} // namespace orrinel
