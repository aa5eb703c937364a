// Morvane: the image-codec helper. Converts between picture files and
// Zel::RgbColorImage through OpenCV's image codecs.
//
// Format codes of WriteImageToFile: 0 BMP, 1 JPEG, 2 PNG, 3 TIFF, 4 PPM,
// 5 Sun raster. The file is written at the given path whatever its
// extension. ReadImageFromFile reads the formats whose header tells their
// size (PictureHeader.h: BMP, JPEG, PNG, TIFF, PBM/PGM/PPM, PAM, PFM, Sun
// raster, WebP, Radiance HDR, JPEG 2000); colour, gray, 16-bit and alpha
// pictures become 8-bit RGB.
//
// Reading: only a regular file of at most 1 GiB is read (a named pipe or a
// device is refused without waiting on it), and only a picture whose header
// names a size within the image cap is decoded: a small file claiming a
// huge picture is refused before any decoder allocates for it. Writing: the
// picture replaces the file all at once or not at all (a failed save keeps
// the old file). The codecs' own warnings, which they print on standard
// error, go to the trace output.
//
// Threads: the core serialises every call.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "Debug.h"
#include "DynamicLoadLibrary.h"
#include "Image.h"
#include "PictureHeader.h"
#include "SimpleFileUtils.h"

namespace {

const char* const kExtensions[6] = {".bmp", ".jpg", ".png", ".tif", ".ppm", ".sr"};
constexpr int kSunRaster = 5;

// Files larger than this are not pictures we take.
constexpr std::size_t kMaxFileBytes = std::size_t(1) << 30;
// What a trace of the codecs' warnings keeps of them.
constexpr std::size_t kMaxWarningBytes = 4000;

// While it lives, what the process writes on standard error (the codecs'
// warnings) goes to a memory file, which becomes trace lines at the end.
// Other threads' trace lines wait meanwhile: a sink that writes to standard
// error would have them caught here and glued behind this helper's name.
class WarningsToTrace {
public:
    explicit WarningsToTrace(std::string what) : m_what(std::move(what)) {
        std::cerr.flush();
        fflush(stderr);
        m_file = memfd_create("morvane-warnings", MFD_CLOEXEC);
        if (m_file < 0) return;
        m_saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (m_saved >= 0 && dup2(m_file, STDERR_FILENO) < 0) {
            close(m_saved);
            m_saved = -1;
        }
    }
    ~WarningsToTrace() {
        if (m_saved >= 0) {
            std::cerr.flush();
            fflush(stderr);
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            char text[kMaxWarningBytes + 1];
            const ssize_t n = pread(m_file, text, kMaxWarningBytes, 0);
            text[n > 0 ? n : 0] = '\0';
            for (char* line = text; *line;) {
                char* end = line + strcspn(line, "\r\n");
                const char next = *end;
                *end = '\0';
                if (*line) Debug::Trace("Morvane %s: %s", m_what.c_str(), line);
                line = next ? end + 1 : end;
            }
        }
        if (m_file >= 0) close(m_file);
    }
    WarningsToTrace(const WarningsToTrace&) = delete;
    WarningsToTrace& operator=(const WarningsToTrace&) = delete;

private:
    Debug::HoldOutput m_hold;  // first: held until the lines are traced
    std::string m_what;
    int m_file = -1;
    int m_saved = -1;
};

// The size a Sun raster of the image must have: the 32-byte header, then
// rows of 3 bytes a pixel padded to an even length. Its encoder writes
// through a scratch file, and a write that fails there is not reported.
std::size_t SunRasterSize(const cv::Mat& bgr) {
    const std::size_t row = (std::size_t(bgr.cols) * 3 + 1) & ~std::size_t(1);
    return 32 + row * std::size_t(bgr.rows);
}

}  // namespace

ZEL_MODULE_EXPORT Zel::RgbColorImage* ReadImageFromFile(const char* path) {
    if (!path) return nullptr;
    try {
        std::vector<unsigned char> bytes;
        std::string why;
        if (!SimpleFileUtils::ReadRegularFile(path, kMaxFileBytes, bytes, &why)) {
            Debug::Trace("Morvane ReadImageFromFile(%s) %s", path, why.c_str());
            return nullptr;
        }
        Morvane::PictureSize size;
        if (!Morvane::ReadPictureSize(bytes.data(), bytes.size(), size)) {
            Debug::Trace("Morvane ReadImageFromFile(%s) not a picture of a known format", path);
            return nullptr;
        }
        if (size.width == 0 || size.height == 0 || size.width > Zel::kMaxPixelElements ||
            size.height > Zel::kMaxPixelElements || size.width * size.height * 3 > Zel::kMaxPixelElements) {
            Debug::Trace("Morvane ReadImageFromFile(%s) the %s picture claims %llu x %llu pixels, over the limit", path,
                         size.format, static_cast<unsigned long long>(size.width),
                         static_cast<unsigned long long>(size.height));
            return nullptr;
        }
        cv::Mat bgr;
        {
            WarningsToTrace warnings(std::string("ReadImageFromFile(") + path + ")");
            bgr = cv::imdecode(bytes, cv::IMREAD_COLOR);
        }
        if (bgr.empty() || bgr.type() != CV_8UC3) return nullptr;
        const std::uint64_t elements = std::uint64_t(bgr.cols) * std::uint64_t(bgr.rows) * 3;
        if (elements > Zel::kMaxPixelElements) return nullptr;
        Zel::RgbColorImage* image = new Zel::RgbColorImage;
        if (!image->Allocate(static_cast<unsigned>(bgr.cols), static_cast<unsigned>(bgr.rows))) {
            delete image;
            return nullptr;
        }
        unsigned char* out = image->PixelContainer().Bytes();
        for (int y = 0; y < bgr.rows; ++y) {
            const unsigned char* in = bgr.ptr<unsigned char>(y);
            for (int x = 0; x < bgr.cols; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
        return image;
    } catch (const std::exception& e) {
        Debug::Trace("Morvane ReadImageFromFile(%s) %s", path, e.what());
        return nullptr;
    }
}

ZEL_MODULE_EXPORT bool WriteImageToFile(const char* path, Zel::RgbColorImage* image, int format) {
    if (!path || !image || format < 0 || format > 5) return false;
    if (image->Width() == 0 || image->Height() == 0 || image->ChannelPerPixel() != 3 ||
        image->PixelType() != Zel::eByte)
        return false;
    try {
        cv::Mat bgr(static_cast<int>(image->Height()), static_cast<int>(image->Width()), CV_8UC3);
        const unsigned char* in = image->PixelContainer().Bytes();
        for (int y = 0; y < bgr.rows; ++y) {
            unsigned char* out = bgr.ptr<unsigned char>(y);
            for (int x = 0; x < bgr.cols; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
        std::vector<unsigned char> bytes;
        bool encoded;
        {
            WarningsToTrace warnings(std::string("WriteImageToFile(") + path + ")");
            encoded = cv::imencode(kExtensions[format], bgr, bytes);
        }
        if (!encoded || bytes.empty() || (format == kSunRaster && bytes.size() != SunRasterSize(bgr))) {
            Debug::Trace("Morvane WriteImageToFile(%s, %d) the picture cannot be encoded", path, format);
            return false;
        }
        std::string why;
        if (!SimpleFileUtils::ReplaceFile(path, bytes.data(), bytes.size(), &why)) {
            Debug::Trace("Morvane WriteImageToFile(%s, %d) %s, the file is left as it was", path, format, why.c_str());
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        Debug::Trace("Morvane WriteImageToFile(%s, %d) %s", path, format, e.what());
        return false;
    }
}
