#pragma once
// Every modal interaction with the user goes through Prompts: message boxes, yes/no questions,
// input boxes, file dialogs, choice lists and the warning beep. The application uses Qt dialogs
// (QtPrompts); without a display HeadlessPrompts echoes each text to standard output and takes
// the default answer; tests use ScriptedPrompts, which records every text and answers from a
// script.

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

namespace orrinel {

class Prompts {
public:
    virtual ~Prompts() = default;
    // A message box with an OK button.
    virtual void message(const QString& text, const QString& title = QString()) = 0;
    // A Yes/No question; the default button answers when nobody can click.
    virtual bool question(const QString& text, const QString& title, bool defaultYes) = 0;
    // A one-line input box; nullopt when cancelled.
    virtual std::optional<QString> input(const QString& prompt, const QString& title,
                                         const QString& proposed) = 0;
    // File dialogs; an empty text when cancelled. filter uses Qt's "Name (*.ext)" syntax.
    virtual QString openFileName(const QString& title, const QString& folder, const QString& filter) = 0;
    virtual QString saveFileName(const QString& title, const QString& folder, const QString& filter) = 0;
    // A list to choose one entry from; nullopt when cancelled.
    virtual std::optional<int> choose(const QString& title, const QString& text, const QStringList& items,
                                      int proposed) = 0;
    // The short system sound of a question-type message.
    virtual void beep() = 0;
    // The on-screen numeric keypad (Form14) on a box's text, captioned `title`: the edited text,
    // or nullopt when the keypad was cancelled. Where no keypad can be shown, Enter is taken at
    // once and the text comes back unchanged.
    virtual std::optional<QString> numberPad(const QString& text, const QString& title);
};

// No display: texts go to standard output, every prompt takes its default answer.
class HeadlessPrompts final : public Prompts {
public:
    void message(const QString& text, const QString& title) override;
    bool question(const QString& text, const QString& title, bool defaultYes) override;
    std::optional<QString> input(const QString& prompt, const QString& title,
                                 const QString& proposed) override;
    QString openFileName(const QString& title, const QString& folder, const QString& filter) override;
    QString saveFileName(const QString& title, const QString& folder, const QString& filter) override;
    std::optional<int> choose(const QString& title, const QString& text, const QStringList& items,
                              int proposed) override;
    void beep() override;
    std::optional<QString> numberPad(const QString& text, const QString& title) override;
};

// For tests: records every prompt; answers come from a queue (or the default when it is empty).
class ScriptedPrompts final : public Prompts {
public:
    enum class Kind { Message, Question, Input, OpenFile, SaveFile, Choose, Beep, NumberPad };
    struct Record {
        Kind kind;
        QString title;
        QString text;
    };
    // A scripted answer: Yes/No, a text, a list index, or a cancel (std::nullopt).
    struct Answer {
        enum class Kind { YesNo, Text, Index, Cancel } kind;
        bool yes = false;
        QString text;
        int index = 0;
        Answer(bool b) : kind(Kind::YesNo), yes(b) {}
        Answer(const QString& t) : kind(Kind::Text), text(t) {}
        Answer(const char* t) : kind(Kind::Text), text(QString::fromUtf8(t)) {}
        Answer(int i) : kind(Kind::Index), index(i) {}
        Answer(std::nullopt_t) : kind(Kind::Cancel) {}
    };

    void message(const QString& text, const QString& title) override;
    bool question(const QString& text, const QString& title, bool defaultYes) override;
    std::optional<QString> input(const QString& prompt, const QString& title,
                                 const QString& proposed) override;
    QString openFileName(const QString& title, const QString& folder, const QString& filter) override;
    QString saveFileName(const QString& title, const QString& folder, const QString& filter) override;
    std::optional<int> choose(const QString& title, const QString& text, const QStringList& items,
                              int proposed) override;
    void beep() override;
    // Recorded with the box's text; a scripted text is the keypad's result, a cancel gives nullopt.
    std::optional<QString> numberPad(const QString& text, const QString& title) override;

    void answer(Answer a) { script_.push_back(std::move(a)); }
    const std::vector<Record>& records() const { return records_; }
    // Texts of the message boxes shown so far, in order.
    QStringList messages() const;
    int beeps() const;
    void clear() { records_.clear(); }

private:
    std::optional<Answer> next();
    std::vector<Record> records_;
    std::deque<Answer> script_;
};

} // namespace orrinel
