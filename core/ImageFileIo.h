// Image files and the image-codec helper.
//
// Promises:
// - WriteZelImageToFile stores any image losslessly in an image file (an XML
//   archive named "ZelImageFile": "TypeIdName", then the image's own
//   section); ReadZelImageFromFile reads one back as an image of the kind it
//   names, or null when the file cannot be opened, names no known kind or
//   does not describe that kind (the file is outside input: sizes are
//   checked and capped by the image's own reading).
// - ImageFileIo loads the codec helper "Morvane" (a module exporting
//   "ReadImageFromFile" and "WriteImageToFile") while at least one Using
//   object lives, and passes picture files through it. The helper counts as
//   ready only when both functions were found. Its default place is
//   "../Resources/Morvane.bundle/Contents/MacOS/Morvane" from the running
//   program's folder; SetPathToHelper overrides it for the next load.
//
// Ownership: images returned belong to the caller. The loaded module belongs
// to ImageFileIo.
//
// Threads: every call into the helper holds one process-wide lock, so the
// helper never runs on two threads at once; the count of users has a lock of
// its own, and the helper is unloaded only when no call is in progress.
#pragma once

#include <string>

namespace Zel {

class Image;
class RgbColorImage;

bool WriteZelImageToFile(const char* path, Image* image);
Image* ReadZelImageFromFile(const char* path);

class ImageFileIo {
public:
    using ReadFunction = RgbColorImage* (*)(const char* path);
    using WriteFunction = bool (*)(const char* path, RgbColorImage* image, int format);

    // Formats from kFirstZelFormat up write image files (path + ".xml");
    // those below are the helper's own picture formats.
    static constexpr int kFirstZelFormat = 6;

    // Keeps the helper loaded while it lives.
    class Using {
    public:
        Using();
        ~Using();
        Using(const Using&) = delete;
        Using& operator=(const Using&) = delete;
    };

    static void SetPathToHelper(const char* path);
    static std::string PathToHelper();  // the path the next load uses
    static const char* BuiltInPath();   // relative to the program's folder

    // Null (false) when the helper is not ready.
    static RgbColorImage* ReadImage(const char* path);
    static bool WriteImage(const char* path, RgbColorImage* image, int format);

    static bool IsReady();
    static bool IsLoaded();
    static int NumberOfUsers();
};

}  // namespace Zel
