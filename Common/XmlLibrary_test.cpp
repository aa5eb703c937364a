/*
 * Tests the parser and Value conversions through the public interface only. Most tests parse a
 * literal document with a fresh Parser and check the root's name, text, children and attributes,
 * or the line, column and text of the SyntaxError it throws. Other tests reuse one parser across
 * several parses, look up children among hundreds of siblings, and feed huge, deeply nested and
 * truncated inputs. The last tests check each Value conversion and its locale independence.
 */
#include "XmlLibrary.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

using XmlLibrary::Element;
using XmlLibrary::Parser;
using XmlLibrary::SyntaxError;

// Passes the string's bytes with their exact length, so embedded NUL bytes reach the parser; the
// string must outlive the call because Parse does not copy the buffer.
const Element* ParseText(Parser& parser, const std::string& text) {
    return parser.Parse(text.data(), static_cast<unsigned>(text.size()));
}

// Accepted documents: the text of the root and a short description of the tree.
TEST(XmlParser, AcceptedDocuments) {
    // rootText is the root's character data with the children's text left out ("x<b>1</b>y" gives
    // "xy"), and children counts direct children, comments included.
    struct Case {
        std::string input;
        std::string rootName;
        std::string rootText;
        size_t children;
    };
    // The reference cases keep only the low 8 bits: 300 − 256 = 44 is ',' and 0x141 = 321, 321 −
    // 256 = 65 is 'A'. CR bytes stay in the text, and bytes after the root element are never read.
    const Case cases[] = {
        {"<a/>", "a", "", 0},
        {"<a></a>", "a", "", 0},
        {"<?XML version='1.0'?><a/>", "a", "", 0},
        {"<?xml version='1.0' encoding='UTF-8'?><a/>", "a", "", 0},
        {"<?xml version = \"1.0\" encoding = \"ISO-8859-1\" ?>\n<a/>", "a", "", 0},
        {"<a>x<b>1</b>y</a>", "a", "xy", 1},
        {"<a>&lt;&#65;&#x42;</a>", "a", "<AB", 0},
        {"<a>&apos;&quot;&amp;&gt;</a>", "a", "'\"&>", 0},
        {"<a><![CDATA[<b>]]></a>", "a", "<b>", 0},
        {"<a><![CDATA[x]y]]z]]></a>", "a", "x]y]]z", 0},
        {"<a><!-- x --></a>", "a", "", 1},
        {"<a/><b/>", "a", "", 0},
        {"<a/>garbage that is never looked at <<<", "a", "", 0},
        {"<!-- lead -->\n<a >t</a >\n<!-- tail -->", "a", "t", 0},
        {"<a>x\r\ny</a>", "a", "x\r\ny", 0},
        {"<a>\r\n <b/>\r\n</a>", "a", "\r\n \r\n", 1},
        {"<a>\rx\r&amp;\r<b/>\r</a>", "a", "\rx\r&\r\r", 1},
        {"<a>&#0;\r&amp;\r&#65;</a>", "a", std::string("\0\r&\rA", 5), 0},
        {"<a>&#300;&#x141;</a>", "a", ",A", 0},  // low 8 bits only
        {"<_x.y:z-1 k='v'/>", "_x.y:z-1", "", 0},
    };
    // A failed case reports and continues, so the remaining cases still run and a null root is
    // never dereferenced.
    for (const Case& c : cases) {
        Parser parser;
        const Element* root = nullptr;
        try {
            root = ParseText(parser, c.input);
        } catch (const SyntaxError& e) {
            ADD_FAILURE() << c.input << " raised at " << e.GetLine() << ":" << e.GetColumn();
            continue;
        }
        ASSERT_NE(root, nullptr) << c.input;
        EXPECT_EQ(root->GetName(), c.rootName) << c.input;
        EXPECT_EQ(std::string(root->GetValue()), c.rootText) << c.input;
        // GetChilds gives null rather than an empty vector when there are no children.
        size_t n = root->GetChilds() ? root->GetChilds()->size() : 0;
        EXPECT_EQ(n, c.children) << c.input;
    }
}

TEST(XmlParser, HugeCharacterReferenceIsSummedModulo256) {
    // 10^40 + 7: only the low 8 bits of the number matter.
    Parser parser;
    // The hex number's low byte is 0x41, which gives 'A'.
    const Element* root = ParseText(parser, "<a>&#10000000000000000000000000000000000000007;&#x10000000000000000000041;</a>");
    // 10^40 mod 256 == 0 (10^40 = 2^40 * 5^40), so the first is 7.
    EXPECT_EQ(std::string(root->GetValue()), std::string("\x07" "A"));
}

// Lines and columns count from 1; for an input that ends early the column is one past the last
// byte, as in "<a>x" at 1:5 or the empty input at 1:1.
TEST(XmlParser, RejectedDocumentsWithPosition) {
    struct Case {
        std::string input;
        int line;
        int column;
    };
    // The NUL case builds its string with an explicit length of 10; otherwise the literal would
    // stop at the NUL.
    const Case cases[] = {
        {"<?xml?><a/>", 1, 6},
        {"<?xml version='1.0' encoding='8bit'?><a/>", 1, 31},
        {"<?xml version='1.0' standalone='yes'?><a/>", 1, 21},
        {"<?xml version=''?><a/>", 1, 16},
        {"<?xml version='1.0\"?><a/>", 1, 19},
        {" <?xml version='1.0'?><a/>", 1, 3},
        {"<a>&nbsp;</a>", 1, 10},
        {"<a>&#;</a>", 1, 6},
        {"<a>&#x;</a>", 1, 7},
        {"<a>&lt</a>", 1, 7},
        {"<a>]]></a>", 1, 7},
        {"<a>x]]></a>", 1, 8},
        {"<a><!-- x -- y --></a>", 1, 13},
        {"<a></b>", 1, 7},
        {"<a>\n</ab>", 2, 5},
        {"<a>x", 1, 5},
        {"", 1, 1},
        {"   \n  ", 2, 3},
        {"<!DOCTYPE a><a/>", 1, 2},
        {"<?pi x?><a/>", 1, 2},
        {"<a x/>", 1, 5},
        {"<a x='1'y='2'/>", 1, 9},
        {"<a x='1/>", 1, 10},
        {"<a x='<'/>", 1, 7},
        {"<a/ >", 1, 4},
        {"<a><1/></a>", 1, 5},
        {"<a>\n\n  <b><![CDATA[\x01]]></b></a>", 3, 16},
        {"<a><![CDATA[abc</a>", 1, 20},
        {"<a><!-- never closed", 1, 21},
        {std::string("<a>x\0y</a>", 10), 1, 5},
        {"<a>x</a\n x>", 2, 2},
    };
    // Every rejected input must throw; one that parses is reported as accepted.
    for (const Case& c : cases) {
        Parser parser;
        try {
            ParseText(parser, c.input);
            ADD_FAILURE() << "accepted: " << c.input;
        } catch (const SyntaxError& e) {
            EXPECT_EQ(e.GetLine(), c.line) << c.input;
            EXPECT_EQ(e.GetColumn(), c.column) << c.input;
        }
    }
}

TEST(XmlParser, TreeLookupsAndNullElement) {
    Parser parser;
    // The repeated attribute x is accepted and both copies are kept in order; the children are b,
    // c, b and the comment, at positions 0 to 3.
    const Element* a = ParseText(parser, "<a x='1' x='2'>x<b>1</b><c/><b>2</b>y<!--n--></a>");
    ASSERT_TRUE(a);
    EXPECT_EQ(std::string(a->GetValue()), "xy");
    EXPECT_EQ(std::string((*a)("b", 0)->GetValue()), "1");
    EXPECT_EQ(std::string((*a)("b", 1)->GetValue()), "2");
    const Element* missing = (*a)("b", 2);
    EXPECT_TRUE(missing->IsNull());
    // Any look-up that fails yields the same shared null element, whose own look-ups yield it
    // again, so chained look-ups never produce a null pointer.
    EXPECT_EQ(missing, Element::null);
    EXPECT_EQ(std::string(missing->GetValue()), "");
    EXPECT_TRUE((*a)("B", 0)->IsNull());  // case-sensitive
    EXPECT_TRUE(missing->GetChild("b", 0)->IsNull());

    const Element* comment = (*a)("!", 0);
    EXPECT_FALSE(comment->IsNull());
    EXPECT_EQ(std::string(comment->GetValue()), "n");
    // The comment is a leaf that refuses children, so Add returns false and never takes the null
    // pointer.
    EXPECT_FALSE(const_cast<Element*>(comment)->Add(nullptr));

    ASSERT_TRUE(a->GetAttributes());
    ASSERT_EQ(a->GetAttributes()->size(), 2u);
    EXPECT_EQ((*a->GetAttributes())[0]->Value(), "1");
    EXPECT_EQ((*a->GetAttributes())[1]->Value(), "2");
    EXPECT_EQ((*a)("c", 0)->GetAttributes(), nullptr);
    EXPECT_EQ((*a)("c", 0)->GetChilds(), nullptr);

    // FindChild finds the second b at position 2; from position 3 only the comment remains, so it
    // fails and leaves pos at 3.
    auto* tag = dynamic_cast<const XmlLibrary::Tag*>(a);
    ASSERT_TRUE(tag);
    size_t pos = 0;
    ASSERT_TRUE(tag->FindChild("b", pos));
    EXPECT_EQ(pos, 0u);
    ++pos;
    ASSERT_TRUE(tag->FindChild("b", pos));
    EXPECT_EQ(pos, 2u);
    ++pos;
    EXPECT_FALSE(tag->FindChild("b", pos));
    EXPECT_EQ(pos, 3u);
}

TEST(XmlParser, AttributeValuesDecodeReferencesAndKeepRawBytes) {
    Parser parser;
    // References are decoded inside attribute values (&#34; is the double quote), while CR bytes
    // are kept as they stand.
    const Element* a = ParseText(parser, "<a t=\"x &amp; y &lt;&#34;z&quot;\" u='\r\n\"' v='x\r&amp;\r'/>");
    ASSERT_TRUE(a->GetAttributes());
    EXPECT_EQ((*a->GetAttributes())[0]->Name(), "t");
    EXPECT_EQ((*a->GetAttributes())[0]->Value(), "x & y <\"z\"");
    EXPECT_EQ((*a->GetAttributes())[1]->Value(), "\r\n\"");
    EXPECT_EQ((*a->GetAttributes())[2]->Value(), "x\r&\r");
}

TEST(XmlParser, VersionOfDeclarationIsKept) {
    Parser parser;
    // Before any parse the version reads "1.0"; a declaration replaces it with its own text, which
    // need not look like a number.
    EXPECT_EQ(parser.GetVersion(), "1.0");
    ParseText(parser, "<?xml version='2.x-b'?><a/>");
    EXPECT_EQ(parser.GetVersion(), "2.x-b");
}

TEST(XmlParser, FailedParseKeepsPreviousDocument) {
    Parser parser;
    const Element* first = ParseText(parser, "<first><v>7</v></first>");
    // The second document is cut short; the throw must leave the first tree and GetDocument
    // untouched, and a later parse on the same parser still works.
    EXPECT_THROW(ParseText(parser, "<second><v>8</v><w>"), SyntaxError);
    EXPECT_EQ(parser.GetDocument(), first);
    EXPECT_EQ(first->GetName(), "first");
    EXPECT_EQ(std::string((*first)("v", 0)->GetValue()), "7");
    const Element* third = ParseText(parser, "<third/>");
    EXPECT_EQ(third->GetName(), "third");
}

TEST(XmlParser, SyntaxErrorsSayWhatIsWrong) {
    const std::pair<std::string, const char*> cases[] = {
        {"<a>x", "the document ends early"},
        {"", "the document ends early"},
        {"<a><b>1</b>", "the document ends early"},
        {"<a></b>", "the end tag does not match its start tag"},
        {"<a x/>", "unexpected character"},
        {"junk", "unexpected character"},
    };
    for (const auto& c : cases) {
        Parser parser;
        try {
            ParseText(parser, c.first);
            ADD_FAILURE() << "accepted: " << c.first;
        } catch (const SyntaxError& e) {
            // What returns static text, so it is compared as C strings.
            EXPECT_STREQ(e.What(), c.second) << c.first;
        }
    }
    // kMaxDepth + 1 = 257 unclosed tags: the depth error must win over "the document ends early".
    std::string deep;
    for (int i = 0; i <= Parser::kMaxDepth; ++i) deep += "<a>";
    Parser parser;
    try {
        ParseText(parser, deep);
        ADD_FAILURE() << "accepted too deep a document";
    } catch (const SyntaxError& e) {
        EXPECT_STREQ(e.What(), "elements nest too deeply");
    }
}

// Look-ups among many children (the indexed path) agree with the rule: the
// index-th child of that exact name, else the null element.
TEST(XmlParser, LookupsAmongManyChildren) {
    // Child i is named n(i % 50) and holds i, so the k-th n3 holds 3 + 50k, for example 103 at k =
    // 2. A dup follows every i divisible by 7, giving 72 of them (0 to 497), the k-th holding 7k.
    std::string text = "<r>";
    for (int i = 0; i < 500; ++i) {
        text += "<n" + std::to_string(i % 50) + ">" + std::to_string(i) + "</n" + std::to_string(i % 50) + ">";
        if (i % 7 == 0) text += "<dup>" + std::to_string(i) + "</dup>";
    }
    text += "<N0>upper</N0><n>short</n></r>";
    Parser parser;
    const Element* r = ParseText(parser, text);
    ASSERT_TRUE(r);
    for (int name = 0; name < 50; ++name) {
        const std::string key = "n" + std::to_string(name);
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(std::string((*r)(key.c_str(), k)->GetValue()), std::to_string(name + 50 * k)) << key << " " << k;
        EXPECT_TRUE((*r)(key.c_str(), 10)->IsNull());
    }
    for (int k = 0; k < 72; ++k) EXPECT_EQ(std::string((*r)("dup", k)->GetValue()), std::to_string(7 * k));
    EXPECT_TRUE((*r)("dup", 72)->IsNull());
    // N0, n and n50 differ from every n0–n49 name by case, length or number, so they must not
    // match any of them.
    EXPECT_EQ(std::string((*r)("N0", 0)->GetValue()), "upper");
    EXPECT_EQ(std::string((*r)("n", 0)->GetValue()), "short");
    EXPECT_TRUE((*r)("n50", 0)->IsNull());
    EXPECT_TRUE((*r)("", 0)->IsNull());
    EXPECT_TRUE((*r)("zzz", 0)->IsNull());
    // A negative index and a null name both yield the null element.
    EXPECT_TRUE((*r)("dup", -1)->IsNull());
    EXPECT_TRUE((*r)(nullptr, 0)->IsNull());

    // A child added after a look-up is found too.
    XmlLibrary::Tag tag("t");
    for (int i = 0; i < 40; ++i) tag.Add(new XmlLibrary::Tag("c"));
    EXPECT_TRUE(tag.GetChild("late", 0)->IsNull());
    XmlLibrary::Tag* late = new XmlLibrary::Tag("late");
    tag.Add(late);
    EXPECT_EQ(tag.GetChild("late", 0), late);
    // The late child sits at position 40, so the last "c", index 39, is still at position 39.
    EXPECT_EQ(tag.GetChild("c", 39), (*tag.GetChilds())[39]);
}

TEST(XmlParser, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    // Each level costs 3 bytes to open and 4 to close, hence the reserve of 7 per level; a million
    // levels must throw instead of overflowing the stack.
    const size_t depth = 1000000;
    std::string text;
    text.reserve(depth * 7 + 8);
    for (size_t i = 0; i < depth; ++i) text += "<a>";
    for (size_t i = 0; i < depth; ++i) text += "</a>";
    Parser parser;
    EXPECT_THROW(ParseText(parser, text), SyntaxError);

    // The limit itself is accepted.
    std::string ok;
    for (int i = 0; i < Parser::kMaxDepth; ++i) ok += "<a>";
    for (int i = 0; i < Parser::kMaxDepth; ++i) ok += "</a>";
    // Exactly kMaxDepth levels parse, while wrapping them in one more element makes 257 and
    // throws; the same parser is reused across all three parses.
    EXPECT_NO_THROW(ParseText(parser, ok));
    EXPECT_THROW(ParseText(parser, "<b>" + ok + "</b>"), SyntaxError);
}

TEST(XmlParser, TruncatedPrefixesNeverReadPastTheEnd) {
    // Every prefix of a valid document is either refused or parsed; the
    // buffer is copied to an exact-size heap block so AddressSanitizer sees
    // any read behind it.
    const std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!--c-->\n<r a='&amp;' b=\"&#x41;\">t&lt;<![CDATA[d]]>"
        "<s>1</s><!-- e --></r >\n";
    // Every prefix from empty to the whole document is tried, the full document included.
    for (size_t n = 0; n <= doc.size(); ++n) {
        // At least one byte is allocated so the empty prefix still has a real block, while the
        // length passed stays n.
        std::unique_ptr<char[]> exact(new char[n ? n : 1]);
        std::copy(doc.begin(), doc.begin() + static_cast<long>(n), exact.get());
        Parser parser;
        try {
            parser.Parse(exact.get(), static_cast<unsigned>(n));
        } catch (const SyntaxError&) {
        }
    }
}

TEST(XmlValue, Conversions) {
    using XmlLibrary::Value;
    EXPECT_EQ(static_cast<int>(Value("  -42abc")), -42);
    EXPECT_EQ(static_cast<int>(Value("abc")), 0);
    EXPECT_EQ(static_cast<int>(Value("")), 0);
    EXPECT_EQ(static_cast<unsigned>(Value("4294967295")), 4294967295u);
    // 65537 does not fit in 16 bits and wraps to 65537 − 65536 = 1.
    EXPECT_EQ(static_cast<unsigned short>(Value("65537")), 1);
    EXPECT_EQ(static_cast<short>(Value("-1")), -1);
    EXPECT_EQ(static_cast<long>(Value("+17")), 17);
    EXPECT_DOUBLE_EQ(static_cast<double>(Value(" 2.5e3x")), 2500.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(Value("x")), 0.0);
    EXPECT_FLOAT_EQ(static_cast<float>(Value("0.125")), 0.125f);
    EXPECT_EQ(static_cast<char>(Value("xyz")), 'x');
    EXPECT_EQ(static_cast<char>(Value("")), '\0');
    EXPECT_TRUE(static_cast<bool>(Value("1")));
    EXPECT_TRUE(static_cast<bool>(Value("10")));
    EXPECT_FALSE(static_cast<bool>(Value("0")));
    // The leading space means the text does not start with "1", so it reads false.
    EXPECT_FALSE(static_cast<bool>(Value(" 1")));
    EXPECT_STREQ(static_cast<const char*>(Value("t")), "t");
}

TEST(XmlValue, NumbersIgnoreTheProcessLocale) {
    // Switches the numeric locale to one with a decimal comma, German first, then French.
    const char* german = setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (!german) german = setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    EXPECT_DOUBLE_EQ(static_cast<double>(XmlLibrary::Value("1.5")), 1.5);
    // The "C" locale is restored before any skip, so later tests read numbers normally; when
    // neither locale exists the check above ran in the classic locale and the test is marked
    // skipped.
    setlocale(LC_NUMERIC, "C");
    if (!german) GTEST_SKIP() << "no locale with a decimal comma is installed";
}

}  // namespace
