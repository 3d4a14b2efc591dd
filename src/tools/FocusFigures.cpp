#include "tools/FocusFigures.h"

#include "platform/RegionalNumber.h"

#include <cmath>

namespace orrinel {

QString focusWidthText(float width) {
    if (!std::isfinite(width)) return QStringLiteral("0");
    // Seven significant digits of a single-precision value would flicker in their last places on
    // every frame; two decimals are what the eye can follow.
    return numberToRegional(std::round(static_cast<double>(width) * 100.0) / 100.0);
}

QString focusChartText(float width) {
    return numberToRegional(static_cast<double>(width * 10.0f));
}

void FocusChart::clear() {
    rowCount_ = 0;
    row_ = 0;
    rows_.fill(QString());
}

void FocusChart::add(const QString& text) {
    if (rowCount_ < kRows) ++rowCount_;
    if (row_ < kRows && row_ < rowCount_)
        ++row_;
    else
        row_ = 1;
    rows_[static_cast<std::size_t>(row_ - 1)] = text;
}

QString FocusChart::text(int row) const {
    if (row < 1 || row > rowCount_) return QString();
    return rows_[static_cast<std::size_t>(row - 1)];
}

std::vector<double> FocusChart::values() const {
    std::vector<double> out;
    out.reserve(static_cast<std::size_t>(rowCount_));
    for (int r = 1; r <= rowCount_; ++r)
        out.push_back(regionalToNumber(text(r)).value_or(0.0));
    return out;
}

} // namespace orrinel
