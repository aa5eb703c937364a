#include "TamsoFontMetrics.h"

#include <gtest/gtest.h>

TEST(TamsoFontMetrics, TextIsUtf8WhenValidElseLatin1) {
    EXPECT_EQ(TamsoTextCodePoints("abc"), U"abc");
    EXPECT_EQ(TamsoTextCodePoints("gr\xc3\xbc\xc3\x9f"), U"gr\u00fc\u00df");
    // A lone Latin-1 byte makes the whole text Latin-1.
    EXPECT_EQ(TamsoTextCodePoints("\xc3\xbc and \xfc"), std::u32string({0xc3, 0xbc, ' ', 'a', 'n', 'd', ' ', 0xfc}));
    EXPECT_EQ(TamsoTextCodePoints("\xe2\x82"), std::u32string({0xe2, 0x82}));  // cut short
    EXPECT_EQ(TamsoTextCodePoints("\xc0\x80"), std::u32string({0xc0, 0x80}));  // overlong
    EXPECT_EQ(TamsoTextCodePoints(nullptr), U"");
}

TEST(TamsoFontMetrics, MeasuresFromTheNearestTableScaled) {
    TamsoFontMetrics metrics;
    float advances[TamsoFontMetrics::kGlyphs] = {};
    advances['a'] = 5.5f;
    advances['M'] = 9.0f;
    metrics.SetTable(20, advances, 23);
    EXPECT_EQ(metrics.Measure("aa", 20).Width(), 11);
    EXPECT_EQ(metrics.Measure("", 20).Width(), 0);
    EXPECT_EQ(metrics.Measure("", 20).Height(), 20);  // line height - 3
    EXPECT_EQ(metrics.Measure("aa", 10).Width(), 5);  // half of 11, truncated
    EXPECT_EQ(metrics.Measure("\u20ac", 20).Width(), 9);  // beyond Latin-1: as wide as M
    EXPECT_EQ(metrics.Measure("aa", 400).Width(), 220);
    // Nothing tabled: a fixed estimate, still never negative in width.
    TamsoFontMetrics none;
    EXPECT_EQ(none.Measure("", 10).Width(), 0);
    EXPECT_GT(none.Measure("abc", 10).Width(), 0);
    EXPECT_GE(none.Measure("abc", -5).Width(), 0);
}
