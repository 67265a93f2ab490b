// Picture formats of the grid summaries.

#include <gtest/gtest.h>

#include "SummaryFormat.h"

TEST(FormatFloat, Pictures)
{
    struct Case {
        const char *format;
        double value;
        const char *out;
    };
    const Case cases[] = {
        {"合计 #", 12, "合计 12"},
        {"合计 #", 0, "合计 "}, // '#' shows no insignificant zero
        {"总数 #", 100000, "总数 100000"},
        {"0.00", 1234.5, "1234.50"},
        {"0.00", 0, "0.00"},
        {"0.00", -0.004, "0.00"}, // rounds to zero: no minus sign
        {"0.00", -2.346, "-2.35"},
        {"金额合计:#", 1234.4, "金额合计:1234"},
        {"金额合计:#", 1234.5, "金额合计:1235"},
        {"#", 0, ""},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"0.##", 2.5, "2.5"},
        {"0.##", 2, "2"},
        {"#.00", 0.5, ".50"},
        {"\"0\"#", 7, "07"}, // quoted text is literal
        {"", 2.5, "2.5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.out))
            << c.format << " " << c.value;
}
