// Numbers as text in the classic "C" locale, whatever the process locale:
// dialog values and files written by processors must read back the same on
// a machine whose locale writes a decimal comma.
//
// Threads: any thread; the locale is switched for the calling thread only.
#pragma once

#include <string>

namespace ProcessorShared {

// printf-style formatting in the "C" locale.
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

// atof in the "C" locale: leading blanks skipped, the longest number prefix
// read, 0 when there is none.
double TextToDouble(const std::string& text);
// The same from text; end is set past the number read (to text when there
// is none).
double TextToDouble(const char* text, const char** end);

}  // namespace ProcessorShared
