#pragma once
// The main image view (Picture1): the displayed frame at the display zoom, the markers drawn on
// it, the crosshair, the layout of the image frame with its scroll bars, and the mouse actions
// (star pick, moving the search centre, drawing the subframe rectangle).
//
// One view unit is one screen pixel; the picture is ImageWidth x ZoomFactor by ImageHeight x
// ZoomFactor units, and image pixel x spans units x * ZoomFactor to (x + 1) * ZoomFactor. The
// window tells the view how much room it has (setAvailableSize) and shows picture() at
// pictureOffset() inside frameSize(), with the selection rectangle shape1() on top.

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QSize>

namespace orrinel {

class AppContext;

class PictureView : public QObject {
    Q_OBJECT
public:
    explicit PictureView(AppContext& ctx);

    // Picture1.
    const QImage& picture() const { return picture_; }
    QSize scaleSize() const; // the picture's size in view units
    void resizePicture();    // to scaleSize(), cleared to black
    void clearPicture();
    void showFrame(); // the image library's current image, at the zoom
    void drawcross(float x, float y, int colour, bool box, int lines, int size);
    void drawCrosshair();
    void drawLine(QPointF from, QPointF to, int colour);

    // Layout.
    void setAvailableSize(QSize size); // room for the frame, scroll bars excluded
    void DrawPicFrame();
    QSize frameSize() const { return frame_; }
    QPoint pictureOffset() const { return offset_; }
    void scrollChanged(); // after a change of HScrollPic / VScrollPic

    // Menu entries.
    void menueZoomIn_Click();
    void menueZoomOut_Click();
    void menueCrosshair_Click();
    void mSetSubframearea_Click();

    // Mouse on Picture1, positions in view units.
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF pos);
    void mouseMove(Qt::MouseButtons buttons, QPointF pos);
    void mouseUp(Qt::MouseButton button, QPointF pos);

    // Shape1, the subframe selection.
    QRect shape1() const { return shape1_; }
    bool shape1Visible() const { return shape1Visible_; }

signals:
    void changed();       // picture, layout or selection changed: repaint
    void layoutChanged(); // frame size or offset changed

private:
    void applyZoom(float factor);

    AppContext& ctx_;
    QImage picture_;
    QSize available_;
    QSize frame_;
    QPoint offset_;
    QRect shape1_;
    bool shape1Visible_ = false;
    QPointF anchor_;
    int subframeMode_ = 0; // the camera's answer when the selection started: 1 free, 2 fixed sizes
};

} // namespace orrinel
