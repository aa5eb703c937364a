#include "Base64.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <ostream>

namespace Base64 {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct DecodeTable {
    signed char value[256];
    DecodeTable() {
        for (int i = 0; i < 256; ++i) value[i] = -1;
        for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    }
};

const DecodeTable& Table() {
    static const DecodeTable table;
    return table;
}

// The two characters of every 12 bits: half the lookups of one per 6 bits.
struct PairTable {
    char pair[4096][2];
    PairTable() {
        for (int i = 0; i < 4096; ++i) pair[i][0] = kAlphabet[i >> 6], pair[i][1] = kAlphabet[i & 63];
    }
};

const PairTable& Pairs() {
    static const PairTable table;
    return table;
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
    char chunk[16384];
    int used = 0;
    long long written = 0;
    auto flush = [&] {
        out->write(chunk, used);
        written += used;
        used = 0;
    };
    const PairTable& pairs = Pairs();
    int i = 0;
    while (i + 3 <= length) {
        // As many whole groups as the chunk takes, without a check each.
        const int groups = std::min((length - i) / 3, (static_cast<int>(sizeof chunk) - 8 - used) / 4);
        char* o = chunk + used;
        for (int g = 0; g < groups; ++g, i += 3, o += 4) {
            const unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8) | data[i + 2];
            memcpy(o, pairs.pair[v >> 12], 2);
            memcpy(o + 2, pairs.pair[v & 4095], 2);
        }
        used = static_cast<int>(o - chunk);
        if (used > static_cast<int>(sizeof chunk) - 16) flush();
    }
    int rest = length - i;
    if (rest > 0) {
        unsigned v = unsigned(data[i]) << 16;
        if (rest == 2) v |= unsigned(data[i + 1]) << 8;
        chunk[used++] = kAlphabet[(v >> 18) & 63];
        chunk[used++] = kAlphabet[(v >> 12) & 63];
        if (rest == 2) chunk[used++] = kAlphabet[(v >> 6) & 63];
        if (!(flags & kNoPadding)) {
            chunk[used++] = '=';
            if (rest == 1) chunk[used++] = '=';
        }
    }
    flush();
    return written > INT_MAX ? INT_MAX : static_cast<int>(written);
}

bool Decode(const char* text, int length, unsigned char* out, int* outLength) {
    if (!text || !outLength) return false;
    const signed char* table = Table().value;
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
    for (int i = 0; i < length; ++i) {
        int v = table[static_cast<unsigned char>(text[i])];
        if (v < 0) continue;
        group = (group << 6) | static_cast<unsigned>(v);
        if (++symbols == 4) {
            store(3);
            group = 0;
            symbols = 0;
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
