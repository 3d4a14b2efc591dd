/*
 * Provides two prompt back-ends that show no dialogs. HeadlessPrompts writes one line per prompt
 * to standard output and answers with the default: defaultYes, the proposed text or index, the
 * keypad text unchanged, or a cancelled file dialog. ScriptedPrompts records every prompt, beeps
 * included, and answers from a queue of prepared answers. It falls back to the same defaults when
 * the queue is empty or the next answer does not fit the prompt.
 */
#include "platform/Prompts.h"

#include <cstdio>

namespace orrinel {
namespace {
// Builds "[kind] title: text", leaving out the title part when it is empty; CRs are removed and
// each LF becomes " / ", so a multi-line text stays on one output line, which is flushed at once.
void echo(const char* kind, const QString& title, const QString& text) {
    QString line = QStringLiteral("[%1] ").arg(QLatin1String(kind));
    if (!title.isEmpty()) line += title + QStringLiteral(": ");
    line += QString(text).replace(u'\r', QString()).replace(u'\n', QStringLiteral(" / "));
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}
} // namespace

void HeadlessPrompts::message(const QString& text, const QString& title) {
    echo("message", title, text);
}

bool HeadlessPrompts::question(const QString& text, const QString& title, bool defaultYes) {
    echo(defaultYes ? "question, answered Yes" : "question, answered No", title, text);
    return defaultYes;
}

std::optional<QString> HeadlessPrompts::input(const QString& prompt, const QString& title,
                                              const QString& proposed) {
    echo("input, answered with the proposal", title, prompt + QStringLiteral(" [") + proposed + u']');
    return proposed;
}

QString HeadlessPrompts::openFileName(const QString& title, const QString&, const QString&) {
    echo("open file, cancelled", title, QString());
    return QString();
}

QString HeadlessPrompts::saveFileName(const QString& title, const QString&, const QString&) {
    echo("save file, cancelled", title, QString());
    return QString();
}

std::optional<int> HeadlessPrompts::choose(const QString& title, const QString& text,
                                           const QStringList& items, int proposed) {
    // QStringList::value gives an empty string for an out-of-range index, so the echo shows []
    // while the proposed index is still returned.
    echo("choice, answered with the proposal", title,
         text + QStringLiteral(" [") + items.value(proposed) + u']');
    return proposed;
}

void HeadlessPrompts::beep() {}

// In the base class, the keypad returns its starting text unchanged.
std::optional<QString> Prompts::numberPad(const QString& text, const QString&) {
    return text;
}

std::optional<QString> HeadlessPrompts::numberPad(const QString& text, const QString& title) {
    echo("keypad, entered unchanged", title, text);
    return text;
}

// Answers are consumed in order, one per prompt that can take one; message and beep consume none.
std::optional<ScriptedPrompts::Answer> ScriptedPrompts::next() {
    if (script_.empty()) return std::nullopt;
    Answer a = script_.front();
    script_.pop_front();
    return a;
}

void ScriptedPrompts::message(const QString& text, const QString& title) {
    records_.push_back({Kind::Message, title, text});
}

bool ScriptedPrompts::question(const QString& text, const QString& title, bool defaultYes) {
    records_.push_back({Kind::Question, title, text});
    // The popped answer is consumed even when it is not YesNo; defaultYes is then returned and the
    // next prompt gets the following answer.
    if (auto a = next())
        if (a->kind == Answer::Kind::YesNo) return a->yes;
    return defaultYes;
}

std::optional<QString> ScriptedPrompts::input(const QString& prompt, const QString& title,
                                              const QString& proposed) {
    records_.push_back({Kind::Input, title, prompt});
    if (auto a = next()) {
        if (a->kind == Answer::Kind::Text) return a->text;
        // Cancel maps to nullopt; a YesNo or Index answer here is discarded and the proposal
        // returned.
        if (a->kind == Answer::Kind::Cancel) return std::nullopt;
    }
    return proposed;
}

QString ScriptedPrompts::openFileName(const QString& title, const QString&, const QString&) {
    records_.push_back({Kind::OpenFile, title, QString()});
    // Only a Text answer gives a file name; anything else, Cancel included, reads as a cancelled
    // dialog, which is an empty string.
    if (auto a = next())
        if (a->kind == Answer::Kind::Text) return a->text;
    return QString();
}

QString ScriptedPrompts::saveFileName(const QString& title, const QString&, const QString&) {
    records_.push_back({Kind::SaveFile, title, QString()});
    if (auto a = next())
        if (a->kind == Answer::Kind::Text) return a->text;
    return QString();
}

std::optional<int> ScriptedPrompts::choose(const QString& title, const QString& text, const QStringList&,
                                           int proposed) {
    records_.push_back({Kind::Choose, title, text});
    if (auto a = next()) {
        if (a->kind == Answer::Kind::Index) return a->index;
        if (a->kind == Answer::Kind::Cancel) return std::nullopt;
    }
    return proposed;
}

void ScriptedPrompts::beep() {
    records_.push_back({Kind::Beep, QString(), QString()});
}

std::optional<QString> ScriptedPrompts::numberPad(const QString& text, const QString& title) {
    records_.push_back({Kind::NumberPad, title, text});
    if (auto a = next()) {
        if (a->kind == Answer::Kind::Text) return a->text;
        if (a->kind == Answer::Kind::Cancel) return std::nullopt;
    }
    return text;
}

QStringList ScriptedPrompts::messages() const {
    QStringList out;
    for (const Record& r : records_)
        if (r.kind == Kind::Message) out << r.text;
    return out;
}

int ScriptedPrompts::beeps() const {
    int n = 0;
    for (const Record& r : records_)
        if (r.kind == Kind::Beep) ++n;
    return n;
}

} // namespace orrinel
