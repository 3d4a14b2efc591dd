/*
 * Editing steps of the on-screen numeric keypad and the call that runs it on a box. The digit and
 * Clear keys map one KeypadText state to the next without touching any widget. EnterNumber gives
 * the box's current text to the prompt and writes back only a confirmed result.
 */
#include "ui/NumericKeypad.h"

#include "platform/Prompts.h"
#include "ui/ControlModel.h"

#include <algorithm>

namespace orrinel {

KeypadText Numkey_Click(const KeypadText& state, int digit) {
    // Out-of-range digits are clamped rather than rejected: 12 becomes "9" and -1 becomes "0".
    const QString key = QString::number(std::clamp(digit, 0, 9));
    KeypadText next = state;
    const int size = static_cast<int>(state.text.size());
    if (state.selectionStart >= 0 && state.selectionLength > 0) {
        const int start = std::clamp(state.selectionStart, 0, size);
        // The selection is trimmed to the text that exists: with "1234", start 2 and length 5, the
        // length becomes 2, so the key replaces "34".
        const int length = std::clamp(state.selectionLength, 0, size - start);
        next.text = state.text.left(start) + key + state.text.mid(start + length);
        next.cursor = start + 1;
    } else {
        const int at = std::clamp(state.cursor, 0, size);
        next.text = state.text.left(at) + key + state.text.mid(at);
        next.cursor = at + 1;
    }
    // The selection is dropped after every key, so the next digit is inserted at the caret instead
    // of replacing again.
    next.selectionStart = -1;
    next.selectionLength = 0;
    return next;
}

KeypadText CommandClear_Click() {
    return KeypadText{};
}

bool EnterNumber(ControlModel& controls, const QString& box, const QString& title, Prompts& prompts) {
    const std::optional<QString> edited = prompts.numberPad(controls.text(box), title);
    // An empty optional means the keypad was cancelled, and the box is not touched.
    if (!edited) return false;
    controls.setText(box, *edited);
    return true;
}

} // namespace orrinel
