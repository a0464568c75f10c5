// TDecimal: four places, parsed and rounded exactly, never through a double.
#include "uDecimal.h"

#include <gtest/gtest.h>

#include <stdexcept>

// Checks the decimal type at its edges: parsing, text forms, arithmetic and conversion from other
// values. Many results are compared through raw(), the count of ten-thousandths, so 12 is 120000
// and a rounding slip shows in the last digit. Conversions report failure through the ok flag,
// while arithmetic that leaves the range or divides by zero throws.
TEST(Decimal, ParsesPlainDecimalTexts)
{
    struct Case { const char* text; bool ok; std::int64_t raw; };
    // A fifth decimal decides the rounding: 0.12345 is 1234.5 ten-thousandths and becomes 1235,
    // while 0.00004999 stays under half and becomes 0. Fourteen digits fit before the point, so
    // the fifteen of 100000000000000 are refused.
    const Case cases[] = {
        {"12", true, 120000},          {"-3.5", true, -35000},       {"+0.12345", true, 1235},
        {" 7.1 ", true, 71000},        {"0.00005", true, 1},         {"-0.00005", true, -1},
        {"0.00004999", true, 0},       {".5", true, 5000},           {"5.", true, 50000},
        {"99999999999999.9999", true, TDecimal::MaxRaw},
        {"100000000000000", false, 0}, {"", false, 0},              {"-", false, 0},
        {"1e3", false, 0},             {"1,000.00", false, 0},       {"abc", false, 0},
        {"1.2.3", false, 0},           {"１２", false, 0},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected flag, so a call that never sets it is noticed.
        bool ok = !c.ok;
        const TDecimal d = TDecimal::fromString(QString::fromUtf8(c.text), &ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(d.raw(), c.raw) << c.text;
    }
}

TEST(Decimal, TextFormsRoundHalfAwayFromZero)
{
    EXPECT_EQ(TDecimal::fromRaw(123456).toString(), QStringLiteral("12.3456"));
    EXPECT_EQ(TDecimal::fromRaw(123450).toDisplay(), QStringLiteral("12.35"));
    EXPECT_EQ(TDecimal::fromRaw(-123450).toDisplay(), QStringLiteral("-12.35"));
    // -49 is less than half a hundredth and becomes zero, which is shown without a minus sign. At
    // -50 it is exactly half and goes to -0.01.
    EXPECT_EQ(TDecimal::fromRaw(-49).toDisplay(), QStringLiteral("0.00"));
    EXPECT_EQ(TDecimal::fromRaw(-50).toDisplay(), QStringLiteral("-0.01"));
    EXPECT_EQ(TDecimal::fromRaw(0).toString(), QStringLiteral("0.0000"));
    EXPECT_EQ(TDecimal::fromRaw(-5).toString(), QStringLiteral("-0.0005"));
    EXPECT_EQ(TDecimal::fromRaw(25000).toString(0), QStringLiteral("3"));
    EXPECT_EQ(TDecimal::fromRaw(-TDecimal::MaxRaw).toString(), QStringLiteral("-99999999999999.9999"));
}

TEST(Decimal, ArithmeticIsExactAndRounded)
{
    const TDecimal price = TDecimal::fromString(QStringLiteral("0.1"));
    TDecimal sum;
    // The same loop with doubles ends just below 1.
    for (int i = 0; i < 10; ++i) sum += price;
    EXPECT_EQ(sum, TDecimal(1)); // 0.1 * 10 without binary drift

    EXPECT_EQ((TDecimal::fromString(QStringLiteral("12.35")) * TDecimal::fromString(QStringLiteral("3"))).toString(),
              QStringLiteral("37.0500"));
    // 1.2345 * 0.5 = 0.61725 -> 0.6173 (half away from zero)
    EXPECT_EQ((TDecimal::fromRaw(12345) * TDecimal::fromRaw(5000)).raw(), 6173);
    EXPECT_EQ((-TDecimal::fromRaw(12345) * TDecimal::fromRaw(5000)).raw(), -6173);
    EXPECT_EQ((TDecimal(10) / TDecimal(3)).toString(), QStringLiteral("3.3333"));
    EXPECT_EQ((TDecimal(20) / TDecimal(3)).toString(), QStringLiteral("6.6667"));
    EXPECT_LT(TDecimal::fromRaw(-1), TDecimal());
    EXPECT_THROW(TDecimal(1) / TDecimal(), std::domain_error);
    // One ten-thousandth above the largest value: the sum throws instead of wrapping or being cut
    // to the limit.
    EXPECT_THROW(TDecimal::fromRaw(TDecimal::MaxRaw) + TDecimal::fromRaw(1), std::overflow_error);
    EXPECT_THROW(TDecimal::fromUnits(100000000000000LL), std::overflow_error);
    EXPECT_THROW(TDecimal::fromRaw(TDecimal::MaxRaw) * TDecimal(2), std::overflow_error);
}

TEST(Decimal, FromDatabaseAndProgramValues)
{
    bool ok = false;
    EXPECT_EQ(TDecimal::fromVariant(QVariant(QStringLiteral("12.3400")), &ok).raw(), 123400);
    EXPECT_TRUE(ok);
    EXPECT_EQ(TDecimal::fromVariant(QVariant(7), &ok), TDecimal(7));
    // The double nearest to 2.675 lies slightly below it; rounding to four places still gives
    // 2.6750.
    EXPECT_EQ(TDecimal::fromVariant(QVariant(2.675), &ok).raw(), 26750);
    EXPECT_EQ(TDecimal::fromVariant(QVariant::fromValue(TDecimal::fromRaw(3)), &ok).raw(), 3);
    // A null variant counts as a failed conversion, not as a silent zero.
    TDecimal::fromVariant(QVariant(), &ok);
    EXPECT_FALSE(ok);
    TDecimal::fromDouble(std::numeric_limits<double>::quiet_NaN(), &ok);
    EXPECT_FALSE(ok);
}
