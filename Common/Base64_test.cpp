/*
 * Holds the table-driven encoder and decoder to independent references: the RFC 4648 vectors, a
 * bit-by-bit encoder and a character-by-character decoder. Those references are run on random
 * bytes, stray characters, cut-off endings and capacities that are too small. It also checks the
 * length calculation for each flag combination and the handling of null arguments.
 */
#include "Base64.h"

#include <gtest/gtest.h>

#include <cstring>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The returned count must equal the characters that actually reached the stream.
std::string EncodeText(const std::string& bytes, unsigned long flags) {
    std::ostringstream out;
    int n = Base64::Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), &out,
                           flags);
    EXPECT_EQ(static_cast<size_t>(n), out.str().size());
    return out.str();
}

// One guard byte past the capacity is preset to 0xEE. If it is unchanged afterwards, the decoder
// stayed within the capacity. The result is cut to the length reported back.
std::string DecodeText(const std::string& text, int capacity) {
    std::vector<unsigned char> out(static_cast<size_t>(capacity) + 1, 0xEE);
    int length = capacity;
    EXPECT_TRUE(Base64::Decode(text.data(), static_cast<int>(text.size()), out.data(), &length));
    EXPECT_EQ(out[static_cast<size_t>(capacity)], 0xEE) << "wrote past the capacity";
    return std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(length));
}

TEST(Base64, Rfc4648Vectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(EncodeText(v.first, Base64::kNoLineBreaks), v.second) << v.first;
        EXPECT_EQ(DecodeText(v.second, 16), v.first) << v.second;
        // The unpadded form is the text up to the first '=', so "Zg==" becomes "Zg". Its 12 bits
        // still decode to the single byte "f".
        std::string unpadded = v.second.substr(0, v.second.find('='));
        EXPECT_EQ(EncodeText(v.first, Base64::kNoPadding | Base64::kNoLineBreaks), unpadded);
        EXPECT_EQ(DecodeText(unpadded, 16), v.first) << unpadded;
    }
}

// The alphabet walked bit by bit, as RFC 4648 defines it: the reference the
// table-driven code is held to.
const char kRfcAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bits pile up in bits and leave six at a time from the top. Only the low held bits are ever read,
// so older bits shifted out of the unsigned value are never needed. With one input byte, two bits
// remain, and they are shifted left by 4 to make the last symbol.
std::string RfcEncode(const std::string& bytes, bool pad) {
    std::string text;
    unsigned bits = 0, held = 0;
    for (unsigned char b : bytes) {
        bits = (bits << 8) | b;
        held += 8;
        while (held >= 6) {
            held -= 6;
            text.push_back(kRfcAlphabet[(bits >> held) & 63]);
        }
    }
    if (held > 0) text.push_back(kRfcAlphabet[(bits << (6 - held)) & 63]);
    while (pad && text.size() % 4 != 0) text.push_back('=');
    return text;
}

// The earlier decoder, one character at a time: what every capacity and
// every stray character must still give.
bool ByteLoopDecode(const std::string& text, unsigned char* out, int* outLength) {
    // Once one group fails to fit, fits stays false, and every later group is counted but not
    // stored.
    long long capacity = out && *outLength > 0 ? *outLength : 0, total = 0;
    bool fits = out != nullptr;
    unsigned group = 0;
    int symbols = 0;
    auto store = [&](int count) {
        if (fits && total + count > capacity) fits = false;
        if (fits)
            for (int b = 0; b < count; ++b) out[total + b] = static_cast<unsigned char>(group >> (16 - 8 * b));
        total += count;
    };
    for (char c : text) {
        // strchr would match '\0' against the alphabet's terminator, so a NUL character is treated
        // as outside the alphabet explicitly.
        const char* at = c ? std::strchr(kRfcAlphabet, c) : nullptr;
        if (!at) continue;
        group = (group << 6) | static_cast<unsigned>(at - kRfcAlphabet);
        if (++symbols == 4) {
            store(3);
            group = 0;
            symbols = 0;
        }
    }
    // Two leftover symbols give 12 bits, which is 1 byte. Three give 18 bits, which is 2 bytes. A
    // lone symbol gives none.
    if (symbols > 1) {
        group <<= 6 * (4 - symbols);
        store(symbols * 6 / 8);
    }
    *outLength = static_cast<int>(total);
    return fits;
}

TEST(Base64, EveryLengthUpTo64MatchesTheRfc) {
    std::mt19937 random(7);
    // Lengths 0 to 64 cover every remainder modulo 3 several times over, decoded with exactly n
    // bytes of room.
    for (int n = 0; n <= 64; ++n) {
        std::string bytes;
        for (int i = 0; i < n; ++i) bytes.push_back(static_cast<char>(random() & 0xFF));
        for (bool pad : {true, false}) {
            std::string text = EncodeText(bytes, pad ? Base64::kNoLineBreaks : Base64::kNoLineBreaks | Base64::kNoPadding);
            EXPECT_EQ(text, RfcEncode(bytes, pad)) << n;
            EXPECT_EQ(DecodeText(text, n), bytes) << n;
        }
    }
}

TEST(Base64, DecodeMatchesTheByteLoopOnRandomText) {
    std::mt19937 random(11);
    // sizeof counts the written '\0' and the terminator, so subtracting 1 still lets the NUL be
    // picked as a stray.
    const char strays[] = "=\r\n \t*!-_.\0";
    for (int round = 0; round < 400; ++round) {
        std::string bytes;
        const int n = static_cast<int>(random() % 300);
        for (int i = 0; i < n; ++i) bytes.push_back(static_cast<char>(random() & 0xFF));
        std::string text = RfcEncode(bytes, random() % 2 == 0);
        // Strays anywhere in some rounds, none in others; the odd symbol
        // cut off at the end.
        const int strayCount = round % 3 == 0 ? 0 : static_cast<int>(random() % 12);
        for (int k = 0; k < strayCount; ++k)
            text.insert(text.begin() + static_cast<long>(random() % (text.size() + 1)), strays[random() % (sizeof strays - 1)]);
        // Every seventh round drops the last character, leaving a partial group at the end.
        if (round % 7 == 0 && !text.empty()) text.pop_back();
        // Every fourth round gets exactly n bytes. The others get a random capacity of up to n+7,
        // often too small.
        const int capacity = round % 4 == 0 ? n : static_cast<int>(random() % (n + 8));
        // Both buffers extend 8 bytes past the capacity and are preset alike. Comparing the whole
        // vectors therefore also shows the bytes past the capacity are untouched.
        std::vector<unsigned char> ours(static_cast<size_t>(capacity) + 8, 0xEE), theirs(ours);
        int ourLength = capacity, theirLength = capacity;
        bool ourFit = Base64::Decode(text.data(), static_cast<int>(text.size()), ours.data(), &ourLength);
        bool theirFit = ByteLoopDecode(text, theirs.data(), &theirLength);
        ASSERT_EQ(ourFit, theirFit) << round;
        ASSERT_EQ(ourLength, theirLength) << round;
        ASSERT_EQ(ours, theirs) << round;  // nothing written past what fits
        int measured = 0;
        // A null output only measures, so the result is false and the length is the reference
        // total.
        EXPECT_FALSE(Base64::Decode(text.data(), static_cast<int>(text.size()), nullptr, &measured));
        EXPECT_EQ(measured, theirLength) << round;
    }
}

TEST(Base64, AllByteValuesRoundTripAndLengthMatches) {
    std::string bytes;
    // 37 is odd, so consecutive i give every byte value modulo 256.
    for (int i = 0; i < 256 * 3 + 2; ++i) bytes.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
    // Every length up to 12, then steps of 97 up to 770.
    for (size_t n = 0; n <= bytes.size(); n += (n < 12 ? 1 : 97)) {
        std::string part = bytes.substr(0, n);
        std::string text = EncodeText(part, Base64::kNoLineBreaks);
        // Flags 2 (kNoLineBreaks) must predict exactly the padded output length.
        EXPECT_EQ(static_cast<int>(text.size()), Base64::EncodeGetRequiredLength(static_cast<int>(n), 2)) << n;
        EXPECT_EQ(text.find('\n'), std::string::npos);
        EXPECT_EQ(DecodeText(text, static_cast<int>(n)), part) << n;
    }
}

TEST(Base64, RequiredLengthWithOtherFlags) {
    struct Case {
        int length;
        unsigned long flags;
        int expected;
    };
    // Examples: 57 bytes with flags 0 gives 76, which needs no rounding, plus 2*(76/76+1) = 4 for
    // 80. With 58 bytes, 77 plus 1 is 78, rounded to 80, plus 4 for 84. With 2 bytes and flags 1,
    // 8/3 = 2 is rounded to 4, plus 2 for 6.
    const Case cases[] = {
        {0, 2, 0},   {1, 2, 4},    {3, 2, 4},   {4, 2, 8},     {57, 2, 76}, {-5, 2, 0},
        {3, 0, 6},   {57, 0, 80},  {58, 0, 84}, {1, 3, 4},     {2, 1, 6},
        {0, 0, 2},   {0, 1, 2},    {0, 3, 0},   {-1, 0, 0},
        {1000000000, 2, 1333333336},  // counted in 64 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Base64::EncodeGetRequiredLength(c.length, c.flags), c.expected) << c.length << "/" << c.flags;
    }
}

// Line breaks, spaces, tabs and other stray characters are skipped wherever they fall.
TEST(Base64, DecodeSkipsCharactersOutsideTheAlphabet) {
    EXPECT_EQ(DecodeText("Zm9v\r\nYmFy", 16), "foobar");
    EXPECT_EQ(DecodeText(" Zm 9v\tYm\nFy ", 16), "foobar");
    EXPECT_EQ(DecodeText("Zm9v*Ym!Fy", 16), "foobar");
    EXPECT_EQ(DecodeText("Z", 16), "");  // one symbol gives no byte
}

// The first group fits in 5 bytes. The second would reach 6, so it is only counted: five[3] keeps
// 0 and the reported length is still 6.
TEST(Base64, DecodeStopsStoringAtTheFirstGroupThatDoesNotFit) {
    // "foobar" needs 6 bytes; 5 hold only the first whole group.
    unsigned char five[6] = {0, 0, 0, 0, 0, 0xEE};
    int length = 5;
    EXPECT_FALSE(Base64::Decode("Zm9vYmFy", 8, five, &length));
    EXPECT_EQ(length, 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(five), 3), "foo");
    EXPECT_EQ(five[3], 0);
    EXPECT_EQ(five[5], 0xEE);

    length = 0;
    EXPECT_FALSE(Base64::Decode("Zm9vYmFy", 8, nullptr, &length));  // measuring
    EXPECT_EQ(length, 6);
    // A null text or a null outLength returns false.
    EXPECT_FALSE(Base64::Decode(nullptr, 8, nullptr, &length));
    unsigned char out[8];
    EXPECT_FALSE(Base64::Decode("Zm9v", 4, out, nullptr));

    // Only the given number of characters is consumed.
    length = 8;
    // A length of 4 consumes only "Zm9v", even though more text follows.
    EXPECT_TRUE(Base64::Decode("Zm9vYmFy", 4, out, &length));
    EXPECT_EQ(length, 3);
}

// A null stream is checked first and gives 0 written characters.
TEST(Base64, EncodeWithoutOutputWritesNothing) {
    const unsigned char data[] = {1, 2, 3};
    EXPECT_EQ(Base64::Encode(data, 3, nullptr, 2), 0);
}

}  // namespace
