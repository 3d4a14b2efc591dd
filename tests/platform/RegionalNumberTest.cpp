#include "platform/RegionalNumber.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace orrinel;

namespace {

class LocaleGuard {
public:
    explicit LocaleGuard(const QLocale& l) { QLocale::setDefault(l); }
    ~LocaleGuard() { QLocale::setDefault(QLocale::c()); }
};

TEST(RegionalNumber, DecimalCommaLocaleWritesAndReadsItsOwnFormat) {
    LocaleGuard german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(numberToRegional(5.6), "5,6");
    EXPECT_EQ(numberToRegional(1234.5678), "1234,568"); // seven significant digits, no grouping
    EXPECT_DOUBLE_EQ(regionalToNumber("5,6").value(), 5.6);
    EXPECT_DOUBLE_EQ(regionalToNumber("5.6").value(), 5.6); // a file from a decimal-point machine
    EXPECT_FALSE(regionalToNumber("abc").has_value());
    EXPECT_FALSE(regionalToNumber("").has_value());
}

TEST(RegionalNumber, DecimalPointLocale) {
    LocaleGuard english(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(numberToRegional(800), "800");
    EXPECT_EQ(numberToRegional(0.0055555), "0.0055555");
    EXPECT_DOUBLE_EQ(regionalToNumber(" 1234.5678 ").value(), 1234.5678);
    EXPECT_FALSE(regionalToNumber("nan").has_value());
}

} // namespace
