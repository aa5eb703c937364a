// The OpenCV side of Nestova (NestovaMedia.h): movie frames through OpenCV's
// video reader, pictures through its codecs, both as RGB images.
#include "NestovaMedia.h"

#include <climits>
#include <cstring>
#include <memory>
#include <type_traits>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "Debug.h"
#include "DynamicLoadLibrary.h"
#include "Image.h"

namespace {

// A new RGB image of an 8-bit BGR frame; null when it cannot be had.
Zel::Image* RgbImageOf(const cv::Mat& bgr) {
    if (bgr.empty() || bgr.type() != CV_8UC3) return nullptr;
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    auto image = std::make_unique<Zel::RgbColorImage>();
    if (!image->Allocate(static_cast<unsigned>(rgb.cols), static_cast<unsigned>(rgb.rows))) return nullptr;
    unsigned char* out = image->PixelContainer().Bytes();
    const size_t row = static_cast<size_t>(rgb.cols) * 3;
    for (int y = 0; y < rgb.rows; ++y) memcpy(out + row * static_cast<size_t>(y), rgb.ptr(y), row);
    return image.release();
}

}  // namespace

ZEL_MODULE_EXPORT void* NestovaOpenMovie(const char* path) {
    auto movie = std::make_unique<cv::VideoCapture>();
    // File readers only (FFmpeg, then OpenCV's own MJPEG reader): the
    // catch-all would go looking for cameras.
    try {
        if (path && (movie->open(path, cv::CAP_FFMPEG) || movie->open(path, cv::CAP_OPENCV_MJPEG)))
            return movie.release();
    } catch (const cv::Exception&) {
    }
    return nullptr;  // the reader says why
}

ZEL_MODULE_EXPORT Zel::Image* NestovaNextFrame(void* handle) {
    auto* movie = static_cast<cv::VideoCapture*>(handle);
    if (!movie) return nullptr;
    cv::Mat frame;
    if (!movie->read(frame) || frame.empty()) {
        movie->set(cv::CAP_PROP_POS_FRAMES, 0);  // from the start again
        if (!movie->read(frame)) return nullptr;
    }
    return RgbImageOf(frame);
}

ZEL_MODULE_EXPORT void NestovaCloseMovie(void* handle) { delete static_cast<cv::VideoCapture*>(handle); }

ZEL_MODULE_EXPORT Zel::Image* NestovaDecodePicture(const char* path, const unsigned char* bytes, std::size_t size) {
    if (!bytes || size == 0 || size > static_cast<std::size_t>(INT_MAX)) return nullptr;
    try {
        return RgbImageOf(cv::imdecode(cv::Mat(1, static_cast<int>(size), CV_8UC1, const_cast<unsigned char*>(bytes)),
                                       cv::IMREAD_COLOR));
    } catch (const cv::Exception& e) {
        Debug::Trace("Nestova::ImageFileReader %s: %s", Debug::Escaped(path ? path : "").c_str(),
                     Debug::Escaped(e.what()).c_str());
        return nullptr;
    }
}

static_assert(std::is_same<decltype(&NestovaOpenMovie), NestovaMedia::OpenMovieFunction>::value, "entry point");
static_assert(std::is_same<decltype(&NestovaNextFrame), NestovaMedia::NextFrameFunction>::value, "entry point");
static_assert(std::is_same<decltype(&NestovaCloseMovie), NestovaMedia::CloseMovieFunction>::value, "entry point");
static_assert(std::is_same<decltype(&NestovaDecodePicture), NestovaMedia::DecodePictureFunction>::value, "entry point");
