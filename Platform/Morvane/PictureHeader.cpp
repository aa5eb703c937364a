/*
 * Reads the width and height a picture file's header claims: ReadPictureSize recognizes a leading
 * signature and hands the bytes to one reader per format. Every read goes through Bytes, which
 * checks bounds and, when given a flag, notes that an answer was sought past the last byte.
 * LookAtPictureHeader uses that flag to tell a header cut off by the end of the given bytes from
 * no picture. Each format reader either ends in Found, which fills the PictureSize, or returns
 * false at the first read that fails; nothing is kept between calls.
 */
#include "PictureHeader.h"

#include <cstring>

namespace Morvane {

namespace {

// Bounds-checked reads over the file's bytes: out of range reads fail, and
// mark pastEnd (when given): the answer may lie in bytes that follow.
class Bytes {
public:
    // pastEnd may be null, for a caller that only needs yes or no.
    Bytes(const unsigned char* data, std::size_t size, bool* pastEnd = nullptr)
        : m_data(data), m_size(size), m_pastEnd(pastEnd) {}

    std::size_t Size() const { return m_size; }
    // Tests at against size first and then count against size - at, so at + count is never formed
    // and cannot wrap: with size 10, Has(8, 2) holds, while Has(9, 2) fails and marks pastEnd.
    bool Has(std::uint64_t at, std::uint64_t count) const {
        if (at <= m_size && count <= m_size - at) return true;
        PastEnd();
        return false;
    }
    void PastEnd() const {
        if (m_pastEnd) *m_pastEnd = true;
    }
    bool Starts(const char* text, std::size_t at = 0) const { return Starts(text, strlen(text), at); }
    bool Starts(const char* text, std::size_t n, std::size_t at) const {
        return Has(at, n) && memcmp(m_data + at, text, n) == 0;
    }
    // Unchecked: callers first make sure that at is in range, by Has or by a Starts or Read that
    // succeeded.
    unsigned char At(std::size_t at) const { return m_data[at]; }
    // The bytes from begin to end (within the whole) as a whole of their own:
    // reads past a part's end are within the whole.
    Bytes Part(std::size_t begin, std::size_t end) const { return Bytes(m_data + begin, end - begin); }

    bool Big16(std::uint64_t at, std::uint64_t& value) const { return Read(at, 2, false, value); }
    bool Big32(std::uint64_t at, std::uint64_t& value) const { return Read(at, 4, false, value); }
    bool Little16(std::uint64_t at, std::uint64_t& value) const { return Read(at, 2, true, value); }
    bool Little24(std::uint64_t at, std::uint64_t& value) const { return Read(at, 3, true, value); }
    bool Little32(std::uint64_t at, std::uint64_t& value) const { return Read(at, 4, true, value); }
    // Assembles count bytes into value, most significant first unless little: bytes 12 34 give
    // 0x1234 big and 0x3412 little. When the bytes are not there, value is left untouched.
    bool Read(std::uint64_t at, unsigned count, bool little, std::uint64_t& value) const {
        if (!Has(at, count)) return false;
        value = 0;
        for (unsigned i = 0; i < count; ++i) {
            const unsigned shift = 8 * (little ? i : count - 1 - i);
            value |= std::uint64_t(m_data[at + i]) << shift;
        }
        return true;
    }

private:
    const unsigned char* m_data;
    std::size_t m_size;
    // Null when the caller passed none; any failed Has sets it, and nothing clears it.
    bool* m_pastEnd;
};

// Always returns true, so each reader can end with return Found(...).
bool Found(PictureSize& picture, const char* format, std::uint64_t width, std::uint64_t height) {
    picture.format = format;
    picture.width = width;
    picture.height = height;
    return true;
}

bool Jpeg(const Bytes& b, PictureSize& picture) {
    // Segments start after the two-byte start marker at 0; each step expects 0xFF at at, skips any
    // further 0xFF fill, and then reads the marker code.
    std::size_t at = 2;
    for (;;) {
        if (!b.Has(at, 2) || b.At(at) != 0xFF) return false;
        while (b.Has(at + 1, 1) && b.At(at + 1) == 0xFF) ++at;  // fill bytes
        if (!b.Has(at + 1, 1)) return false;
        const unsigned marker = b.At(at + 1);
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return false;  // end or scan before any frame
        std::uint64_t length;
        // A segment's length counts its own two bytes but not the marker, so the next marker lies
        // at at + 2 + length; a length under 2 is refused.
        if (!b.Big16(at + 2, length) || length < 2) return false;
        // Markers C0 to CF carry the frame size, except C4, C8 and CC, which are skipped by length
        // like any other segment.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            std::uint64_t height, width;
            // After the length comes one precision byte, then the height at at + 5 and the width
            // at at + 7, both within the seven bytes that the length must cover.
            if (length < 7 || !b.Big16(at + 5, height) || !b.Big16(at + 7, width)) return false;
            return Found(picture, "JPEG", width, height);
        }
        at += 2 + static_cast<std::size_t>(length);
    }
}

bool Tiff(const Bytes& b, PictureSize& picture) {
    // ReadPictureSize has already checked the signature: 'I' means little-endian, and anything
    // else means big-endian.
    const bool little = b.At(0) == 'I';
    std::uint64_t version, offset;
    if (!b.Read(2, 2, little, version)) return false;
    // Version 43 selects the big layout: an 8-byte offset at 8, an 8-byte entry count, and 20-byte
    // entries with the value at 12. Otherwise it is a 4-byte offset at 4, a 2-byte count, and
    // 12-byte entries with the value at 8.
    const bool big = version == 43;
    if (!b.Read(big ? 8 : 4, big ? 8 : 4, little, offset)) return false;
    std::uint64_t count;
    const unsigned countSize = big ? 8 : 2, entrySize = big ? 20 : 12, valueAt = big ? 12 : 8;
    if (!b.Read(offset, countSize, little, count)) return false;
    std::uint64_t width = 0, height = 0;
    bool hasWidth = false, hasHeight = false;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Example: a classic file with offset 8 has its count at 8, entry 0 at 10 and entry 1 at
        // 22.
        const std::uint64_t entry = offset + countSize + i * entrySize;
        std::uint64_t tag, type, value;
        if (!b.Read(entry, 2, little, tag) || !b.Read(entry + 2, 2, little, type)) return false;
        // Only tag 256 (width) and tag 257 (height) are used; other entries are skipped without
        // reading their type's value.
        if (tag != 256 && tag != 257) continue;
        const unsigned valueSize = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;  // SHORT, LONG, LONG8
        if (!valueSize || !b.Read(entry + valueAt, valueSize, little, value)) return false;
        (tag == 256 ? width : height) = value;
        (tag == 256 ? hasWidth : hasHeight) = true;
        // Returns at the first entry that completes the pair, so entries after it are never read.
        if (hasWidth && hasHeight) return Found(picture, "TIFF", width, height);
    }
    return false;
}

// The next decimal number of a netpbm-style text header (comments from '#'
// to the end of the line are blanks); false past the end or when too long.
bool HeaderNumber(const Bytes& b, std::size_t& at, std::uint64_t& value) {
    for (;;) {
        if (!b.Has(at, 1)) return false;
        const unsigned char c = b.At(at);
        // A comment runs up to a line break, which the next turn then skips as a blank.
        if (c == '#') {
            while (b.Has(at, 1) && b.At(at) != '\n' && b.At(at) != '\r') ++at;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            ++at;
        } else {
            break;
        }
    }
    value = 0;
    int digits = 0;
    while (b.Has(at, 1) && b.At(at) >= '0' && b.At(at) <= '9') {
        // At most 12 digits keeps value below 10^12, far from overflowing; a 13th digit fails the
        // read.
        if (++digits > 12) return false;
        value = value * 10 + (b.At(at) - '0');
        ++at;
    }
    // A character that is not a digit, such as a sign or a letter, where the number should start
    // gives false.
    return digits > 0;
}

bool Netpbm(const Bytes& b, PictureSize& picture) {
    // The numbers begin after the two-byte magic, and the second byte picks PFM or PNM.
    std::size_t at = 2;
    std::uint64_t width, height;
    if (!HeaderNumber(b, at, width) || !HeaderNumber(b, at, height)) return false;
    return Found(picture, b.At(1) == 'F' || b.At(1) == 'f' ? "PFM" : "PNM", width, height);
}

// One line of a text header: from at to the next line break (not included).
bool NextLine(const Bytes& b, std::size_t& at, std::size_t& begin, std::size_t& end) {
    // Reaching the last byte without a newline still gives a line, and the Has on the whole that
    // ends it marks pastEnd, since the line may go on.
    if (!b.Has(at, 1)) return false;
    begin = at;
    while (b.Has(at, 1) && b.At(at) != '\n') ++at;
    end = at;
    if (b.Has(at, 1)) ++at;
    return true;
}

bool Pam(const Bytes& b, PictureSize& picture) {
    // Starts after "P7\n" and scans lines until ENDHDR or the end of the bytes. A later WIDTH or
    // HEIGHT line overrides an earlier one, and one whose number fails clears what was set.
    std::size_t at = 3, begin, end;
    std::uint64_t width = 0, height = 0;
    bool hasWidth = false, hasHeight = false;
    while (NextLine(b, at, begin, end)) {
        const Bytes line = b.Part(begin, end);
        std::size_t from = 0;
        // Keywords match only at the start of a line, and the number is read from just past the
        // keyword.
        if (line.Starts("ENDHDR")) break;
        if (line.Starts("WIDTH")) {
            from = 5;
            hasWidth = HeaderNumber(line, from, width);
        } else if (line.Starts("HEIGHT")) {
            from = 6;
            hasHeight = HeaderNumber(line, from, height);
        }
    }
    return hasWidth && hasHeight && Found(picture, "PAM", width, height);
}

bool Radiance(const Bytes& b, PictureSize& picture) {
    // Header lines up to an empty one, then "-Y h +X w" (signs and axis order vary).
    std::size_t at = 0, begin, end;
    // Skips header lines up to the first empty one; if there is none, the next NextLine fails.
    while (NextLine(b, at, begin, end))
        if (begin == end) break;
    if (!NextLine(b, at, begin, end)) return false;
    const Bytes line = b.Part(begin, end);
    std::size_t from = 0;
    std::uint64_t first, second;
    // Reads one axis token after optional spaces: a sign, then X or Y. The sign is not kept.
    auto axis = [&](char& name) {
        while (line.Has(from, 1) && line.At(from) == ' ') ++from;
        if (!line.Has(from, 2) || (line.At(from) != '+' && line.At(from) != '-')) return false;
        name = static_cast<char>(line.At(from + 1));
        from += 2;
        return name == 'X' || name == 'Y';
    };
    char a, c;
    if (!axis(a) || !HeaderNumber(line, from, first) || !axis(c) || !HeaderNumber(line, from, second) || a == c)
        return false;
    // The first number belongs to the first axis: "-Y 480 +X 640" gives a = Y and first = 480, so
    // width 640 and height 480; "+X 640 +Y 480" gives the same result.
    return a == 'Y' ? Found(picture, "HDR", second, first) : Found(picture, "HDR", first, second);
}

bool WebP(const Bytes& b, PictureSize& picture) {
    std::uint64_t width, height;
    // The chunk tag sits at 12, after RIFF, its size and WEBP.
    if (b.Starts("VP8 ", 12)) {
        if (!b.Has(23, 3) || b.At(23) != 0x9D || b.At(24) != 0x01 || b.At(25) != 0x2A) return false;
        if (!b.Little16(26, width) || !b.Little16(28, height)) return false;
        // The low 14 bits of each 16-bit field are the size; the upper two bits are masked off.
        return Found(picture, "WebP", width & 0x3FFF, height & 0x3FFF);
    }
    if (b.Starts("VP8L", 12)) {
        std::uint64_t bits;
        if (!b.Has(20, 1) || b.At(20) != 0x2F || !b.Little32(21, bits)) return false;
        // Width and height are 14-bit fields stored minus one and packed from the low bit: low
        // bits 99 and next bits 49 give 100 by 50.
        return Found(picture, "WebP", (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (b.Starts("VP8X", 12)) {
        if (!b.Little24(24, width) || !b.Little24(27, height)) return false;
        // These are 24-bit fields stored minus one, so 0 means 1.
        return Found(picture, "WebP", width + 1, height + 1);
    }
    return false;
}

bool Codestream(const Bytes& b, std::uint64_t at, PictureSize& picture) {
    // SOC, then SIZ: length, capabilities, Xsiz, Ysiz, XOsiz, YOsiz.
    std::uint64_t soc, siz, x, y, x0, y0;
    // The SIZ length and capabilities at at + 4 and at + 6 are skipped.
    if (!b.Big16(at, soc) || soc != 0xFF4F || !b.Big16(at + 2, siz) || siz != 0xFF51) return false;
    if (!b.Big32(at + 8, x) || !b.Big32(at + 12, y) || !b.Big32(at + 16, x0) || !b.Big32(at + 20, y0)) return false;
    if (x0 > x || y0 > y) return false;
    // The picture spans from the offset to the reference size: x = 1000 with x0 = 200 gives width
    // 800, and an offset past the size fails.
    return Found(picture, "JPEG 2000", x - x0, y - y0);
}

bool Jp2(const Bytes& b, PictureSize& picture) {
    // Boxes: 4-byte length (1: an 8-byte one follows the type, 0: to the
    // end), 4-byte type. The header box "jp2h" holds "ihdr": height, width.
    std::uint64_t at = 0, end = b.Size();
    // At most 1000 boxes are walked, which bounds the work for a file made of many small boxes.
    for (int boxes = 0; boxes < 1000 && at < end; ++boxes) {
        std::uint64_t length, header = 8;
        if (!b.Big32(at, length) || !b.Has(at + 4, 4)) return false;
        if (length == 1) {
            std::uint64_t high, low;
            // Only extended lengths below 2^32 are taken; a nonzero high word fails.
            if (!b.Big32(at + 8, high) || !b.Big32(at + 12, low) || high) return false;
            length = low;
            header = 16;
        } else if (length == 0) {
            length = end - at;
        }
        if (length > end - at && end == b.Size()) b.PastEnd();  // the box goes on past the bytes
        // A box shorter than its own header, or one that reaches past the current end, fails.
        if (length < header || length > end - at) return false;
        if (b.Starts("jp2h", at + 4)) {  // a superbox: look inside
            // Descending narrows end to the superbox, so only its boxes are searched and nothing
            // after it.
            end = at + length;
            at += header;
            continue;
        }
        if (b.Starts("ihdr", at + 4)) {
            std::uint64_t height, width;
            // ihdr gives the height before the width, right after the box header of 8 or 16 bytes.
            if (!b.Big32(at + header, height) || !b.Big32(at + header + 4, width)) return false;
            return Found(picture, "JPEG 2000", width, height);
        }
        at += length;
    }
    if (at >= end && end == b.Size()) b.PastEnd();  // more boxes may follow
    return false;
}

bool ReadPictureSize(const Bytes& b, PictureSize& picture) {
    // Signatures are tried in turn, and the first that matches decides: its reader's answer is
    // final, and no later format is tried.
    if (b.Has(0, 3) && b.At(0) == 0xFF && b.At(1) == 0xD8 && b.At(2) == 0xFF) return Jpeg(b, picture);
    if (b.Starts("\x89PNG\r\n\x1A\n", 8, 0)) {
        std::uint64_t width, height;
        if (!b.Starts("IHDR", 12) || !b.Big32(16, width) || !b.Big32(20, height)) return false;
        return Found(picture, "PNG", width, height);
    }
    // The header size at 14 picks the layout: 12 means 16-bit width and height at 18 and 20, and
    // anything else means 32-bit ones at 18 and 22.
    if (b.Starts("BM")) {
        std::uint64_t info, width, height;
        if (!b.Little32(14, info)) return false;
        if (info == 12) {  // the old core header: 16-bit sizes
            if (!b.Little16(18, width) || !b.Little16(20, height)) return false;
            return Found(picture, "BMP", width, height);
        }
        if (!b.Little32(18, width) || !b.Little32(22, height)) return false;
        // A negative 32-bit value is taken by its magnitude: 0xFFFFFF00 gives 0x100000000 -
        // 0xFFFFFF00 = 256.
        auto magnitude = [](std::uint64_t v) { return v & 0x80000000u ? 0x100000000u - v : v; };  // signed
        return Found(picture, "BMP", magnitude(width), magnitude(height));
    }
    if (b.Has(0, 4) && ((b.Starts("II") && (b.At(2) == 42 || b.At(2) == 43) && b.At(3) == 0) ||
                        (b.Starts("MM") && b.At(2) == 0 && (b.At(3) == 42 || b.At(3) == 43))))
        return Tiff(b, picture);
    // A P followed by an unknown second byte is no picture; none of the later signatures start
    // with P.
    if (b.Has(0, 3) && b.At(0) == 'P') {
        const unsigned char kind = b.At(1);
        if (kind >= '1' && kind <= '6') return Netpbm(b, picture);
        if (kind == 'F' || kind == 'f') return Netpbm(b, picture);
        if (kind == '7' && b.At(2) == '\n') return Pam(b, picture);
        return false;
    }
    if (b.Has(0, 4) && b.At(0) == 0x59 && b.At(1) == 0xA6 && b.At(2) == 0x6A && b.At(3) == 0x95) {
        std::uint64_t width, height;
        if (!b.Big32(4, width) || !b.Big32(8, height)) return false;
        return Found(picture, "Sun raster", width, height);
    }
    if (b.Starts("RIFF") && b.Starts("WEBP", 8)) return WebP(b, picture);
    if (b.Starts("#?RADIANCE") || b.Starts("#?RGBE")) return Radiance(b, picture);
    // The whole twelve-byte signature box is compared, so Jp2 starts from a known first box.
    if (b.Starts("\0\0\0\x0CjP  \r\n\x87\n", 12, 0)) return Jp2(b, picture);
    if (b.Has(0, 4) && b.At(0) == 0xFF && b.At(1) == 0x4F && b.At(2) == 0xFF && b.At(3) == 0x51)
        return Codestream(b, 0, picture);
    return false;
}

}  // namespace

bool ReadPictureSize(const unsigned char* data, std::size_t size, PictureSize& picture) {
    // Null data is no picture, whatever size says, and no pastEnd flag is kept.
    return data && ReadPictureSize(Bytes(data, size), picture);
}

HeaderLook LookAtPictureHeader(const unsigned char* data, std::size_t size, bool more, PictureSize& picture) {
    // Null data is no picture even when more is true.
    if (!data) return HeaderLook::kNoPicture;
    bool pastEnd = false;
    // pastEnd may be set even when a reader succeeds, as when a number ran up to the last byte.
    const bool found = ReadPictureSize(Bytes(data, size, &pastEnd), picture);
    // A size read up to the last byte may itself go on (a text header's number).
    if (more && pastEnd) return HeaderLook::kNeedsMore;
    // Without more, a header cut off by the end of the bytes is simply no picture.
    return found ? HeaderLook::kPicture : HeaderLook::kNoPicture;
}

}  // namespace Morvane
