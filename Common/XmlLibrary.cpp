/*
 * Parses an XML document held in a caller's buffer into a tree of Tag, Attribute and Comment
 * elements, and converts Value text to numbers. Parse resets the cursor, line and column, reads an
 * optional declaration, skips comments and white space, then builds the root through the recursive
 * ParseElement/ParseContent pair; the new tree replaces and deletes the previous document. Next
 * and Peek skip carriage returns, so these never count toward lines or columns, and every syntax
 * error throws SyntaxError with the current line and column. Bookmark saves and restores the
 * cursor, so Match can back out of a partial literal and text can be copied straight from the
 * buffer.
 */
#include "XmlLibrary.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <locale.h>
#include <memory>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace XmlLibrary {

// ---------------------------------------------------------------- Value

namespace {

// strtol skips leading white space and stops at the first non-digit; the
// result is clamped to long by strtol itself, so nothing here overflows.
long ToLong(const std::string& text) { return strtol(text.c_str(), nullptr, 10); }

// Created once on first call and shared. Parsing doubles in the "C" locale keeps '.' as the
// decimal point whatever the process locale is. A failed newlocale makes operator double fall back
// to plain strtod.
locale_t ClassicLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

Value::operator int() const { return static_cast<int>(ToLong(*this)); }
Value::operator unsigned int() const { return static_cast<unsigned>(static_cast<int>(ToLong(*this))); }
Value::operator long() const { return ToLong(*this); }
Value::operator unsigned long() const { return static_cast<unsigned long>(ToLong(*this)); }
Value::operator short() const { return static_cast<short>(ToLong(*this)); }
Value::operator unsigned short() const { return static_cast<unsigned short>(ToLong(*this)); }
Value::operator double() const {
    locale_t c = ClassicLocale();
    return c ? strtod_l(c_str(), nullptr, c) : strtod(c_str(), nullptr);
}
Value::operator float() const { return static_cast<float>(static_cast<double>(*this)); }
// The first character, or '\0' for empty text.
Value::operator char() const { return empty() ? '\0' : (*this)[0]; }
Value::operator unsigned char() const { return static_cast<unsigned char>(static_cast<char>(*this)); }
// Only text starting with '1' is true. "true", "0" and empty text are all false, while "1abc" is
// true.
Value::operator bool() const { return !empty() && (*this)[0] == '1'; }

// ---------------------------------------------------------------- Elements

Element::~Element() = default;

// Element::null is initialised by calling this function, and theNull is constructed on first use.
// The order in which static objects are initialised therefore does not matter.
const Element* Element::Null() {
    static const XmlLibrary::Null theNull;
    return &theNull;
}

const Element* const Element::null = Element::Null();

// A Tag owns its attributes and children, so deleting the root frees the whole tree.
Tag::~Tag() {
    for (Attribute* a : m_attributes) delete a;
    for (Element* e : m_children) delete e;
}

bool Tag::Add(Element* child) {
    if (!child) return false;
    m_children.push_back(child);
    // Clearing m_byName makes its size differ from m_children, so the next indexed GetChild
    // rebuilds it.
    m_byName.clear();
    return true;
}

bool Tag::Add(Attribute* attribute) {
    if (!attribute) return false;
    m_attributes.push_back(attribute);
    return true;
}

// Null rather than an empty vector when there are no children, so callers must check before
// iterating.
const std::vector<Element*>* Tag::GetChilds() const { return m_children.empty() ? nullptr : &m_children; }

const std::vector<Attribute*>* Tag::GetAttributes() const {
    return m_attributes.empty() ? nullptr : &m_attributes;
}

namespace {

// Below this many children a scan beats building an index.
constexpr std::size_t kIndexedChildren = 16;

}  // namespace

// m_byName holds child positions sorted by name. stable_sort keeps equal names in document order,
// so the n-th entry for a name is its n-th occurrence, which GetChild's index relies on.
void Tag::BuildIndex() const {
    m_byName.resize(m_children.size());
    for (std::size_t i = 0; i < m_children.size(); ++i) m_byName[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(m_byName.begin(), m_byName.end(), [this](std::uint32_t a, std::uint32_t b) {
        return m_children[a]->GetName() < m_children[b]->GetName();
    });
}

// Returns the index-th (0-based) child with the given name, or the shared Null element, never
// nullptr. Below 16 children it scans, counting index down on each match; for children a, b, a,
// GetChild("a", 1) returns the third child. Larger tags use a binary search in the sorted index.
const Element* Tag::GetChild(const char* name, int index) const {
    if (!name || index < 0) return Element::Null();
    if (m_children.size() < kIndexedChildren) {
        for (const Element* e : m_children) {
            if (e->GetName() == name && index-- == 0) return e;
        }
        return Element::Null();
    }
    if (m_byName.size() != m_children.size()) BuildIndex();
    const std::string_view key(name);
    auto first = std::lower_bound(m_byName.begin(), m_byName.end(), key, [this](std::uint32_t at, std::string_view k) {
        return std::string_view(m_children[at]->GetName()) < k;
    });
    // Fewer than index+1 entries remain from the first match to the end, so no such child exists.
    if (static_cast<std::size_t>(m_byName.end() - first) <= static_cast<std::size_t>(index)) return Element::Null();
    const Element* e = m_children[first[index]];
    // first[index] can belong to a later name when fewer matches exist, hence the name check.
    return e->GetName() == key ? e : Element::Null();
}

// Searches from position onward and leaves position at the match on success, so a caller passes
// position+1 to find the next one. On failure position is unchanged.
bool Tag::FindChild(const char* name, std::size_t& position) const {
    if (!name) return false;
    for (std::size_t i = position; i < m_children.size(); ++i) {
        if (m_children[i]->GetName() == name) {
            position = i;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- Character classes

namespace {

// Only space, tab and newline count as white space; carriage returns never reach here because Peek
// skips them.
bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Names start with an ASCII letter, '_' or ':' and may go on with digits, '.' and '-'. Bytes above
// 127 are not name characters.
bool IsNameStart(int c) { return IsLetter(c) || c == '_' || c == ':'; }
bool IsNameChar(int c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == '.' || c == ':' || c == '-'; }
int AsciiLower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }
// Callers only pass characters that IsHexDigit accepted.
int HexValue(int c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

}  // namespace

// ---------------------------------------------------------------- Bookmark

void Bookmark::Reset() {
    m_pPos = m_parser.m_pPos;
    m_nLine = m_parser.m_nLine;
    m_nColumn = m_parser.m_nColumn;
}

void Bookmark::Restore() {
    m_parser.m_pPos = m_pPos;
    m_parser.m_nLine = m_nLine;
    m_parser.m_nColumn = m_nColumn;
}

// Copies the raw bytes from the mark to the parser's cursor, minus the last n; n=3 drops a closing
// "-->" or "]]>". A length of zero or less gives an empty string.
void Bookmark::GetSubString(std::string& out, int n) const {
    std::ptrdiff_t length = m_parser.m_pPos - m_pPos - n;
    if (length <= 0) {
        out.clear();
        return;
    }
    out.assign(m_pPos, static_cast<std::size_t>(length));
}

// ---------------------------------------------------------------- Parser

Parser::Parser()
    : m_pStart(nullptr), m_pPos(nullptr), m_pEnd(nullptr), m_nLine(1), m_nColumn(1),
      m_strVersion("1.0"), m_pDocument(nullptr) {}

Parser::~Parser() { delete m_pDocument; }

const Element* Parser::Parse(const char* buffer, unsigned length) {
    m_pStart = buffer;
    m_pPos = buffer;
    m_pEnd = buffer ? buffer + length : buffer;
    m_nLine = 1;
    m_nColumn = 1;

    if (MatchNoCase("<?xml")) ParseDeclaration();
    ParseMisc();
    // The unique_ptr frees a half-built tree when the trailing ParseMisc throws, and the previous
    // document then stays in place.
    std::unique_ptr<Tag> root(ParseElement(1));
    ParseMisc();

    delete m_pDocument;
    m_pDocument = root.release();
    return m_pDocument;
}

// The next byte as 0..255 after any carriage returns, or -1 at the end, without moving the cursor.
int Parser::Peek() const {
    const char* p = m_pPos;
    while (p < m_pEnd && *p == '\r') ++p;
    return p < m_pEnd ? static_cast<unsigned char>(*p) : -1;
}

int Parser::Next() {
    while (m_pPos < m_pEnd && *m_pPos == '\r') ++m_pPos;
    if (m_pPos >= m_pEnd) return -1;
    int c = static_cast<unsigned char>(*m_pPos++);
    // Counts saturate: a buffer may hold more than INT_MAX bytes on a line.
    if (c == '\n') {
        if (m_nLine < INT_MAX) ++m_nLine;
        m_nColumn = 1;
    } else if (m_nColumn < INT_MAX) {
        ++m_nColumn;
    }
    return c;
}

void Parser::SkipCR() {
    while (m_pPos < m_pEnd && *m_pPos == '\r') ++m_pPos;
}

// Without a message, chooses between an early end and an unexpected character.
void Parser::Fail(const char* what) const {
    if (!what) what = AtEnd() ? "the document ends early" : "unexpected character";
    throw SyntaxError(m_nLine, m_nColumn, what);
}

void Parser::Expect(char c) {
    if (Peek() != static_cast<unsigned char>(c)) Fail();
    Next();
}

// Consumes the literal only when all of it matches. On a mismatch the bookmark rewinds position,
// line and column, so nothing is consumed.
bool Parser::Match(const char* literal) {
    Bookmark mark(*this);
    for (const char* l = literal; *l; ++l) {
        if (Next() != static_cast<unsigned char>(*l)) {
            mark.Restore();
            return false;
        }
    }
    return true;
}

bool Parser::MatchNoCase(const char* literal) {
    Bookmark mark(*this);
    for (const char* l = literal; *l; ++l) {
        int c = Next();
        if (c < 0 || AsciiLower(c) != AsciiLower(static_cast<unsigned char>(*l))) {
            mark.Restore();
            return false;
        }
    }
    return true;
}

void Parser::SkipSpaces() {
    while (IsSpace(Peek())) Next();
}

bool Parser::SkipOptionalSpaces() {
    if (!IsSpace(Peek())) return false;
    SkipSpaces();
    return true;
}

std::string Parser::ReadName() {
    if (!IsNameStart(Peek())) Fail();
    std::string name;
    name.push_back(static_cast<char>(Next()));
    while (IsNameChar(Peek())) name.push_back(static_cast<char>(Next()));
    return name;
}

void Parser::ReadEquals() {
    SkipSpaces();
    Expect('=');
    SkipSpaces();
}

int Parser::ReadQuote() {
    int quote = Peek();
    if (quote != '\'' && quote != '"') Fail();
    Next();
    return quote;
}

void Parser::ParseDeclaration() {
    // At least one space must follow "<?xml". The version consists of name characters, for example
    // 1.0.
    if (!SkipOptionalSpaces()) Fail();
    if (!Match("version")) Fail();
    ReadEquals();
    int quote = ReadQuote();
    std::string version;
    while (IsNameChar(Peek())) version.push_back(static_cast<char>(Next()));
    if (version.empty()) Fail();
    Expect(static_cast<char>(quote));
    m_strVersion = version;

    // An encoding is read only after white space. Its value is checked and skipped, not stored.
    if (SkipOptionalSpaces() && Match("encoding")) {
        ReadEquals();
        quote = ReadQuote();
        if (!IsLetter(Peek())) Fail();
        while (IsNameChar(Peek())) Next();
        Expect(static_cast<char>(quote));
        SkipSpaces();
    }
    if (!Match("?>")) Fail();
}

// Repeatedly skips white space and whole comments before and after the root; these comments are
// discarded.
void Parser::ParseMisc() {
    for (;;) {
        SkipSpaces();
        if (!Match("<!--")) return;
        std::string discarded;
        ParseComment(discarded);
    }
}

// Called right after "<!--".
void Parser::ParseComment(std::string& text) {
    // "--" must be followed by '>', so a double hyphen inside a comment fails. The end of input or
    // a NUL byte fails too.
    Bookmark mark(*this);
    for (;;) {
        int c = Next();
        if (c <= 0) Fail();
        if (c == '-' && Peek() == '-') {
            Next();
            if (Peek() != '>') Fail();
            Next();
            mark.GetSubString(text, 3);
            return;
        }
    }
}

char Parser::ReadReference() {
    Expect('&');
    if (Peek() == '#') {
        Next();
        unsigned value = 0;  // only the low 8 bits are kept, so sum modulo 256
        if (Peek() == 'x') {
            Next();
            if (!IsHexDigit(Peek())) Fail();
            while (IsHexDigit(Peek())) value = (value * 16 + static_cast<unsigned>(HexValue(Next()))) & 0xFF;
        } else {
            if (!IsDigit(Peek())) Fail();
            while (IsDigit(Peek())) value = (value * 10 + static_cast<unsigned>(Next() - '0')) & 0xFF;
        }
        Expect(';');
        return static_cast<char>(value);
    }
    std::string name = ReadName();
    Expect(';');
    // Only these five named entities are known; any other name fails.
    static const struct { const char* name; char c; } kEntities[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
    for (const auto& e : kEntities) {
        if (name == e.name) return e.c;
    }
    Fail();
}

// Raw text between references is copied from the buffer through the bookmark. Each reference
// appends its single character, and the mark restarts after it, so a&amp;b yields "a&b". A '<' or
// the end of input fails.
void Parser::ParseAttributeValue(std::string& value) {
    int quote = ReadQuote();
    Bookmark mark(*this);
    std::string run;
    for (;;) {
        int c = Peek();
        if (c < 0 || c == '<') Fail();
        if (c == quote || c == '&') {
            SkipCR();  // a CR right before the quote or reference is text too
            mark.GetSubString(run, 0);
            value += run;
            if (c == quote) {
                Next();
                return;
            }
            value.push_back(ReadReference());
            mark.Reset();
            continue;
        }
        Next();
    }
}

Tag* Parser::ParseElement(int depth) {
    // depth starts at 1 for the root, and the limit bounds the recursion through ParseContent.
    if (depth > kMaxDepth) Fail("elements nest too deeply");
    Expect('<');
    std::unique_ptr<Tag> element(new Tag(ReadName()));
    for (;;) {
        bool spaced = SkipOptionalSpaces();
        int c = Peek();
        if (c == '/') {
            Next();
            Expect('>');
            return element.release();
        }
        if (c == '>') {
            Next();
            ParseContent(*element, depth);
            return element.release();
        }
        // Each attribute must be preceded by white space. "/>" ends an empty element, and '>'
        // hands over to ParseContent.
        if (!spaced) Fail();
        std::string name = ReadName();
        ReadEquals();
        std::string value;
        ParseAttributeValue(value);
        element->Add(new Attribute(name, value));
    }
}

// Character data up to the next "<" or "&"; "]]>" may not appear in it.
namespace {
// The bytes that end a run of plain character data.
struct RunEnds {
    // Indexed by byte value; true marks the bytes at which the fast scan must stop for a
    // per-character check.
    bool ends[256] = {};
    RunEnds() {
        for (unsigned char b : {'<', '&', ']', '\r', '\n', '\0'}) ends[b] = true;
    }
};
const RunEnds kRunEnds;
}  // namespace

// Collects text up to '<' or '&' and stores it as one value running from start. Newlines stop the
// fast scan because they must pass through Next to count lines, while skipped plain bytes only
// advance the column.
void Parser::ParseCharData(Tag& element) {
    const char* start = m_pPos;
    for (;;) {
        // Fast path over plain bytes (large Base64 blocks are one long run),
        // eight at a time while none ends the run.
        const bool* ends = kRunEnds.ends;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(m_pPos);
        const unsigned char* end = reinterpret_cast<const unsigned char*>(m_pEnd);
#if defined(__SSE2__)
        {
            const __m128i lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&'), rb = _mm_set1_epi8(']');
            const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), nul = _mm_setzero_si128();
            // SSE2 tests 16 bytes at a time. On any hit it breaks to the 8-byte and single-byte
            // loops, which locate the exact byte.
            while (end - p >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const __m128i hit = _mm_or_si128(
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp)), _mm_cmpeq_epi8(v, rb)),
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, nul)));
                if (_mm_movemask_epi8(hit)) break;
                p += 16;
            }
        }
#endif
        while (end - p >= 8 && !(ends[p[0]] | ends[p[1]] | ends[p[2]] | ends[p[3]] | ends[p[4]] | ends[p[5]] |
                                 ends[p[6]] | ends[p[7]]))
            p += 8;
        while (p < end && !ends[*p]) ++p;
        std::ptrdiff_t run = reinterpret_cast<const char*>(p) - m_pPos;
        // The column saturates at INT_MAX, as it does in Next.
        m_nColumn = run > INT_MAX - m_nColumn ? INT_MAX : m_nColumn + static_cast<int>(run);
        m_pPos = reinterpret_cast<const char*>(p);

        int c = Peek();
        if (c < 0 || c == 0) Fail();
        if (c == '<' || c == '&') break;
        // A lone ']' is plain text and is consumed by Next; only "]]>" is an error.
        if (c == ']' && Match("]]>")) Fail();
        Next();
    }
    SkipCR();  // a CR right before "<" or "&" is text too
    element.AddValue(start, static_cast<std::size_t>(m_pPos - start));  // straight from the buffer
}

bool Parser::ParseCData(Tag& element) {
    if (!Match("<![CDATA[")) return false;
    Bookmark mark(*this);
    for (;;) {
        if (Match("]]>")) break;
        int c = Next();
        // Only tab, newline and ASCII 0x20 to 0x7F are accepted. A carriage return passes because
        // Next skips it, and bytes above 0x7F fail.
        if (c < 0 || !(c == '\t' || c == '\n' || (c >= 0x20 && c <= 0x7F))) Fail();
    }
    std::string text;
    mark.GetSubString(text, 3);
    element.AddValue(text);
    return true;
}

void Parser::ParseContent(Tag& element, int depth) {
    for (;;) {
        int c = Peek();
        if (c <= 0) Fail();
        // A raw carriage return goes to ParseCharData even when '<' follows, so it is kept as text
        // instead of being lost to Peek's skip.
        if (*m_pPos == '\r' || (c != '<' && c != '&')) {
            ParseCharData(element);
            continue;
        }
        if (c == '&') {
            element.AddValue(ReadReference());
            continue;
        }
        if (Match("</")) {
            // The end tag's name must equal the start tag's, and spaces are allowed before '>'.
            if (ReadName() != element.GetName()) Fail("the end tag does not match its start tag");
            SkipSpaces();
            Expect('>');
            return;
        }
        if (Match("<!--")) {
            // Comments inside content become Comment children holding their text.
            std::unique_ptr<Comment> comment(new Comment());
            std::string text;
            ParseComment(text);
            comment->AddValue(text);
            element.Add(comment.release());
            continue;
        }
        if (ParseCData(element)) continue;
        // Anything else starting with '<' is a child element one level deeper.
        std::unique_ptr<Tag> child(ParseElement(depth + 1));
        element.Add(child.release());
    }
}

}  // namespace XmlLibrary
