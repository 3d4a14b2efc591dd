/*
 * Saves and restores each window's normal rectangle in the settings file as four edges in twips,
 * keyed by the window's object name, and keeps a restored rectangle reachable on the screens
 * present now. StoreWindowPlacement converts the pixel rectangle to twips through the logical DPI
 * of the window's screen and writes one profile entry per edge. RestoreWindowPlacement reads the
 * four edges back, using the current rectangle as the default, and converts them to pixels. It
 * then applies the window's minimum and maximum size and passes the result through keepOnScreens
 * before setting the geometry. Both sides index the same kSections and use the same object name,
 * so a renamed window starts from its designed place.
 */
#include "ui/widgets/WindowPlacement.h"

#include "platform/ProfileFile.h"
#include "settings/ConfigReader.h"
#include "ui/DebugLogger.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace orrinel {
namespace {

// Ordered left, top, right, bottom: even indexes are horizontal and use the X factor, odd ones the
// Y factor.
const char* const kSections[4] = {"WindowX1", "WindowY1", "WindowX2", "WindowY2"};

// How much of the title strip must lie on a screen for the user to grab the window.
constexpr int kTitleHeight = 24;
constexpr int kGrabWidth = 80;

// Before a window is shown it may have no screen yet, so the primary screen stands in; with no
// screen at all the result is null.
QScreen* screenOf(const QWidget& window) {
    if (QScreen* s = window.screen()) return s;
    return QGuiApplication::primaryScreen();
}

double twipsPerPixel(const QWidget& window, bool horizontal) {
    const QScreen* s = screenOf(window);
    // With no screen, or a DPI of 1 or less, 96 DPI is used. The result is then 1440 / 96 = 15
    // twips per pixel; at 144 DPI it is 10. The factor is therefore always positive.
    const double dpi = s ? (horizontal ? s->logicalDotsPerInchX() : s->logicalDotsPerInchY()) : 96.0;
    return kTwipsPerInch / (dpi > 1.0 ? dpi : 96.0);
}

// The rectangle a window comes back to: its normal one even while maximised or minimised.
QRect normalRect(const QWidget& window) {
    const bool special = window.isMaximized() || window.isMinimized() || window.isFullScreen();
    const QRect normal = window.normalGeometry();
    // normalGeometry is used only while it is valid, so a window that was never in its normal
    // state falls back to its current geometry.
    return special && normal.isValid() ? normal : window.geometry();
}

// The placement state as the classic placement record numbers it.
int showState(const QWidget& window) {
    // Minimised is tested first, so a maximised window that is then minimised reports 2.
    if (window.isMinimized()) return 2;
    if (window.isMaximized()) return 3;
    return 1;
}

} // namespace

double twipsPerPixelX(const QWidget& window) {
    return twipsPerPixel(window, true);
}
double twipsPerPixelY(const QWidget& window) {
    return twipsPerPixel(window, false);
}

QRect keepOnScreens(const QRect& rect, const QList<QRect>& screens, const QRect& primary) {
    // The strip is the top kTitleHeight pixels, or the whole rectangle when it is lower than that.
    const QRect title(rect.left(), rect.top(), rect.width(), std::min(kTitleHeight, rect.height()));
    const int needWidth = std::min(kGrabWidth, rect.width());
    for (const QRect& screen : screens) {
        const QRect onScreen = title.intersected(screen);
        // Example: a 400x300 window at x = 1900 on a screen 1920 wide has only 20 pixels of title
        // on it. That is less than 80, so this screen does not count.
        if (onScreen.width() >= needWidth &&
            onScreen.height() >= std::min(kTitleHeight / 2, title.height())) {
            // A window that is grabbable but larger than this screen leaves the loop at once,
            // without testing the remaining screens, and is shrunk below.
            if (rect.width() <= screen.width() && rect.height() <= screen.height()) return rect;
            break; // grabbable, but larger than the screen: shrunk below
        }
    }
    // The target is the screen that overlaps the whole rectangle most. On a tie the first such
    // screen wins; with no overlap at all the primary screen is used.
    QRect target = primary;
    qint64 best = 0;
    for (const QRect& screen : screens) {
        const QRect overlap = rect.intersected(screen);
        const qint64 area = overlap.isValid() ? qint64(overlap.width()) * overlap.height() : 0;
        if (area > best) {
            best = area;
            target = screen;
        }
    }
    // With no screens and an invalid primary area, the rectangle is returned unchanged.
    if (!target.isValid()) return rect;
    QRect moved(rect.topLeft(),
                QSize(std::min(rect.width(), target.width()), std::min(rect.height(), target.height())));
    // The size is capped to the target first, so the clamp's upper bound never falls below its
    // lower bound. Example: on a target spanning 0..1920, a 400-wide rectangle at left 1900 moves
    // to left 1520.
    moved.moveLeft(std::clamp(moved.left(), target.left(), target.left() + target.width() - moved.width()));
    moved.moveTop(std::clamp(moved.top(), target.top(), target.top() + target.height() - moved.height()));
    return moved;
}

void RestoreWindowPlacement(QWidget& window, const QString& settingsFile, DebugLogger& log) {
    const QString name = window.objectName();
    const double tx = twipsPerPixelX(window);
    const double ty = twipsPerPixelY(window);
    const QRect current = normalRect(window);
    // Right and bottom are left + width and top + height, one past the last pixel, not
    // QRect::right() and bottom().
    const int edges[4] = {current.left(), current.top(), current.left() + current.width(),
                          current.top() + current.height()};
    const ConfigReader file(settingsFile, log);
    // Pixels, computed in a wide type and kept within a range where every difference and sum
    // below fits an int: far beyond any screen, so the screen check still sees where it was.
    constexpr double kFar = 1 << 24;
    double restored[4];
    for (int i = 0; i < 4; ++i) {
        const double factor = i % 2 == 0 ? tx : ty;
        // The default is the current edge in twips, so a missing entry reproduces the current
        // rectangle.
        const double twips = file.readNum(QLatin1String(kSections[i]), name, std::round(edges[i] * factor));
        // kFar is 2^24 pixels, so a clamped right minus a clamped left stays within 2^25 and the
        // int casts below cannot overflow.
        restored[i] = std::clamp(static_cast<double>(roundHalfEven(twips / factor)), -kFar, kFar);
    }
    const auto left = static_cast<int>(restored[0]);
    const auto top = static_cast<int>(restored[1]);
    QRect rect(QPoint(left, top), QSize(static_cast<int>(restored[2] - restored[0]),
                                        static_cast<int>(restored[3] - restored[1])));
    // A rectangle with no area (a hand-edited file) keeps the designed size at the stored place.
    if (rect.width() <= 0 || rect.height() <= 0) rect.setSize(current.size());
    // The minimum and maximum size are applied before the screen check, so keepOnScreens can still
    // shrink a window below its minimum on a small screen.
    rect.setSize(rect.size().expandedTo(window.minimumSize()).boundedTo(window.maximumSize()));

    QList<QRect> screens;
    // availableGeometry leaves out task bars and docks, so a restored title strip is not placed
    // under them.
    for (const QScreen* s : QGuiApplication::screens())
        screens << s->availableGeometry();
    const QScreen* primary = QGuiApplication::primaryScreen();
    rect = keepOnScreens(rect, screens, primary ? primary->availableGeometry() : QRect());
    window.setGeometry(rect);
}

void StoreWindowPlacement(QWidget& window, const QString& settingsFile, DebugLogger& log) {
    const QString name = window.objectName();
    const double tx = twipsPerPixelX(window);
    const double ty = twipsPerPixelY(window);
    const QRect r = normalRect(window);
    // Example: at 15 twips per pixel, a left edge of 100 pixels is stored as 1500.
    const qint64 values[4] = {std::llround(r.left() * tx), std::llround(r.top() * ty),
                              std::llround((r.left() + r.width()) * tx),
                              std::llround((r.top() + r.height()) * ty)};
    // The show state goes to the log only; the file keeps just the four edges.
    log.DebugLog(name + QStringLiteral(" store pos: ") + QString::number(showState(window)) +
                 QStringLiteral(", ") + QString::number(values[0]) + QStringLiteral(", ") +
                 QString::number(values[1]));
    // Writing stops at the first failure, so the file can end up holding some new edges and some
    // older ones.
    for (int i = 0; i < 4; ++i) {
        if (!ProfileFile::writeString(QLatin1String(kSections[i]), name, QString::number(values[i]),
                                      settingsFile)) {
            log.DebugLog(QStringLiteral("Cannot store the window position: ") +
                         ProfileFile::lastWriteError());
            return;
        }
    }
}

} // namespace orrinel
