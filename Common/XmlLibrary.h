// XmlLibrary: a small non-validating parser for the XML subset of our
// archives (declaration, comments, one root element with attributes, nested
// elements, character data, character and entity references, CDATA).
//
// Parser::Parse reads the caller's buffer in place and builds a tree of
// elements that the parser owns until the next successful parse or its
// destruction. Violations of the grammar throw SyntaxError with the line and
// column; a failed parse frees its partial tree and keeps the previous
// document. Nesting is limited to kMaxDepth elements, so hostile input cannot
// exhaust the stack.
//
// Threads: a parser and its document are used by one thread at a time. The
// shared null element is read-only and may be read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace XmlLibrary {

// Element text with the conversions the readers need. Numbers are read in
// the classic "C" notation whatever the process locale is.
class Value : public std::string {
public:
    Value() = default;
    explicit Value(const std::string& text) : std::string(text) {}

    void Add(const std::string& text) { append(text); }
    void Add(char c) { push_back(c); }

    operator const char*() const { return c_str(); }
    operator int() const;             // atoi: 0 when there are no digits
    operator unsigned int() const;    // the int conversion, reinterpreted
    operator long() const;
    operator unsigned long() const;
    operator short() const;           // truncated to 16 bits
    operator unsigned short() const;
    operator double() const;          // atof: 0 when there is no number
    operator float() const;
    operator char() const;            // first character, 0 when empty
    operator unsigned char() const;
    operator bool() const;            // true exactly when the text starts with "1"

    int AsInt() const { return static_cast<int>(*this); }
    unsigned AsUnsigned() const { return static_cast<unsigned>(*this); }
    double AsDouble() const { return static_cast<double>(*this); }
};

class Attribute {
public:
    Attribute(const std::string& name, const std::string& value) : m_strName(name), m_strValue(value) {}
    const std::string& Name() const { return m_strName; }
    const std::string& Value() const { return m_strValue; }

private:
    std::string m_strName;
    std::string m_strValue;
};

class Element {
public:
    explicit Element(const std::string& name = std::string()) : m_strName(name) {}
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    virtual ~Element();

    virtual bool IsNull() const { return false; }
    virtual bool Add(Element* child) = 0;  // takes ownership when it returns true
    virtual const std::vector<Element*>* GetChilds() const = 0;  // null when none
    // The index-th child (from 0) among the children with that exact name,
    // else the shared null element; never null. A tag with many children
    // finds it through an index by name, built at its first look-up, so
    // reading a document stays linear in its size.
    virtual const Element* GetChild(const char* name, int index) const = 0;
    virtual const std::vector<Attribute*>* GetAttributes() const = 0;  // null when none

    const std::string& GetName() const { return m_strName; }
    const Value& GetValue() const { return m_value; }
    void AddValue(const std::string& text) { m_value.Add(text); }
    void AddValue(const char* text, std::size_t n) { m_value.append(text, n); }
    void AddValue(char c) { m_value.Add(c); }
    const Element* operator()(const char* name, int index = 0) const { return GetChild(name, index); }

    // The one shared null element (see Null()).
    static const Element* const null;
    static const Element* Null();

private:
    std::string m_strName;
    Value m_value;
};

// An element of the document: owns its attributes and children.
class Tag : public Element {
public:
    explicit Tag(const std::string& name) : Element(name) {}
    ~Tag() override;

    bool Add(Element* child) override;
    bool Add(Attribute* attribute);
    const std::vector<Element*>* GetChilds() const override;
    const Element* GetChild(const char* name, int index) const override;
    const std::vector<Attribute*>* GetAttributes() const override;
    // Moves position forward to the next child (at or after position) with
    // that name; false when there is none (position is then left unchanged).
    bool FindChild(const char* name, std::size_t& position) const;

private:
    void BuildIndex() const;

    std::vector<Attribute*> m_attributes;
    std::vector<Element*> m_children;
    // Child positions ordered by name, then position; empty until a look-up
    // among many children needs it.
    mutable std::vector<std::uint32_t> m_byName;
};

// A leaf with a given name; refuses children.
class Simple : public Element {
public:
    explicit Simple(const std::string& name) : Element(name) {}
    bool Add(Element*) override { return false; }
    const std::vector<Element*>* GetChilds() const override { return nullptr; }
    const Element* GetChild(const char*, int) const override { return Element::Null(); }
    const std::vector<Attribute*>* GetAttributes() const override { return nullptr; }
};

class Null : public Simple {
public:
    Null() : Simple(std::string()) {}
    bool IsNull() const override { return true; }
};

// A comment; its value is the comment's text.
class Comment : public Simple {
public:
    Comment() : Simple("!") {}
};

class SyntaxError {
public:
    SyntaxError(int line, int column, const char* what = "unexpected character")
        : m_nLine(line), m_nColumn(column), m_pWhat(what) {}
    int GetLine() const { return m_nLine; }
    int GetColumn() const { return m_nColumn; }
    const char* What() const { return m_pWhat; }  // a static text: what is wrong there

private:
    int m_nLine;
    int m_nColumn;
    const char* m_pWhat;
};

class Parser {
public:
    static constexpr int kMaxDepth = 256;  // archives nest fewer than 20 deep

    Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    virtual ~Parser();

    // Parses one document from buffer (not copied; it must live while Parse
    // runs) and returns its root, owned by the parser. Throws SyntaxError.
    const Element* Parse(const char* buffer, unsigned length);
    const Element* GetDocument() const { return m_pDocument; }
    const std::string& GetVersion() const { return m_strVersion; }

private:
    friend class Bookmark;

    int Peek() const;        // next byte (CR skipped), -1 at the end
    int Next();              // reads and advances, -1 at the end
    bool AtEnd() const { return Peek() < 0; }
    void Expect(char c);
    bool Match(const char* literal);  // consumes literal when it is there
    bool MatchNoCase(const char* literal);
    // Throws SyntaxError at the current position; without a text, it says
    // whether the document ended early or held an unexpected character.
    [[noreturn]] void Fail(const char* what = nullptr) const;
    void SkipCR();  // moves over CR bytes without counting them

    void SkipSpaces();
    bool SkipOptionalSpaces();  // true when at least one was skipped
    std::string ReadName();
    void ReadEquals();
    int ReadQuote();
    char ReadReference();

    void ParseDeclaration();
    void ParseMisc();
    Tag* ParseElement(int depth);
    void ParseAttributeValue(std::string& value);
    void ParseContent(Tag& element, int depth);
    void ParseCharData(Tag& element);
    void ParseComment(std::string& text);
    bool ParseCData(Tag& element);

    const char* m_pStart;
    const char* m_pPos;
    const char* m_pEnd;
    int m_nLine;
    int m_nColumn;
    std::string m_strVersion;
    Element* m_pDocument;
};

// A saved parser position, for copying raw text and for trying alternatives.
class Bookmark {
public:
    explicit Bookmark(Parser& parser) : m_parser(parser) { Reset(); }
    void Reset();
    void Restore();
    // The bytes from the saved position to the current one, less the last n,
    // exactly as they stand in the buffer (CR bytes included).
    void GetSubString(std::string& out, int n) const;

private:
    Parser& m_parser;
    const char* m_pPos;
    int m_nLine;
    int m_nColumn;
};

}  // namespace XmlLibrary
