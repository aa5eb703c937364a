// Decoding any text stays inside the given capacity, agrees with a
// measuring call, and re-encoding the decoded bytes decodes to them again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

#include "Base64.h"
#include <cstdio>
#include <cstdlib>

// Prints the line of the broken property and aborts, so the fuzzer records the input as a crash.
static void Fail(int line) {
    fprintf(stderr, "property broken at line %d\n", line);
    abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte sets the capacity (0 to 255) and the rest is the text; for example, the bytes
    // "\x03QUJD" give capacity 3 and the four-character text "QUJD".
    const int capacity = data[0];
    const char* text = reinterpret_cast<const char*>(data + 1);
    const int length = static_cast<int>(size - 1);

    int measured = 0;
    // This is the measuring call: with a null output, measured gets the decoded length that the
    // real call below must agree with.
    Base64::Decode(text, length, nullptr, &measured);

    std::vector<unsigned char> out(static_cast<size_t>(capacity) + 1);  // never a null pointer
    // decoded carries the capacity in and the decoded length out.
    int decoded = capacity;
    bool fits = Base64::Decode(text, length, out.data(), &decoded);
    if (decoded != measured) Fail(__LINE__);
    // Decoding must succeed exactly when the measured length fits; a measured length of 4 with
    // capacity 3 must give false.
    if (fits != (measured <= capacity)) Fail(__LINE__);
    if (!fits) return 0;

    std::ostringstream encoded;
    int written = Base64::Encode(out.data(), decoded, &encoded, Base64::kNoLineBreaks);
    if (written != Base64::EncodeGetRequiredLength(decoded, Base64::kNoLineBreaks)) Fail(__LINE__);
    std::string again = encoded.str();
    std::vector<unsigned char> back(static_cast<size_t>(decoded) + 1);
    // One byte more than needed, so a correct round trip is never refused for lack of room.
    int backLength = decoded + 1;
    if (!Base64::Decode(again.data(), static_cast<int>(again.size()), back.data(), &backLength)) Fail(__LINE__);
    // The memcmp runs only when decoded is nonzero, so an empty result compares no bytes.
    if (backLength != decoded || (decoded && memcmp(back.data(), out.data(), static_cast<size_t>(decoded)) != 0)) {
        Fail(__LINE__);
    }
    return 0;
}
