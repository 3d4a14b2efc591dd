#pragma once
// The on-screen numeric keypad (Form14): numeric boxes can be filled with the mouse alone. A
// double-click on such a box calls EnterNumber, which shows the keypad on a copy of the box's
// text (Text1) and writes the result back. The keypad itself does not check the number; the
// box's own check runs when the focus later leaves it.
//
// Keys: a digit replaces the selection of Text1 or is inserted at the caret; "Clear" empties
// Text1; "Enter" ends the keypad and the text goes back into the box; "Cancel" (and Escape) ends
// it leaving the box as it was. There is no key for a decimal separator or a sign: those are typed.
//
//   EnterNumber(ctx.form1, "TextMovetime", "Slewtime", ctx.prompts);

#include <QString>

namespace orrinel {

class ControlModel;
class Prompts;

// Text1 with its caret and selection (start -1: nothing selected).
struct KeypadText {
    QString text;
    int cursor = 0;
    int selectionStart = -1;
    int selectionLength = 0;
    bool operator==(const KeypadText&) const = default;
};

// A digit key: the digit replaces the selection, or is inserted at the caret; the caret follows it.
KeypadText Numkey_Click(const KeypadText& state, int digit);
// "Clear".
KeypadText CommandClear_Click();

// Runs the keypad on the text of `box` in `controls`, captioned `title`; Enter writes the result
// back, Cancel leaves the box as it was. Returns true when the box was written.
bool EnterNumber(ControlModel& controls, const QString& box, const QString& title, Prompts& prompts);

} // namespace orrinel
