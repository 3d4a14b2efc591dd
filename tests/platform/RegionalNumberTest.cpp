/*
 * Tests numberToRegional and regionalToNumber under a German and a US locale. numberToRegional
 * writes with the default locale's decimal separator, and regionalToNumber accepts either
 * separator whatever the locale, giving an empty optional for grouped or non-numeric text.
 * LocaleGuard sets QLocale's default for one test and puts back the C locale when it goes out of
 * scope.
 */
#include "platform/RegionalNumber.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <optional>

using namespace orrinel;

namespace {

// The destructor always restores the C locale, not the default found before, so every test starts
// from C whatever order tests run in.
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

// Settings files travel between machines: whatever the locale, a decimal separator is read as
// one and a value is never taken as digit-grouped.
TEST(RegionalNumber, ReadsFilesFromEitherKindOfLocaleWithoutGrouping) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    // "1.500" and "1,500" both read as 1.5, not 1500, because one separator is always taken as the
    // decimal one; two separators of either kind, as in "1.234,5" or "1,234,567", are refused.
    const Case cases[] = {
        {"0.125", 0.125}, {"0,125", 0.125}, {"1.500", 1.5},    {"1,500", 1.5},    {"5.6", 5.6},
        {"5,6", 5.6},     {"800", 800},     {"-2.25", -2.25},  {"-2,25", -2.25},  {"1e3", 1000},
        {"1.234,5", {}},  {"1,234.5", {}},  {"1.234.567", {}}, {"1,234,567", {}}, {"abc", {}},
    };
    for (const QLocale& l :
         {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        LocaleGuard guard(l);
        for (const Case& c : cases) {
            const std::optional<double> read = regionalToNumber(c.text);
            EXPECT_EQ(read.has_value(), c.value.has_value()) << c.text << " under " << l.name().toStdString();
            if (read && c.value) {
                EXPECT_DOUBLE_EQ(*read, *c.value) << c.text << " under " << l.name().toStdString();
            }
        }
    }
}

TEST(RegionalNumber, DecimalPointLocale) {
    LocaleGuard english(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(numberToRegional(800), "800");
    EXPECT_EQ(numberToRegional(0.0055555), "0.0055555");
    EXPECT_DOUBLE_EQ(regionalToNumber(" 1234.5678 ").value(), 1234.5678);
    // Text naming a not-a-number value is refused as if it were not a number.
    EXPECT_FALSE(regionalToNumber("nan").has_value());
}

} // namespace
