#pragma once
// The main window's manual move controls wired to the correction executor: the four move buttons
// Movement(0..3), the focus buttons, the move-time and focus-time boxes (leaving a box with a time
// outside 10..32767 ms is refused: the focus stays in it), and the Telescope menu's inversion
// entries and plug-in setup.

class QWidget;

namespace orrinel {

class AppContext;

void bindMoveControls(QWidget& mainWindow, AppContext& ctx);

} // namespace orrinel
