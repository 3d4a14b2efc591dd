/*
 * Builds the splash and about box texts and the splash layout as plain values, with no widgets.
 * splashTexts combines the version constants, the language file's header and the first partner
 * image found in the program folder. In template mode it writes that header before reading it
 * back. splashLayout stacks the optional frames below Frame1 using the top margin as the spacing.
 */
#include "ui/SplashScreen.h"

#include "app/Version.h"
#include "ui/Language.h"

#include <QDir>
#include <QFileInfo>

namespace orrinel {

// The list is built once, and its order is the priority used by the search in splashTexts.
const QList<PartnerBrand>& partnerBrands() {
    static const QList<PartnerBrand> brands = {
        {"partner.gif", "Orrinel partner edition"},
        {"partner1.jpg", "Supplied by your telescope dealer"},
        {"partner2.jpg", "Supplied by your astronomy club"},
    };
    return brands;
}

QString programAuthor() {
    return QStringLiteral("The Orrinel developers");
}

SplashTexts splashTexts(const Language& language, const QString& programFolder) {
    SplashTexts t;
    // For example, version constants 2, 0 and 25 give "Version: 2.0 Rev: 25", with " BETA"
    // appended for a beta release.
    t.lblVersion = QStringLiteral("Version: %1.%2 Rev: %3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionRevision);
    if (kBetaRelease) t.lblVersion += QStringLiteral(" BETA");
    t.lblProductName = QStringLiteral("Orrinel");
    t.lblCompanyProduct = QStringLiteral("Quellmark's");
    t.lblPlatform = QStringLiteral("Linux");

    // The header is written before it is read below, so a template run also reads its own header
    // entries.
    if (language.templateMode()) {
        language.writeTemplate(QStringLiteral("Global"), QStringLiteral("Language"), QStringLiteral("English"));
        language.writeTemplate(QStringLiteral("Global"), QStringLiteral("Author"), programAuthor());
    }
    const QString name = language.readTranslation(QStringLiteral("Global"), QStringLiteral("Language"), 25);
    const QString author = language.readTranslation(QStringLiteral("Global"), QStringLiteral("Author"), 40);
    // Both the language name and the author must be present. If either is empty, showLanguage
    // stays false and the label says no file is used.
    if (name.isEmpty() || author.isEmpty()) {
        t.LabelLanguagefile = QStringLiteral("No languagefile used");
    } else {
        t.showLanguage = true;
        t.LabelLanguagefile =
            QStringLiteral("The '") + name + QStringLiteral("' Languagefile was written by ") + author + u'.';
    }

    for (const PartnerBrand& brand : partnerBrands()) {
        // The file names are plain ASCII literals, so QLatin1String converts them without going
        // through the locale.
        const QString path = QDir(programFolder).filePath(QLatin1String(brand.fileName));
        // The first image that exists wins, and the remaining partners are not checked.
        if (!QFileInfo::exists(path)) continue;
        t.brandImage = path;
        t.LabelBrand = QLatin1String(brand.caption);
        break;
    }
    return t;
}

SplashLayout splashLayout(int frame1Top, int frame1Height, std::optional<int> languageHeight,
                          std::optional<int> brandHeight) {
    SplashLayout l;
    // Worked example: frame1Top 120, frame1Height 1000, languageHeight 300 and no brand. The
    // height starts at 240+1000 = 1240, languageTop is 1240, the height grows to 1240+120+300 =
    // 1660, brandTop stays -1, and the final margin gives 1780.
    l.windowHeight = 2 * frame1Top + frame1Height;
    if (languageHeight) {
        l.languageTop = l.windowHeight;
        l.windowHeight += frame1Top + *languageHeight;
    }
    if (brandHeight) {
        l.brandTop = l.windowHeight;
        l.windowHeight += frame1Top + *brandHeight;
    }
    l.windowHeight += frame1Top;
    return l;
}

AboutTexts aboutTexts(const QString& applicationTitle) {
    AboutTexts a;
    a.caption = QStringLiteral("Info zu ") + applicationTitle;
    a.lblTitle = applicationTitle;
    a.lblVersion = QStringLiteral("Version ") + versionText();
    // The libraries the program links or loads, with their licences; kept in step with
    // scripts/install-deps.sh.
    const QStringList credits = {
        QStringLiteral("- The Qt Project, for Qt 6 (LGPL 3.0; Qt Charts GPL 3.0)"),
        QStringLiteral("- The FreeImage Project, for FreeImage, which saves the pictures (FreeImage Public License)"),
        QStringLiteral("- NASA HEASARC, for CFITSIO, which writes FITS files (CFITSIO licence)"),
        QStringLiteral("- The libusb project, for hidapi, which drives the USB adapters (BSD 3-Clause)"),
        QStringLiteral("- The gPhoto team, for libgphoto2, which controls the camera bulb (LGPL 2.1)"),
        QStringLiteral("- The LinuxTV project, for libv4l2, which reads the webcams (LGPL 2.1)"),
        QStringLiteral("- Everyone who tested the betas and sent feedback"),
    };
    // The description starts with a carriage return, and each credit line is separated by one.
    a.lblDescription = QStringLiteral("\rSpecial thanks to:\r") + credits.join(u'\r');
    a.lblDisclaimer = QStringLiteral("Provided as is, without any warranty: use it at your own risk.");
    return a;
}

} // namespace orrinel
