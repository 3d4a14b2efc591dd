/*
 * Resolves display texts from language.lng in the configured folder and, in template mode, records
 * the built-in defaults in template.lng; with no folder set, each lookup returns its default and
 * nothing is written.
 */
#include "ui/Language.h"

#include "platform/ProfileFile.h"

#include <QDir>

namespace orrinel {

QString Language::languageFile() const {
    return QDir(folder_).filePath(QStringLiteral("language.lng"));
}

QString Language::templateFile() const {
    return QDir(folder_).filePath(QStringLiteral("template.lng"));
}

QString Language::GetLanguageText(const QString& section, const QString& key,
                                  const QString& defaultText) const {
    if (folder_.isEmpty()) return defaultText;
    writeTemplate(section, key, defaultText);
    const QString text = ProfileFile::readString(section, key, defaultText, kTextLimit, languageFile());
    // An empty value in the file counts as missing, so the built-in text is returned.
    return text.isEmpty() ? defaultText : text;
}

QString Language::readTranslation(const QString& section, const QString& key, int limit) const {
    if (folder_.isEmpty()) return QString();
    return ProfileFile::readString(section, key, QString(), limit, languageFile());
}

bool Language::writeTemplate(const QString& section, const QString& key, const QString& text) const {
    if (!templateMode_ || folder_.isEmpty()) return false;
    // Status texts are asked for many times a minute; rewrite the template only when it changes.
    const QString file = templateFile();
    const QString sentinel = QStringLiteral("\x01");
    const int limit = static_cast<int>(text.size()) + 2;
    // The sentinel comes back when the key is absent, so it differs from the text and forces a
    // write; a limit of the text length plus 2 lets a longer stored value come back with one extra
    // character, so it also compares unequal.
    if (ProfileFile::readString(section, key, sentinel, limit, file) == text) return true;
    return ProfileFile::writeString(section, key, text, templateFile());
}

} // namespace orrinel
