#include "platform/RegionalNumber.h"

#include <QLocale>
#include <cmath>

namespace orrinel {

QString numberToRegional(double value, int significantDigits) {
    if (!std::isfinite(value)) return QStringLiteral("0");
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', significantDigits);
}

QString fixedToRegional(double value, int decimals) {
    if (!std::isfinite(value)) value = 0.0;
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
    double v = locale.toDouble(t, &ok);
    if (!ok) v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace orrinel
