// TamsoFontMetrics: text extents of the editor's one font ("Arial" at a
// pixel height), tabled once so any thread can measure without the toolkit.
//
// Promises:
// - Measure gives (sum of the characters' advances, line height - 3), both
//   truncated, as every canvas of the editor measures text; an empty text
//   is (0, line height - 3).
// - Text is UTF-8 when it decodes as such, else Latin-1 (TextCodePoints).
// - A height that was never tabled is estimated from the nearest tabled
//   one, scaled; with nothing tabled from fixed proportions.
//
// Ownership: the installed table belongs to whoever installed it and must
// outlive every canvas that measures with it.
//
// Threads: tables are filled on the main thread before Install; after that
// the object is read-only and any thread may measure.
#pragma once

#include <array>
#include <string>

#include "Adt.h"

class TamsoFontMetrics {
public:
    static constexpr int kMaxHeight = 96;
    static constexpr int kGlyphs = 256;

    TamsoFontMetrics();

    // Advances of the code points 0..255 and the line height at a pixel height.
    void SetTable(int height, const float* advances, int lineHeight);
    bool HasTable(int height) const;
    Adt::Size<int> Measure(const char* text, int height) const;

    // The table canvases measure with; null puts the estimate back.
    static void Install(const TamsoFontMetrics* metrics);
    static const TamsoFontMetrics& Current();

private:
    struct Table {
        std::array<float, kGlyphs> advance{};
        int lineHeight = 0;
        bool filled = false;
    };
    std::array<Table, kMaxHeight + 1> m_tables;
};

// The code points of a text: UTF-8 when valid, otherwise one per byte.
std::u32string TamsoTextCodePoints(const char* text);
