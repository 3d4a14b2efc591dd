/*
 * A single frame class draws whichever of the five guide pictures its Kind selects. The two error
 * graphs and the brightness graph are drawn by the painter functions from the panel's graphs, the
 * XY plot by its own canvas, and the zoom picture by StarMeasurement::paintZoom. The size hints
 * give each kind a usual and a minimum size plus the frame, and the XY and zoom pictures stay
 * square through height-for-width. Left presses and double clicks are only re-emitted as signals,
 * and the window decides what they do.
 */
#include "guiding/widgets/GuidePictures.h"

#include "guiding/GuidePanel.h"
#include "guiding/StarMeasurement.h"

#include <QMouseEvent>
#include <QPainter>

namespace orrinel {

GuidePicture::GuidePicture(Kind kind, const GuidePanel& panel, const StarMeasurement& zoom, QWidget* parent)
    : QFrame(parent), kind_(kind), panel_(panel), zoom_(zoom) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setProperty("controlKind", QStringLiteral("picture"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Layouts honour height-for-width only when the size policy says so as well as
    // hasHeightForWidth().
    if (kind == Kind::XY || kind == Kind::Zoom) policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize GuidePicture::sizeHint() const {
    const int f = 2 * frameWidth();
    switch (kind_) {
    case Kind::ErrorRA:
    case Kind::ErrorDE:
        // The frame counts on both sides. A frame width of 1 gives 303 x 123.
        return {301 + f, 121 + f};
    case Kind::Brightness:
        return {301 + f, 61 + f};
    case Kind::XY:
        return {251 + f, 251 + f};
    case Kind::Zoom:
        return {200 + f, 200 + f};
    }
    return {};
}

QSize GuidePicture::minimumSizeHint() const {
    const int f = 2 * frameWidth();
    switch (kind_) {
    case Kind::ErrorRA:
    case Kind::ErrorDE:
        return {151 + f, 51 + f};
    case Kind::Brightness:
        return {151 + f, 31 + f};
    case Kind::XY:
    case Kind::Zoom:
        return {101 + f, 101 + f};
    }
    return {};
}

bool GuidePicture::hasHeightForWidth() const {
    return kind_ == Kind::XY || kind_ == Kind::Zoom;
}

// -1 tells the layout that the graph kinds have no preferred height for a given width.
int GuidePicture::heightForWidth(int width) const {
    return hasHeightForWidth() ? width : -1;
}

void GuidePicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawFrame(&p);
    const QRectF r = contentsRect();
    // A collapsed picture gets its frame and nothing else.
    if (r.isEmpty()) return;
    switch (kind_) {
    case Kind::ErrorRA:
        paintErrorGraph(p, r, panel_.graphs(), GraphAxis::RA);
        break;
    case Kind::ErrorDE:
        paintErrorGraph(p, r, panel_.graphs(), GraphAxis::DE);
        break;
    case Kind::Brightness:
        paintBrightnessGraph(p, r, panel_.graphs());
        break;
    case Kind::XY:
        xy_.paint(p, r, panel_.graphs());
        break;
    case Kind::Zoom: {
        // The zoom is painted only into the square given by xyPlotSquare, so the rest of the
        // contents is filled black first. With opaque painting nothing else clears it.
        p.fillRect(r, Qt::black);
        zoom_.paintZoom(p, xyPlotSquare(r));
        break;
    }
    }
}

void GuidePicture::mousePressEvent(QMouseEvent* event) {
    // Only the left button counts, so other buttons neither clear nor switch anything.
    if (event->button() == Qt::LeftButton) emit clicked();
}

void GuidePicture::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit doubleClicked();
}

} // namespace orrinel
