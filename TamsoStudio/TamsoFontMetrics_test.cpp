// zel-test-labels: threads
#include "TamsoFontMetrics.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <pango/pangocairo.h>

#include "Eventually.h"

namespace {

std::atomic<int> g_fontMapsMade{0}, g_fontMapsFinalized{0};

}  // namespace

// The metrics' code calls this in place of Pango's own, which it calls in
// turn: the font maps the editor makes are counted as they are made and as
// they are finalized.
extern "C" PangoFontMap* pango_cairo_font_map_new() {
    using Make = PangoFontMap* (*)();
    static const Make pango = reinterpret_cast<Make>(dlsym(RTLD_NEXT, "pango_cairo_font_map_new"));
    PangoFontMap* map = pango();
    ++g_fontMapsMade;
    g_object_weak_ref(G_OBJECT(map), [](gpointer, GObject*) { ++g_fontMapsFinalized; }, nullptr);
    return map;
}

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

// A source whose advance of every glyph is the height / 4 and whose line is
// the height + 2; it refuses height 50 and counts what it is asked.
struct CountingSource {
    std::vector<std::atomic<int>> asked = std::vector<std::atomic<int>>(TamsoFontMetrics::kMaxHeight + 1);
    TamsoFontMetrics::Source Source() {
        return [this](int height, float* advances, int& lineHeight) {
            ++asked[static_cast<std::size_t>(height)];
            std::this_thread::sleep_for(std::chrono::microseconds(200));  // others arrive meanwhile
            if (height == 50) return false;
            for (int i = 0; i < TamsoFontMetrics::kGlyphs; ++i) advances[i] = height / 4.0f;
            lineHeight = height + 2;
            return true;
        };
    }
};

TEST(TamsoFontMetrics, TablesEachHeightOnceWhenFirstMeasuredFromAnyThread) {
    CountingSource counting;
    TamsoFontMetrics metrics(counting.Source());
    EXPECT_FALSE(metrics.HasTable(10)) << "nothing is tabled before it is measured";
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                for (int h = 1; h <= TamsoFontMetrics::kMaxHeight; ++h) {
                    const int height = (h * 7 + t * 13) % TamsoFontMetrics::kMaxHeight + 1;
                    if (height == 50) continue;
                    const Adt::Size<int> size = metrics.Measure("abcd", height);
                    if (size.Width() != static_cast<int>(4 * (height / 4.0f)) || size.Height() != height - 1) ++wrong;
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
    for (int h = 1; h <= TamsoFontMetrics::kMaxHeight; ++h) {
        if (h == 50) continue;
        EXPECT_EQ(counting.asked[static_cast<std::size_t>(h)], 1) << h;
    }

    // A refused height is asked once and measured from the nearest table,
    // scaled; a height above the largest from the largest, scaled.
    EXPECT_EQ(metrics.Measure("", 50).Height(), 51 * 50 / 49 - 3);
    EXPECT_EQ(metrics.Measure("", 50).Height(), 51 * 50 / 49 - 3);
    EXPECT_EQ(counting.asked[50], 1);
    EXPECT_FALSE(metrics.HasTable(50));
    EXPECT_EQ(metrics.Measure("abcd", 192).Width(), 2 * 4 * 24);
}

// The editor's own font, measured by many threads at once.
TEST(TamsoFontMetrics, ArialMeasuresAlikeFromEveryThread) {
    TamsoFontMetrics metrics(TamsoArialSource());
    std::vector<std::thread> threads;
    std::vector<Adt::Size<int>> sizes(6);
    for (std::size_t t = 0; t < sizes.size(); ++t)
        threads.emplace_back([&, t] { sizes[t] = metrics.Measure("in0 TestSource(12)", 10 + int(t % 2) * 2); });
    for (std::thread& t : threads) t.join();
    for (std::size_t t = 2; t < sizes.size(); ++t) {
        EXPECT_EQ(sizes[t].Width(), sizes[t % 2].Width());
        EXPECT_EQ(sizes[t].Height(), sizes[t % 2].Height());
    }
    EXPECT_GT(sizes[0].Width(), 50);
    EXPECT_GT(sizes[1].Width(), sizes[0].Width()) << "a larger height is wider";
    EXPECT_EQ(metrics.Measure("", 10).Height(), sizes[0].Height());
    EXPECT_TRUE(metrics.HasTable(10));
    EXPECT_FALSE(metrics.HasTable(11));
}

// What the editor's metrics make of Pango to table "Arial" (a font map, a
// context, layouts) goes with them: the font map, which a context or layout
// kept would hold, is finalized. Pango's own thread that loads the font
// configuration holds the map too until it is done, so the last release
// may come from there a moment later.
TEST(TamsoFontMetrics, TheArialSourceReleasesItsFontMapWithTheMetrics) {
    const int made = g_fontMapsMade, finalized = g_fontMapsFinalized;
    {
        TamsoFontMetrics metrics(TamsoArialSource());
        EXPECT_GT(metrics.Measure("in0 TestSource(12)", 12).Width(), 50);
        metrics.Measure("in0", 30);
        EXPECT_EQ(g_fontMapsMade - made, 1) << "one font map serves every height";
        EXPECT_EQ(g_fontMapsFinalized - finalized, 0);
    }
    EXPECT_TRUE(ZelTest::Eventually([&] { return g_fontMapsFinalized - finalized == 1; }, 5000))
        << "the font map outlives its metrics";
}
