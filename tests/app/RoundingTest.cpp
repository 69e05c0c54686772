/*
 * Checks rounding to whole numbers and to hundredths, where ties go to the even neighbour, and
 * what happens to values out of range, infinite or NaN.
 */
#include "app/Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The values are exact in binary, so the halves are true halves.
TEST(RoundingTest, HalvesGoToTheEvenNeighbour) {
    // Cents are rounded after scaling by 100: 0.125 becomes 12.5, then 12, then 0.12, while 0.375
    // becomes 37.5, then 38.
    struct Case {
        double value;
        int whole;
        double cents;
    } cases[] = {
        {0.5, 0, 0.5}, {1.5, 2, 1.5}, {2.5, 2, 2.5}, {-2.5, -2, -2.5}, {2.4999, 2, 2.5},
        {0.125, 0, 0.12}, {0.375, 0, 0.38}, {-0.125, 0, -0.12}, {2.625, 3, 2.62}, {7.0, 7, 7.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Rounding::ToInt(c.value), c.whole);
        EXPECT_DOUBLE_EQ(Rounding::ToCents(c.value), c.cents);
    }
}

TEST(RoundingTest, WholeNumbersStayInsideTheIntRangeAndNaNIsNothing) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Rounding::ToInt(std::nan("")), 0);
    EXPECT_EQ(Rounding::ToInt(1e12), std::numeric_limits<int>::max());
    EXPECT_EQ(Rounding::ToInt(inf), std::numeric_limits<int>::max());
    EXPECT_EQ(Rounding::ToInt(-1e12), std::numeric_limits<int>::min());
    // A tie just below the limit: 2147483647 would still fit, but 2147483646 is the even one.
    EXPECT_EQ(Rounding::ToInt(2147483646.5), 2147483646);
    EXPECT_EQ(Rounding::ToCents(inf), inf);
    EXPECT_EQ(Rounding::ToCents(1e307), 1e307);  // too large to scale: kept as it is
    EXPECT_TRUE(std::isnan(Rounding::ToCents(std::nan(""))));
}
