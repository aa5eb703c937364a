#include "TextWrap.h"

#include <wx/dcclient.h>
#include <wx/window.h>

#include <algorithm>

namespace TextWrap {

WindowMeasure::WindowMeasure(const wxWindow& window) : m_window(window) {}

WindowMeasure::~WindowMeasure() = default;

wxSize WindowMeasure::Extent(const wxString& text) const { return m_window.GetTextExtent(text); }

std::vector<int> WindowMeasure::PrefixWidths(const wxString& text) const {
    // In pieces: where the font engine makes one cluster of several
    // characters (a letter and its accents) its widths fall behind by as
    // many places, up to the end of their piece and no further.
    constexpr size_t kPiece = 256;
    std::vector<int> widths;
    widths.reserve(text.length());
    if (!m_pDc) {
        m_pDc = std::make_unique<wxClientDC>(const_cast<wxWindow*>(&m_window));
        m_pDc->SetFont(m_window.GetFont());
    }
    wxDC& dc = *m_pDc;
    wxArrayInt partial;
    std::vector<int> piece;
    for (size_t at = 0; at < text.length(); at += kPiece) {
        const wxString part = text.Mid(at, kPiece);
        piece.clear();
        partial.clear();
        if (dc.IsOk() && dc.GetPartialTextExtents(part, partial)) piece.assign(partial.begin(), partial.end());
        if (piece.empty()) {
            // No engine to ask: the piece's width spread evenly.
            const long whole = Extent(part).x;
            for (size_t i = 1; i <= part.length(); ++i) piece.push_back(static_cast<int>(whole * i / part.length()));
        }
        const int before = widths.empty() ? 0 : widths.back();
        for (size_t i = 0; i < part.length(); ++i) widths.push_back(before + piece[std::min(i, piece.size() - 1)]);
    }
    return widths;
}

namespace {

// The largest i in [first, last] for which fits(i) holds, fits holding up to
// some i and not after it; first - 1 when it holds for none. Asks at guess
// first, then steps out from it by doubling steps and halves back: twice
// when the guess is right, about twice the log of its error when not.
template <typename Fits>
long LastFitting(long first, long last, long guess, Fits fits) {
    long lo = first - 1, hi = last + 1;  // fits at lo (or none), not at hi
    if (first > last) return lo;
    guess = std::clamp(guess, first, last);
    if (fits(guess)) {
        lo = guess;
        for (long step = 1; lo + step < hi; step *= 2) {
            if (!fits(lo + step)) {
                hi = lo + step;
                break;
            }
            lo += step;
        }
    } else {
        hi = guess;
        for (long step = 1; hi - step > lo; step *= 2) {
            if (fits(hi - step)) {
                lo = hi - step;
                break;
            }
            hi -= step;
        }
    }
    while (hi - lo > 1) {
        const long mid = lo + (hi - lo) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    return lo;
}

// One paragraph (no line breaks) into lines.
class Paragraph {
public:
    // longest: the most characters a line has had so far (0: none yet).
    Paragraph(const wxString& paragraph, int width, const Measure& measure, long& longest)
        : m_width(width), m_measure(measure), m_longest(longest) {
        // Its words joined by one blank: every line is a run of this text.
        for (size_t at = 0, length = paragraph.length(); at < length;) {
            if (paragraph[at] == ' ') {
                ++at;
                continue;
            }
            size_t end = paragraph.find(' ', at);
            if (end == wxString::npos) end = length;
            if (!m_text.empty()) m_text += ' ';
            m_text.append(paragraph, at, end - at);
            m_ends.push_back(static_cast<long>(m_text.length()));
            at = end;
        }
        if (m_text.empty()) return;
        // Held to what a guide promises, a rising width for each character:
        // one that is not costs calls, never a read out of its bounds.
        m_guide = measure.PrefixWidths(m_text);
        m_guide.resize(m_text.length(), m_guide.empty() ? 0 : m_guide.back());
        for (size_t i = 1; i < m_guide.size(); ++i) m_guide[i] = std::max(m_guide[i], m_guide[i - 1]);
    }

    // Appends its lines; false for a paragraph without words (an empty line).
    bool WrapInto(std::vector<Line>& lines) {
        if (m_ends.empty()) return false;
        const long words = static_cast<long>(m_ends.size());
        long from = 0, word = 0;  // the line starts at from, in word
        while (true) {
            // However wrong a guide is, a guess goes no further than twice
            // the longest line yet: a line never costs a paragraph.
            const long most = m_longest > 0 ? 2 * m_longest + 16 : static_cast<long>(m_text.length());
            // As many words as fit (what is left of a broken word first).
            long guess = word;
            while (guess + 1 < words && m_ends[guess + 1] - from <= most && Guide(from, m_ends[guess + 1]) <= m_width)
                ++guess;
            const long last = LastFitting(word, words - 1, guess, [&](long i) { return Fits(from, m_ends[i]); });
            if (last >= word) {
                Add(lines, from, m_ends[last]);
                if (last == words - 1) return true;
                from = m_ends[last] + 1;
                word = last + 1;
                continue;
            }
            // A word wider than a line: as many of its characters as fit.
            const long rest = m_ends[word] - from;
            const long guessed = std::min(GuideReaches(from, m_ends[word], m_width) - from - 1, most);
            long fits = LastFitting(1, rest - 1, guessed, [&](long n) { return Fits(from, from + n); });
            if (fits < 1) {
                fits = 1;  // a character wider than a line still goes
                m_fitting = m_measure.Extent(m_text.Mid(from, 1));
            }
            Add(lines, from, from + fits);
            from += fits;
            if (from == m_ends[word]) {  // its last character went alone
                if (word == words - 1) return true;
                ++from;
                ++word;
            }
        }
    }

private:
    // m_text[from, to) as a line, of the extent that last fit.
    void Add(std::vector<Line>& lines, long from, long to) {
        lines.push_back({m_text.Mid(from, to - from), m_fitting});
        m_longest = std::max(m_longest, to - from);
    }
    // The guide's width of m_text[from, to).
    long Guide(long from, long to) const { return At(to) - At(from); }
    long At(long end) const { return end > 0 ? m_guide[static_cast<size_t>(end - 1)] : 0; }
    // The first end in (from, to] where the guide's width from from passes
    // width; to + 1 when it does not.
    long GuideReaches(long from, long to, long width) const {
        const auto begin = m_guide.begin() + from, stop = m_guide.begin() + to;
        return static_cast<long>(std::upper_bound(begin, stop, At(from) + width) - m_guide.begin()) + 1;
    }

    // Whether m_text[from, to) is no wider than a line, by Extent; keeps
    // its extent when it is.
    bool Fits(long from, long to) {
        // A text far longer than a line is found too wide by a prefix,
        // without measuring the rest: first where the guide passes two
        // lines, then, whatever the guide, prefixes from twice the longest
        // line on, each twice the last.
        const long length = to - from;
        long prefix = GuideReaches(from, to, 2L * std::max(m_width, 1)) - from;
        if (prefix >= length) prefix = std::max(2 * m_longest + 16, 64L);
        for (; prefix < length; prefix *= 2)
            if (m_measure.Extent(m_text.Mid(from, prefix)).x > m_width) return false;
        const wxSize extent = m_measure.Extent(m_text.Mid(from, length));
        if (extent.x > m_width) return false;
        m_fitting = extent;
        return true;
    }

    const int m_width;
    const Measure& m_measure;
    long& m_longest;
    wxString m_text;
    std::vector<long> m_ends;  // where each word ends in m_text
    std::vector<int> m_guide;
    wxSize m_fitting;  // of the last run that fit
};

}  // namespace

std::vector<Line> Wrap(const wxString& text, int width, const Measure& measure) {
    std::vector<Line> lines;
    if (text.empty()) return lines;
    const wxSize blank = measure.Extent(" ");
    long longest = 0;
    for (size_t at = 0;;) {
        size_t end = text.find('\n', at);
        if (end == wxString::npos) end = text.length();
        if (!Paragraph(text.substr(at, end - at), width, measure, longest).WrapInto(lines))
            lines.push_back({wxString(), blank});
        if (end == text.length()) break;
        at = end + 1;
    }
    return lines;
}

}  // namespace TextWrap
