/*
 * Measures text in the editor's font from per-height tables of advances, with one installed
 * instance that canvases read through Current. Measure decodes the text to code points and gets
 * the height's table through Tabled. On first use Tabled asks the source under m_lock and
 * publishes the result through Fill's release store of that height's state, so later readers take
 * a lock-free acquire path. A refused height is remembered; heights without a table borrow the
 * nearest tabled one, scaled. TamsoArialSource wraps one ArialTables, which lays out a single run
 * of the printable Latin-1 characters with Pango and turns its cluster widths into whole-pixel
 * advances.
 */
#include "TamsoFontMetrics.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <pango/pangocairo.h>

namespace {

// Null until Install is called; while null, Current answers with the estimate.
std::atomic<const TamsoFontMetrics*> g_pInstalled{nullptr};

// It has no source and no tables, so every Measure on it uses fixed proportions: "abc" at height
// 10 is 0.55*10*3 = 16.5 → 16 wide and ceil(11.5) - 3 = 9 high.
const TamsoFontMetrics& Estimate() {
    static const TamsoFontMetrics estimate;
    return estimate;
}

// Length of a valid UTF-8 sequence starting at s, or 0.
int Utf8Length(const unsigned char* s, char32_t& out) {
    const unsigned char c = s[0];
    int n;
    char32_t cp, min;
    if (c < 0x80) {
        out = c;
        return 1;
    } else if ((c & 0xe0) == 0xc0) {
        n = 2, cp = c & 0x1f, min = 0x80;
    } else if ((c & 0xf0) == 0xe0) {
        n = 3, cp = c & 0x0f, min = 0x800;
    } else if ((c & 0xf8) == 0xf0) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short at the end meets the terminating NUL, whose top bits are not 10, so the
    // loop returns 0 before reading past the string.
    for (int i = 1; i < n; ++i) {
        if ((s[i] & 0xc0) != 0x80) return 0;
        cp = (cp << 6) | (s[i] & 0x3f);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values beyond U+10FFFF and UTF-16
    // surrogates, so only the shortest encoding of a code point is accepted.
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
    out = cp;
    return n;
}

}  // namespace

std::u32string TamsoTextCodePoints(const char* text) {
    std::u32string out;
    if (!text) return out;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    const std::size_t length = std::strlen(text);
    // One slot per byte is enough: UTF-8 never yields more code points than bytes, and the Latin-1
    // fallback yields exactly one per byte.
    out.reserve(length);
    for (std::size_t i = 0; i < length;) {
        char32_t cp = 0;
        const int n = Utf8Length(s + i, cp);
        if (n == 0) {
            // Not UTF-8: the whole text is Latin-1.
            out.clear();
            for (std::size_t j = 0; j < length; ++j) out.push_back(s[j]);
            return out;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(n);
    }
    return out;
}

TamsoFontMetrics::TamsoFontMetrics() = default;

TamsoFontMetrics::TamsoFontMetrics(Source source) : m_source(std::move(source)) {}

void TamsoFontMetrics::SetTable(int height, const float* advances, int lineHeight) {
    // Out-of-range heights and a null array are ignored; the lock keeps this write from racing a
    // first Measure that is tabling the same height from the source.
    if (height < 1 || height > kMaxHeight || !advances) return;
    std::lock_guard<std::mutex> hold(m_lock);
    Fill(height, advances, lineHeight);
}

const TamsoFontMetrics::Table& TamsoFontMetrics::Fill(int height, const float* advances, int lineHeight) const {
    // Tables are indexed by the height itself, so slot 0 is never filled, which is why the arrays
    // hold kMaxHeight + 1.
    Table& table = m_tables[static_cast<std::size_t>(height)];
    for (int i = 0; i < kGlyphs; ++i) table.advance[static_cast<std::size_t>(i)] = advances[i];
    table.lineHeight = lineHeight;
    // Published last: a reader without the lock sees the whole table.
    m_state[static_cast<std::size_t>(height)].store(eTabled, std::memory_order_release);
    return table;
}

bool TamsoFontMetrics::HasTable(int height) const {
    return height >= 1 && height <= kMaxHeight &&
           m_state[static_cast<std::size_t>(height)].load(std::memory_order_acquire) == eTabled;
}

const TamsoFontMetrics::Table* TamsoFontMetrics::Tabled(int height) const {
    const std::size_t h = static_cast<std::size_t>(height);
    // The acquire load pairs with Fill's release store, so a tabled state guarantees that the
    // advances written before it are visible without the lock.
    if (HasTable(height)) return &m_tables[h];
    if (!m_source) return nullptr;
    std::lock_guard<std::mutex> hold(m_lock);
    // Checked again under the lock, because another thread may have tabled or refused this height
    // after the fast check. The mutex orders this relaxed load. This second check is what keeps
    // the source to one call per height.
    const unsigned char state = m_state[h].load(std::memory_order_relaxed);
    if (state == eTabled) return &m_tables[h];
    if (state == eRefused) return nullptr;
    // Zeroed so that code points the source leaves unset, such as control characters, advance
    // nothing.
    float advances[kGlyphs] = {};
    int lineHeight = 0;
    if (!m_source(height, advances, lineHeight)) {
        // Remembered, so later measures of this height go straight to the nearest-table search
        // without asking the source again.
        m_state[h].store(eRefused, std::memory_order_relaxed);
        return nullptr;
    }
    return &Fill(height, advances, lineHeight);
}

Adt::Size<int> TamsoFontMetrics::Measure(const char* text, int height) const {
    if (height < 1) height = 1;
    // Heights above kMaxHeight use kMaxHeight's table and are scaled back up by ratio: "abcd" at
    // 192, with advances of 24 at 96, gives 4*24*2 = 192.
    const int wanted = height < kMaxHeight ? height : kMaxHeight;
    const Table* table = Tabled(wanted);
    int tabled = wanted;
    // Else the nearest tabled height, scaled to the one asked for.
    for (int d = 1; d <= kMaxHeight && !table; ++d) {
        for (int h : {wanted - d, wanted + d}) {
            if (HasTable(h)) {
                table = &m_tables[static_cast<std::size_t>(h)];
                tabled = h;
                break;
            }
        }
    }
    const std::u32string codePoints = TamsoTextCodePoints(text);
    double width = 0;
    double lineHeight;
    if (table) {
        const double ratio = double(height) / tabled;
        // Code points beyond the table take the advance of M, so a euro sign measures as wide as
        // M.
        const float fallback = table->advance['M'];
        for (char32_t cp : codePoints) width += cp < kGlyphs ? table->advance[cp] : fallback;
        width *= ratio;
        // With a table at 20 holding 'a' = 5.5 and a line of 23, "aa" at height 10 gives 11*0.5 =
        // 5.5 wide and a line of 11.5.
        lineHeight = table->lineHeight * ratio;
    } else {
        width = 0.55 * height * double(codePoints.size());
        lineHeight = std::ceil(1.15 * height);
    }
    // Both values truncate toward zero before the 3 is taken off, so the example above returns (5,
    // 11 - 3 = 8).
    return Adt::Size<int>(static_cast<int>(width), static_cast<int>(lineHeight) - 3);
}

void TamsoFontMetrics::Install(const TamsoFontMetrics* metrics) {
    // Only the pointer is stored; nothing is copied or deleted here.
    g_pInstalled.store(metrics);
}

const TamsoFontMetrics& TamsoFontMetrics::Current() {
    const TamsoFontMetrics* metrics = g_pInstalled.load();
    return metrics ? *metrics : Estimate();
}

namespace {

// Pango objects of our own (not the toolkit's), used by one thread at a
// time.
class ArialTables {
public:
    ArialTables() {
        // Printable code points 32..126 and 160..255 in one run; control
        // characters advance nothing.
        for (int c = 32; c < TamsoFontMetrics::kGlyphs; ++c) {
            if (c >= 127 && c < 160) continue;
            char utf8[8];
            // g_unichar_to_utf8 returns the byte count, so each character's encoding is appended
            // without a terminator. m_codes records which code point each cluster of the run
            // stands for.
            m_run.append(utf8, static_cast<std::size_t>(g_unichar_to_utf8(static_cast<gunichar>(c), utf8)));
            m_codes.push_back(c);
        }
    }
    ~ArialTables() {
        if (m_pContext) g_object_unref(m_pContext);
        if (m_pFontMap) g_object_unref(m_pFontMap);
    }
    ArialTables(const ArialTables&) = delete;
    ArialTables& operator=(const ArialTables&) = delete;

    bool Table(int height, float* advances, int& lineHeight) {
        // The returned source may be copied into several metrics objects, each with its own lock,
        // so this lock serialises their use of the shared Pango objects and the line-height cache.
        std::lock_guard<std::mutex> hold(m_lock);
        if (!Open()) return false;
        // The toolkit's "Arial" at a pixel height: the largest whole point
        // size whose line fits, or size 0 when none does.
        int points = std::max(1, height * 2 / 3);
        while (points > 0 && LineHeight(points) > height) --points;
        const int most = 4 * height + 8;  // a font without lines would never stop
        while (points < most && LineHeight(points + 1) <= height) ++points;
        PangoLayout* layout = Layout(points, m_run);
        PangoLayoutIter* clusters = pango_layout_get_iter(layout);
        // Whole pixels at each character's end, as the toolkit measures a run.
        std::size_t i = 0;
        int end = 0, previous = 0;
        // Pango units accumulate exactly, and each advance is the difference between two rounded
        // ends. Rounding therefore never drifts: the advances of the whole run add up to the pixel
        // position of its end.
        do {
            PangoRectangle logical;
            pango_layout_iter_get_cluster_extents(clusters, nullptr, &logical);
            end += logical.width;
            if (i < m_codes.size()) advances[m_codes[i]] = static_cast<float>(PANGO_PIXELS(end) - previous);
            previous = PANGO_PIXELS(end);
            ++i;
        } while (pango_layout_iter_next_cluster(clusters));
        pango_layout_iter_free(clusters);
        g_object_unref(layout);
        lineHeight = LineHeight(points);
        // False when the run did not split into one cluster per character, for instance when two
        // characters were shaped together. Tabled then marks the height refused instead of keeping
        // advances matched to the wrong codes.
        return i == m_codes.size();
    }

private:
    bool Open() {
        // Made once and kept for the object's life; the destructor releases both.
        if (m_pContext) return true;
        // An image surface's font options: metrics hinted to whole pixels.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
        cairo_t* cairo = cairo_create(surface);
        m_pFontMap = pango_cairo_font_map_new();
        if (m_pFontMap) {
            m_pContext = pango_font_map_create_context(m_pFontMap);
            if (m_pContext) pango_cairo_update_context(cairo, m_pContext);
        }
        // The context keeps the font options it took from cairo, so the temporary surface and
        // cairo can be destroyed at once.
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
        return m_pContext != nullptr;
    }

    PangoLayout* Layout(int points, const std::string& text) {
        PangoFontDescription* font = pango_font_description_new();
        pango_font_description_set_family_static(font, "Arial");
        // Pango sizes are in Pango units, PANGO_SCALE per point.
        pango_font_description_set_size(font, points * PANGO_SCALE);
        PangoLayout* layout = pango_layout_new(m_pContext);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
        pango_font_description_free(font);
        return layout;
    }

    int LineHeight(int points) {
        // Cached per point size, because the stepping in Table asks for the same sizes again for
        // every height.
        auto known = m_lineHeights.find(points);
        if (known != m_lineHeights.end()) return known->second;
        PangoLayout* layout = Layout(points, "Xg");
        int width = 0, height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
        g_object_unref(layout);
        m_lineHeights[points] = height;
        return height;
    }

    std::mutex m_lock;
    std::string m_run;
    std::vector<int> m_codes;
    PangoFontMap* m_pFontMap = nullptr;
    PangoContext* m_pContext = nullptr;
    std::map<int, int> m_lineHeights;
};

}  // namespace

TamsoFontMetrics::Source TamsoArialSource() {
    // Every copy of the returned function shares this object, so all heights use one font map,
    // which is released when the last copy goes.
    auto tables = std::make_shared<ArialTables>();
    return [tables](int height, float* advances, int& lineHeight) {
        return tables->Table(height, advances, lineHeight);
    };
}
