// The focus window's figures and its chart of the last 100 widths.

#include "tools/FocusFigures.h"

#include <gtest/gtest.h>

using namespace orrinel;

namespace {

TEST(FocusFigures, WidthShownLessOnePixelAndStoredTimesTen) {
    EXPECT_EQ(focusWidthText(focusWidth(3.4f)), "2.4");
    EXPECT_EQ(focusChartText(focusWidth(3.4f)), "24");
    EXPECT_EQ(focusWidthText(focusWidth(4.0f)), "3");
    EXPECT_EQ(focusWidthText(focusWidth(3.23456f)), "2.23"); // steady digits, frame after frame
    EXPECT_EQ(focusWidthText(focusWidth(0.0f)), "-1");       // no fit: the library's 0
}

TEST(FocusChart, HoldsTheLast100ValuesAndWrapsToRowOne) {
    FocusChart chart;
    chart.clear();
    EXPECT_EQ(chart.rowCount(), 0);
    for (int i = 1; i <= 100; ++i) {
        chart.add(QString::number(i));
        ASSERT_EQ(chart.rowCount(), i);
        ASSERT_EQ(chart.row(), i);
    }
    chart.add(QStringLiteral("101"));
    EXPECT_EQ(chart.rowCount(), 100);
    EXPECT_EQ(chart.row(), 1);
    EXPECT_EQ(chart.text(1), "101");
    EXPECT_EQ(chart.text(2), "2");
    chart.add(QStringLiteral("102"));
    EXPECT_EQ(chart.row(), 2);
    const std::vector<double> v = chart.values();
    ASSERT_EQ(v.size(), 100u);
    EXPECT_EQ(v[0], 101);
    EXPECT_EQ(v[1], 102);
    EXPECT_EQ(v[99], 100);

    chart.clear(); // the window opens again: an empty chart
    EXPECT_EQ(chart.rowCount(), 0);
    chart.add(QStringLiteral("7"));
    EXPECT_EQ(chart.row(), 1);
    EXPECT_EQ(chart.text(2), "");
}

} // namespace
