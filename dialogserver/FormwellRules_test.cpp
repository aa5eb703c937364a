// The dialog server's rules that need no window: section paths, the list
// split and filter, the row a list opens on, the integer prompts' range,
// flags and atoi's reading.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "BoxRules.h"

namespace {

using Pieces = std::vector<std::string>;

// SectionPath gives a single "/name" level only for -1. Any other number, negatives included,
// becomes a second level in decimal. Atoi("abc") reads no digits and gives 0, so that path ends in
// "/0".
TEST(FormwellRules, SectionPathHasOneLevelOnlyForMinusOne) {
    EXPECT_EQ(Formwell::SectionPath("ListSelectorDialog", -1), "/ListSelectorDialog");
    EXPECT_EQ(Formwell::SectionPath("ListSelectorDialog", 0), "/ListSelectorDialog/0");
    EXPECT_EQ(Formwell::SectionPath("LinkSettingDialog", 17), "/LinkSettingDialog/17");
    EXPECT_EQ(Formwell::SectionPath("X", Formwell::Atoi("abc")), "/X/0");  // no leading digits
    EXPECT_EQ(Formwell::SectionPath("X", -2), "/X/-2");
    // Never cut, whatever its length.
    const std::string longName(700, 'n');
    EXPECT_EQ(Formwell::SectionPath(longName, 123456), "/" + longName + "/123456");
}

// Rules these cases fix for SplitAtEvery: empty text gives no pieces, and empty pieces between
// separators are kept. Empty pieces at the end are dropped, but the first piece always stays, so
// "|" and "||" each give one empty piece.
TEST(FormwellRules, ListSplitsLikeTheDefaultTokenizer) {
    struct Case {
        const char* text;
        Pieces pieces;
    } cases[] = {
        {"", {}},
        {"red", {"red"}},
        {"red|green", {"red", "green"}},
        {"red||green", {"red", "", "green"}},  // an empty piece in the middle counts
        {"red|", {"red"}},                     // a final separator adds nothing
        {"red||", {"red"}},
        {"red||x", {"red", "", "x"}},
        {"||red", {"", "", "red"}},
        {"||", {""}},
        {"|red", {"", "red"}},
        {"|", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(Formwell::SplitAtEvery(c.text, '|'), c.pieces) << '"' << c.text << '"';
}

// ChoicesOf splits the same way and drops only pieces spelled exactly "NULL" or "null". Other
// spellings, padded forms and empty pieces stay. A list made only of those two gives no choices.
TEST(FormwellRules, ChoicesDropNullInEitherCase) {
    EXPECT_EQ(Formwell::ChoicesOf("NULL|red|null|green"), (Pieces{"red", "green"}));
    EXPECT_EQ(Formwell::ChoicesOf("Null|nULL|NULL "), (Pieces{"Null", "nULL", "NULL "}));  // exact case only
    EXPECT_EQ(Formwell::ChoicesOf("red||green"), (Pieces{"red", "", "green"}));
    EXPECT_EQ(Formwell::ChoicesOf("NULL|null"), Pieces{});
}

// RowNamed accepts only plain decimal digits, leading zeros allowed ("007" is 7), naming a row
// below the count. A sign, space, suffix or decimal point gives row 0, as do an index at or past
// the count and zero rows. Numbers past 32 or 64 bits also give 0, not their wrapped value 1.
TEST(FormwellRules, ListOpensOnTheRowValueNamesElseTheFirst) {
    struct Case {
        const char* value;
        std::size_t rows, row;
    } cases[] = {
        {"0", 3, 0},   {"1", 3, 1},           {"2", 3, 2},           {"007", 9, 7},
        {"3", 3, 0},   {"-1", 3, 0},          {"", 3, 0},            {"abc", 3, 0},
        {"1x", 3, 0},  {" 1", 3, 0},          {"+1", 3, 0},          {"1.0", 3, 0},
        {"0", 0, 0},   {"99999999999999999999999999", 3, 0},         {"4294967297", 3, 0},
        {"18446744073709551617", 3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Formwell::RowNamed(c.value, c.rows), c.row) << '"' << c.value << "\" of " << c.rows;
    }
    // The text is two bytes, "1" and then a NUL. The whole length is read, not just the part
    // before the NUL, so it is rejected.
    EXPECT_EQ(Formwell::RowNamed(std::string("1\0", 2), 3), 0u);
}

// RangeOf treats equal bounds (0,0 or 7,7) as no range and gives 0 to 99999. Reversed bounds such
// as 10,5 are swapped to 5..10, and all others, negatives included, are kept.
TEST(FormwellRules, IntegerRange) {
    struct Case {
        int min, max, low, high;
    } cases[] = {
        {0, 0, 0, 99999}, {7, 7, 0, 99999}, {10, 5, 5, 10}, {1, 16, 1, 16}, {-5, 3, -5, 3}, {0, 40, 0, 40},
    };
    for (const Case& c : cases) {
        const Formwell::IntegerRange range = Formwell::RangeOf(c.min, c.max);
        EXPECT_EQ(range.nMin, c.low) << c.min << " " << c.max;
        EXPECT_EQ(range.nMax, c.high) << c.min << " " << c.max;
    }
}

TEST(FormwellRules, FlagsAreSetOnlyByOne) {
    EXPECT_TRUE(Formwell::FlagOf(1));
    for (int stored : {0, 2, -1, 100}) EXPECT_FALSE(Formwell::FlagOf(stored)) << stored;
    EXPECT_EQ(Formwell::StoredFlag(true), 1);
    EXPECT_EQ(Formwell::StoredFlag(false), 0);
}

// Atoi skips leading spaces and takes one sign and the decimal digits up to the first other
// character, so "0x10" is 0 and "3.9" is 3. Results past the int range clamp to INT_MAX or
// INT_MIN.
TEST(FormwellRules, AtoiReadsLeadingDigitsWithinIntRange) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"12", 12},   {"12x", 12},           {"abc", 0},           {"", 0},
        {" -7", -7},  {"+3", 3},             {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
        {"0x10", 0},  {"3.9", 3},
    };
    for (const Case& c : cases) EXPECT_EQ(Formwell::Atoi(c.text), c.value) << '"' << c.text << '"';
    // Past what strtol holds, too.
    EXPECT_EQ(Formwell::Atoi("4294967298"), INT_MAX);
    EXPECT_EQ(Formwell::Atoi("-" + std::string(40, '9')), INT_MIN);
}

// ShownCharacters decodes each well-formed UTF-8 sequence. Any byte that does not start one
// (overlong, surrogate, past U+10FFFF, cut short, bad follow byte) becomes the Latin-1 character
// of the same value, one byte at a time. So mixed texts and NUL bytes come through intact.
TEST(FormwellRules, BytesShowAsUtf8ElseAsLatin1) {
    struct Case {
        std::string bytes;
        std::u32string shown;
    } cases[] = {
        {"", U""},
        {"/srv/out", U"/srv/out"},
        {"/srv/caf\xc3\xa9", U"/srv/caf\u00e9"},                 // UTF-8
        {"/srv/caf\xe9", U"/srv/caf\u00e9"},                      // Latin-1
        {"\xc3\xa9\xe9", U"\u00e9\u00e9"},                        // both in one text
        {"\xe2\x82\xac \xf0\x9f\x98\x80", U"\u20ac \U0001F600"},  // three and four bytes
        {"\xc0\xaf", U"\u00c0\u00af"},                            // overlong "/"
        {"\xed\xa0\x80", U"\u00ed\u00a0\u0080"},                 // a surrogate
        {"\xf4\x90\x80\x80", U"\u00f4\u0090\u0080\u0080"},       // past U+10FFFF
        {"ab\xe2\x82", U"ab\u00e2\u0082"},                        // cut short at the end
        {"\xe2(\xa1", U"\u00e2(\u00a1"},
        {std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
        {"\xff\xfe", U"\u00ff\u00fe"},
    };
    for (const Case& c : cases) EXPECT_EQ(Formwell::ShownCharacters(c.bytes), c.shown) << c.bytes;
}

}  // namespace
