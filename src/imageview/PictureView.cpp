/*
 * Keeps the zoomed display picture, draws markers on it, lays out its scrolling, and turns mouse
 * events into star clicks or a subframe selection. scaleSize() derives the picture size from the
 * image size and ZoomFactor; resizePicture() and showFrame() keep picture_ at that size, and
 * DrawPicFrame() fits it into the available area before scrollChanged() turns the scroll values
 * into offset_. The subframe selection is a state machine in ActivateSubFrameChoice that the menu
 * and mouse handlers share: 1 armed, 2 clicked, 3 dragging or placed, 4 chosen, 0 off. Each
 * drawing step emits changed().
 */
#include "imageview/PictureView.h"

#include "app/AppContext.h"
#include "camera/PluginLibrary.h"
#include "guiding/StarMeasurement.h"
#include "platform/Prompts.h"

#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace orrinel {
namespace {

// Returns button codes 1, 2 and 4; here they are only written to the log.
int vbButton(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

// Returns a bit mask of Shift 1, Control 2 and Alt 4; mouseDown treats exactly 1 as a shift-click
// and ignores any other non-zero value.
int vbShift(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
           (m & Qt::AltModifier ? 4 : 0);
}

// Rounds down to an even number, toward minus infinity: 5 gives 4, and -3 gives floor(-1.5) * 2 =
// -4.
int evenDown(double v) {
    return static_cast<int>(std::floor(v / 2.0)) * 2;
}

} // namespace

PictureView::PictureView(AppContext& ctx) : ctx_(ctx) {}

QSize PictureView::scaleSize() const {
    // The library's rule, so the picture fits what it draws.
    return ImageLib::displaySize(ctx_.g.ImageWidth, ctx_.g.ImageHeight, double(ctx_.g.ZoomFactor));
}

void PictureView::resizePicture() {
    const QSize size = scaleSize();
    // An empty size, or one above 32768 on a side, leaves a null picture; every drawing method
    // checks for null and does nothing.
    if (size.isEmpty() || size.width() > 32768 || size.height() > 32768) {
        picture_ = QImage();
    } else {
        picture_ = QImage(size, QImage::Format_RGB32);
        picture_.fill(Qt::black);
    }
    emit changed();
}

void PictureView::clearPicture() {
    if (!picture_.isNull()) picture_.fill(Qt::black);
    emit changed();
}

void PictureView::showFrame() {
    // The size is rechecked on each frame, so a change of zoom or image size since the last frame
    // reallocates the picture before the library draws into it.
    if (picture_.size() != scaleSize()) resizePicture();
    if (!picture_.isNull()) ctx_.imagelib.DisplayImage(picture_);
    emit changed();
}

void PictureView::drawLine(QPointF from, QPointF to, int colour) {
    if (picture_.isNull()) return;
    QPainter p(&picture_);
    p.setPen(paletteColor(colour));
    p.drawLine(from, to);
    emit changed();
}

void PictureView::drawcross(float x, float y, int colour, bool box, int lines, int size) {
    if (picture_.isNull() || !std::isfinite(x) || !std::isfinite(y)) return;
    const double z = ctx_.g.ZoomFactor;
    // Converts image to picture coordinates: x = 10 at zoom 2 gives (10 + 1) * 2 + 1 = 23. The
    // ring always has radius 5, and the arms run from that ring out to size.
    const QPointF c((x + 1.0) * z + 1.0, (y + 1.0) * z + 1.0);
    const double s = size;
    QPainter p(&picture_);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(paletteColor(colour));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 5.0, 5.0);
    QPointF dirs[4] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
    // With lines == 2 the arms follow CameraAngle in degrees; an angle of 0 gives the same four
    // directions as the default, in another order.
    if (lines == 2) {
        const double a = qDegreesToRadians(static_cast<double>(ctx_.g.CameraAngle));
        const double ca = std::cos(a), sa = std::sin(a);
        dirs[0] = {ca, sa};
        dirs[1] = {-ca, -sa};
        dirs[2] = {sa, -ca};
        dirs[3] = {-sa, ca};
    }
    // Arms are drawn only when size is over 5, because shorter ones would lie inside the ring.
    if (s > 5.0)
        for (const QPointF& d : dirs)
            p.drawLine(c + d * 5.0, c + d * s);
    if (box) p.drawRect(QRectF(c.x() - s, c.y() - s, 2 * s, 2 * s));
    emit changed();
}

void PictureView::drawCrosshair() {
    if (picture_.isNull()) return;
    const double w = picture_.width(), h = picture_.height();
    QPainter p(&picture_);
    p.setPen(paletteColor(4));
    p.drawLine(QPointF(w / 2.0, 0), QPointF(w / 2.0, h));
    p.drawLine(QPointF(0, h / 2.0), QPointF(w, h / 2.0));
    emit changed();
}

void PictureView::setAvailableSize(QSize size) {
    available_ = size;
    DrawPicFrame();
}

void PictureView::DrawPicFrame() {
    ctx_.DebugLog(QStringLiteral("Draw PicFrame"));
    // Nothing is laid out until a positive area is known; setAvailableSize() supplies it.
    if (available_.width() <= 0 || available_.height() <= 0) return;
    ControlModel& ui = ctx_.form1;
    frame_ = available_;
    const QSize scale = scaleSize();

    // An axis that fits shrinks frame_ to the picture, and its hidden bar is reset to 0 so its
    // offset becomes 0. A bar that is shown gets a page step equal to the visible percentage, at
    // least 1: a 600 px frame over a 1200 px picture gives 50.
    if (scale.height() > frame_.height()) {
        ui.setVisible(QStringLiteral("VScrollPic"), true);
        ui.setPageStep(QStringLiteral("VScrollPic"),
                       std::max(1, static_cast<int>(std::lround(100.0 * frame_.height() / scale.height()))));
    } else {
        frame_.setHeight(scale.height());
        ui.setValue(QStringLiteral("VScrollPic"), 0);
        ui.setVisible(QStringLiteral("VScrollPic"), false);
    }
    if (scale.width() > frame_.width()) {
        ui.setVisible(QStringLiteral("HScrollPic"), true);
        ui.setPageStep(QStringLiteral("HScrollPic"),
                       std::max(1, static_cast<int>(std::lround(100.0 * frame_.width() / scale.width()))));
    } else {
        frame_.setWidth(scale.width());
        ui.setValue(QStringLiteral("HScrollPic"), 0);
        ui.setVisible(QStringLiteral("HScrollPic"), false);
    }
    scrollChanged();
}

void PictureView::scrollChanged() {
    const QSize scale = scaleSize();
    const int v = ctx_.form1.value(QStringLiteral("VScrollPic"), 0);
    const int h = ctx_.form1.value(QStringLiteral("HScrollPic"), 0);
    // The scroll value is treated as a percentage of the overhang: h = 50 with a 1200 px picture
    // in a 600 px frame gives an x offset of -300. The overhang is clamped at 0, so an axis that
    // fits never shifts.
    offset_ =
        QPoint(-static_cast<int>(std::lround(h * std::max(0, scale.width() - frame_.width()) / 100.0)),
               -static_cast<int>(std::lround(v * std::max(0, scale.height() - frame_.height()) / 100.0)));
    emit layoutChanged();
    emit changed();
}

void PictureView::applyZoom(float factor) {
    ctx_.g.ZoomFactor = factor;
    ctx_.DebugLog(QStringLiteral("Display zomm to:") + QString::number(factor));
    ctx_.imagelib.setscalefactor(factor);
    // The zoom is stored and passed to the library even without an image; the picture is rebuilt
    // only for an image of at least 2 x 2.
    if (ctx_.g.ImageWidth < 2 || ctx_.g.ImageHeight < 2) return;
    resizePicture();
    DrawPicFrame();
}

void PictureView::menueZoomIn_Click() {
    // Steps of 1.5: from 1 the steps go to 1.5, 2.25, 3.375 and 5.06, where zoom-in is disabled.
    // Zooming out disables itself at 1/1.5^4 ≈ 0.198.
    const float factor = ctx_.g.ZoomFactor * 1.5f;
    if (factor > 4.0f) ctx_.form1.setEnabled(QStringLiteral("menueZoomIn"), false);
    ctx_.form1.setEnabled(QStringLiteral("menueZoomOut"), true);
    applyZoom(factor);
}

void PictureView::menueZoomOut_Click() {
    const float factor = ctx_.g.ZoomFactor / 1.5f;
    if (factor < 0.25f) ctx_.form1.setEnabled(QStringLiteral("menueZoomOut"), false);
    ctx_.form1.setEnabled(QStringLiteral("menueZoomIn"), true);
    applyZoom(factor);
}

void PictureView::menueCrosshair_Click() {
    const bool on = !ctx_.form1.isChecked(QStringLiteral("menueCrosshair"));
    ctx_.form1.setChecked(QStringLiteral("menueCrosshair"), on);
    ctx_.DebugLog(QStringLiteral("Crosshair:") + (on ? QStringLiteral("True") : QStringLiteral("False")));
}

void PictureView::mSetSubframearea_Click() {
    ctx_.plugin->cap_KillSubframe();
    ctx_.DebugLog(QStringLiteral("Starting subpixel set"));
    ctx_.g.ActivateSubFrameChoice = 1;
    // The plugin's answer selects the selection mode: 1 drags a free rectangle, and 2 moves a
    // fixed box chosen here. Cancelling that choice sets the state to 0, so no prompt is shown.
    subframeMode_ = ctx_.plugin->cap_CanSubframes();
    if (subframeMode_ == 2) {
        const std::optional<int> choice = ctx_.prompts.choose(
            QStringLiteral("Select subframe size"), QStringLiteral("Select subframe size"),
            {QStringLiteral("640x480"), QStringLiteral("320x200")}, 0);
        if (choice) {
            shape1_.setSize(*choice == 0 ? QSize(640, 480) : QSize(320, 200));
        } else {
            ctx_.g.ActivateSubFrameChoice = 0;
        }
    }
    if (ctx_.g.ActivateSubFrameChoice == 1) {
        ctx_.ShowStatus(ctx_.GetLanguageText(QStringLiteral("Commands"), QStringLiteral("Selectsubframearea"),
                                             QStringLiteral("Select Subframe area")));
        ctx_.DebugLog(QStringLiteral("Starting subpixel set final"));
    }
}

void PictureView::mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF pos) {
    const float z = ctx_.g.ZoomFactor;
    // Divides by the zoom to get image coordinates for the log and the measurement calls.
    const float ix = static_cast<float>(pos.x()) / z, iy = static_cast<float>(pos.y()) / z;
    const int shift = vbShift(modifiers);
    ctx_.DebugLog(QStringLiteral("clicked on Pic1: %1 %2 %3 %4")
                      .arg(vbButton(button))
                      .arg(shift)
                      .arg(QString::number(ix), QString::number(iy)));
    if (button != Qt::LeftButton) return;
    if (shift == 1) {
        ctx_.measurement->shiftClick(ix, iy);
        return;
    }
    if (shift != 0) return;
    // When a selection is armed, the click only moves it to state 2 and does not pick a star.
    if (ctx_.g.ActivateSubFrameChoice == 1) {
        ctx_.g.ActivateSubFrameChoice = 2;
        return;
    }
    ctx_.measurement->pickClick(ix, iy);
}

void PictureView::mouseMove(Qt::MouseButtons buttons, QPointF pos) {
    int& state = ctx_.g.ActivateSubFrameChoice;
    if (state < 1 || state > 3) return;
    const int mode = subframeMode_;
    if (mode == 1) {
        // In mode 1 the first move with the left button held in state 2 fixes the anchor. min and
        // abs then make the rectangle span the anchor and the pointer in any drag direction.
        if (!(buttons & Qt::LeftButton) || state == 1) return;
        if (state == 2) {
            anchor_ = pos;
            shape1_.moveTopLeft(pos.toPoint());
            state = 3;
        }
        const double left = std::min(pos.x(), anchor_.x()), top = std::min(pos.y(), anchor_.y());
        shape1_ = QRect(static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)),
                        static_cast<int>(std::lround(std::abs(pos.x() - anchor_.x()))),
                        static_cast<int>(std::lround(std::abs(pos.y() - anchor_.y()))));
        shape1Visible_ = true;
    } else if (mode == 2) {
        const QSize view = scaleSize();
        const int w = shape1_.width(), h = shape1_.height();
        int left = static_cast<int>(std::lround(pos.x() - w / 2.0));
        int top = static_cast<int>(std::lround(pos.y() - h / 2.0));
        if (pos.x() < w / 2.0) left = 0;
        if (pos.x() > view.width() - w / 2.0) left = view.width() - w;
        if (pos.y() < h / 2.0) top = 0;
        if (pos.y() > view.height() - h / 2.0) top = view.height() - h;
        shape1_.moveTo(left, top);
        state = 3;
        shape1Visible_ = true;
    } else {
        return;
    }
    emit changed();
}

void PictureView::mouseUp(Qt::MouseButton button, QPointF) {
    if (button != Qt::LeftButton || ctx_.g.ActivateSubFrameChoice != 3) return;
    shape1Visible_ = false;
    // The rectangle is clipped to the picture, so a drag past the edge keeps only its visible
    // part.
    shape1_ = shape1_.intersected(QRect(QPoint(0, 0), scaleSize())); // a drag beyond the picture's edge
    // Anything thinner than 2 px returns to state 1, so the user can try again without the menu.
    if (shape1_.width() < 2 || shape1_.height() < 2) {
        // A click without a drag: nothing to send; start the selection over.
        ctx_.DebugLog(QStringLiteral("Subframe too small, selection ignored"));
        ctx_.g.ActivateSubFrameChoice = 1;
        emit changed();
        return;
    }
    // Logs the picture-pixel rectangle rounded down to even values; state 4 marks the selection as
    // finished.
    ctx_.DebugLog(QStringLiteral("Set subpixel size: Xdown:%1 Ydown:%2 W:%3 H:%4")
                      .arg(evenDown(shape1_.left()))
                      .arg(evenDown(shape1_.top()))
                      .arg(evenDown(shape1_.width()))
                      .arg(evenDown(shape1_.height())));
    ctx_.ShowStatus(QString());
    ctx_.g.ActivateSubFrameChoice = 4;
    emit changed();
}

} // namespace orrinel
