/*
 * Builds the keypad dialog and runs it modally. The digit keys and Clear pass Text1's state to the
 * Numkey_Click and CommandClear_Click functions of NumericKeypad and write back what they return.
 * Enter accepts and Cancel rejects. runKeypad places, restores, translates and titles the dialog
 * before exec, and stores its placement afterwards.
 */
#include "ui/widgets/KeypadWindow.h"

#include "app/AppContext.h"
#include "ui/widgets/ApplyLanguage.h"
#include "ui/widgets/DesignedPlacement.h"
#include "ui/widgets/WindowPlacement.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

namespace orrinel {
namespace {

// About 1335 x 735 twips: big enough to hit with a gloved finger on a touch screen at night.
constexpr int kKeyWidth = 89;
constexpr int kKeyHeight = 49;

// Keys take no focus and never become the default, so the caret stays in Text1 and only Enter
// answers the Return key.
QPushButton* key(QWidget* parent, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setMinimumSize(kKeyWidth, kKeyHeight);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
    QFont f = b->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    b->setFont(f);
    return b;
}

} // namespace

KeypadWindow::KeypadWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form14"));
    // With no close-button hint, the title bar offers no close box, and the dialog ends through
    // Enter, Cancel, Return or Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* grid = new QGridLayout(this);
    text1_ = new QLineEdit(QStringLiteral("0"), this);
    text1_->setObjectName(QStringLiteral("Text1"));
    QFont f = text1_->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    text1_->setFont(f);
    text1_->setAlignment(Qt::AlignRight);
    grid->addWidget(text1_, 0, 0, 1, 3);
    for (int digit = 1; digit <= 9; ++digit) {
        QPushButton* b = key(this, QStringLiteral("Numkey-%1").arg(digit), QString::number(digit));
        // Digits fill rows 1 to 3 in threes: 7 goes to row 3, column 0, since (7-1)/3 = 2 and
        // (7-1)%3 = 0.
        grid->addWidget(b, 1 + (digit - 1) / 3, (digit - 1) % 3);
        connect(b, &QPushButton::clicked, this, [this, digit] { Numkey_Click(digit); });
    }
    QPushButton* clear = key(this, QStringLiteral("CommandClear"), QStringLiteral("Clear"));
    grid->addWidget(clear, 4, 0);
    connect(clear, &QPushButton::clicked, this, &KeypadWindow::CommandClear_Click);
    QPushButton* zero = key(this, QStringLiteral("Numkey-0"), QStringLiteral("0"));
    grid->addWidget(zero, 4, 1);
    connect(zero, &QPushButton::clicked, this, [this] { Numkey_Click(0); });
    QPushButton* cancel = key(this, QStringLiteral("CommandCancel"), QStringLiteral("Cancel"));
    grid->addWidget(cancel, 5, 1);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QPushButton* enter = key(this, QStringLiteral("CommandEnter"), QStringLiteral("Enter"));
    enter->setDefault(true);
    grid->addWidget(enter, 5, 2);
    connect(enter, &QPushButton::clicked, this, &QDialog::accept);
    text1_->setFocus();
}

void KeypadWindow::setVisible(bool visible) {
    QDialog::setVisible(visible);
    // A dialog being shown hands its focus widget a tab focus, which selects a line edit's whole
    // text; the keypad starts with the caret after the text instead.
    if (visible) {
        text1_->deselect();
        text1_->end(false);
    }
}

void KeypadWindow::setText(const QString& text) {
    text1_->setText(text);
}

QString KeypadWindow::text() const {
    return text1_->text();
}

void KeypadWindow::Numkey_Click(int digit) {
    // The text, caret, selection start and selection length are packed so the new state is
    // computed apart from the widget; only the text and caret come back.
    KeypadText state{text1_->text(), text1_->cursorPosition(), text1_->selectionStart(),
                     static_cast<int>(text1_->selectedText().size())};
    state = orrinel::Numkey_Click(state, digit);
    text1_->setText(state.text);
    text1_->setCursorPosition(state.cursor);
    // Focus returns to Text1 so digits typed on the keyboard keep landing there.
    text1_->setFocus();
}

void KeypadWindow::CommandClear_Click() {
    text1_->setText(orrinel::CommandClear_Click().text);
    text1_->setFocus();
}

std::optional<QString> runKeypad(AppContext& ctx, QWidget* parent, const QString& text, const QString& title) {
    KeypadWindow keypad(parent);
    // The designed place comes first and the stored one second, so a stored place wins, while a
    // first opening is still centred over the parent.
    placeAsDesigned(keypad, parent);
    RestoreWindowPlacement(keypad, ctx.paths.SettingsFilePath, ctx.log);
    ApplyLanguage(keypad, ctx.language, ctx.log, ctx.prompts);
    keypad.setText(text);
    keypad.setWindowTitle(title);
    const bool entered = keypad.exec() == QDialog::Accepted;
    // The placement is stored whether the user entered or cancelled, so the next keypad opens
    // where this one was left.
    StoreWindowPlacement(keypad, ctx.paths.SettingsFilePath, ctx.log);
    // Cancel gives no value, so the caller keeps its old text.
    if (!entered) return std::nullopt;
    return keypad.text();
}

} // namespace orrinel
