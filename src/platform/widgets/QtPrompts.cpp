/*
 * Implements Prompts with Qt's static dialog helpers, each shown modal over the window given to
 * setParentWindow. The parent is held in a QPointer, so a window destroyed later leaves the
 * dialogs without a parent rather than with a dangling one.
 */
#include "platform/widgets/QtPrompts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace orrinel {

void QtPrompts::message(const QString& text, const QString& title) {
    // An empty title is replaced by the application name, so no box appears untitled.
    QMessageBox::information(parent_, title.isEmpty() ? QCoreApplication::applicationName() : title, text);
}

bool QtPrompts::question(const QString& text, const QString& title, bool defaultYes) {
    const auto answer = QMessageBox::question(
        parent_, title.isEmpty() ? QCoreApplication::applicationName() : title, text,
        QMessageBox::Yes | QMessageBox::No, defaultYes ? QMessageBox::Yes : QMessageBox::No);
    // Every answer other than Yes counts as false.
    return answer == QMessageBox::Yes;
}

std::optional<QString> QtPrompts::input(const QString& prompt, const QString& title,
                                        const QString& proposed) {
    bool ok = false;
    // ok stays false when the dialog is cancelled; that case becomes nullopt, so an accepted empty
    // text is still a text.
    const QString text = QInputDialog::getText(parent_, title, prompt, QLineEdit::Normal, proposed, &ok);
    if (!ok) return std::nullopt;
    return text;
}

// Qt returns an empty string when the dialog is cancelled, which matches the Prompts contract.
QString QtPrompts::openFileName(const QString& title, const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(parent_, title, folder, filter);
}

QString QtPrompts::saveFileName(const QString& title, const QString& folder, const QString& filter) {
    return QFileDialog::getSaveFileName(parent_, title, folder, filter);
}

std::optional<int> QtPrompts::choose(const QString& title, const QString& text, const QStringList& items,
                                     int proposed) {
    bool ok = false;
    // The list is not editable (false), so the returned text is one of the items and indexOf maps
    // it back to its position. With duplicate texts, the first match's index is returned.
    const QString item = QInputDialog::getItem(parent_, title, text, items, proposed, false, &ok);
    if (!ok) return std::nullopt;
    return static_cast<int>(items.indexOf(item));
}

void QtPrompts::beep() {
    QApplication::beep();
}

std::optional<QString> QtPrompts::numberPad(const QString& text, const QString& title) {
    // Uses the keypad installed by setNumberPad when there is one, else the base Prompts
    // behaviour.
    return numberPad_ ? numberPad_(text, title) : Prompts::numberPad(text, title);
}

} // namespace orrinel
