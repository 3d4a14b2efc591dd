#pragma once
// A figure an observer reads from a step away in the dark: large bold digits, light red on
// black (red light keeps the eyes adapted to the night), right-aligned in a fixed width so the
// digits do not jump from frame to frame.

#include <QLabel>

namespace orrinel {

QLabel* nightFigure(QWidget* parent, const QString& name, int pointSize, const QString& widest);

} // namespace orrinel
