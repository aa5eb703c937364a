// libFuzzer target for the picture-header reader of the codec helper: any
// bytes, whole or the start of a file, read only within their bounds.
#include <cstddef>
#include <cstdint>

#include "PictureHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Morvane::PictureSize picture;
    if (Morvane::ReadPictureSize(data, size, picture)) {
        volatile std::uint64_t pixels = picture.width * picture.height;
        (void)pixels;
    }
    // The same bytes as the start of a longer file.
    volatile Morvane::HeaderLook look = Morvane::LookAtPictureHeader(data, size, true, picture);
    (void)look;
    return 0;
}
