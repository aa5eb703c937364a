// Base64: the RFC 4648 alphabet with "=" padding, for binary blocks inside
// archives.
//
// Flags are a bit set: kNoPadding (1) leaves out the "=" characters,
// kNoLineBreaks (2) makes EncodeGetRequiredLength count no line breaks. The
// encoder never writes line breaks; every caller passes kNoLineBreaks.
//
// Threads: plain functions without state; any thread may call.
#pragma once

#include <iosfwd>

namespace Base64 {

constexpr unsigned long kNoPadding = 1;
constexpr unsigned long kNoLineBreaks = 2;

// Characters needed for length bytes (with flags 2: exactly what Encode
// writes with padding). A negative length counts as 0.
int EncodeGetRequiredLength(int length, unsigned long flags);

// Writes the encoding of data straight into out; returns the number of
// characters written (0 when out is null).
int Encode(const unsigned char* data, int length, std::ostream* out, unsigned long flags);

// Decodes exactly length characters of text, skipping every character
// outside the alphabet. *outLength holds the capacity of out on entry and
// the total decoded length on return. Groups that do not fit (all of them
// when out is null) are counted but not stored. True when everything fitted.
bool Decode(const char* text, int length, unsigned char* out, int* outLength);

}  // namespace Base64
