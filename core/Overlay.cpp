/*
 * Keeps one mark byte per pixel for an image and draws pixels, lines, boxes, cross-hairs, ellipses
 * and 5 x 7 text into it by linear index. The bytes live in a reference-counted Plane: MakePlane
 * and NewPlane make it lazily, Share lets another overlay hold it, Writable copies it before the
 * first change while others still hold it, and Release drops a hold, freeing the plane with the
 * last holder. Every drawing method ends in Mark, so the index check and the copy-on-write happen
 * in one place. Lines, rows and ellipses first narrow their range in 64- or 128-bit arithmetic, so
 * shapes far outside the plane cost little.
 */
#include "Overlay.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

namespace Zel {

// Entry k is the glyph GlyphOf returns k for: 0 for any character without its own, 1 for '.', 2 to
// 11 for '0' to '9' and 12 to 37 for 'A' to 'Z'. DrawText reads each pattern as pattern[row * 5 +
// col], so the order and count here must match GlyphOf and kOverlayGlyphCount.
const OverlayGlyph g_OverlayFont[kOverlayGlyphCount] = {
    {'\0', "###################################"},  // ##### ##### ##### ##### ##### ##### #####
    {'.', "..........................##...##.."},  // ..... ..... ..... ..... ..... .##.. .##..
    {'0', ".###.#...##...##...##...##...#.###."},  // .###. #...# #...# #...# #...# #...# .###.
    {'1', ".##..#.#....#....#....#....#..#####"},  // .##.. #.#.. ..#.. ..#.. ..#.. ..#.. #####
    {'2', ".##..#...##...#...#..##..#....#####"},  // .##.. #...# #...# ...#. .##.. #.... #####
    {'3', ".###.#...#....#..##.....##...#.###."},  // .###. #...# ....# ..##. ....# #...# .###.
    {'4', "...##..#.#.#..##...######....#....#"},  // ...## ..#.# .#..# #...# ##### ....# ....#
    {'5', "######....#.....###.....##...#.###."},  // ##### #.... #.... .###. ....# #...# .###.
    {'6', "....#...#..#...####.#...##...#.###."},  // ....# ...#. .#... ####. #...# #...# .###.
    {'7', "#####...##...##..##..##..##...##..."},  // ##### ...## ...## ..##. .##.. ##... ##...
    {'8', ".###.#...#.#.#..###.#...##...#.###."},  // .###. #...# .#.#. .###. #...# #...# .###.
    {'9', ".###.#...##...#.####....#...#...#.."},  // .###. #...# #...# .#### ....# ...#. ..#..
    {'A', "..#...#.#.#...#######...##...##...#"},  // ..#.. .#.#. #...# ##### #...# #...# #...#
    {'B', "####.#...##...#####.#...##...#####."},  // ####. #...# #...# ####. #...# #...# ####.
    {'C', ".###.#...##....#....#....#...#.###."},  // .###. #...# #.... #.... #.... #...# .###.
    {'D', "####.#...##...##...##...##...#####."},  // ####. #...# #...# #...# #...# #...# ####.
    {'E', "######....#....####.#....#....#####"},  // ##### #.... #.... ####. #.... #.... #####
    {'F', "######....#....####.#....#....#...."},  // ##### #.... #.... ####. #.... #.... #....
    {'G', ".###.#...##....#.####...##...#.###."},  // .###. #...# #.... #.### #...# #...# .###.
    {'H', "#...##...##...#######...##...##...#"},  // #...# #...# #...# ##### #...# #...# #...#
    {'I', ".###...#....#....#....#....#...###."},  // .###. ..#.. ..#.. ..#.. ..#.. ..#.. .###.
    {'J', ".####...#....#....#....#.#..#..##.."},  // .#### ...#. ...#. ...#. ...#. #..#. .##..
    {'K', "#...##..#.#.#..##...#.#..#..#.#...#"},  // #...# #..#. #.#.. ##... #.#.. #..#. #...#
    {'L', "#....#....#....#....#....#....#####"},  // #.... #.... #.... #.... #.... #.... #####
    {'M', "#...###.####.###.#.##...##...##...#"},  // #...# ##.## ##.## #.#.# #...# #...# #...#
    {'N', "#...###..###..##.#.##..###..###...#"},  // #...# ##..# ##..# #.#.# #..## #..## #...#
    {'O', ".###.#...##...##...##...##...#.###."},  // .###. #...# #...# #...# #...# #...# .###.
    {'P', "####.#...##...#####.#....#....#...."},  // ####. #...# #...# ####. #.... #.... #....
    {'Q', ".###.#...##...##...##...##..##.####"},  // .###. #...# #...# #...# #...# #..## .####
    {'R', "####.#...##...#####.#.#..#..#.#..##"},  // ####. #...# #...# ####. #.#.. #..#. #..##
    {'S', ".###.#...##.....###.....##...#.###."},  // .###. #...# #.... .###. ....# #...# .###.
    {'T', "#####..#....#....#....#....#....#.."},  // ##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#..
    {'U', "#...##...##...##...##...##...#.###."},  // #...# #...# #...# #...# #...# #...# .###.
    {'V', "#...##...##...##...#.#.#..#.#...#.."},  // #...# #...# #...# #...# .#.#. .#.#. ..#..
    {'W', "#...##...##...##.#.###.####.###...#"},  // #...# #...# #...# #.#.# ##.## ##.## #...#
    {'X', "#...##...#.#.#...#...#.#.#...##...#"},  // #...# #...# .#.#. ..#.. .#.#. #...# #...#
    {'Y', "#...##...#.#.#...#....#....#....#.."},  // #...# #...# .#.#. ..#.. ..#.. ..#.. ..#..
    {'Z', "#####....#...#...#...#...#....#####"},  // ##### ....# ...#. ..#.. .#... #.... #####
};

namespace {

// The plane is at most width * height marks with both sides below 2^31, so
// its size always fits in 64 bits.
constexpr std::int64_t kMaxMarks = std::int64_t(1) << 31;

// Callers pass only differences of two ints, which lie far from the 64-bit limits, so the negation
// cannot overflow.
std::int64_t Abs64(std::int64_t v) { return v < 0 ? -v : v; }

// Rounds toward minus infinity where / rounds toward zero: for FloorDiv(-7, 3), / gives -2 with
// remainder -1, so the result is -3.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {  // b > 0
    std::int64_t q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    return q;
}

// Gives the index into g_OverlayFont: '7' gives 9, 'a' and 'A' both give 12, '.' gives 1, and
// anything else gives 0, the block.
int GlyphOf(unsigned char c) {
    if (c >= '0' && c <= '9') return (c - '0') + 2;
    if (std::isalpha(c)) {
        int upper = std::toupper(c);
        if (upper >= 'A' && upper <= 'Z') return (upper - 'A') + 12;
    }
    if (c == '.') return 1;
    return 0;
}

}  // namespace

// Starts with no plane and a 0 x 0 size, so every read gives 0 until Create or Share.
OverlayOfAnImage::OverlayOfAnImage() : m_pPlane(nullptr), m_iWidth(0), m_iHeight(0), m_DrawingColor(0, 255, 0) {}

OverlayOfAnImage::~OverlayOfAnImage() { Free(); }

unsigned char* OverlayOfAnImage::Marks() const {
    return m_pPlane ? reinterpret_cast<unsigned char*>(m_pPlane->marks.Data()) : nullptr;
}

// Callable with no plane. Width and height stay, so a released overlay keeps its size and reads as
// all clear.
void OverlayOfAnImage::Release() const {
    // Acquire and release: the last holder frees only after the others'
    // reads, and a holder left alone writes only after them.
    if (m_pPlane && m_pPlane->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete m_pPlane;
    // Cleared whether or not this was the last hold, so a released overlay never touches a plane
    // it no longer holds.
    m_pPlane = nullptr;
}

// A holder count other than 1 means another overlay reads the same plane, so writes must go to a
// copy first.
bool OverlayOfAnImage::SharesPlane() const {
    return m_pPlane && m_pPlane->holders.load(std::memory_order_acquire) != 1;
}

// The old hold is dropped first, so a failure leaves this overlay with no plane; Writable relies
// on that when it restores its hold. A zero size also fails, so a 0-area overlay never owns a
// plane.
bool OverlayOfAnImage::NewPlane(bool clear) const {
    Release();
    std::size_t count = MarkCount();
    if (count == 0) return false;
    Plane* plane = new (std::nothrow) Plane;
    if (!plane) return false;
    plane->marks.SetAllocator(&MemoryLibrary::SharedRecyclingAllocator());
    // Width and height change only through Create, Share and Free, so the count stays below 2^31
    // and fits the unsigned.
    if (!plane->marks.Allocate(static_cast<unsigned>(count), clear)) {
        delete plane;
        return false;
    }
    m_pPlane = plane;
    return true;
}

bool OverlayOfAnImage::Create(int width, int height, bool clear) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    // Both sides are at most INT_MAX here, so the product is exact. For example, 65536 x 32768 is
    // 2^31: it is refused and the overlay is left empty.
    std::int64_t count = std::int64_t(width) * height;
    if (count >= kMaxMarks) {
        Free();
        return false;
    }
    // Worked out before the size changes. An unshared plane of exactly the new count is kept for a
    // caller that will overwrite every mark, and its old bytes stay until then.
    const bool keep = !clear && m_pPlane && !SharesPlane() && MarkCount() == std::size_t(count);
    m_iWidth = width;
    m_iHeight = height;
    // No plane is allocated here: dropping the hold makes everything read as 0 until the first
    // mark makes a new one. A zero area likewise needs no plane.
    if (clear || count == 0) {
        Release();
        return true;
    }
    // On failure the overlay is left 0 x 0 with no plane, and false comes back.
    if (!keep && !NewPlane(false)) {
        Free();
        return false;
    }
    return true;
}

// Makes a cleared plane only when none exists. It can be const because m_pPlane is mutable, which
// lets Data() const hand out an all-clear plane.
bool OverlayOfAnImage::MakePlane() const { return m_pPlane || NewPlane(true); }

unsigned char* OverlayOfAnImage::Writable() {
    if (!MakePlane()) return nullptr;
    if (SharesPlane()) {
        Plane* shared = m_pPlane;
        shared->holders.fetch_add(1, std::memory_order_relaxed);  // kept while copying
        // NewPlane drops this overlay's own hold on shared, so only the extra hold keeps shared
        // alive until the memcpy below.
        if (!NewPlane(false)) {
            m_pPlane = shared;  // still held: the hold taken above stands for ours
            return nullptr;
        }
        // Both planes hold MarkCount bytes, since the size did not change.
        std::memcpy(Marks(), shared->marks.Data(), MarkCount());
        // Drops the extra hold. The other holders may have released meanwhile, leaving this as the
        // last hold, which then frees the old plane.
        if (shared->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete shared;
    }
    return Marks();
}

bool OverlayOfAnImage::Copy(OverlayOfAnImage& other) {
    if (&other == this) return true;
    const unsigned char* marks = other.MarksIfAny();
    if (!marks) {
        // Nothing marked there: a clear plane of its size here.
        Create(other.m_iWidth, other.m_iHeight);
        return true;
    }
    // With clear = false, Create keeps an unshared plane of the same count or allocates a new one,
    // and the memcpy then overwrites every byte. If allocation fails, the overlay is left empty.
    if (!Create(other.m_iWidth, other.m_iHeight, false)) return false;
    std::memcpy(Marks(), marks, MarkCount());
    return true;
}

void OverlayOfAnImage::Share(OverlayOfAnImage& other) {
    if (&other == this) return;
    // If other has no marks, no plane is passed on, so this overlay takes other's size and reads
    // as clear.
    Plane* plane = other.MarksIfAny() ? other.m_pPlane : nullptr;
    if (plane) plane->holders.fetch_add(1, std::memory_order_relaxed);
    Release();
    m_pPlane = plane;
    m_iWidth = other.m_iWidth;
    m_iHeight = other.m_iHeight;
}

// A shared plane is never written: dropping the hold makes this overlay read as clear without a
// copy, and the other holders keep their marks.
void OverlayOfAnImage::Clear() {
    if (SharesPlane())
        Release();  // reads as clear
    else if (m_pPlane && MarkCount() > 0)
        std::memset(Marks(), 0, MarkCount());
}

// The drawing colour is left as it is.
void OverlayOfAnImage::Free() {
    Release();
    m_iWidth = 0;
    m_iHeight = 0;
}

void OverlayOfAnImage::SetDrawingColor(const Graphics2D::Color& color) { m_DrawingColor = color; }

unsigned char* OverlayOfAnImage::Data() { return Writable(); }

// Makes a clear plane on the first call, so even a const overlay gets a non-null pointer for a
// non-empty size unless allocation fails.
const unsigned char* OverlayOfAnImage::Data() const { return MakePlane() ? Marks() : nullptr; }

const unsigned char* OverlayOfAnImage::MarksIfAny() const { return MarkCount() > 0 ? Marks() : nullptr; }

// Each side is a non-negative int, so the size_t product is exact.
std::size_t OverlayOfAnImage::MarkCount() const { return std::size_t(m_iWidth) * std::size_t(m_iHeight); }

// Returns 0 when there is no plane and for any i outside 0 .. MarkCount() - 1.
unsigned char OverlayOfAnImage::Data(int i) const {
    const unsigned char* marks = MarksIfAny();
    if (!marks || i < 0 || std::size_t(i) >= MarkCount()) return 0;
    return marks[i];
}

// Points wrap between rows. With width 10, (12, 0) gives index 12, the pixel (2, 1), and (-1, 1)
// gives 9, the last pixel of row 0.
std::int64_t OverlayOfAnImage::IndexOf(std::int64_t x, std::int64_t y) const {
    std::int64_t count = static_cast<std::int64_t>(MarkCount());
    std::int64_t index = y * m_iWidth + x;
    return (index >= 0 && index < count) ? index : -1;
}

// Every drawing call ends here.
void OverlayOfAnImage::Mark(std::int64_t x, std::int64_t y, unsigned char value) {
    std::int64_t index = IndexOf(x, y);
    if (index < 0) return;
    // Marking what is so already changes nothing (nor copies a shared plane).
    if (const unsigned char* marks = Marks(); (marks ? marks[index] : 0) == value) return;
    // Writable gives null when no plane can be made or copied, and the mark is then lost without
    // notice.
    if (unsigned char* marks = Writable()) marks[index] = value;
}

void OverlayOfAnImage::DrawPixel(int x, int y) { Mark(x, y, 1); }

void OverlayOfAnImage::ErasePixel(int x, int y) { Mark(x, y, 0); }

// Reads through MarksIfAny, so asking for a pixel never makes a plane.
unsigned char OverlayOfAnImage::GetPixel(int x, int y) const {
    std::int64_t index = IndexOf(x, y);
    const unsigned char* marks = MarksIfAny();
    return index >= 0 && marks ? marks[index] : 0;
}

void OverlayOfAnImage::DrawVertialLine(int x, int y1, int y2) {
    std::int64_t lo = y1, hi = y2;
    std::int64_t count = static_cast<std::int64_t>(MarkCount());
    if (count == 0 || lo > hi) return;
    // The bounds are loose by up to a row on each side, and Mark drops the rest. For example, with
    // width 10, 100 marks and x = 3, rows run from FloorDiv(-3, 10) = -1 to FloorDiv(96, 10) + 1 =
    // 10, and rows -1 and 10 fall outside. A line given with y1 > y2 draws nothing.
    if (m_iWidth > 0) {
        // Only rows whose index can land in the plane; the rest are dropped anyway.
        lo = std::max(lo, FloorDiv(-std::int64_t(x), m_iWidth));
        hi = std::min(hi, FloorDiv(count - 1 - x, m_iWidth) + 1);
    }
    for (std::int64_t y = lo; y <= hi; ++y) Mark(x, y, 1);
}

void OverlayOfAnImage::DrawHorizontalLine(int y, int x1, int x2) {
    std::int64_t lo = x1, hi = x2;
    std::int64_t count = static_cast<std::int64_t>(MarkCount());
    if (count == 0 || lo > hi) return;
    // Exactly the x in [-rowStart, count - 1 - rowStart] land, and through wrap they can cover
    // other rows. For example, with width 10, 100 marks and y = 2, x from -50 to 500 becomes -20
    // to 79: indices 0 to 99, the whole plane.
    std::int64_t rowStart = std::int64_t(y) * m_iWidth;
    lo = std::max(lo, -rowStart);
    hi = std::min(hi, count - 1 - rowStart);
    for (std::int64_t x = lo; x <= hi; ++x) Mark(x, y, 1);
}

namespace {

using Wide = __int128;

// Floors for either sign of b: in FloorDivWide(7, -2), 7 / -2 is -3 with remainder 1 and the signs
// differ, so the result is -4.
Wide FloorDivWide(Wide a, Wide b) {  // b != 0
    Wide q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Uses ceil(a / b) = -floor(-a / b): CeilDivWide(7, 2) is -FloorDivWide(-7, 2) = 4.
Wide CeilDivWide(Wide a, Wide b) { return -FloorDivWide(-a, b); }

}  // namespace

// The differences are taken in 64 bits, so ends at opposite int extremes give m_n near 2^32
// without overflow. m_sx and m_sy are 0 along an axis that does not move.
OverlayLine::OverlayLine(int x1, int y1, int x2, int y2)
    : m_x1(x1),
      m_y1(y1),
      m_dx(Abs64(std::int64_t(x1) - x2)),
      m_dy(Abs64(std::int64_t(y1) - y2)),
      m_n(std::max(m_dx, m_dy)),
      m_sx(x1 < x2 ? 1 : (x1 == x2 ? 0 : -1)),
      m_sy(y1 < y2 ? 1 : (y1 == y2 ? 0 : -1)) {}

std::int64_t OverlayLine::Steps(std::int64_t i, std::int64_t d) const {
    // After i steps the error holds i * d less n per overflow and stays in
    // (0, n]: ceil(i * d / n) - 1 overflows.
    if (i <= 0 || d == 0) return 0;
    // Line (0, 0) to (4, 2) has n = 4. X(i) uses (4i - 1) / 4 and gives 0, 0, 1, 2, 3; Y(i) uses
    // (2i - 1) / 4 and gives 0, 0, 0, 1, 1. The product i * d can pass 64 bits.
    return static_cast<std::int64_t>((Wide(i) * d - 1) / m_n);
}

// Matches the running error that Walk keeps, so Walk can start at any point. On the line above,
// Error(3, 2) = 6 - 4 = 2; adding 2 gives 4, which is not above n, so Y stays 1 at point 4.
std::int64_t OverlayLine::Error(std::int64_t i, std::int64_t d) const {
    if (i <= 0 || d == 0) return 0;
    return static_cast<std::int64_t>(Wide(i) * d - Wide(Steps(i, d)) * m_n);
}

// The x range is narrowed first, then the y range inside it. Each step is two binary searches, so
// the cost grows with the log of the line's length.
bool OverlayLine::Within(std::int64_t lo, std::int64_t hi, std::int64_t top, std::int64_t bottom, std::int64_t& from,
                         std::int64_t& to) const {
    from = 0;
    to = m_n;
    // For one coordinate moving one way: narrow [from, to] to where it lies
    // in [a, b].
    auto narrow = [&](auto coordinate, int direction, std::int64_t a, std::int64_t b) {
        if (from > to) return;
        // A coordinate that never moves is inside [a, b] at every point or at none, so the range
        // stays whole or becomes empty.
        if (direction == 0) {
            std::int64_t v = coordinate(0);
            if (v < a || v > b) from = to + 1;
            return;
        }
        // first index at or past the low side, last index before the high side
        auto inside = [&](std::int64_t i, bool low) {
            // For a falling coordinate the sides swap: v <= b is reached first and v >= a is left
            // last, so both searches still see a single change.
            std::int64_t v = coordinate(i);
            return direction > 0 ? (low ? v >= a : v <= b) : (low ? v <= b : v >= a);
        };
        // Searching up to to + 1 lets l land past the range when no index is inside, which then
        // gives from > to.
        std::int64_t l = from, h = to + 1;  // first i in [from, to] with inside(i, true)
        while (l < h) {
            std::int64_t m = l + (h - l) / 2;
            if (inside(m, true))
                h = m;
            else
                l = m + 1;
        }
        // The second search starts at first, since no earlier index can be inside.
        std::int64_t first = l;
        l = first;
        h = to + 1;  // first i with !inside(i, false)
        while (l < h) {
            std::int64_t m = l + (h - l) / 2;
            if (!inside(m, false))
                h = m;
            else
                l = m + 1;
        }
        from = first;
        to = l - 1;
    };
    narrow([this](std::int64_t i) { return X(i); }, m_sx, lo, hi);
    narrow([this](std::int64_t i) { return Y(i); }, m_sy, top, bottom);
    return from <= to;
}

void OverlayOfAnImage::DrawLine(int x1, int y1, int x2, int y2) {
    const std::int64_t count = static_cast<std::int64_t>(MarkCount());
    if (count == 0) return;
    OverlayLine line(x1, y1, x2, y2);
    // n is 0 when both ends coincide; then only point 0 is walked, with no narrowing.
    const std::int64_t n = line.Last();
    std::int64_t from = 0, to = n;
    if (n > 0) {
        // Point i's index y * w + x stays within w + 1 of the straight line
        // (A n + i B) / n, so only the indices where that line is near the
        // plane can mark. A long line far outside costs nothing.
        const std::int64_t w = m_iWidth;
        // a is the start's index and b the change of index over the whole line. 128 bits keep a *
        // n exact for a near 2^62 and n near 2^32.
        const Wide a = Wide(y1) * w + x1;
        const int sx = x1 < x2 ? 1 : (x1 == x2 ? 0 : -1);
        const int sy = y1 < y2 ? 1 : (y1 == y2 ? 0 : -1);
        const Wide b = Wide(sy) * Abs64(std::int64_t(y1) - y2) * w + Wide(sx) * Abs64(std::int64_t(x1) - x2);
        // Point i can land only if i * b lies in [low, high]; the band is the plane's index range
        // widened by w + 2 on each side.
        const Wide low = -Wide(w + 2) * n - a * n;
        const Wide high = Wide(count + w + 2) * n - a * n;
        Wide first = 0, last = n;
        // For example, with width 10 and 100 marks, line (0, 0) to (1000, 0) has a = 0 and b =
        // 1000, so low = -12000 and high = 112000, and points 0 (clamped from -12) to 112 are
        // walked instead of 1001. When b < 0, the division flips the inequalities. When b is 0,
        // every point has the same straight-line index, so either all points are walked or none.
        if (b > 0) {
            first = CeilDivWide(low, b);
            last = FloorDivWide(high, b);
        } else if (b < 0) {
            first = CeilDivWide(high, b);
            last = FloorDivWide(low, b);
        } else if (low > 0 || high < 0) {
            return;
        }
        if (first < 0) first = 0;
        if (last > n) last = n;
        if (first > last) return;
        from = static_cast<std::int64_t>(first);
        to = static_cast<std::int64_t>(last);
    }
    // Mark still drops the few walked points that fall outside.
    line.Walk(from, to, [this](std::int64_t x, std::int64_t y) { Mark(x, y, 1); });
}

// With left > right the horizontal edges draw nothing, and with top > bottom the vertical ones
// draw nothing.
void OverlayOfAnImage::DrawRectangle(int left, int top, int right, int bottom) {
    DrawVertialLine(left, top, bottom);
    DrawVertialLine(right, top, bottom);
    DrawHorizontalLine(top, left, right);
    DrawHorizontalLine(bottom, left, right);
}

void OverlayOfAnImage::DrawRectangle(const Adt::Rectangle<int>& rect) {
    DrawRectangle(rect.TopLeft().x, rect.TopLeft().y, rect.BottomRight().x, rect.BottomRight().y);
}

namespace {
// a - b and a + b of ints, clamped into int: corner arithmetic of the "At"
// forms must not overflow.
int SubClamp(int a, int b) {
    // A difference or sum of two ints always fits in 64 bits, and the clamp keeps results at the
    // int ends: SubClamp(INT32_MIN, 1) stays INT32_MIN.
    std::int64_t v = std::int64_t(a) - b;
    return int(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}
int AddClamp(int a, int b) {
    std::int64_t v = std::int64_t(a) + b;
    return int(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}
}  // namespace

// w and h are half-sizes: (10, 10, 3, 2) draws the box from (7, 8) to (13, 12).
void OverlayOfAnImage::DrawRectangleAt(int x, int y, int w, int h) {
    DrawRectangle(SubClamp(x, w), SubClamp(y, h), AddClamp(x, w), AddClamp(y, h));
}

// For example, (0, 0, 10, 6) gives a vertical line at x = 5 over rows 0 to 6 and a horizontal one
// at y = 3 over columns 0 to 10.
void OverlayOfAnImage::DrawCrossHair(int left, int top, int right, int bottom) {
    std::int64_t cx = left + Abs64(std::int64_t(right) - left) / 2;
    std::int64_t cy = top + Abs64(std::int64_t(bottom) - top) / 2;
    DrawVertialLine(int(std::clamp<std::int64_t>(cx, INT32_MIN, INT32_MAX)), top, bottom);
    DrawHorizontalLine(int(std::clamp<std::int64_t>(cy, INT32_MIN, INT32_MAX)), left, right);
}

// size is the arm length on each side of (x, y).
void OverlayOfAnImage::DrawCrossHair(int x, int y, int size) {
    DrawCrossHair(SubClamp(x, size), SubClamp(y, size), AddClamp(x, size), AddClamp(y, size));
}

void OverlayOfAnImage::DrawCrossHairAt(int x, int y, int w, int h) {
    DrawCrossHair(SubClamp(x, w), SubClamp(y, h), AddClamp(x, w), AddClamp(y, h));
}

void OverlayOfAnImage::DrawMarkX(int left, int top, int right, int bottom) {
    DrawLine(left, top, right, bottom);
    DrawLine(right, top, left, bottom);
}

void OverlayOfAnImage::DrawMarkX(int x, int y, int size) {
    DrawMarkX(SubClamp(x, size), SubClamp(y, size), AddClamp(x, size), AddClamp(y, size));
}

void OverlayOfAnImage::DrawEllipse(int left, int top, int right, int bottom) {
    // The midpoint terms reach a^2 * b; 128-bit keeps them exact for any int
    // corners.
    using Wide = __int128;
    // The semi-axes round down, so on an odd span the right or bottom edge of the box is one
    // short.
    std::int64_t a = Abs64(std::int64_t(right) - left) / 2;
    std::int64_t b = Abs64(std::int64_t(bottom) - top) / 2;
    // A box with a semi-axis below 1 is drawn as its rectangle instead.
    if (a < 1 || b < 1) {
        DrawRectangle(left, top, right, bottom);
        return;
    }
    if (MarkCount() == 0) return;
    std::int64_t cx = left + a, cy = top + b;
    // Every point's index lies between those of the corners of the box
    // around the ellipse; a box whose index span misses the plane marks
    // nothing, however large.
    const Wide lowest = Wide(cy - b) * m_iWidth + (cx - a), highest = Wide(cy + b) * m_iWidth + (cx + a);
    // If the corners' index span misses the plane, nothing is marked, however large the box.
    if (highest < 0 || lowest >= Wide(MarkCount())) return;
    // a and b reach about 2^31, so a2 * y and the d terms need 128 bits.
    Wide a2 = Wide(a) * a, b2 = Wide(b) * b;
    auto mark4 = [&](std::int64_t x, std::int64_t y) {
        Mark(cx + x, cy + y, 1);
        Mark(cx - x, cy + y, 1);
        Mark(cx + x, cy - y, 1);
        Mark(cx - x, cy - y, 1);
    };
    // Region one starts at the top and steps x while the slope is flatter than 1, stepping y as
    // well whenever d >= 0. mark4 mirrors each point into the four quadrants. For example,
    // DrawEllipse(0, 0, 2, 2) has a = b = 1 and centre (1, 1), and marks (1, 0), (1, 2), (0, 1)
    // and (2, 1).
    std::int64_t x = 0, y = b;
    Wide d = 2 * b2 + a2 * (1 - 2 * Wide(b));
    while (b2 * x <= a2 * y) {
        mark4(x, y);
        if (d >= 0) {
            d += 4 * a2 * (1 - Wide(y));
            y -= 1;
        }
        d += b2 * (4 * Wide(x) + 6);
        x += 1;
    }
    // Region two starts at the right-hand end and steps y while the slope is steeper than 1,
    // stepping x as well whenever d >= 0.
    x = a;
    y = 0;
    d = 2 * a2 + b2 * (1 - 2 * Wide(a));
    while (a2 * y <= b2 * x) {
        mark4(x, y);
        if (d >= 0) {
            d += 4 * b2 * (1 - Wide(x));
            x -= 1;
        }
        d += a2 * (4 * Wide(y) + 6);
        y += 1;
    }
}

// The box runs from x - w to x + w, and halving that span gives back w and h as the semi-axes.
void OverlayOfAnImage::DrawEllipseAt(int x, int y, int w, int h) {
    DrawEllipse(SubClamp(x, w), SubClamp(y, h), AddClamp(x, w), AddClamp(y, h));
}

// Glyphs are 5 x 7 on a pitch of 6 columns and 8 rows. Only '#' cells are marked, so text never
// erases what lies under it.
void OverlayOfAnImage::DrawText(int x, int y, const char* text) {
    if (!text || MarkCount() == 0) return;
    std::int64_t penX = x, penY = y;
    for (const char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // A newline returns the pen to column 0, not to x: DrawText(10, 20, "A\nB") puts A in
        // columns 10 to 14, rows 20 to 26, and B in columns 0 to 4, rows 28 to 34.
        if (c == '\n') {
            penX = 0;
            penY += 8;
            continue;
        }
        // Other whitespace, such as a space or a tab, only moves the pen on.
        if (!std::isspace(c)) {
            const char* pattern = g_OverlayFont[GlyphOf(c)].pattern;
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (pattern[row * 5 + col] == '#') Mark(penX + col, penY + row, 1);
        }
        penX += 6;
    }
}

}  // namespace Zel
