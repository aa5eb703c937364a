/*
 * Window-free rules the dialog boxes build on: the section path of a box run, splitting of list
 * texts, the opening row of a list, the integer prompt range, a lenient UTF-8 reading for display,
 * and an atoi held to int. SplitAtEvery is the splitter under ChoicesOf. A file-list reader
 * elsewhere also uses it and then drops its empty pieces.
 */
#include "BoxRules.h"

#include <climits>
#include <cstdlib>

namespace Formwell {

// Examples: ("Box", 3) gives "/Box/3" and ("Box", -1) gives "/Box". Only -1 drops the number, so
// -2 gives "/Box/-2".
std::string SectionPath(const std::string& name, int number) {
    if (number == -1) return "/" + name;
    return "/" + name + "/" + std::to_string(number);
}

// Trace of "a||b|": the loop yields "a", "", "b", "", and the trailing "" is popped, leaving ["a",
// "", "b"]. For "||", all three empty pieces are popped and one "" is restored. For "", the single
// "" is popped and nothing is restored.
std::vector<std::string> SplitAtEvery(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = text.find(separator, start);
        // With npos as the count, substr takes the rest of the text for the last piece.
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Nothing but separators after the last piece ends the list; text of
    // separators only still gives its first, empty piece.
    while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
    if (pieces.empty() && !text.empty()) pieces.emplace_back();
    return pieces;
}

// Only the exact spellings "NULL" and "null" are dropped; "Null" and empty pieces stay. Example:
// "a|NULL||b" gives ["a", "", "b"].
std::vector<std::string> ChoicesOf(const std::string& list) {
    std::vector<std::string> choices;
    for (std::string& piece : SplitAtEvery(list, '|')) {
        if (piece == "NULL" || piece == "null") continue;
        choices.push_back(std::move(piece));
    }
    return choices;
}

// Examples: "007" with 10 rows gives 7. "12" with 10 rows gives 0, because it reaches 12 >= 10 on
// its second digit. "+3", " 3" and any value with zero rows also give 0.
std::size_t RowNamed(const std::string& value, std::size_t rows) {
    if (value.empty()) return 0;
    std::size_t row = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return 0;
        row = row * 10 + static_cast<std::size_t>(c - '0');
        if (row >= rows) return 0;  // also before it could overflow
    }
    return row;
}

// Examples: (5, 5) gives 0 to 99999, and (10, 2) gives {2, 10}.
IntegerRange RangeOf(int min, int max) {
    if (min == max) return {0, 99999};  // both 0 included
    if (min > max) return {max, min};
    return {min, max};
}

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0 (RFC 3629:
// no overlong forms, no surrogates, nothing above U+10FFFF).
std::size_t Utf8SequenceAt(const std::string& text, std::size_t i, char32_t& character) {
    // Casts to unsigned char so bytes from 0x80 upward compare as 128 to 255 instead of as
    // negative values.
    const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        character = lead;
        return 1;
    }
    std::size_t length = 0;
    // Only the second byte's bounds change per lead byte. That is enough to reject overlong forms
    // (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        character = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        character = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        character = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is not well formed and gives 0.
    if (text.size() - i < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return 0;
        // Example: C3 A9 starts at 0x03, then (0x03 << 6) | 0x29 gives 0xE9, that is U+00E9.
        character = (character << 6) | (next & 0x3F);
    }
    return length;
}

}  // namespace

std::u32string ShownCharacters(const std::string& bytes) {
    std::u32string characters;
    // There is never more than one character per byte, so this one reservation is enough.
    characters.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t character = 0;
        const std::size_t length = Utf8SequenceAt(bytes, i, character);
        if (length == 0) {
            // A byte outside any valid sequence, such as 0xFF, becomes the character of the same
            // value, U+00FF.
            characters.push_back(static_cast<unsigned char>(bytes[i]));
            ++i;
        } else {
            characters.push_back(character);
            i += length;
        }
    }
    return characters;
}

int Atoi(const std::string& text) {
    // strtol stops at the first non-digit. "  -12x" gives -12, and "abc" gives 0. Out-of-range
    // values saturate at LONG_MIN or LONG_MAX, which the checks below narrow to the int limits.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace Formwell
