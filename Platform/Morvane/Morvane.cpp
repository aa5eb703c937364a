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
// the old file). A path or a codec's text goes into a trace line escaped.
//
// The codecs' warnings: libtiff's come through its handler and go to the
// trace. The others have no handler OpenCV lets us reach (libpng's and
// libjpeg's, OpenJPEG's through OpenCV's log, OpenCV's own note on a failed
// decode) and stay on standard error, where the codec writes them. The
// helper never points standard error elsewhere: that is the whole
// process's, and other threads' lines and children started meanwhile would
// be caught with the codecs'.
//
// Threads: the core serialises every call; called directly, calls on
// several threads at once are safe too.
#include <tiffio.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <mutex>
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
// What the trace keeps of the codecs' messages of one call.
constexpr std::size_t kMaxWarningBytes = 4000;

// While it lives, the codec messages that come through a handler on this
// thread are kept; at its end they become trace lines, "Morvane
// <call>(<path>): <message>". libtiff's handlers are the process's: OpenCV
// sets the plain ones (which drop what they get), the extended ones are
// free. Ours pass every message on to the handler they replaced, so no
// other user of libtiff in the process loses one.
class CodecMessages {
public:
    CodecMessages(const char* call, const std::string& shownPath) : m_call(call), m_path(shownPath) {
        static std::once_flag installed;
        std::call_once(installed, [] {
            s_previousWarning = TIFFSetWarningHandlerExt(&FromTiff<&s_previousWarning>);
            s_previousError = TIFFSetErrorHandlerExt(&FromTiff<&s_previousError>);
        });
        m_outer = t_current;
        t_current = this;
    }
    ~CodecMessages() {
        t_current = m_outer;
        for (const std::string& text : m_texts)
            Debug::Trace("Morvane %s(%s): %s", m_call, m_path.c_str(), Debug::Escaped(text).c_str());
    }
    CodecMessages(const CodecMessages&) = delete;
    CodecMessages& operator=(const CodecMessages&) = delete;

private:
    using Handler = std::atomic<TIFFErrorHandlerExt>;

    // Other threads may call it through libtiff without passing here first:
    // the handler it replaced is kept in an atomic.
    template <Handler* previous>
    static void FromTiff(thandle_t handle, const char* module, const char* format, va_list args) {
        if (const TIFFErrorHandlerExt handler = previous->load()) {
            va_list copy;
            va_copy(copy, args);
            handler(handle, module, format, copy);
            va_end(copy);
        }
        CodecMessages* current = t_current;
        if (!current || !format) return;
        char text[512];
        vsnprintf(text, sizeof text, format, args);
        current->Keep(module && *module ? std::string(module) + ": " + text : std::string(text));
    }
    void Keep(std::string text) {
        if (m_bytes + text.size() > kMaxWarningBytes) return;
        m_bytes += text.size();
        m_texts.push_back(std::move(text));
    }

    static thread_local CodecMessages* t_current;
    static Handler s_previousWarning;
    static Handler s_previousError;
    const char* m_call;
    const std::string m_path;
    CodecMessages* m_outer = nullptr;
    std::vector<std::string> m_texts;
    std::size_t m_bytes = 0;
};

thread_local CodecMessages* CodecMessages::t_current = nullptr;
CodecMessages::Handler CodecMessages::s_previousWarning{nullptr};
CodecMessages::Handler CodecMessages::s_previousError{nullptr};

// The size a Sun raster of the image must have: the 32-byte header, then
// rows of 3 bytes a pixel padded to an even length. Its encoder writes
// through a scratch file, and a write that fails there is not reported.
std::size_t SunRasterSize(const cv::Mat& bgr) {
    const std::size_t row = (std::size_t(bgr.cols) * 3 + 1) & ~std::size_t(1);
    return 32 + row * std::size_t(bgr.rows);
}

// The image's pixels as a matrix, sharing them.
cv::Mat PixelsOf(Zel::RgbColorImage& image) {
    return cv::Mat(static_cast<int>(image.Height()), static_cast<int>(image.Width()), CV_8UC3,
                   image.PixelContainer().Bytes());
}

// OpenCV's codecs take and give BGR, our images hold RGB. OpenCV's own
// loop: a large picture's copy costs little beside its decode.
void SwapRedAndBlue(const cv::Mat& from, cv::Mat& to) {
    static const int kPairs[] = {0, 2, 1, 1, 2, 0};
    cv::mixChannels(&from, 1, &to, 1, kPairs, 3);
}

}  // namespace

ZEL_MODULE_EXPORT Zel::RgbColorImage* ReadImageFromFile(const char* path) {
    if (!path) return nullptr;
    const std::string shown = Debug::Escaped(path);
    try {
        std::vector<unsigned char> bytes;
        std::string why;
        if (!SimpleFileUtils::ReadRegularFile(path, kMaxFileBytes, bytes, &why)) {
            Debug::Trace("Morvane ReadImageFromFile(%s) %s", shown.c_str(), why.c_str());
            return nullptr;
        }
        Morvane::PictureSize size;
        if (!Morvane::ReadPictureSize(bytes.data(), bytes.size(), size)) {
            Debug::Trace("Morvane ReadImageFromFile(%s) not a picture of a known format", shown.c_str());
            return nullptr;
        }
        if (size.width == 0 || size.height == 0 || size.width > Zel::kMaxPixelElements ||
            size.height > Zel::kMaxPixelElements || size.width * size.height * 3 > Zel::kMaxPixelElements) {
            Debug::Trace("Morvane ReadImageFromFile(%s) the %s picture claims %llu x %llu pixels, over the limit",
                         shown.c_str(), size.format, static_cast<unsigned long long>(size.width),
                         static_cast<unsigned long long>(size.height));
            return nullptr;
        }
        cv::Mat bgr;
        {
            CodecMessages messages("ReadImageFromFile", shown);
            bgr = cv::imdecode(bytes, cv::IMREAD_COLOR);
        }
        if (bgr.empty() || bgr.type() != CV_8UC3) {
            Debug::Trace("Morvane ReadImageFromFile(%s) the %s picture cannot be decoded", shown.c_str(), size.format);
            return nullptr;
        }
        const std::uint64_t elements = std::uint64_t(bgr.cols) * std::uint64_t(bgr.rows) * 3;
        if (elements > Zel::kMaxPixelElements) return nullptr;
        Zel::RgbColorImage* image = new Zel::RgbColorImage;
        if (!image->Allocate(static_cast<unsigned>(bgr.cols), static_cast<unsigned>(bgr.rows))) {
            delete image;
            return nullptr;
        }
        cv::Mat rgb = PixelsOf(*image);
        SwapRedAndBlue(bgr, rgb);
        return image;
    } catch (const std::exception& e) {
        Debug::Trace("Morvane ReadImageFromFile(%s) %s", shown.c_str(), Debug::Escaped(e.what()).c_str());
        return nullptr;
    }
}

ZEL_MODULE_EXPORT bool WriteImageToFile(const char* path, Zel::RgbColorImage* image, int format) {
    if (!path || !image || format < 0 || format > 5) return false;
    if (image->Width() == 0 || image->Height() == 0 || image->ChannelPerPixel() != 3 ||
        image->PixelType() != Zel::eByte)
        return false;
    const std::string shown = Debug::Escaped(path);
    try {
        cv::Mat bgr(static_cast<int>(image->Height()), static_cast<int>(image->Width()), CV_8UC3);
        SwapRedAndBlue(PixelsOf(*image), bgr);
        std::vector<unsigned char> bytes;
        bool encoded;
        {
            CodecMessages messages("WriteImageToFile", shown);
            encoded = cv::imencode(kExtensions[format], bgr, bytes);
        }
        if (!encoded || bytes.empty() || (format == kSunRaster && bytes.size() != SunRasterSize(bgr))) {
            Debug::Trace("Morvane WriteImageToFile(%s, %d) the picture cannot be encoded", shown.c_str(), format);
            return false;
        }
        std::string why;
        if (!SimpleFileUtils::ReplaceFile(path, bytes.data(), bytes.size(), &why)) {
            Debug::Trace("Morvane WriteImageToFile(%s, %d) %s, the file is left as it was", shown.c_str(), format,
                         why.c_str());
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        Debug::Trace("Morvane WriteImageToFile(%s, %d) %s", shown.c_str(), format, Debug::Escaped(e.what()).c_str());
        return false;
    }
}
