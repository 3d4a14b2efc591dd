#pragma once
// The prompts of the demonstration (--demo): nobody is expected to answer, so questions take
// their default answer and messages are printed (and logged) instead of waiting for OK; the
// rest goes to the prompts the program would use anyway.

#include "platform/Prompts.h"

#include <functional>

namespace orrinel {

class DemoPrompts final : public Prompts {
public:
    explicit DemoPrompts(Prompts& inner) : inner_(inner) {}

    // Where messages and questions are told (standard output by default).
    std::function<void(const QString&)> say;

    void message(const QString& text, const QString& title) override;
    bool question(const QString& text, const QString& title, bool defaultYes) override;
    std::optional<QString> input(const QString& prompt, const QString& title, const QString& proposed) override {
        return inner_.input(prompt, title, proposed);
    }
    QString openFileName(const QString& title, const QString& folder, const QString& filter) override {
        return inner_.openFileName(title, folder, filter);
    }
    QString saveFileName(const QString& title, const QString& folder, const QString& filter) override {
        return inner_.saveFileName(title, folder, filter);
    }
    std::optional<int> choose(const QString& title, const QString& text, const QStringList& items,
                              int proposed) override {
        return inner_.choose(title, text, items, proposed);
    }
    void beep() override { inner_.beep(); }
    std::optional<QString> numberPad(const QString& text, const QString& title) override {
        return inner_.numberPad(text, title);
    }

private:
    void tell(const QString& line);
    Prompts& inner_;
};

} // namespace orrinel
