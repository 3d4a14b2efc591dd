#pragma once
// Every window (but the debug log, the splash screen and the about box) reopens where the user
// last left it. settings.ini keeps the normal (not maximised, not minimised) rectangle of each
// window in twips, one section per edge, keyed by the window's object name:
//
//   [WindowX1] Form6=1200   left      [WindowX2] Form6=7200   right (left + width)
//   [WindowY1] Form6=900    top       [WindowY2] Form6=5400   bottom (top + height)
//
// Twips are 1/1440 inch, converted through the logical DPI of the screen the window is on, so a
// file written on another screen or at another scaling still gives the same physical size. A
// rectangle that would come back off every screen (stored on a second monitor that is gone) is
// moved onto the screen it overlaps most, else the primary screen; one larger than its screen is
// shrunk to fit. Stored values are computed in a wide type and may be anything (a hand-edited
// 99999999 or 1e308): no value can make the window larger than a screen or stop the start.
//
//   RestoreWindowPlacement(window, ctx.paths.SettingsFilePath, ctx.log);   // when it loads
//   StoreWindowPlacement(window, ctx.paths.SettingsFilePath, ctx.log);     // when it closes

#include <QList>
#include <QRect>
#include <QString>

class QWidget;

namespace orrinel {

class DebugLogger;

constexpr double kTwipsPerInch = 1440.0;

// Twips per pixel of the screen a window is on, horizontally and vertically.
double twipsPerPixelX(const QWidget& window);
double twipsPerPixelY(const QWidget& window);

// The rectangle moved and shrunk so that it is visible on one of the screens and no larger than
// it: its title strip must lie on a screen. `screens` are the screens' available areas; `primary`
// is used when the rectangle overlaps none of them.
QRect keepOnScreens(const QRect& rect, const QList<QRect>& screens, const QRect& primary);

void RestoreWindowPlacement(QWidget& window, const QString& settingsFile, DebugLogger& log);
void StoreWindowPlacement(QWidget& window, const QString& settingsFile, DebugLogger& log);

} // namespace orrinel
