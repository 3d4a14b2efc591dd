#pragma once
// Gives a window its designed place before the stored one is restored: its layout's natural
// size, centred over the window that opens it (or on the screen). RestoreWindowPlacement then
// moves it where the user left it, and a window opened for the first time appears where a user
// expects a dialog.
//
//   placeAsDesigned(dialog, parentWindow);
//   RestoreWindowPlacement(dialog, ctx.paths.SettingsFilePath, ctx.log);

class QWidget;

namespace orrinel {

void placeAsDesigned(QWidget& window, const QWidget* over);

} // namespace orrinel
