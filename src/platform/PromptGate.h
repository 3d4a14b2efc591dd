#pragma once
// The prompts every engine uses (AppContext::prompts): passes each prompt on to the real ones,
// except while an automation client drives the program. Then nothing modal may wait for a
// person, so each prompt takes the answer the client's request implies: a question its default
// button (or the answer set for its text), an input box its proposed text, a choice its proposed
// entry, a keypad its text unchanged, a file dialog a cancel; a message box is not shown. Every
// such answer is reported through onAnswered (the debug log), and each message through
// onMessage (an alert to the clients).

#include "platform/Prompts.h"

#include <QHash>
#include <functional>

namespace orrinel {

class PromptGate final : public Prompts {
public:
    explicit PromptGate(Prompts& inner) : inner_(inner) {}

    // While driving, prompts are answered here instead of shown.
    void setDriving(bool on) { driving_ = on; }
    bool driving() const { return driving_; }
    // The answer a question with exactly this text takes while driving (else its default).
    void setImpliedAnswer(const QString& questionText, bool yes) { implied_[questionText] = yes; }

    std::function<void(const QString& line)> onAnswered;
    std::function<void(const QString& text)> onMessage;

    void message(const QString& text, const QString& title) override;
    bool question(const QString& text, const QString& title, bool defaultYes) override;
    std::optional<QString> input(const QString& prompt, const QString& title,
                                 const QString& proposed) override;
    QString openFileName(const QString& title, const QString& folder, const QString& filter) override;
    QString saveFileName(const QString& title, const QString& folder, const QString& filter) override;
    std::optional<int> choose(const QString& title, const QString& text, const QStringList& items,
                              int proposed) override;
    void beep() override { inner_.beep(); }
    std::optional<QString> numberPad(const QString& text, const QString& title) override;

private:
    void answered(const QString& what, const QString& answer);

    Prompts& inner_;
    bool driving_ = false;
    QHash<QString, bool> implied_;
};

} // namespace orrinel
