/*
 * Builds strings by printf-style formatting or decimal integer conversion through fixed stack
 * buffers, and replaces substrings in place. Every call works only on its own locals.
 */
#include "Tolvek.h"

#include <cstdarg>
#include <cstdio>

namespace Tolvek {

namespace {
constexpr int kFormatBufferSize = 5000;
}

std::string FormatString(const char* format, ...) {
    if (format == nullptr) return std::string();
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return std::string();
    // vsnprintf truncates longer output to 4999 characters and still terminates the buffer, so the
    // result is cut rather than overrun.
    return std::string(buffer);
}

std::string IntegerToString(int value) {
    char buffer[16];
    snprintf(buffer, sizeof buffer, "%d", value);
    return std::string(buffer);
}

template <class S>
void SearchAndReplace(S& text, const S& search, const S& replacement) {
    if (search.empty()) return;
    typename S::size_type pos = 0;
    while ((pos = text.find(search, pos)) != S::npos) {
        text.replace(pos, search.size(), replacement);
        // Skipping past the inserted text stops it from being rescanned, so replacing "x" by "xx"
        // terminates.
        pos += replacement.size();
    }
}

template void SearchAndReplace<std::string>(std::string&, const std::string&, const std::string&);

}  // namespace Tolvek
