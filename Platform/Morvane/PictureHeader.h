// PictureHeader: the size a picture file claims, read from its header alone,
// so that a small file claiming a huge picture is refused before any decoder
// allocates for it.
//
// Promises: reads only the given bytes, never past their end, whatever they
// hold; a header it cannot follow gives false, and one that goes on past
// them is told apart from one that is no picture. Knows BMP, JPEG, PNG, TIFF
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

// What the first bytes of a longer file tell: a header may end past them (a
// JPEG's frame after large segments, a TIFF's directory after its pixels,
// long text headers), and then only more of the file can tell.
enum class HeaderLook { kPicture, kNoPicture, kNeedsMore };
// As ReadPictureSize; kNeedsMore when the file goes on past bytes (more is
// true) and what they tell depends on what follows.
HeaderLook LookAtPictureHeader(const unsigned char* bytes, std::size_t size, bool more, PictureSize& picture);

}  // namespace Morvane
