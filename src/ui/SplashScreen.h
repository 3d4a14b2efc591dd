#pragma once
// The splash screen (frmSplash) shown while the program starts, and the about box (frmAbout) of
// the Help menu: their texts and the splash's layout, as plain values.
//
//   SplashTexts t = splashTexts(ctx.language, ctx.paths.programFolder);   // also writes the
//                                                                          // template header
//   SplashLayout l = splashLayout(frame1Top, frame1Height, languageHeight, brandHeight);
//   AboutTexts a = aboutTexts();
//
// The splash closes at the first of: 6 seconds, a click on it, any key.

#include <QString>
#include <QStringList>
#include <optional>

namespace orrinel {

class Language;

inline constexpr int kSplashMilliseconds = 6000;

struct SplashTexts {
    QString lblCompanyProduct; // "Quellmark's"
    QString lblProductName;    // "Orrinel"
    QString lblPlatform;       // the desktop the program runs on
    QString lblVersion;        // "Version: 2.0 Rev: 25 BETA"
    bool showLanguage = false; // a language file names its language and its translator
    QString LabelLanguagefile;
    QString brandImage;        // the partner image found in the program folder, "" when none
    QString LabelBrand;        // the partner's caption line
};

// A partner edition's image, looked for in the program folder in this order; the first found
// is shown with its caption line.
struct PartnerBrand {
    const char* fileName;
    const char* caption;
};
const QList<PartnerBrand>& partnerBrands();

// The splash's texts. In template mode it first writes the template header (the language name
// "English" and the author) to template.lng.
SplashTexts splashTexts(const Language& language, const QString& programFolder);

// Vertical layout of the splash: Frame1 at the top margin, then the language frame and the brand
// frame when shown, each one margin below the window height reached so far; the window ends
// with one more margin.
struct SplashLayout {
    int windowHeight = 0;
    int languageTop = -1; // -1: frame hidden
    int brandTop = -1;
};
SplashLayout splashLayout(int frame1Top, int frame1Height, std::optional<int> languageHeight,
                          std::optional<int> brandHeight);

// The built-in author, written to the language template's header.
QString programAuthor();

struct AboutTexts {
    QString caption;        // "Info zu Orrinel"
    QString lblTitle;       // "Orrinel"
    QString lblVersion;     // "Version 2.0.25"
    QString lblDescription; // the credits: lines separated by carriage returns
    QString lblDisclaimer;
};
AboutTexts aboutTexts(const QString& applicationTitle = QStringLiteral("Orrinel"));

} // namespace orrinel
