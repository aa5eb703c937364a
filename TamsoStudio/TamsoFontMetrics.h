// TamsoFontMetrics: text extents of the editor's one font ("Arial" at a
// pixel height), each height tabled the first time it is measured, so any
// thread can measure without the toolkit and start-up pays only for the
// heights it draws.
//
// Promises:
// - Measure gives (sum of the characters' advances, line height - 3), both
//   truncated, as every canvas of the editor measures text; an empty text
//   is (0, line height - 3).
// - Text is UTF-8 when it decodes as such, else Latin-1 (TextCodePoints).
// - A height up to kMaxHeight is tabled from the source when first
//   measured (a greater one uses kMaxHeight's table, scaled); the source is
//   asked once per height. A height with no table (no source, or the source
//   could not table it) is estimated from the nearest tabled one, scaled;
//   with nothing tabled from fixed proportions.
// - TamsoArialSource tables "Arial" as the toolkit draws it for a pixel
//   height (the largest whole point size whose line fits, laid out at
//   96 dpi), the same table for every canvas, so a box laid out on one
//   canvas matches its redraw on another.
//
// Ownership: the installed table belongs to whoever installed it and must
// outlive every canvas that measures with it. A source is kept by the
// metrics it was given to.
//
// Threads: any thread may measure, at once with others. A height is tabled
// under the object's lock (the source runs with it held, on the thread that
// measured first) and read without it afterwards. SetTable is for setting
// up, before that height is measured.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "Adt.h"

class TamsoFontMetrics {
public:
    static constexpr int kMaxHeight = 96;
    static constexpr int kGlyphs = 256;

    // Fills the advances of the code points 0..255 and the line height of a
    // pixel height; false when it cannot.
    using Source = std::function<bool(int height, float* advances, int& lineHeight)>;

    TamsoFontMetrics();
    explicit TamsoFontMetrics(Source source);
    TamsoFontMetrics(const TamsoFontMetrics&) = delete;
    TamsoFontMetrics& operator=(const TamsoFontMetrics&) = delete;

    // Advances of the code points 0..255 and the line height at a pixel height.
    void SetTable(int height, const float* advances, int lineHeight);
    // Whether the height is tabled now (it is not tabled by asking).
    bool HasTable(int height) const;
    Adt::Size<int> Measure(const char* text, int height) const;

    // The table canvases measure with; null puts the estimate back.
    static void Install(const TamsoFontMetrics* metrics);
    static const TamsoFontMetrics& Current();

private:
    struct Table {
        std::array<float, kGlyphs> advance{};
        int lineHeight = 0;
    };
    enum : unsigned char { eUnasked, eTabled, eRefused };

    // The height's table, tabled now if it was not asked for yet; null when
    // there is none.
    const Table* Tabled(int height) const;
    // Writes the height's table and marks it tabled; m_lock held.
    const Table& Fill(int height, const float* advances, int lineHeight) const;

    Source m_source;
    mutable std::mutex m_lock;
    mutable std::array<Table, kMaxHeight + 1> m_tables;
    mutable std::array<std::atomic<unsigned char>, kMaxHeight + 1> m_state{};
};

// The editor's source: "Arial" through Pango objects of its own, not the
// toolkit's, so it may run on any thread; calls are serialised.
TamsoFontMetrics::Source TamsoArialSource();

// The code points of a text: UTF-8 when valid, otherwise one per byte.
std::u32string TamsoTextCodePoints(const char* text);
