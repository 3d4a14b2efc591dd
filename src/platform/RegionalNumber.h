#pragma once
// Decimal numbers in the user's regional format, as settings files store them.
//
// Values are written with the locale's decimal separator and no group separators, with up to
// seven significant digits (a single-precision value's worth), so "5.6" stays "5.6" and a
// decimal-comma locale writes "5,6". Reading accepts the locale's own format first and falls
// back to the C format, so a file written under another locale still reads sensibly. No
// settings value uses digit grouping, so a group separator is never taken as one: under a
// decimal-comma locale "0.125" is 0.125 (not 125), and under a decimal-point locale a lone comma
// is the decimal comma of a file written elsewhere ("1,500" is 1.5, not 1500).
// The locale is QLocale() (the application default, normally the system locale).

#include <QString>
#include <optional>

namespace orrinel {

QString numberToRegional(double value, int significantDigits = 7);
// A fixed pattern such as "0.00" (decimals = 2) in the regional format, for figures shown in
// windows: no group separators, and a value that rounds to zero shows without a minus sign.
QString fixedToRegional(double value, int decimals);
std::optional<double> regionalToNumber(const QString& text);

} // namespace orrinel
