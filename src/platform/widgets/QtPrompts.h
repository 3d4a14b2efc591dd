#pragma once
// Prompts shown as Qt dialogs over the main window.

#include "platform/Prompts.h"

#include <QPointer>
#include <QWidget>
#include <functional>

namespace orrinel {

class QtPrompts final : public Prompts {
public:
    void setParentWindow(QWidget* parent) { parent_ = parent; }
    void message(const QString& text, const QString& title) override;
    bool question(const QString& text, const QString& title, bool defaultYes) override;
    std::optional<QString> input(const QString& prompt, const QString& title,
                                 const QString& proposed) override;
    QString openFileName(const QString& title, const QString& folder, const QString& filter) override;
    QString saveFileName(const QString& title, const QString& folder, const QString& filter) override;
    std::optional<int> choose(const QString& title, const QString& text, const QStringList& items,
                              int proposed) override;
    void beep() override;
    // The keypad window is built by the user-interface side, which knows the language and the
    // window placement; until it is installed the text comes back unchanged.
    using NumberPad = std::function<std::optional<QString>(const QString& text, const QString& title)>;
    void setNumberPad(NumberPad pad) { numberPad_ = std::move(pad); }
    std::optional<QString> numberPad(const QString& text, const QString& title) override;

private:
    QPointer<QWidget> parent_;
    NumberPad numberPad_;
};

} // namespace orrinel
