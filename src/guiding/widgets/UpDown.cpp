/*
 * A vertical QAbstractSlider drawn as two stacked push-button bevels with arrows. A left press in
 * the upper half steps up and anywhere else steps down. While the button is held, the slider's own
 * repeat timer keeps stepping until release. The wheel steps once per notch. Value, range and
 * signals are those of the slider base.
 */
#include "guiding/widgets/UpDown.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QWheelEvent>

namespace orrinel {

UpDown::UpDown(QWidget* parent) : QAbstractSlider(parent) {
    setOrientation(Qt::Vertical);
    setSingleStep(1);
    setPageStep(1);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setRepeatAction(SliderNoAction);
    // Translated like the classic up-down control: a tool tip, no caption.
    setProperty("controlKind", QStringLiteral("updown"));
}

QSize UpDown::sizeHint() const {
    // Example: a font 14 px high gives a control 24 px tall and 16 px wide.
    const int h = fontMetrics().height() + 10;
    return {h * 2 / 3, h};
}

QSize UpDown::minimumSizeHint() const {
    return sizeHint();
}

QRect UpDown::half(bool upper) const {
    const int h = height() / 2;
    // On an odd height the lower half takes the extra row: 25 px splits into 12 and 13.
    return upper ? QRect(0, 0, width(), h) : QRect(0, h, width(), height() - h);
}

void UpDown::paintEvent(QPaintEvent*) {
    QPainter p(this);
    for (const bool upper : {true, false}) {
        QStyleOptionButton button;
        button.initFrom(this);
        button.rect = half(upper);
        const bool down = pressed_ == (upper ? 1 : -1);
        // An arrow at its limit is drawn disabled, for example the up arrow once value() reaches
        // maximum().
        const bool atEnd = upper ? value() >= maximum() : value() <= minimum();
        button.state |= down ? QStyle::State_Sunken : QStyle::State_Raised;
        if (!isEnabled() || atEnd) button.state &= ~QStyle::State_Enabled;
        style()->drawControl(QStyle::CE_PushButtonBevel, &button, &p, this);
        QStyleOption arrow = button;
        arrow.rect = button.rect.adjusted(2, 2, -2, -2);
        style()->drawPrimitive(upper ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &arrow, &p,
                               this);
    }
}

void UpDown::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const bool upper = half(true).contains(event->position().toPoint());
    pressed_ = upper ? 1 : -1;
    // The first repeat comes after 400 ms, then one every 80 ms until mouseReleaseEvent switches
    // it off.
    setRepeatAction(upper ? SliderSingleStepAdd : SliderSingleStepSub, 400, 80);
    triggerAction(upper ? SliderSingleStepAdd : SliderSingleStepSub);
    update();
}

void UpDown::mouseReleaseEvent(QMouseEvent*) {
    pressed_ = 0;
    setRepeatAction(SliderNoAction);
    update();
}

void UpDown::wheelEvent(QWheelEvent* event) {
    // 120 units is one wheel notch. Smaller deltas give 0 steps and are dropped. setValue keeps
    // the result within the slider's range.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0) setValue(value() + steps);
    event->accept();
}

} // namespace orrinel
