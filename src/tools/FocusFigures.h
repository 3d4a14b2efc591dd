#pragma once
// The figures of the focus window, as plain values: the width text shown in the "FWHM" box and
// the chart of the last 100 widths.
//
//   focusWidth()      profile width from the image library -> the figure shown (width - 1)
//   focusWidthText()  that figure as the window shows it
//   FocusChart        rows 1..100 of chart values, overwritten from row 1 once full

#include <QString>
#include <array>
#include <vector>

namespace orrinel {

// The focus figure: the library's profile width less one pixel.
inline float focusWidth(float gausshape) {
    return gausshape - 1.0f;
}

// The figure as plain decimal text, at most two decimals (2.4, 2.35, 3), in the regional format.
QString focusWidthText(float width);

// The text a chart row stores for a width: ten times the figure ("24" for 2.4).
QString focusChartText(float width);

class FocusChart {
public:
    static constexpr int kRows = 100;

    // Row count 0: the chart starts empty.
    void clear();
    // Row count up by one until 100; the current row advances, and after row 100 (or past the
    // row count) goes back to 1; the text is stored in the current row.
    void add(const QString& text);

    int rowCount() const { return rowCount_; }
    int row() const { return row_; } // the row written last, 1..100 (0 before the first)
    QString text(int row) const;     // 1..rowCount, "" otherwise
    // The values of rows 1..rowCount in row order (a text that is not a number counts as 0).
    std::vector<double> values() const;

private:
    int rowCount_ = 0;
    int row_ = 0;
    std::array<QString, kRows> rows_;
};

} // namespace orrinel
