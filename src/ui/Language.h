#pragma once
// Text lookup in the language file. Every text the user sees can be replaced from language.lng in
// the settings folder without changing the program: messages, status texts and run-time tooltips
// are looked up by GetLanguageText each time they are shown, with the built-in English text as
// default; window texts are replaced once when a window loads (ApplyLanguage).
//
// Template mode (settings.ini [DEBUG] TEMPLATE non-zero) writes every built-in text that is asked
// for into template.lng, so a translator gets a complete, correctly keyed file to translate.
//
// Both files are INI files read and written through ProfileFile (each line UTF-8, or Windows-1252
// for lines that come from Windows). A missing file, section or key, or an empty value, keeps the
// built-in text.

#include <QString>

namespace orrinel {

class Language {
public:
    // Read limits (characters) of the language file.
    static constexpr int kTextLimit = 250;    // Commands texts and tooltips
    static constexpr int kCaptionLimit = 100; // window, control and tab captions

    // The folder holding language.lng and template.lng (the settings folder).
    void setFolder(const QString& folder) { folder_ = folder; }
    QString folder() const { return folder_; }
    void setTemplateMode(bool on) { templateMode_ = on; }
    bool templateMode() const { return templateMode_; }

    QString languageFile() const;
    QString templateFile() const;

    // The translation of section/key, or defaultText when there is none. In template mode the
    // default is written to the template first (every time, so the template follows the program).
    QString GetLanguageText(const QString& section, const QString& key, const QString& defaultText) const;

    // The raw value of section/key in language.lng, at most limit - 1 characters; "" when missing.
    QString readTranslation(const QString& section, const QString& key, int limit) const;
    // Writes a built-in text to template.lng (template mode only; a no-op otherwise). A template
    // that cannot be written is not an error for the program: the caller goes on.
    bool writeTemplate(const QString& section, const QString& key, const QString& text) const;

private:
    QString folder_;
    bool templateMode_ = false;
};

} // namespace orrinel
