// Breaking texts into lines: the same lines as the rule that measured every
// candidate line whole and every prefix of a long word (real fonts on a
// private X server, and a made-up font on texts made at random), at a cost
// that grows with the text, however wrong the guide of widths is.
#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/tokenzr.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "LongTexts.h"
#include "TextWrap.h"
#include "WxOnPrivateX.h"

namespace {

char g_name[] = "TextWrap_test";
::testing::Environment* const g_xServer = ::testing::AddGlobalTestEnvironment(new ZelTest::WxOnPrivateX(g_name));

// The rule before: each next word tried on the whole line, a word wider
// than a line cut at its longest prefix that fits, found one character at
// a time. It ended a paragraph whose last character is wider than a line
// with an empty line, which is gone.
template <typename Width>
std::vector<wxString> BreaksByEveryPrefix(const wxString& text, int width, Width measured) {
    std::vector<wxString> lines;
    wxStringTokenizer paragraphs(text, "\n", wxTOKEN_RET_EMPTY_ALL);
    while (paragraphs.HasMoreTokens()) {
        wxString line;
        bool tooWide = false;
        wxStringTokenizer words(paragraphs.GetNextToken(), " ", wxTOKEN_STRTOK);
        while (words.HasMoreTokens()) {
            wxString word = words.GetNextToken();
            const wxString joined = line.empty() ? word : line + " " + word;
            if (measured(joined) <= width) {
                line = joined;
                continue;
            }
            if (!line.empty()) lines.push_back(line);
            line.clear();
            while (measured(word) > width) {
                size_t fits = 1;
                while (fits < word.length() && measured(word.Left(fits + 1)) <= width) ++fits;
                lines.push_back(word.Left(fits));
                word = word.Mid(fits);
            }
            line = word;
            tooWide = word.empty();
        }
        if (!tooWide) lines.push_back(line);
    }
    return lines;
}

std::vector<wxString> Texts(const std::vector<TextWrap::Line>& lines) {
    std::vector<wxString> texts;
    for (const TextWrap::Line& line : lines) texts.push_back(line.text);
    return texts;
}

using LongTexts::ErrorReport;
using LongTexts::OneWord;

struct FontCase {
    const char* name;
    bool bold;
    int width;
};

void PrintTo(const FontCase& c, std::ostream* out) { *out << c.name; }

class InARealFont : public ::testing::TestWithParam<FontCase> {};

// Texts as the editor, the core and anyone with the helper's command line
// show them, in the box's fonts at its width and at narrower ones.
TEST_P(InARealFont, LinesAreThoseOfTheRuleBefore) {
    const FontCase& c = GetParam();
    auto* window = new wxDialog(nullptr, wxID_ANY, "TextWrap_test");
    if (c.bold) window->SetFont(window->GetFont().Bold());
    const auto measured = [&](const wxString& text) { return window->GetTextExtent(text).x; };
    const wxString texts[] = {
        "Are you sure?",
        "because this Pipeline is NOT completed. A Pipeline is said to be \"Completed\" when all in and output "
        "ports of all Processors in the Pipeline is connected.",
        ErrorReport(400),
        "The pipeline could not be saved to /home/someone/pipelines/a-rather-long-folder-name-that-goes-on-and-on/"
        "calibration-chain-with-every-processor.xml because the folder is not there",
        OneWord(700) + " and " + OneWord(90),
        "  blanks   before, between\tand\t\tafter, and tabs\t  \t ",
        wxString::FromUTF8("Größe ändern: das Fenster schließt — Привет, мир! Ωμέγα ﬁne ﬂow"),
        wxString::FromUTF8("日本語のテキストは空白なしで続きますので文字の間で折り返されなければなりません。"
                           "画像処理のパイプラインが停止しました。"),
        wxString::FromUTF8("e\xCC\x81 a\xCC\x88\xCC\x81 mo\xCC\x83 \xF0\x9F\x99\x82\xF0\x9F\x99\x82 "
                           "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9"
                           "\x84\xD9\x85 AVAWAY Tota"),
        "a\n\nb",
        "\n",
        "ends with a break\n",
        "   ",
        "\n\n  \n",
    };
    for (const wxString& text : texts) {
        const std::vector<TextWrap::Line> lines = TextWrap::Wrap(text, c.width, TextWrap::WindowMeasure(*window));
        EXPECT_EQ(Texts(lines), BreaksByEveryPrefix(text, c.width, measured)) << text;
        for (const TextWrap::Line& line : lines)
            EXPECT_EQ(line.extent, window->GetTextExtent(line.text.empty() ? wxString(" ") : line.text)) << line.text;
    }
    EXPECT_TRUE(TextWrap::Wrap(wxString(), c.width, TextWrap::WindowMeasure(*window)).empty());
    window->Destroy();
}

INSTANTIATE_TEST_SUITE_P(Fonts, InARealFont,
                         ::testing::Values(FontCase{"Plain420", false, 420}, FontCase{"Bold420", true, 420},
                                           FontCase{"Plain97", false, 97}, FontCase{"Bold31", true, 31},
                                           FontCase{"Plain1", false, 1}),
                         [](const ::testing::TestParamInfo<FontCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- a made-up font

// How a font's guide to its widths may be: right, or wrong in ways that must
// only cost calls (falling back, too few widths).
enum class Guide { Right, Nothing, ThreeTimesTooWide, AThirdTooNarrow, Noisy, HalfMissing };

// Advances of 3 to 11 pixels, a blank 4; counts what it is asked to measure.
class MadeUpFont : public TextWrap::Measure {
public:
    explicit MadeUpFont(Guide guide = Guide::Right) : m_guide(guide) {}

    static int Advance(wxUniChar c) { return c == ' ' ? 4 : 3 + static_cast<int>(c.GetValue() % 5) * 2; }
    static int Width(const wxString& text) {
        int width = 0;
        for (wxUniChar c : text) width += Advance(c);
        return width;
    }
    wxSize Extent(const wxString& text) const override {
        m_measured += text.length();
        ++m_calls;
        return wxSize(Width(text), 10);
    }
    std::vector<int> PrefixWidths(const wxString& text) const override {
        std::vector<int> widths;
        std::mt19937 noise(7);
        int width = 0;
        for (wxUniChar c : text) {
            width += Advance(c);
            switch (m_guide) {
                case Guide::Right: widths.push_back(width); break;
                case Guide::Nothing: widths.push_back(0); break;
                case Guide::ThreeTimesTooWide: widths.push_back(3 * width); break;
                case Guide::AThirdTooNarrow: widths.push_back(width / 3); break;
                case Guide::Noisy: widths.push_back(width + static_cast<int>(noise() % 200) - 100); break;
                case Guide::HalfMissing: widths.push_back(width); break;
            }
        }
        if (m_guide == Guide::HalfMissing) widths.resize(widths.size() / 2);
        return widths;
    }

    mutable size_t m_measured = 0;  // characters Extent was given
    mutable size_t m_calls = 0;

private:
    Guide m_guide;
};

std::vector<wxString> BreaksByEveryPrefix(const wxString& text, int width) {
    return BreaksByEveryPrefix(text, width, &MadeUpFont::Width);
}

// Texts of every shape: words from one letter to several lines long, runs
// of blanks, tabs, empty paragraphs.
wxString RandomText(std::mt19937& random) {
    wxString text;
    const int pieces = static_cast<int>(random() % 60);
    for (int i = 0; i < pieces; ++i) {
        const unsigned kind = random() % 20;
        if (kind == 0) {
            text += '\n';
        } else if (kind < 4) {
            text += wxString(' ', 1 + random() % 4);
        } else if (kind == 4) {
            text += '\t';
        } else {
            const size_t length = kind == 5 ? 1 + random() % 300 : 1 + random() % 12;
            for (size_t c = 0; c < length; ++c) text += wxUniChar(0x21 + random() % 0x5e);
            text += ' ';
        }
    }
    return text;
}

TEST(TextWrapInAMadeUpFont, LinesAreThoseOfTheRuleBeforeWhateverTheGuide) {
    std::mt19937 random(2024);
    for (int round = 0; round < 400; ++round) {
        const wxString text = RandomText(random);
        const int width = static_cast<int>(1 + random() % 500);
        const std::vector<wxString> before = BreaksByEveryPrefix(text, width);
        for (Guide guide : {Guide::Right, Guide::Nothing, Guide::ThreeTimesTooWide, Guide::AThirdTooNarrow,
                            Guide::Noisy, Guide::HalfMissing}) {
            const MadeUpFont font(guide);
            const std::vector<TextWrap::Line> lines = TextWrap::Wrap(text, width, font);
            ASSERT_EQ(Texts(lines), before) << "width " << width << ", guide " << static_cast<int>(guide) << ": "
                                            << text;
            for (const TextWrap::Line& line : lines)
                ASSERT_EQ(line.extent.x, MadeUpFont::Width(line.text.empty() ? wxString(" ") : line.text));
        }
    }
}

struct CostCase {
    const char* name;
    Guide guide;
    size_t perCharacter;  // characters measured for each of the text's, at most
};

void PrintTo(const CostCase& c, std::ostream* out) { *out << c.name; }

class TextWrapCost : public ::testing::TestWithParam<CostCase> {};

// The longest texts the helper's command line holds: what is measured grows
// with the text, a few times over with a right guide, and by no more than a
// line's log with a wrong one; the rule before measured a long word's rest
// again for every line (some 1,000 times its length here).
TEST_P(TextWrapCost, MeasuresAFewTimesTheText) {
    const CostCase& c = GetParam();
    const size_t longest = LongTexts::kLongestArgument;
    const wxString texts[] = {OneWord(longest), ErrorReport(20000).substr(0, longest),
                              ErrorReport(2000) + OneWord(60000) + " " + ErrorReport(2000)};
    for (const wxString& text : texts) {
        const MadeUpFont font(c.guide);
        const std::vector<TextWrap::Line> lines = TextWrap::Wrap(text, 420, font);
        EXPECT_GT(lines.size(), 300u);
        EXPECT_LE(font.m_measured, c.perCharacter * text.length()) << text.Left(40);
        // A right guide: about two calls a line.
        if (c.guide == Guide::Right) {
            EXPECT_LE(font.m_calls, 4 * lines.size()) << text.Left(40);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Guides, TextWrapCost,
                         ::testing::Values(CostCase{"Right", Guide::Right, 6},
                                           CostCase{"Nothing", Guide::Nothing, 40},
                                           CostCase{"ThreeTimesTooWide", Guide::ThreeTimesTooWide, 40},
                                           CostCase{"AThirdTooNarrow", Guide::AThirdTooNarrow, 40},
                                           CostCase{"Noisy", Guide::Noisy, 40},
                                           CostCase{"HalfMissing", Guide::HalfMissing, 40}),
                         [](const ::testing::TestParamInfo<CostCase>& info) { return std::string(info.param.name); });

}  // namespace
