/*
 * Tests ArrayOfObject slot reuse and deletion, FormatString truncation, IntegerToString, and
 * SearchAndReplace through a table. Counted increments a caller-owned counter in its destructor,
 * so deaths shows exactly how many objects were deleted.
 */
#include "Tolvek.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Counted {
    explicit Counted(int* pDeaths) : m_pDeaths(pDeaths) {}
    ~Counted() { ++*m_pDeaths; }
    int* m_pDeaths;
};

TEST(ArrayOfObject, PutReusesFreedSlotsAndKeepsIndices) {
    int deaths = 0;
    Tolvek::ArrayOfObject<Counted> array(true);
    Counted* a = new Counted(&deaths);
    Counted* b = new Counted(&deaths);
    Counted* c = new Counted(&deaths);
    EXPECT_EQ(0u, array.Put(a, true));
    EXPECT_EQ(1u, array.Put(b, true));
    EXPECT_EQ(2u, array.Put(c, true));
    EXPECT_EQ(1u, array.Put(b, true));  // already held
    EXPECT_EQ(3u, array.Size());

    array.Free(1, true);
    EXPECT_EQ(1, deaths);
    EXPECT_EQ(nullptr, array.At(1));
    EXPECT_EQ(3u, array.Size());
    EXPECT_EQ(c, array.At(2));

    Counted* d = new Counted(&deaths);
    // d takes slot 1, the lowest empty slot, even though bUnique is false.
    EXPECT_EQ(1u, array.Put(d, false));
    array.Free(99, true);  // past the end: nothing
    array.Free(1, false);  // forgets without deleting
    EXPECT_EQ(1, deaths);
    // Free(1, false) left d alive, so the test deletes it itself, raising deaths to 2.
    delete d;
    EXPECT_EQ(2, deaths);
}

TEST(ArrayOfObject, FreeAllFollowsDeleteOnFree) {
    int deaths = 0;
    Counted kept(&deaths);
    {
        Tolvek::ArrayOfObject<Counted> borrowing(false);
        borrowing.Put(&kept, false);
    }
    // The borrowing array frees its slots without deleting, so the stack object kept is never
    // deleted.
    EXPECT_EQ(0, deaths);
    {
        Tolvek::ArrayOfObject<Counted> owning(true);
        owning.Put(new Counted(&deaths), false);
        owning.Put(new Counted(&deaths), false);
    }
    EXPECT_EQ(2, deaths);
}

TEST(FormatString, FormatsAndCutsAt4999) {
    EXPECT_EQ("/home/u/.Cfg/", Tolvek::FormatString("%s/.%s/", "/home/u", "Cfg"));
    std::string longText(6000, 'x');
    // 6000 characters are cut to the 5000-byte buffer minus its terminator.
    EXPECT_EQ(4999u, Tolvek::FormatString("%s", longText.c_str()).size());
    EXPECT_EQ("-42", Tolvek::IntegerToString(-42));
    EXPECT_EQ("2147483647", Tolvek::IntegerToString(2147483647));
}

TEST(SearchAndReplace, Table) {
    struct Case {
        const char* text;
        const char* search;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"axb", "x", "xx", "axxb"},  // no re-scan of the inserted text
        {"aaaa", "aa", "b", "bb"},
        {"abc", "", "z", "abc"},     // empty search changes nothing
        {"a.b.c", ".", "", "abc"},
        {"xyx", "x", "xyx", "xyxyxyx"},
        {"", "a", "b", ""},
    };
    // For example, "xyx" with x replaced by "xyx" becomes "xyxyxyx". The first copy is skipped and
    // only the original last x is replaced.
    for (const Case& c : cases) {
        std::string text = c.text;
        Tolvek::SearchAndReplace<std::string>(text, c.search, c.replacement);
        EXPECT_EQ(c.expected, text) << c.text << " / " << c.search;
    }
}

}  // namespace
