// Reading the editor's boxes off a screenshot: the caption strips of the
// boxes (their two caption colours), a shown picture's coloured pixels,
// and how much two shots of one area differ.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/image.h>

namespace TamsoTest {

inline bool IsCaption(const wxImage& image, int x, int y) {
    const unsigned char r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
    return (r == 13 && g == 180 && b == 255) || (r == 174 && g == 240 && b == 115);
}

// The caption strips of the boxes in an area, top to bottom.
inline std::vector<wxRect> CaptionStrips(const wxImage& image, const wxRect& area) {
    std::vector<wxRect> strips;
    const wxRect clipped = area.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
    auto count = [&](int y, int& left, int& right) {
        int n = 0;
        for (int x = clipped.GetLeft(); x <= clipped.GetRight(); ++x)
            if (IsCaption(image, x, y)) {
                if (n++ == 0) left = x;
                right = x;
            }
        return n;
    };
    for (int y = clipped.GetTop(); y <= clipped.GetBottom(); ++y) {
        int left = 0, right = 0;
        if (count(y, left, right) < 20) continue;
        wxRect strip(left, y, right - left + 1, 1);
        // Rows through the caption's glyphs show less of the strip.
        while (y + 1 <= clipped.GetBottom() && count(y + 1, left, right) >= 12) {
            ++y;
            strip.SetLeft(std::min(strip.GetLeft(), left));
            strip.SetRight(std::max(strip.GetRight(), right));
            strip.SetBottom(y);
        }
        // A glyph row that shows too little of the strip splits it: the
        // parts of one caption meet again within a few rows.
        if (!strips.empty() && strip.GetTop() - strips.back().GetBottom() <= 4 &&
            strip.GetLeft() <= strips.back().GetRight() && strips.back().GetLeft() <= strip.GetRight()) {
            strips.back().Union(strip);
            continue;
        }
        strips.push_back(strip);
    }
    return strips;
}

// Pixels neither white nor black nor grey: a shown picture.
inline int ColouredPixels(const wxImage& image, const wxRect& area) {
    int count = 0;
    const wxRect clipped = area.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
    for (int y = clipped.GetTop(); y <= clipped.GetBottom(); ++y)
        for (int x = clipped.GetLeft(); x <= clipped.GetRight(); ++x) {
            const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            if (std::max({r, g, b}) - std::min({r, g, b}) > 60) ++count;
        }
    return count;
}

// Pixels of an area that differ between two shots of the same size.
inline int DifferingPixels(const wxImage& a, const wxImage& b, const wxRect& area) {
    if (a.GetSize() != b.GetSize()) return area.GetWidth() * area.GetHeight();
    int count = 0;
    const wxRect clipped = area.Intersect(wxRect(0, 0, a.GetWidth(), a.GetHeight()));
    for (int y = clipped.GetTop(); y <= clipped.GetBottom(); ++y)
        for (int x = clipped.GetLeft(); x <= clipped.GetRight(); ++x)
            if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                a.GetBlue(x, y) != b.GetBlue(x, y))
                ++count;
    return count;
}

}  // namespace TamsoTest
