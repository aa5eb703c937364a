// PictureHeader: the size a picture file claims, read from its header alone,
// so that a small file claiming a huge picture is refused before any decoder
// allocates for it.
//
// Promises: reads only the given bytes, never past their end, whatever they
// hold; a header it cannot follow gives false. Knows BMP, JPEG, PNG, TIFF
// (classic and big, first image), PBM/PGM/PPM, PAM, PFM, Sun raster, WebP,
// Radiance HDR and JPEG 2000 (JP2 file or bare codestream).
//
// Threads: no state; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Morvane {

struct PictureSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    const char* format = "";  // a short name: "JPEG", "PNG", ...
};

// True when bytes start a picture of a known format whose header names its
// size (which may still be 0 or absurd: the caller judges).
bool ReadPictureSize(const unsigned char* bytes, std::size_t size, PictureSize& picture);

}  // namespace Morvane
