// Morvane: the image-codec helper. Converts between picture files and
// Zel::RgbColorImage through OpenCV's image codecs.
//
// Format codes of WriteImageToFile: 0 BMP, 1 JPEG, 2 PNG, 3 TIFF, 4 PPM,
// 5 Sun raster. The file is written at the given path whatever its
// extension. ReadImageFromFile reads any format the codecs know (colour,
// gray, 16-bit and alpha pictures become 8-bit RGB).
//
// Threads: the core serialises every call.
#include <cstdio>
#include <exception>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "Debug.h"
#include "DynamicLoadLibrary.h"
#include "Image.h"

namespace {

const char* const kExtensions[6] = {".bmp", ".jpg", ".png", ".tif", ".ppm", ".sr"};

// Files larger than this are not pictures we take.
constexpr long kMaxFileBytes = 1L << 30;

bool ReadWholeFile(const char* path, std::vector<unsigned char>& bytes) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size > 0 && size <= kMaxFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    return ok;
}

}  // namespace

ZEL_MODULE_EXPORT Zel::RgbColorImage* ReadImageFromFile(const char* path) {
    if (!path) return nullptr;
    try {
        std::vector<unsigned char> bytes;
        if (!ReadWholeFile(path, bytes)) return nullptr;
        const cv::Mat bgr = cv::imdecode(bytes, cv::IMREAD_COLOR);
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
        if (!cv::imencode(kExtensions[format], bgr, bytes) || bytes.empty()) return false;
        FILE* f = std::fopen(path, "wb");
        if (!f) return false;
        bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        ok = (std::fclose(f) == 0) && ok;
        if (!ok) std::remove(path);
        return ok;
    } catch (const std::exception& e) {
        Debug::Trace("Morvane WriteImageToFile(%s, %d) %s", path, format, e.what());
        return false;
    }
}
