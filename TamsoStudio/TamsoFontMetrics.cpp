#include "TamsoFontMetrics.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace {

std::atomic<const TamsoFontMetrics*> g_pInstalled{nullptr};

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
    for (int i = 1; i < n; ++i) {
        if ((s[i] & 0xc0) != 0x80) return 0;
        cp = (cp << 6) | (s[i] & 0x3f);
    }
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

void TamsoFontMetrics::SetTable(int height, const float* advances, int lineHeight) {
    if (height < 1 || height > kMaxHeight || !advances) return;
    Table& table = m_tables[static_cast<std::size_t>(height)];
    for (int i = 0; i < kGlyphs; ++i) table.advance[static_cast<std::size_t>(i)] = advances[i];
    table.lineHeight = lineHeight;
    table.filled = true;
}

bool TamsoFontMetrics::HasTable(int height) const {
    return height >= 1 && height <= kMaxHeight && m_tables[static_cast<std::size_t>(height)].filled;
}

Adt::Size<int> TamsoFontMetrics::Measure(const char* text, int height) const {
    if (height < 1) height = 1;
    // The nearest tabled height, scaled to the one asked for.
    const Table* table = nullptr;
    int tabled = 0;
    const int nearest = height < kMaxHeight ? height : kMaxHeight;
    for (int d = 0; d <= kMaxHeight && !table; ++d) {
        for (int h : {nearest - d, nearest + d}) {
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
        const float fallback = table->advance['M'];
        for (char32_t cp : codePoints) width += cp < kGlyphs ? table->advance[cp] : fallback;
        width *= ratio;
        lineHeight = table->lineHeight * ratio;
    } else {
        width = 0.55 * height * double(codePoints.size());
        lineHeight = std::ceil(1.15 * height);
    }
    return Adt::Size<int>(static_cast<int>(width), static_cast<int>(lineHeight) - 3);
}

void TamsoFontMetrics::Install(const TamsoFontMetrics* metrics) {
    g_pInstalled.store(metrics);
}

const TamsoFontMetrics& TamsoFontMetrics::Current() {
    const TamsoFontMetrics* metrics = g_pInstalled.load();
    return metrics ? *metrics : Estimate();
}
