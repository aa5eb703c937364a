// Nestova: the file-reader library. "ImageFileReader" produces its listed
// picture files one after another, round and round, one RGB image per cycle,
// read through the core's codec helper (OpenCV's codecs when the helper is
// missing); "FFMpegFileReader" produces a movie's frames and starts over at
// its end.
// Both have one output port and save exactly the values of the core's
// reader templates.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "Debug.h"
#include "Image.h"
#include "PictureHeader.h"
#include "SimpleFileUtils.h"
#include "ImageFileIo.h"
#include "Port.h"
#include "Processor.h"
#include "StorageLibrary.h"
#include "System.h"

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

// A picture file decoded by OpenCV when the codec helper is missing, with
// the helper's care: only a regular file is read (a named pipe would block),
// and a header claiming more pixels than an image may hold is refused before
// anything is decoded.
cv::Mat DecodePicture(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::string why;
    if (!SimpleFileUtils::ReadRegularFile(path.c_str(), std::size_t(1) << 30, bytes, &why)) {
        Debug::Trace("Nestova::ImageFileReader %s: %s", path.c_str(), why.c_str());
        return cv::Mat();
    }
    Morvane::PictureSize size;
    if (!Morvane::ReadPictureSize(bytes.data(), bytes.size(), size) || size.width == 0 || size.height == 0 ||
        size.width > Zel::kMaxPixelElements || size.height > Zel::kMaxPixelElements ||
        size.width * size.height * 3 > Zel::kMaxPixelElements) {
        Debug::Trace("Nestova::ImageFileReader %s is no picture of a size that can be read", path.c_str());
        return cv::Mat();
    }
    try {
        return cv::imdecode(bytes, cv::IMREAD_COLOR);
    } catch (const cv::Exception& e) {
        Debug::Trace("Nestova::ImageFileReader %s: %s", path.c_str(), e.what());
        return cv::Mat();
    }
}

class ImageFileReader : public Zel::Processor {
public:
    ImageFileReader() {
        Name() = "ImageFileReader";
        Create(0, 1, true);
    }
    Zel::Processor* New() override { return new ImageFileReader; }

    bool WriteSelf(StorageLibrary::ArchiveWriter& doc) override {
        doc.Write("ImageFileCount", static_cast<int>(m_Files.size()));
        for (size_t i = 0; i < m_Files.size(); ++i) doc.Write(FileKey(i).c_str(), m_Files[i]);
        return Zel::Processor::WriteSelf(doc);
    }

    bool ReadSelf(StorageLibrary::ArchiveReader& doc) override {
        int count = 0;
        doc.Read("ImageFileCount", count);
        // No more names than the section holds values.
        const XmlLibrary::Element* here = doc.GetCurrentElement();
        const auto* children = here ? here->GetChilds() : nullptr;
        const size_t present = children ? children->size() : 0;
        const size_t wanted = count < 0 ? 0 : static_cast<size_t>(count);
        m_Files.clear();
        for (size_t i = 0; i < wanted && i < present; ++i) {
            std::string path;
            doc.Read(FileKey(i).c_str(), path);
            if (!path.empty()) m_Files.push_back(path);
        }
        m_Next = 0;
        return Zel::Processor::ReadSelf(doc);
    }

    bool BeforeRun() override {
        m_Unreadable.assign(m_Files.size(), false);
        m_pCodecs = std::make_unique<Zel::ImageFileIo::Using>();
        return true;
    }

    bool AfterStop() override {
        m_pCodecs.reset();
        return true;
    }

    bool ProcessCode() override {
        // One image per cycle; files that cannot be read are passed over.
        for (size_t tries = 0; tries < m_Files.size(); ++tries) {
            const size_t i = m_Next++ % m_Files.size();
            Zel::Image* image = Zel::ImageFileIo::ReadImage(m_Files[i].c_str());
            if (!image && !Zel::ImageFileIo::IsReady()) image = RgbImageOf(DecodePicture(m_Files[i]));
            if (image) {
                OutputPortNumber(0)->Push(image);
                return true;
            }
            if (i < m_Unreadable.size() && !m_Unreadable[i]) {
                m_Unreadable[i] = true;
                Debug::Trace("Nestova::ImageFileReader can't read the picture file %s", m_Files[i].c_str());
            }
        }
        return true;
    }

private:
    static std::string FileKey(size_t i) { return "File_" + std::to_string(i); }

    std::vector<std::string> m_Files;
    std::vector<bool> m_Unreadable;
    size_t m_Next = 0;
    std::unique_ptr<Zel::ImageFileIo::Using> m_pCodecs;  // keeps the helper loaded while running
};

class FFMpegFileReader : public Zel::Processor {
public:
    FFMpegFileReader() {
        Name() = "FFMpegFileReader";
        Create(0, 1, true);
    }
    Zel::Processor* New() override { return new FFMpegFileReader; }

    bool WriteSelf(StorageLibrary::ArchiveWriter& doc) override {
        const bool written = Zel::Processor::WriteSelf(doc);
        doc.Write("FileName", m_strFileName);
        return written;
    }

    bool ReadSelf(StorageLibrary::ArchiveReader& doc) override {
        const bool read = Zel::Processor::ReadSelf(doc);
        doc.Read("FileName", m_strFileName);
        return read;
    }

    bool BeforeRun() override {
        m_pMovie = std::make_unique<cv::VideoCapture>();
        // File readers only (FFmpeg, then OpenCV's own MJPEG reader): the
        // catch-all would go looking for cameras.
        if (!SimpleFileUtils::IsRegularFile(m_strFileName.c_str()) ||
            (!m_pMovie->open(m_strFileName, cv::CAP_FFMPEG) && !m_pMovie->open(m_strFileName, cv::CAP_OPENCV_MJPEG))) {
            Debug::Trace("Nestova::FFMpegFileReader can't open the movie file %s", m_strFileName.c_str());
            m_pMovie.reset();
            return false;
        }
        return true;
    }

    bool AfterStop() override {
        m_pMovie.reset();
        return true;
    }

    bool ProcessCode() override {
        if (!m_pMovie) return true;
        cv::Mat frame;
        if (!m_pMovie->read(frame) || frame.empty()) {
            m_pMovie->set(cv::CAP_PROP_POS_FRAMES, 0);  // from the start again
            if (!m_pMovie->read(frame)) return true;
        }
        if (Zel::Image* image = RgbImageOf(frame)) OutputPortNumber(0)->Push(image);
        return true;
    }

private:
    std::string m_strFileName;
    std::unique_ptr<cv::VideoCapture> m_pMovie;
};

}  // namespace

ZEL_MODULE_EXPORT bool ZelLibraryStart(Zel::FactoryOfProcessor& factory) {
    factory.SetName("Nestova");
    factory.AddPrototype(new ImageFileReader);
    factory.AddPrototype(new FFMpegFileReader);
    return true;
}

ZEL_MODULE_EXPORT void ZelLibraryStop() {}
