/*
 * Forwards each prompt to the wrapped Prompts object, or, while driving_ is set, answers it
 * without showing anything. Each driven method describes the prompt and passes that description
 * with the chosen answer to answered(). answered() formats one line for onAnswered when that
 * callback is set. The method then returns the answer the prompt's default would give.
 */
#include "platform/PromptGate.h"

namespace orrinel {

void PromptGate::answered(const QString& what, const QString& answer) {
    if (onAnswered) onAnswered(QStringLiteral("Automation answered ") + what + QStringLiteral(": ") + answer);
}

void PromptGate::message(const QString& text, const QString& title) {
    // A driven message is never shown: it is logged as not shown and handed to onMessage when set.
    if (!driving_) return inner_.message(text, title);
    answered(QStringLiteral("message \"") + text + QStringLiteral("\""), QStringLiteral("not shown"));
    if (onMessage) onMessage(text);
}

bool PromptGate::question(const QString& text, const QString& title, bool defaultYes) {
    if (!driving_) return inner_.question(text, title, defaultYes);
    // Only an exact text match in implied_ overrides defaultYes.
    const bool yes = implied_.value(text, defaultYes);
    answered(QStringLiteral("question \"") + text + QStringLiteral("\""),
             yes ? QStringLiteral("Yes") : QStringLiteral("No"));
    return yes;
}

std::optional<QString> PromptGate::input(const QString& prompt, const QString& title,
                                         const QString& proposed) {
    if (!driving_) return inner_.input(prompt, title, proposed);
    answered(QStringLiteral("input \"") + prompt + QStringLiteral("\""), proposed);
    return proposed;
}

QString PromptGate::openFileName(const QString& title, const QString& folder, const QString& filter) {
    if (!driving_) return inner_.openFileName(title, folder, filter);
    answered(QStringLiteral("file dialog \"") + title + QStringLiteral("\""), QStringLiteral("cancelled"));
    return QString();
}

QString PromptGate::saveFileName(const QString& title, const QString& folder, const QString& filter) {
    if (!driving_) return inner_.saveFileName(title, folder, filter);
    answered(QStringLiteral("file dialog \"") + title + QStringLiteral("\""), QStringLiteral("cancelled"));
    return QString();
}

std::optional<int> PromptGate::choose(const QString& title, const QString& text, const QStringList& items,
                                      int proposed) {
    if (!driving_) return inner_.choose(title, text, items, proposed);
    // The log shows the proposed item's text when the index is valid and the bare number
    // otherwise; either way the proposed index is returned.
    answered(QStringLiteral("choice \"") + text + QStringLiteral("\""),
             proposed >= 0 && proposed < items.size() ? items.at(proposed) : QString::number(proposed));
    return proposed;
}

std::optional<QString> PromptGate::numberPad(const QString& text, const QString& title) {
    if (!driving_) return inner_.numberPad(text, title);
    answered(QStringLiteral("keypad \"") + title + QStringLiteral("\""), text);
    return text;
}

} // namespace orrinel
