#pragma once
// The numeric keypad window (Form14): Text1 and large keys, shown modally by EnterNumber through
// Prompts::numberPad. Its placement is restored and stored, its texts translated, like every
// window's. Enter (also the Return key) hands the text back, Cancel (also Escape) leaves the box
// as it was. The keys take no focus, so the caret and selection of Text1 stay where the user put
// them and digits can be typed too. The keypad opens with the caret after the text and nothing
// selected, so a digit adds to the number; "Clear" starts a new one.
//
//   std::optional<QString> result = runKeypad(ctx, parent, "800", "Focallength Guidescope:");

#include "ui/NumericKeypad.h"

#include <QDialog>
#include <optional>

class QLineEdit;

namespace orrinel {

class AppContext;

class KeypadWindow : public QDialog {
    Q_OBJECT
public:
    explicit KeypadWindow(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

    void Numkey_Click(int digit);
    void CommandClear_Click();

    void setVisible(bool visible) override;

private:
    QLineEdit* text1_;
};

std::optional<QString> runKeypad(AppContext& ctx, QWidget* parent, const QString& text, const QString& title);

} // namespace orrinel
