/*
 * Converts between doubles and locale text with group separators always off. Writing uses
 * QLocale(); reading tries that locale, then the C locale, then a lone comma read as a decimal
 * point.
 */
#include "platform/RegionalNumber.h"

#include <QLocale>
#include <cmath>

namespace orrinel {

QString numberToRegional(double value, int significantDigits) {
    // NaN and infinities are written as "0" rather than as the locale's nan or inf text.
    if (!std::isfinite(value)) return QStringLiteral("0");
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', significantDigits);
}

QString fixedToRegional(double value, int decimals) {
    if (!std::isfinite(value)) value = 0.0;
    // With decimals = 2, unit is 0.005, so -0.004 becomes 0.0 and shows as "0.00", not "-0.00".
    const double unit = std::pow(10.0, -decimals) / 2.0;
    if (std::fabs(value) < unit) value = 0.0;
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

std::optional<double> regionalToNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    double v = locale.toDouble(t, &ok);
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    // The C locale is the second try, so "2.5" still reads under a decimal-comma locale.
    if (!ok) v = c.toDouble(t, &ok);
    // A decimal comma in a file from a decimal-comma machine, read under a decimal-point locale.
    if (!ok && t.count(u',') == 1 && !t.contains(u'.')) v = c.toDouble(QString(t).replace(u',', u'.'), &ok);
    // An overflowing text that parses to infinity is refused like unparsable text.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace orrinel
