#include "CascadeCheck.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "XmlLibrary.h"

namespace OpenCV {

namespace {

using XmlLibrary::Element;

// Thrown inside the check with what is wrong.
struct Refusal {
    std::string why;
};

[[noreturn]] void Refuse(std::string why) { throw Refusal{std::move(why)}; }

// ------------------------------------------------------------ raw bytes

// Outside comments, a reference or a CDATA section would hand OpenCV's
// reader text that ours has already decoded.
void RefuseReferencesAndCData(const char* bytes, std::size_t size) {
    const auto at = [&](std::size_t i, const char* literal) {
        const std::size_t n = std::strlen(literal);
        return size - i >= n && std::memcmp(bytes + i, literal, n) == 0;
    };
    for (std::size_t i = 0; i < size;) {
        if (at(i, "<!--")) {
            i += 4;
            while (i < size && !at(i, "-->")) ++i;
            i += 3;
            continue;
        }
        if (bytes[i] == '&') Refuse("it holds a character reference");
        if (at(i, "<![CDATA[")) Refuse("it holds a CDATA section");
        ++i;
    }
}

// ------------------------------------------------------------ elements

std::vector<const Element*> ElementsIn(const Element& e) {
    std::vector<const Element*> out;
    if (const std::vector<Element*>* children = e.GetChilds())
        for (const Element* c : *children)
            if (c->GetName() != "!") out.push_back(c);  // comments
    return out;
}

bool Blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

void RefuseAttributes(const Element& e, const std::string& where) {
    const std::vector<XmlLibrary::Attribute*>* attributes = e.GetAttributes();
    if (attributes && !attributes->empty()) Refuse(where + " has attributes");
}

// The keys of a map: no attributes, no text beside them.
std::vector<const Element*> MapOf(const Element& e, const std::string& where) {
    RefuseAttributes(e, where);
    if (!Blank(e.GetValue())) Refuse(where + " holds text beside its keys");
    return ElementsIn(e);
}

// The one key of that name in a map; null when it may be missing and is.
const Element* Key(const std::vector<const Element*>& map, const char* key, const std::string& where,
                   bool required = true) {
    const Element* found = nullptr;
    for (const Element* e : map)
        if (e->GetName() == key) {
            if (found) Refuse(where + "/" + key + " appears twice");
            found = e;
        }
    if (!found && required) Refuse(where + "/" + key + " is missing");
    return found;
}

// The items of a sequence: "_" elements only, and at least one.
std::vector<const Element*> ItemsOf(const Element& e, const std::string& where) {
    RefuseAttributes(e, where);
    if (!Blank(e.GetValue())) Refuse(where + " holds text beside its items");
    std::vector<const Element*> items = ElementsIn(e);
    for (const Element* item : items)
        if (item->GetName() != "_") Refuse(where + " holds " + item->GetName() + " among its items");
    if (items.empty()) Refuse(where + " is empty");
    return items;
}

// A leaf: no attributes, nothing inside but its text (not even a comment,
// where OpenCV's reader might end the text).
void RefuseInsideLeaf(const Element& e, const std::string& where) {
    RefuseAttributes(e, where);
    const std::vector<Element*>* children = e.GetChilds();
    if (children && !children->empty()) Refuse(where + " holds elements or comments within its text");
}

// The text of a leaf element, without the white space around it.
std::string TextOf(const Element& e, const std::string& where) {
    RefuseInsideLeaf(e, where);
    const std::string& text = e.GetValue();
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// ------------------------------------------------------------ numbers

// A plain decimal: sign, digits (no leading zero, which OpenCV's reader
// could take for octal), a fraction, an exponent; at least one digit.
bool PlainDecimal(const char* p, const char* end) {
    if (p < end && (*p == '+' || *p == '-')) ++p;
    const char* digits = p;
    while (p < end && *p >= '0' && *p <= '9') ++p;
    std::size_t count = std::size_t(p - digits);
    if (count > 1 && *digits == '0') return false;
    if (p < end && *p == '.') {
        ++p;
        const char* fraction = p;
        while (p < end && *p >= '0' && *p <= '9') ++p;
        count += std::size_t(p - fraction);
    }
    if (count == 0) return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        const char* exponent = p;
        while (p < end && *p >= '0' && *p <= '9') ++p;
        if (p == exponent) return false;
    }
    return p == end;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The numbers of a leaf element, separated by white space.
std::vector<double> NumbersOf(const Element& e, const std::string& where) {
    RefuseInsideLeaf(e, where);
    const std::string& text = e.GetValue();
    std::vector<double> numbers;
    const char* p = text.data();
    const char* end = p + text.size();
    for (;;) {
        while (p < end && IsSpace(*p)) ++p;
        if (p == end) break;
        const char* token = p;
        while (p < end && !IsSpace(*p)) ++p;
        double value = 0.0;
        bool ok = PlainDecimal(token, p);
        if (ok) {
            const char* from = *token == '+' ? token + 1 : token;
            const std::from_chars_result read = std::from_chars(from, p, value);
            ok = read.ec == std::errc() && read.ptr == p && std::isfinite(value);
        }
        if (!ok) {
            std::string shown(token, std::min<std::size_t>(std::size_t(p - token), 40));
            for (char& c : shown)
                if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
            Refuse(where + ": \"" + shown + "\" is not a plain number");
        }
        numbers.push_back(value);
    }
    return numbers;
}

std::vector<double> NumbersOf(const Element& e, const std::string& where, std::size_t count) {
    std::vector<double> numbers = NumbersOf(e, where);
    if (numbers.size() != count)
        Refuse(where + " holds " + std::to_string(numbers.size()) + " numbers, not " + std::to_string(count));
    return numbers;
}

bool Whole(double v) { return std::floor(v) == v; }

std::string Shown(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// v as an integer from low to high.
long IntegerIn(double v, long low, long high, const std::string& what) {
    if (!Whole(v) || v < double(low) || v > double(high))
        Refuse(what + " " + Shown(v) + " is not a whole number from " + std::to_string(low) + " to " +
               std::to_string(high));
    return static_cast<long>(v);
}

long Integer(const Element& e, const std::string& where, long low, long high) {
    return IntegerIn(NumbersOf(e, where, 1)[0], low, high, where);
}

// ------------------------------------------------------------ cascades

struct Window {
    long width = 0, height = 0;
};

std::string Path(const std::string& where, std::size_t index) { return where + "/" + std::to_string(index); }

// x y width height of a rectangle: whole numbers, the corner from 0 and
// the sides from 1, none past kMaxWindowSide.
struct Box {
    long x, y, w, h;
    std::string Shown() const {
        return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h);
    }
};

Box BoxOf(const std::vector<double>& r, const std::string& where) {
    return Box{IntegerIn(r[0], 0, kMaxWindowSide, where + " x"), IntegerIn(r[1], 0, kMaxWindowSide, where + " y"),
               IntegerIn(r[2], 1, kMaxWindowSide, where + " width"),
               IntegerIn(r[3], 1, kMaxWindowSide, where + " height")};
}

std::string NotInside(const Window& window) {
    return " not inside the " + std::to_string(window.width) + " x " + std::to_string(window.height) + " window";
}

// One rectangle of a Haar feature: x y width height weight, inside the
// window; a turned one spans x - height to x + width and y to
// y + width + height.
void CheckHaarRectangle(const Element& e, const std::string& where, bool tilted, const Window& window) {
    const Box b = BoxOf(NumbersOf(e, where, 5), where);
    const bool inside = tilted ? b.x - b.h >= 0 && b.x + b.w <= window.width && b.y + b.w + b.h <= window.height
                               : b.x + b.w <= window.width && b.y + b.h <= window.height;
    if (!inside) Refuse(where + ": " + (tilted ? "turned " : "") + "rectangle " + b.Shown() + " is" + NotInside(window));
}

// A Haar feature: its rectangles (at most three, as OpenCV keeps them) and
// whether it is turned.
void CheckHaarFeature(const std::vector<const Element*>& feature, const std::string& where, const Window& window) {
    bool tilted = false;
    if (const Element* t = Key(feature, "tilted", where, false))
        tilted = Integer(*t, where + "/tilted", -2147483647L - 1, 2147483647L) != 0;
    const std::vector<const Element*> rects = ItemsOf(*Key(feature, "rects", where), where + "/rects");
    if (rects.size() > 3) Refuse(where + "/rects holds " + std::to_string(rects.size()) + " rectangles, not 1 to 3");
    for (std::size_t i = 0; i < rects.size(); ++i)
        CheckHaarRectangle(*rects[i], Path(where + "/rects", i), tilted, window);
}

// An LBP feature: a rectangle x y width height whose 3 x 3 block of cells
// lies inside the window.
void CheckLbpFeature(const std::vector<const Element*>& feature, const std::string& where, const Window& window) {
    const std::string at = where + "/rect";
    const Box b = BoxOf(NumbersOf(*Key(feature, "rect", where), at, 4), at);
    if (b.x + 3 * b.w > window.width || b.y + 3 * b.h > window.height)
        Refuse(at + ": cells " + b.Shown() + " are" + NotInside(window));
}

// A child of inner node i of a tree of n nodes: a later inner node (above
// 0), or leaf -child of the n + 1.
void CheckChild(double child, std::size_t i, std::size_t n, const std::string& where) {
    const long c = IntegerIn(child, -long(n), long(n) - 1, where + " child");
    if (c > 0 && std::size_t(c) <= i)
        Refuse(where + ": node " + std::to_string(i) + " leads back to node " + std::to_string(c));
}

// Current form: a tree's inner nodes, each left, right, feature index and
// either a threshold or the category subset, and its leaves.
void CheckTree(const std::vector<const Element*>& tree, const std::string& where, std::size_t nodeStep,
               std::size_t features) {
    const std::vector<double> nodes = NumbersOf(*Key(tree, "internalNodes", where), where + "/internalNodes");
    const std::vector<double> leaves = NumbersOf(*Key(tree, "leafValues", where), where + "/leafValues");
    if (nodes.empty() || nodes.size() % nodeStep != 0)
        Refuse(where + "/internalNodes holds " + std::to_string(nodes.size()) + " numbers, not a multiple of " +
               std::to_string(nodeStep));
    const std::size_t n = nodes.size() / nodeStep;
    if (leaves.size() != n + 1)
        Refuse(where + "/leafValues holds " + std::to_string(leaves.size()) + " leaves for " + std::to_string(n) +
               " nodes");
    for (std::size_t i = 0; i < n; ++i) {
        const double* node = &nodes[i * nodeStep];
        CheckChild(node[0], i, n, where);
        CheckChild(node[1], i, n, where);
        if (!Whole(node[2]) || node[2] < 0 || node[2] >= double(features))
            Refuse(where + ": feature index " + Shown(node[2]) + " is not below the " +
                   std::to_string(features) + " features");
    }
}

Window WindowOf(long width, long height, const std::string& where) {
    if (width < kMinWindowSide || width > kMaxWindowSide || height < kMinWindowSide || height > kMaxWindowSide)
        Refuse(where + ": a " + std::to_string(width) + " x " + std::to_string(height) + " window is not from " +
               std::to_string(kMinWindowSide) + " to " + std::to_string(kMaxWindowSide) + " on each side");
    return Window{width, height};
}

void CheckCurrent(const std::vector<const Element*>& top, const std::string& where) {
    if (TextOf(*Key(top, "stageType", where), where + "/stageType") != "BOOST")
        Refuse(where + "/stageType is not BOOST");
    const std::string type = TextOf(*Key(top, "featureType", where), where + "/featureType");
    if (type != "HAAR" && type != "LBP") Refuse(where + "/featureType is neither HAAR nor LBP");
    const bool lbp = type == "LBP";
    const Window window = WindowOf(Integer(*Key(top, "width", where), where + "/width", 0, 1L << 30),
                                   Integer(*Key(top, "height", where), where + "/height", 0, 1L << 30), where);

    // An LBP value picks one of 256 bits of the node's subset; a Haar
    // value is compared with the node's threshold.
    const std::string params = where + "/featureParams";
    const Element* categories = Key(MapOf(*Key(top, "featureParams", where), params), "maxCatCount", params, lbp);
    const long count = categories ? Integer(*categories, params + "/maxCatCount", 0, 1L << 30) : 0;
    if (count != (lbp ? 256 : 0))
        Refuse(params + "/maxCatCount is " + std::to_string(count) + ", not " + (lbp ? "256 for LBP" : "0 for HAAR"));
    const std::size_t nodeStep = lbp ? 3 + 256 / 32 : 4;

    const std::string featuresAt = where + "/features";
    const std::vector<const Element*> features = ItemsOf(*Key(top, "features", where), featuresAt);
    for (std::size_t i = 0; i < features.size(); ++i) {
        const std::string at = Path(featuresAt, i);
        const std::vector<const Element*> feature = MapOf(*features[i], at);
        if (lbp)
            CheckLbpFeature(feature, at, window);
        else
            CheckHaarFeature(feature, at, window);
    }

    const std::string stagesAt = where + "/stages";
    const std::vector<const Element*> stages = ItemsOf(*Key(top, "stages", where), stagesAt);
    for (std::size_t s = 0; s < stages.size(); ++s) {
        const std::string at = Path(stagesAt, s);
        const std::vector<const Element*> stage = MapOf(*stages[s], at);
        if (const Element* threshold = Key(stage, "stageThreshold", at, false))
            NumbersOf(*threshold, at + "/stageThreshold", 1);
        const std::string treesAt = at + "/weakClassifiers";
        const std::vector<const Element*> trees = ItemsOf(*Key(stage, "weakClassifiers", at), treesAt);
        for (std::size_t t = 0; t < trees.size(); ++t) {
            const std::string treeAt = Path(treesAt, t);
            CheckTree(MapOf(*trees[t], treeAt), treeAt, nodeStep, features.size());
        }
    }
}

// Old form, which OpenCV converts to the current one as it loads it: each
// node carries its feature; a leaf is a left_val or right_val, numbered in
// the order met; left_node and right_node name inner nodes.
void CheckOldTree(const std::vector<const Element*>& nodes, const std::string& where, const Window& window) {
    const std::size_t n = nodes.size();
    std::size_t leaves = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string at = Path(where, i);
        const std::vector<const Element*> node = MapOf(*nodes[i], at);
        CheckHaarFeature(MapOf(*Key(node, "feature", at), at + "/feature"), at + "/feature", window);
        if (const Element* threshold = Key(node, "threshold", at, false)) NumbersOf(*threshold, at + "/threshold", 1);
        for (const char* side : {"left", "right"}) {
            const std::string val = std::string(side) + "_val", next = std::string(side) + "_node";
            const Element* leaf = Key(node, val.c_str(), at, false);
            const Element* inner = Key(node, next.c_str(), at, false);
            if ((leaf != nullptr) == (inner != nullptr))
                Refuse(at + " needs exactly one of " + val + " and " + next);
            if (leaf) {
                NumbersOf(*leaf, at + "/" + val, 1);
                ++leaves;
            } else {
                CheckChild(NumbersOf(*inner, at + "/" + next, 1)[0], i, n, at);
            }
        }
    }
    if (leaves != n + 1)
        Refuse(where + " holds " + std::to_string(leaves) + " leaves for " + std::to_string(n) + " nodes");
}

void CheckOld(const std::vector<const Element*>& top, const std::string& where) {
    const std::vector<double> size = NumbersOf(*Key(top, "size", where), where + "/size", 2);
    const Window window = WindowOf(IntegerIn(size[0], 0, 1L << 30, where + "/size width"),
                                   IntegerIn(size[1], 0, 1L << 30, where + "/size height"), where);
    const std::string stagesAt = where + "/stages";
    const std::vector<const Element*> stages = ItemsOf(*Key(top, "stages", where), stagesAt);
    for (std::size_t s = 0; s < stages.size(); ++s) {
        const std::string at = Path(stagesAt, s);
        const std::vector<const Element*> stage = MapOf(*stages[s], at);
        if (const Element* threshold = Key(stage, "stage_threshold", at, false))
            NumbersOf(*threshold, at + "/stage_threshold", 1);
        const std::string treesAt = at + "/trees";
        const std::vector<const Element*> trees = ItemsOf(*Key(stage, "trees", at), treesAt);
        for (std::size_t t = 0; t < trees.size(); ++t) {
            const std::string treeAt = Path(treesAt, t);
            CheckOldTree(ItemsOf(*trees[t], treeAt), treeAt, window);
        }
    }
}

CascadeForm CheckDocument(const Element& root) {
    if (root.GetName() != "opencv_storage") Refuse("its root is not opencv_storage");
    const std::vector<const Element*> nodes = MapOf(root, "opencv_storage");
    if (nodes.empty()) Refuse("opencv_storage holds no cascade");
    // OpenCV reads the first node only.
    const Element& cascade = *nodes.front();
    const std::string where = cascade.GetName();
    std::string type;
    if (const std::vector<XmlLibrary::Attribute*>* attributes = cascade.GetAttributes())
        for (const XmlLibrary::Attribute* a : *attributes) {
            if (a->Name() != "type_id" || !type.empty()) Refuse(where + " has attributes other than one type_id");
            type = a->Value();
        }
    if (!Blank(cascade.GetValue())) Refuse(where + " holds text beside its keys");
    const std::vector<const Element*> top = ElementsIn(cascade);
    // OpenCV tries the current form first and the old one when that fails:
    // a node must not read as both.
    const bool current = Key(top, "stageType", where, false) != nullptr;
    const bool old = Key(top, "size", where, false) != nullptr;
    if (current == old) Refuse(where + " is " + (current ? "both a current and an old cascade" : "not a cascade"));
    if (current) {
        if (!type.empty() && type != "opencv-cascade-classifier") Refuse(where + " has the type " + type);
        CheckCurrent(top, where);
        return CascadeForm::eCurrent;
    }
    if (!type.empty() && type != "opencv-haar-classifier") Refuse(where + " has the type " + type);
    CheckOld(top, where);
    return CascadeForm::eOldHaar;
}

}  // namespace

bool CheckCascade(const char* bytes, std::size_t size, CascadeForm& form, std::string& why) {
    why.clear();
    try {
        if (size > kMaxCascadeBytes) Refuse("it is larger than " + std::to_string(kMaxCascadeBytes) + " bytes");
        RefuseReferencesAndCData(bytes, size);
        XmlLibrary::Parser parser;
        const Element* root = nullptr;
        try {
            root = parser.Parse(bytes, static_cast<unsigned>(size));
        } catch (const XmlLibrary::SyntaxError& e) {
            Refuse("XML line " + std::to_string(e.GetLine()) + ", column " + std::to_string(e.GetColumn()) + ": " +
                   e.What());
        }
        form = CheckDocument(*root);
        return true;
    } catch (const Refusal& r) {
        why = r.why;
        return false;
    }
}

}  // namespace OpenCV
