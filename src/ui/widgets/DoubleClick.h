#pragma once
// Calls a function when a widget is double-clicked (the double-click itself then goes no further),
// for the numeric boxes that open the keypad.
//
//   onDoubleClick(textStack, [&] { EnterNumber(ctx.form1, "TextStack", "Stack pictures", ctx.prompts); });

#include <functional>

class QWidget;

namespace orrinel {

void onDoubleClick(QWidget* widget, std::function<void()> action);

} // namespace orrinel
