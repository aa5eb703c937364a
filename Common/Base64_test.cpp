#include "Base64.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::string EncodeText(const std::string& bytes, unsigned long flags) {
    std::ostringstream out;
    int n = Base64::Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), &out,
                           flags);
    EXPECT_EQ(static_cast<size_t>(n), out.str().size());
    return out.str();
}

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
        std::string unpadded = v.second.substr(0, v.second.find('='));
        EXPECT_EQ(EncodeText(v.first, Base64::kNoPadding | Base64::kNoLineBreaks), unpadded);
        EXPECT_EQ(DecodeText(unpadded, 16), v.first) << unpadded;
    }
}

TEST(Base64, AllByteValuesRoundTripAndLengthMatches) {
    std::string bytes;
    for (int i = 0; i < 256 * 3 + 2; ++i) bytes.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
    for (size_t n = 0; n <= bytes.size(); n += (n < 12 ? 1 : 97)) {
        std::string part = bytes.substr(0, n);
        std::string text = EncodeText(part, Base64::kNoLineBreaks);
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

TEST(Base64, DecodeSkipsCharactersOutsideTheAlphabet) {
    EXPECT_EQ(DecodeText("Zm9v\r\nYmFy", 16), "foobar");
    EXPECT_EQ(DecodeText(" Zm 9v\tYm\nFy ", 16), "foobar");
    EXPECT_EQ(DecodeText("Zm9v*Ym!Fy", 16), "foobar");
    EXPECT_EQ(DecodeText("Z", 16), "");  // one symbol gives no byte
}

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
    EXPECT_FALSE(Base64::Decode(nullptr, 8, nullptr, &length));
    unsigned char out[8];
    EXPECT_FALSE(Base64::Decode("Zm9v", 4, out, nullptr));

    // Only the given number of characters is consumed.
    length = 8;
    EXPECT_TRUE(Base64::Decode("Zm9vYmFy", 4, out, &length));
    EXPECT_EQ(length, 3);
}

TEST(Base64, EncodeWithoutOutputWritesNothing) {
    const unsigned char data[] = {1, 2, 3};
    EXPECT_EQ(Base64::Encode(data, 3, nullptr, 2), 0);
}

}  // namespace
