#include "Base64.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ostream>

namespace Base64 {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A character outside the alphabet sets this bit in every decode table, so
// one test per group finds it.
constexpr std::uint32_t kOutside = 0x01000000u;

// Encoding takes 12 bits at a time (two characters per look-up); decoding
// takes one table per position in a group of four, each placing its 6 bits
// where they land in the group's three bytes (byte 0 lowest).
struct Tables {
    char pairs[4096][2];
    std::uint32_t decode[4][256];
    signed char value[256];
    Tables() {
        for (int i = 0; i < 4096; ++i) {
            pairs[i][0] = kAlphabet[i >> 6];
            pairs[i][1] = kAlphabet[i & 63];
        }
        for (int c = 0; c < 256; ++c) {
            value[c] = -1;
            for (auto& t : decode) t[c] = kOutside | 0xFFFFFFu;
        }
        for (std::uint32_t v = 0; v < 64; ++v) {
            unsigned char c = static_cast<unsigned char>(kAlphabet[v]);
            value[c] = static_cast<signed char>(v);
            decode[0][c] = v << 2;
            decode[1][c] = (v >> 4) | ((v & 15) << 12);
            decode[2][c] = ((v >> 2) << 8) | ((v & 3) << 22);
            decode[3][c] = v << 16;
        }
    }
};

const Tables& Table() {
    static const Tables tables;
    return tables;
}

// The three bytes of a group whose four characters are all in the alphabet,
// or a value with kOutside set.
inline std::uint32_t Group(const Tables& t, const unsigned char* s) {
    return t.decode[0][s[0]] | t.decode[1][s[1]] | t.decode[2][s[2]] | t.decode[3][s[3]];
}

inline void Store(unsigned char* out, std::uint32_t bytes) {
    out[0] = static_cast<unsigned char>(bytes);
    out[1] = static_cast<unsigned char>(bytes >> 8);
    out[2] = static_cast<unsigned char>(bytes >> 16);
}

}  // namespace

int EncodeGetRequiredLength(int length, unsigned long flags) {
    // An empty block still counts its one line break when breaks are counted.
    if (length < 0) return 0;
    // 64-bit arithmetic: 4 * length overflows int for large blocks.
    long long n = 4LL * length / 3;
    if (!(flags & kNoPadding)) n += length % 3;
    long long beforeRounding = n;
    if (n % 76 != 0 && n % 4 != 0) n += 4 - n % 4;
    if (!(flags & kNoLineBreaks)) n += 2 * (beforeRounding / 76 + 1);
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

int Encode(const unsigned char* data, int length, std::ostream* out, unsigned long flags) {
    if (!out || !data || length <= 0) return 0;
    const Tables& t = Table();
    constexpr int kChunk = 16384;  // characters per write, a multiple of 4
    char chunk[kChunk];
    long long written = 0;
    int i = 0;
    while (length - i >= 3) {
        // Whole groups that fit the chunk, two table look-ups each.
        int groups = std::min((length - i) / 3, kChunk / 4);
        char* d = chunk;
        const unsigned char* s = data + i;
        for (int g = 0; g < groups; ++g, s += 3, d += 4) {
            std::uint32_t v = (std::uint32_t(s[0]) << 16) | (std::uint32_t(s[1]) << 8) | s[2];
            std::memcpy(d, t.pairs[v >> 12], 2);
            std::memcpy(d + 2, t.pairs[v & 0xFFF], 2);
        }
        out->write(chunk, groups * 4);
        written += groups * 4;
        i += groups * 3;
    }
    int rest = length - i;
    if (rest > 0) {
        int used = 0;
        unsigned v = unsigned(data[i]) << 16;
        if (rest == 2) v |= unsigned(data[i + 1]) << 8;
        chunk[used++] = kAlphabet[(v >> 18) & 63];
        chunk[used++] = kAlphabet[(v >> 12) & 63];
        if (rest == 2) chunk[used++] = kAlphabet[(v >> 6) & 63];
        if (!(flags & kNoPadding)) {
            chunk[used++] = '=';
            if (rest == 1) chunk[used++] = '=';
        }
        out->write(chunk, used);
        written += used;
    }
    return written > INT_MAX ? INT_MAX : static_cast<int>(written);
}

bool Decode(const char* text, int length, unsigned char* out, int* outLength) {
    if (!text || !outLength) return false;
    const Tables& t = Table();
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    const long long n = length > 0 ? length : 0;
    long long capacity = out && *outLength > 0 ? *outLength : 0;
    long long total = 0;
    bool fits = out != nullptr;

    unsigned group = 0;
    int symbols = 0;
    auto store = [&](int count) {
        // count bytes, highest first, from the top of a 24-bit group
        if (fits && total + count > capacity) fits = false;
        if (fits) {
            for (int b = 0; b < count; ++b) out[total + b] = static_cast<unsigned char>(group >> (16 - 8 * b));
        }
        total += count;
    };
    long long i = 0;
    while (i < n) {
        // Whole groups of four alphabet characters that fit, two at a time;
        // a group holding anything else goes the slow way below.
        if (fits) {
            while (i + 8 <= n && total + 6 <= capacity) {
                std::uint32_t a = Group(t, s + i), b = Group(t, s + i + 4);
                if ((a | b) & kOutside) break;
                Store(out + total, a);
                Store(out + total + 3, b);
                total += 6;
                i += 8;
            }
            while (i + 4 <= n && total + 3 <= capacity) {
                std::uint32_t a = Group(t, s + i);
                if (a & kOutside) break;
                Store(out + total, a);
                total += 3;
                i += 4;
            }
        }
        // One character at a time until a group is complete again.
        for (; i < n; ++i) {
            int v = t.value[s[i]];
            if (v < 0) continue;
            group = (group << 6) | static_cast<unsigned>(v);
            if (++symbols == 4) {
                store(3);
                group = 0;
                symbols = 0;
                ++i;
                break;
            }
        }
    }
    if (symbols > 1) {
        group <<= 6 * (4 - symbols);
        store(symbols * 6 / 8);
    }
    *outLength = total > INT_MAX ? INT_MAX : static_cast<int>(total);
    return fits;
}

}  // namespace Base64
