// NestovaMedia: the part of the file readers that needs OpenCV's codecs and
// video reader (and the hundreds of libraries behind them), a module of its
// own that Nestova loads the first time a movie is opened or a picture has
// to be decoded without the core's codec helper. Opening the plug-in, which
// every start of the editor does, loads none of it.
//
// Place: "<Nestova.bundle>/Contents/Resources/NestovaMedia", found from the
// plug-in's own file.
//
// Images returned are new RGB images owned by the caller. A movie handle
// belongs to the caller until closed; one thread uses a handle at a time.
#pragma once

#include <cstddef>

namespace Zel {
class Image;
}

namespace NestovaMedia {

// The module's entry points, by these names.
using OpenMovieFunction = void* (*)(const char* path);   // null: not a movie it can read
using NextFrameFunction = Zel::Image* (*)(void* movie);  // at its end from the start again; null: none
using CloseMovieFunction = void (*)(void* movie);
// The path only names the file in traces; null: not decoded.
using DecodePictureFunction = Zel::Image* (*)(const char* path, const unsigned char* bytes, std::size_t size);

constexpr const char* kOpenMovie = "NestovaOpenMovie";
constexpr const char* kNextFrame = "NestovaNextFrame";
constexpr const char* kCloseMovie = "NestovaCloseMovie";
constexpr const char* kDecodePicture = "NestovaDecodePicture";

}  // namespace NestovaMedia
