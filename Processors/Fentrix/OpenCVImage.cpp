/*
 * Wraps one OpenCV IplImage as a Zel image and owns it together with a pixel adapter, a
 * pixel-access helper and an overlay sized to the image. Create and the IplImage constructor both
 * end in AllocateAndTakeOwnerOf, which empties the object and then takes width, height, channels
 * and depth from the held image. The conversion constructors allocate through Make and let OpenCV
 * write straight into the new pixels. WriteSelf and ReadSelf keep rows packed without stride
 * padding in a "ZelImage" section. Draw brings any supported depth to 8 bits and fills a display
 * buffer before applying overlay marks.
 */
#include "OpenCVImage.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Debug.h"
#include "StorageLibrary.h"

namespace OpenCV {

double Image::PixelAccessAdapter::Value(unsigned int x, unsigned int y, unsigned int channel) {
    if (x > INT_MAX || y > INT_MAX || channel > INT_MAX) return 0.0;
    return m_pOwner->Pixel(static_cast<int>(x), static_cast<int>(y), static_cast<int>(channel));
}

// A write with any coordinate above INT_MAX is dropped silently.
void Image::PixelAccessAdapter::SetValue(unsigned int x, unsigned int y, unsigned int channel, double value) {
    if (x > INT_MAX || y > INT_MAX || channel > INT_MAX) return;
    m_pOwner->SetPixel(static_cast<int>(x), static_cast<int>(y), value, static_cast<int>(channel));
}

Image::Image() {
    // m_PixelType stays eUserDefined here and in AllocateAndTakeOwnerOf, and ReadSelf rejects any
    // other stored type.
    SetTypeName("OpenCV.Image");
    m_PixelType = Zel::eUserDefined;
}

Image::Image(IplImage* image) : Image() {
    // The image becomes owned and is later released through cvReleaseImage in Deallocate; a null
    // image leaves an empty object.
    if (image) AllocateAndTakeOwnerOf(image);
}

Image::~Image() { Deallocate(); }

void Image::Deallocate() {
    // The adapter wraps m_pImage, so it goes before the image is released. m_Pixel is detached
    // before its helper is deleted. Depth falls back to 8U, so a later Allocate uses 8-bit depth.
    delete m_pAdapter;
    m_pAdapter = nullptr;
    if (m_pImage) cvReleaseImage(&m_pImage);
    m_pImage = nullptr;
    m_Pixel.Setup(nullptr, nullptr);
    delete m_pPixelAccess;
    m_pPixelAccess = nullptr;
    m_iDepth = IPL_DEPTH_8U;
    m_uWidth = m_uHeight = m_uChannelPerPixel = 0;
    m_Overlay.Free();
}

void Image::AllocateAndTakeOwnerOf(IplImage* image) {
    // The channel count is carried across Deallocate, so after a null image Allocate still uses
    // the requested count.
    const int channels = m_iChannels;
    Deallocate();
    m_iChannels = channels;
    if (!image) return;
    m_pImage = image;
    m_pAdapter = new OpenCVImageAdapter(image);
    m_uWidth = static_cast<unsigned int>(image->width);
    m_uHeight = static_cast<unsigned int>(image->height);
    m_uChannelPerPixel = static_cast<unsigned int>(image->nChannels);
    m_PixelType = Zel::eUserDefined;
    m_Overlay.Create(image->width, image->height, true);
    m_pPixelAccess = new PixelAccessAdapter(this);
    // m_Pixel is set up only once the helper it points at exists.
    m_Pixel.Setup(this, m_pPixelAccess);
    m_iDepth = image->depth;
    m_iChannels = image->nChannels;
}

bool Image::AllocateWithParameters(unsigned int w, unsigned int h, int depth, int channels) {
    return Create(w, h, depth, channels, true);
}

bool Image::Create(unsigned int w, unsigned int h, int depth, int channels, bool clear) {
    // cvSize takes ints, hence the INT_MAX limits. The element count is formed in 64 bits: 40000 x
    // 40000 x 3 is 4.8e9, which is compared without overflow. A refused size also empties the
    // object.
    if (w == 0 || h == 0 || w > INT_MAX || h > INT_MAX || std::uint64_t(w) * h * channels > Zel::kMaxPixelElements) {
        Debug::Trace("OpenCV::Image::Allocate %u x %u x %d is refused", w, h, channels);
        Deallocate();
        return false;
    }
    IplImage* image = nullptr;
    try {
        image = cvCreateImage(cvSize(static_cast<int>(w), static_cast<int>(h)), depth, channels);
        // OpenCV hands out its blocks as they come from the heap.
        if (image && clear) std::memset(image->imageData, 0, static_cast<size_t>(image->imageSize));
    } catch (const cv::Exception& e) {
        Debug::Trace("OpenCV::Image::Allocate %s", e.what());
    }
    // A null result from cvCreateImage, or an exception, reaches here with a null image. The
    // object is then left empty and false is returned.
    AllocateAndTakeOwnerOf(image);
    return image != nullptr;
}

bool Image::Allocate(unsigned int w, unsigned int h) { return AllocateWithParameters(w, h, m_iDepth, m_iChannels); }

// Returns a caller-owned instance sharing this image's depth and channels. A zero width or height
// gives an empty image that still keeps both.
Zel::Image* Image::New(unsigned int w, unsigned int h) {
    auto* image = new Image;
    image->m_iDepth = m_iDepth;
    image->m_iChannels = m_iChannels;
    if (w != 0 && h != 0) image->AllocateWithParameters(w, h, m_iDepth, m_iChannels);
    return image;
}

Zel::Image* Image::Clone(Adt::Rectangle<unsigned int>* rect) {
    // A rectangle goes to the base implementation; without one, the whole IplImage is deep-copied,
    // and an empty image gives null.
    if (rect) return Zel::Image::Clone(rect);
    if (!m_pImage) return nullptr;
    return new Image(cvCloneImage(m_pImage));
}

double Image::Pixel(int x, int y, int channel) const {
    // The adapter takes the row first, so x and y swap places here and in SetPixel. An empty image
    // reads 0.0.
    return m_pAdapter ? m_pAdapter->getPixel(y, x, channel) : 0.0;
}

void Image::SetPixel(int x, int y, double value, int channel) {
    if (m_pAdapter) m_pAdapter->setPixel(value, y, x, channel);
}

// An empty image reports a zero rectangle.
CvRect Image::ROI() const { return m_pImage ? cvGetImageROI(m_pImage) : cvRect(0, 0, 0, 0); }

void Image::SetROI(CvRect& rect) {
    if (m_pImage) cvSetImageROI(m_pImage, rect);
}

void Image::ResetROI() {
    if (m_pImage) cvResetImageROI(m_pImage);
}

// ---------------------------------------------------------------- conversions

bool Image::Make(const Zel::Image& source, int depth, int channels) {
    // Depth and channels are stored even when creation fails. An empty source returns false before
    // Create, so the held image is left as it was.
    m_iDepth = depth;
    m_iChannels = channels;
    // The conversion writes every pixel.
    return source.LinearSize() > 0 && Create(source.Width(), source.Height(), depth, channels, false);
}

namespace {

// Row y of the OpenCV image as T*.
template <typename T>
T* RowOf(IplImage* image, unsigned int y) {
    // Uses widthStep, so any padding at the end of an OpenCV row is skipped.
    return reinterpret_cast<T*>(image->imageData + static_cast<size_t>(y) * static_cast<size_t>(image->widthStep));
}

}  // namespace

namespace {

// The source's pixels seen as a cv::Mat, without copying.
cv::Mat MatOver(Zel::Image& source, int type, void* pixels) {
    // Uses the default step of Width times the element size, so the source rows must be tightly
    // packed. Nothing is copied, so the source must outlive the Mat.
    return cv::Mat(static_cast<int>(source.Height()), static_cast<int>(source.Width()), type, pixels);
}

}  // namespace

// Like the constructors below, this leaves an empty image when the source is null or empty.
// cvarrToMat shares m_pImage's buffer, so OpenCV's output lands in this image.
Image::Image(Zel::BinaryImage* source) : Image() {
    if (!source || !Make(*source, IPL_DEPTH_8U, 1)) return;
    // 0 where the source is above 0, else 255.
    cv::Mat out = cv::cvarrToMat(m_pImage);
    cv::compare(MatOver(*source, CV_8UC1, source->PixelContainer().Bytes()), 0, out, cv::CMP_EQ);
}

// Inverts gray: 200 becomes 55.
Image::Image(Zel::GrayScaleImage* source) : Image() {
    if (!source || !Make(*source, IPL_DEPTH_8U, 1)) return;
    cv::Mat out = cv::cvarrToMat(m_pImage);
    cv::bitwise_not(MatOver(*source, CV_8UC1, source->PixelContainer().Bytes()), out);
}

// Reorders RGB into the BGR order OpenCV images use.
Image::Image(Zel::RgbColorImage* source) : Image() {
    if (!source || !Make(*source, IPL_DEPTH_8U, 3)) return;
    cv::Mat out = cv::cvarrToMat(m_pImage);
    cv::cvtColor(MatOver(*source, CV_8UC3, source->PixelContainer().Bytes()), out, cv::COLOR_RGB2BGR);
}

// Same-typed 32-bit copy with no scaling; the real-image constructor below does the same for
// floats.
Image::Image(Zel::IntegerImage* source) : Image() {
    if (!source || !Make(*source, IPL_DEPTH_32S, 1)) return;
    cv::Mat out = cv::cvarrToMat(m_pImage);
    MatOver(*source, CV_32SC1, source->PixelContainer().Ints()).copyTo(out);
}

Image::Image(Zel::RealImage* source) : Image() {
    if (!source || !Make(*source, IPL_DEPTH_32F, 1)) return;
    cv::Mat out = cv::cvarrToMat(m_pImage);
    MatOver(*source, CV_32FC1, source->PixelContainer().Reals()).copyTo(out);
}

// ---------------------------------------------------------------- files

namespace {

size_t PackedRowBytes(IplImage* image) {
    // The mask strips IPL_DEPTH_SIGN to leave the bit count. For example, 640 wide, 3 channels, 8U
    // gives 1920 bytes, and 640 wide, 1 channel, 32F gives 2560.
    return static_cast<size_t>(image->width) * image->nChannels * ((image->depth & 255) / 8);
}

}  // namespace

bool Image::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    std::vector<unsigned char> packed;
    // An empty image writes a zero-length PixelData block.
    if (m_pImage && LinearSize() > 0) {
        const size_t row = PackedRowBytes(m_pImage);
        packed.resize(row * m_uHeight);
        for (unsigned int y = 0; y < m_uHeight; ++y)
            std::memcpy(packed.data() + row * y, RowOf<unsigned char>(m_pImage, y), row);
    }
    ar.BeginSection("ZelImage");
    ar.Write("TypeName", TypeName());
    ar.Write("Width", m_uWidth);
    ar.Write("Height", m_uHeight);
    ar.Write("ChannelPerPixel", m_uChannelPerPixel);
    ar.Write("PixelType", m_PixelType);
    ar.Write("IoPortNo", m_iIoPortNo);
    ar.Write("Depth", m_iDepth);
    ar.Write("PixelData", packed.data(), static_cast<unsigned int>(packed.size()));
    // The overlay is written with MarkCount as its byte count.
    ar.Write("OverlayData", m_Overlay.Data(), static_cast<unsigned int>(m_Overlay.MarkCount()));
    m_MetaData.WriteSelf(ar);
    ar.EndSection();
    return true;
}

bool Image::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    if (!ar.EnterSection("ZelImage")) return false;
    std::string typeName;
    ar.Read("TypeName", typeName);
    unsigned int width = 0, height = 0, channels = 0;
    int type = 0, port = 0, depth = 0;
    ar.Read("Width", width);
    ar.Read("Height", height);
    ar.Read("ChannelPerPixel", channels);
    ar.Read("PixelType", type);
    ar.Read("IoPortNo", port);
    ar.Read("Depth", depth);
    // Compared as unsigned because the signed IPL depths carry the sign flag and are negative as
    // int.
    static const unsigned int kDepths[] = {IPL_DEPTH_8U,  IPL_DEPTH_8S,  IPL_DEPTH_16U, IPL_DEPTH_16S,
                                           IPL_DEPTH_32S, IPL_DEPTH_32F, IPL_DEPTH_64F};
    // Type name, pixel type, depth and a channel count of 1 to 4 are checked before anything is
    // allocated.
    const bool knownDepth =
        std::find(std::begin(kDepths), std::end(kDepths), static_cast<unsigned int>(depth)) != std::end(kDepths);
    // Every row is read whole below, or the image is dropped.
    bool ok = typeName == TypeName() && type == Zel::eUserDefined && knownDepth && channels >= 1 && channels <= 4 &&
              Create(width, height, depth, static_cast<int>(channels), false);
    if (ok) {
        const size_t row = PackedRowBytes(m_pImage);
        // Rows are first read into a packed buffer, so a failed read never leaves a half-filled
        // image.
        std::vector<unsigned char> packed(row * m_uHeight);
        const char* reader = "OpenCV::Image::ReadSelf";
        try {
            // The overlay block is read only when the newly created overlay holds marks.
            ok = Zel::ReadWholeBlock(ar, "PixelData", packed.data(), static_cast<unsigned int>(packed.size()), reader) &&
                 (m_Overlay.MarkCount() == 0 ||
                  Zel::ReadWholeBlock(ar, "OverlayData", m_Overlay.Data(),
                                      static_cast<unsigned int>(m_Overlay.MarkCount()), reader));
        } catch (Debug::ErrorReport& e) {
            Debug::Trace("OpenCV::Image::ReadSelf %s", e.Text());
            ok = false;
        }
        // The strided rows are filled only after both blocks were read.
        if (ok) {
            for (unsigned int y = 0; y < m_uHeight; ++y)
                std::memcpy(RowOf<unsigned char>(m_pImage, y), packed.data() + row * y, row);
        }
    } else {
        Debug::Trace("OpenCV::Image::ReadSelf %s %ux%u x %u of depth %d does not fit OpenCV.Image",
                     Debug::Escaped(typeName).c_str(), width, height, channels, depth);
    }
    // Port and metadata are taken only on success. On failure the object is emptied, and the
    // section is left in both cases.
    if (ok) {
        m_iIoPortNo = port;
        m_MetaData.ReadSelf(ar);
    } else {
        Deallocate();
    }
    ar.LeaveSection();
    return ok;
}

// ---------------------------------------------------------------- drawing

namespace {

// The whole image, whatever its region of interest.
cv::Mat WholeOf(IplImage* image) {
    return cv::Mat(image->height, image->width, CV_MAKETYPE(IPL2CV_DEPTH(image->depth), image->nChannels),
                   image->imageData, static_cast<size_t>(image->widthStep));
}

// How the old conversion brought a depth to 8 bits: v x scale + shift,
// rounded and saturated. Signed 8 and 16 bits are centred on 128; 16 and
// 32 bits keep their high byte; floats run from 0 to 1.
bool EightBitsOf(int depth, double& scale, double& shift) {
    // Worked values: a 16U value of 51200 times 1/256 gives 200. An 8S value of -128 plus 128
    // gives 0. A float 0.5 times 255 gives 127.5, which rounds to 128.
    shift = depth == CV_8S || depth == CV_16S ? 128.0 : 0.0;
    switch (depth) {
        case CV_8U:
        case CV_8S: scale = 1.0; return true;
        case CV_16U:
        case CV_16S:
        case CV_32S: scale = 1.0 / 256.0; return true;
        case CV_32F:
        case CV_64F: scale = 255.0; return true;
        default: return false;
    }
}

}  // namespace

void Image::Draw(Zel::DisplayBuffer& buffer) {
    if (!m_pImage) return;
    const cv::Mat whole = WholeOf(m_pImage);
    cv::Mat eight = whole;
    double scale = 1.0, shift = 0.0;
    // Any depth outside the switch, such as a half float, is refused.
    if (!EightBitsOf(whole.depth(), scale, shift)) {
        Debug::Trace("OpenCV::Image::Draw depth %d cannot be shown", m_iDepth);
        return;
    }
    // An 8U image is shown straight from its own pixels without conversion.
    if (whole.depth() != CV_8U) {
        try {
            whole.convertTo(eight, CV_8U, scale, shift);
        } catch (const cv::Exception& e) {
            Debug::Trace("OpenCV::Image::Draw %s", e.what());
            return;
        }
    }
    // Every pixel of every row is written below: an uncleared block needs
    // no clearing.
    std::vector<unsigned char*> rows;
    // Collects one writable pointer per display row and gives up if the buffer cannot supply them.
    if (!Zel::DisplayRowsOf(buffer, *this, rows, true)) return;
    // One channel is gray; two are blue and green; more are B, G, R first.
    const unsigned int channels = static_cast<unsigned int>(eight.channels());
    // With one channel both picks fall to channel 0, so every output byte is the same gray.
    const unsigned int green = channels > 1 ? 1 : 0, red = channels > 2 ? 2 : 0;
    for (unsigned int y = 0; y < m_uHeight; ++y) {
        const unsigned char* s = eight.ptr<unsigned char>(static_cast<int>(y));
        unsigned char* d = rows[y];
        for (unsigned int x = 0; x < m_uWidth; ++x, s += channels, d += 3) {
            // The output order is red, green, blue. With two channels, a pixel with blue 10 and
            // green 20 becomes 0, 20, 10.
            d[0] = channels == 2 ? 0 : s[red];
            d[1] = s[green];
            d[2] = s[0];
        }
        // Marks are applied after the row is filled, so they overwrite the image pixels.
        Zel::ApplyOverlayMarks(m_Overlay, y, m_uWidth, rows[y]);
    }
}

}  // namespace OpenCV
