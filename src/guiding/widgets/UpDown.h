#pragma once
// An up-down control: two small arrow buttons beside a number box, one step up or down per
// click (held down, it repeats). The value lives in the slider base, so it binds like a slider.

#include <QAbstractSlider>

namespace orrinel {

class UpDown : public QAbstractSlider {
    Q_OBJECT
public:
    explicit UpDown(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QRect half(bool upper) const;
    int pressed_ = 0; // +1 the up button is held, -1 the down button, 0 none
};

} // namespace orrinel
