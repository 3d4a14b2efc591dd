#pragma once
// Text lookup in the language file. Every text the user sees comes from here, with the English
// text as default. (The language-file reader and template mode arrive with the language issue;
// until then every lookup returns its default.)

#include <QString>

namespace orrinel {

class Language {
public:
    // The folder holding language.lng and template.lng (the settings folder).
    void setFolder(const QString& folder) { folder_ = folder; }
    QString folder() const { return folder_; }
    void setTemplateMode(bool on) { templateMode_ = on; }
    bool templateMode() const { return templateMode_; }

    QString GetLanguageText(const QString& section, const QString& key, const QString& defaultText) const;

private:
    QString folder_;
    bool templateMode_ = false;
};

} // namespace orrinel
