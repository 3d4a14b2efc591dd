/*
 * Answers the demonstration's prompts without waiting: messages and questions become one line,
 * "title: text", which goes to say or else to standard output, and each question returns its
 * default answer.
 */
#include "app/DemoPrompts.h"

#include <cstdio>

namespace orrinel {

void DemoPrompts::tell(const QString& line) {
    if (say) {
        say(line);
        return;
    }
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

void DemoPrompts::message(const QString& text, const QString& title) {
    tell((title.isEmpty() ? QString() : title + QStringLiteral(": ")) + text);
}

bool DemoPrompts::question(const QString& text, const QString& title, bool defaultYes) {
    tell((title.isEmpty() ? QString() : title + QStringLiteral(": ")) + text +
         (defaultYes ? QStringLiteral(" Yes") : QStringLiteral(" No")));
    return defaultYes;
}

} // namespace orrinel
