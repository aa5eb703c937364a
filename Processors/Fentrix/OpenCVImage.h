// OpenCV::Image: an image kind whose pixels live in an OpenCV image
// (IplImage), registered with the core's image factory as "OpenCV.Image".
//
// Promises: the base image's width, height and channel count follow the
// OpenCV image; the pixel type is eUserDefined and the pixel cursor reaches
// the pixels through PixelAccessAdapter. Made from a core image, the OpenCV
// image holds: binary 0 where the source is above 0, else 255; gray 255 - v;
// colour with red and blue swapped (OpenCV's BGR order); integers as 32-bit
// ints; reals as 32-bit floats. New and Allocate give zeroed pixels. Draw
// shows the whole image, whatever its region of interest, every depth
// brought to 8 bits as the old conversion did (round(v x scale + shift),
// saturated: 8S + 128; 16U and 32S / 256; 16S / 256 + 128; 32F and 64F
// x 255) and the channels read as BGR (one channel gray, two blue and
// green, a fourth not shown). Image files keep the pixels and the depth; a
// pixel block that does not fill the image is refused. An image made by New
// keeps its maker's depth and channel count for a later Allocate, so the
// core's Clone, Copy and Resize keep the layout.
//
// Ownership: the image owns its IplImage and both adapters.
//
// Threads: like every image, used by one thread at a time.
#pragma once

#include <opencv2/core/core_c.h>

#include "Image.h"
#include "OpenCVImageAdapter.h"
#include "Pixel.h"

namespace OpenCV {

class Image : public Zel::Image {
public:
    class PixelAccessAdapter : public Zel::PixelAccessAdapter {
    public:
        explicit PixelAccessAdapter(Image* owner) : m_pOwner(owner) {}
        virtual ~PixelAccessAdapter() = default;
        double Value(unsigned int x, unsigned int y, unsigned int channel) override;
        void SetValue(unsigned int x, unsigned int y, unsigned int channel, double value) override;

    private:
        Image* m_pOwner;
    };

    Image();
    explicit Image(IplImage* image);  // takes it over
    explicit Image(Zel::BinaryImage* source);
    explicit Image(Zel::GrayScaleImage* source);
    explicit Image(Zel::RgbColorImage* source);
    explicit Image(Zel::IntegerImage* source);
    explicit Image(Zel::RealImage* source);
    ~Image() override;

    bool Allocate(unsigned int w, unsigned int h) override;  // stored depth, stored channels (3 at first)
    bool AllocateWithParameters(unsigned int w, unsigned int h, int depth, int channels);
    void AllocateAndTakeOwnerOf(IplImage* image);
    void Deallocate();
    Zel::Image* New(unsigned int w, unsigned int h) override;
    void Draw(Zel::DisplayBuffer& buffer) override;
    void ComputeHistogram(Zel::HistogramData&) override {}
    // The core's "ZelImage" section, its pixel data the OpenCV rows packed
    // without padding, plus "Depth": the pixels survive an image file.
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;

    // A copy over cvCloneImage; null without an OpenCV image. With a
    // rectangle, the core's cut-out.
    Zel::Image* Clone(Adt::Rectangle<unsigned int>* rect = nullptr);

    double Pixel(int x, int y, int channel = 0) const;
    void SetPixel(int x, int y, double value, int channel = 0);
    CvRect ROI() const;
    void SetROI(CvRect& rect);
    void ResetROI();

    IplImage* GetIplImage() { return m_pImage; }
    int Depth() const { return m_iDepth; }

private:
    // A fresh image of the source's size in the given layout, for a
    // conversion that writes every pixel.
    bool Make(const Zel::Image& source, int depth, int channels);
    // AllocateWithParameters; clear false leaves the pixels as the heap
    // gives them, for callers that write every pixel right after.
    bool Create(unsigned int w, unsigned int h, int depth, int channels, bool clear);

    IplImage* m_pImage = nullptr;
    OpenCVImageAdapter* m_pAdapter = nullptr;
    PixelAccessAdapter* m_pPixelAccess = nullptr;
    int m_iDepth = IPL_DEPTH_8U;
    int m_iChannels = 3;  // for the next Allocate
};

}  // namespace OpenCV
