// Texts for the message box's tests and benchmark, as long as a command
// line argument of the helper holds.
//
// Header only; plain functions of their arguments.
#pragma once

#include <cstddef>
#include <string>

namespace LongTexts {

// What one argument holds (128 KiB, its ending zero included), about.
constexpr size_t kLongestArgument = 131000;

// words words of a processor's error report, with a paragraph now and then.
inline std::string ErrorReport(size_t words) {
    static const char* const kWords[] = {"the", "processor", "could", "not", "read", "frame", "because", "its",
                                         "input", "port", "delivered", "an", "image", "of", "unexpected", "size"};
    std::string text;
    for (size_t i = 0; i < words; ++i) {
        text += kWords[i % 16];
        text += (i % 97 == 96) ? "\n" : " ";
    }
    return text;
}

// An opaque name (a digest, a path without blanks) of length characters.
inline std::string OneWord(size_t length) {
    std::string word(length, ' ');
    for (size_t i = 0; i < length; ++i) word[i] = "0123456789abcdef"[(i * 7 + i / 16) % 16];
    return word;
}

}  // namespace LongTexts
