// Zel::Image: the unit of data that flows through a pipeline, and its six
// core kinds, the pixel container, the display buffer and the image factory.
//
// Promises: pixels of one storage type, row by row from the top, channels
// interleaved (element of channel c of (x, y) at (y * width + x) * channels
// + c); an overlay of marks and a metadata container beside them. Sizes are
// computed in 64 bits and capped; an allocation that cannot be had leaves
// the image empty and reports false. Range errors of the cursor throw -1.
// Conversions, drawing, histograms, resizing and copies run over the typed
// buffers.
// Owns: its pixels, overlay, metadata and cursor. Pixel and mark blocks come
// from the shared recycling allocator, so deleting an image on whichever
// thread ends it hands its blocks to the next image of that size.
// Threads: an image is held by one thread at a time; no locks. The image
// factory is filled while the core and plug-ins start and only read after.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Adt.h"
#include "Graphics2D.h"
#include "MathLibrary.h"
#include "MemoryLibrary.h"
#include "MetaData.h"
#include "Overlay.h"
#include "Pixel.h"
#include "StorageLibrary.h"

namespace Zel {

class HistogramData;

// The largest number of pixel elements (pixels x channels) an image holds.
constexpr std::uint64_t kMaxPixelElements = std::uint64_t(1) << 30;

// What an image draws itself into: a view of a 24-bit bitmap allocated to the
// image's size (rows stored bottom-up), not owned.
//
// A block allocated without clearing (blockCleared false, as DrawIntoBitmap
// does) is cleared only where a drawing may leave pixels unwritten: before
// the first SetPixel, when DisplayRowsOf hands out rows without the promise
// to write them all, or by ClearIfPending after a Draw that took nothing. So
// every picture is what a cleared bitmap would show, and the kinds that
// write every pixel pay no clearing.
class DisplayBuffer : public Graphics2D::Image {
public:
    DisplayBuffer();
    explicit DisplayBuffer(Graphics2D::Bitmap* bitmap, bool blockCleared = true);

    void SetPixel(int index, unsigned long value) {
        ClearIfPending();
        Graphics2D::Image::SetPixel(index, value);
    }
    void SetPixel(int x, int y, unsigned long value) {
        ClearIfPending();
        Graphics2D::Image::SetPixel(x, y, value);
    }
    // Drawing code that holds the rows: everyPixel true promises that every
    // pixel is written now; false clears the block first if it needs it.
    void TakeRows(bool everyPixel);
    void ClearIfPending();

private:
    bool m_bClearPending;
};

class Image {
public:
    Image();
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    virtual bool Allocate(unsigned int width, unsigned int height) = 0;
    virtual Image* New(unsigned int width, unsigned int height) = 0;
    virtual void Draw(DisplayBuffer& buffer);
    virtual void ComputeHistogram(HistogramData& histogram);
    virtual bool WriteSelf(StorageLibrary::ArchiveWriter& ar);
    virtual bool ReadSelf(StorageLibrary::ArchiveReader& ar);

    // False (and an empty image) for an unknown type, a size above the cap or
    // a failed allocation. Earlier pixels and marks are dropped; metadata stays.
    bool Allocate(unsigned int width, unsigned int height, TypeOfPixel type, unsigned int channels);

    unsigned int Width() const { return m_uWidth; }
    unsigned int Height() const { return m_uHeight; }
    unsigned int ChannelPerPixel() const { return m_uChannelPerPixel; }
    unsigned int LinearSize() const { return m_uWidth * m_uHeight; }
    Adt::Size<unsigned int>& Size();
    TypeOfPixel PixelType() const { return m_PixelType; }
    const std::string& TypeName() const { return m_strTypeName; }
    int IoPortNo() const { return m_iIoPortNo; }
    void SetIoPortNo(int no) { m_iIoPortNo = no; }

    OverlayOfAnImage& Overlay() { return m_Overlay; }
    ContainerOfPixel& PixelContainer() { return m_Pixels; }
    ContainerOfMetaData& MetaDataContainer() { return m_MetaData; }

    Pixel& PixelAt(unsigned int x, unsigned int y) {
        if (x >= m_uWidth || y >= m_uHeight) RefusePosition(x, y);
        m_Pixel.MoveTo(x, y);
        return m_Pixel;
    }
    Pixel& PixelAt(unsigned int i) {
        if (std::uint64_t(i) >= std::uint64_t(m_uWidth) * m_uHeight) RefuseIndex(i);
        m_Pixel.MoveToIndex(i);
        return m_Pixel;
    }
    Pixel& NeighborOfPixelAt(unsigned int x, unsigned int y, TypeOfNeighbor iWhichNeighbor);

    // Allocate(width, height) of this kind for a caller that writes every
    // pixel (and, with marksToo, every mark) right after: nothing is cleared.
    bool AllocateForOverwrite(unsigned int width, unsigned int height, bool marksToo);
    // For tests: from now on AllocateForOverwrite fills what it leaves
    // uncleared with the byte poison, so a pixel or mark its caller misses
    // shows; a negative value (the default) turns it off. Process-wide.
    static void SetOverwritePoison(int poison);

    // A rectangle outside the image is refused (null); a rectangle whose
    // corners are swapped is ordered first.
    Image* Clone(Adt::Rectangle<unsigned int>* pCloneRect = nullptr);
    Image* Resize(unsigned int width, unsigned int height);
    bool Embed(Image* pImage, unsigned int x, unsigned int y);
    bool Copy(Image& other);
    void Free();

protected:
    void SetTypeName(const char* name) { m_strTypeName = name; }
    // Image kinds of plug-ins with storage of their own set these directly.
    OverlayOfAnImage m_Overlay;
    ContainerOfPixel m_Pixels;
    ContainerOfMetaData m_MetaData;
    unsigned int m_uWidth;
    unsigned int m_uHeight;
    unsigned int m_uChannelPerPixel;
    int m_iIoPortNo;
    TypeOfPixel m_PixelType;
    Pixel m_Pixel;
    std::string m_strTypeName;
    Adt::Size<unsigned int> m_Size;

private:
    // The traced range failures of PixelAt; both throw -1.
    [[noreturn]] void RefusePosition(unsigned int x, unsigned int y) const;
    [[noreturn]] void RefuseIndex(unsigned int i) const;
    bool SameLayout(Image& other) const;
    // Allocate(w, h) of a kind on an image whose pixels (and marks) are
    // overwritten right after, so clearing them first would be wasted.
    // A target whose layout differs from source is cleared after all.
    static bool AllocateToOverwrite(Image& target, Image& source, unsigned int width, unsigned int height,
                                    bool marksToo);

    enum { kKeepPixels = 1, kKeepMarks = 2 };
    unsigned int m_uSkipClear = 0;
};

class BinaryImage : public Image {
public:
    BinaryImage();
    // Views of the pixel buffer without copying, valid until the next Allocate.
    MathLibrary::Vector<unsigned char>& Vector();
    MathLibrary::Matrix<unsigned char>& Matrix();
    bool Allocate(unsigned int width, unsigned int height) override;
    Image* New(unsigned int width, unsigned int height) override;
    void Draw(DisplayBuffer& buffer) override;
    void ComputeHistogram(HistogramData& histogram) override;
    using Image::Allocate;

private:
    MathLibrary::Vector<unsigned char> m_Vector;
    MathLibrary::Matrix<unsigned char> m_Matrix;
};

class GrayScaleImage : public Image {
public:
    GrayScaleImage();
    // Views of the pixel buffer without copying, valid until the next Allocate.
    MathLibrary::Vector<unsigned char>& Vector();
    MathLibrary::Matrix<unsigned char>& Matrix();
    bool Allocate(unsigned int width, unsigned int height) override;
    Image* New(unsigned int width, unsigned int height) override;
    void Draw(DisplayBuffer& buffer) override;
    void ComputeHistogram(HistogramData& histogram) override;
    using Image::Allocate;

private:
    MathLibrary::Vector<unsigned char> m_Vector;
    MathLibrary::Matrix<unsigned char> m_Matrix;
};

class RgbColorImage : public Image {
public:
    RgbColorImage();
    // Views of the pixel buffer without copying, valid until the next Allocate.
    MathLibrary::Vector<unsigned char>& Vector();
    bool Allocate(unsigned int width, unsigned int height) override;
    Image* New(unsigned int width, unsigned int height) override;
    void Draw(DisplayBuffer& buffer) override;
    void ComputeHistogram(HistogramData& histogram) override;
    using Image::Allocate;

private:
    MathLibrary::Vector<unsigned char> m_Vector;
};

class IntegerImage : public Image {
public:
    IntegerImage();
    // Views of the pixel buffer without copying, valid until the next Allocate.
    MathLibrary::Vector<int>& Vector();
    MathLibrary::Matrix<int>& Matrix();
    bool Allocate(unsigned int width, unsigned int height) override;
    Image* New(unsigned int width, unsigned int height) override;
    void Draw(DisplayBuffer& buffer) override;
    void ComputeHistogram(HistogramData& histogram) override;
    using Image::Allocate;

private:
    MathLibrary::Vector<int> m_Vector;
    MathLibrary::Matrix<int> m_Matrix;
};

class RealImage : public Image {
public:
    RealImage();
    // Views of the pixel buffer without copying, valid until the next Allocate.
    MathLibrary::Vector<float>& Vector();
    MathLibrary::Matrix<float>& Matrix();
    bool Allocate(unsigned int width, unsigned int height) override;
    Image* New(unsigned int width, unsigned int height) override;
    void Draw(DisplayBuffer& buffer) override;
    void ComputeHistogram(HistogramData& histogram) override;
    using Image::Allocate;

private:
    MathLibrary::Vector<float> m_Vector;
    MathLibrary::Matrix<float> m_Matrix;
};

class ComplexImage : public Image {
public:
    ComplexImage();
    // Views of the pixel buffer without copying, valid until the next Allocate.
    MathLibrary::Vector<float>& Vector();
    bool Allocate(unsigned int width, unsigned int height) override;
    Image* New(unsigned int width, unsigned int height) override;
    void Draw(DisplayBuffer& buffer) override;
    void ComputeHistogram(HistogramData& histogram) override;
    using Image::Allocate;

private:
    MemoryLibrary::IndexableBuffer<float> m_Scratch;  // log magnitudes for Draw
    MathLibrary::Vector<float> m_Vector;
};

// Drawing helpers for image kinds added by plug-ins. DisplayRowsOf gives the
// bitmap row that shows each image row, top row first (the bitmap is stored
// bottom-up); false, with the usual trace, when the buffer does not fit the
// image. A caller that then writes every pixel of every row says so with
// everyPixel and spares an uncleared block its clearing. ApplyOverlayMarks
// paints the marked pixels of image row y over its display row in the
// overlay's colour.
bool DisplayRowsOf(DisplayBuffer& buffer, Image& image, std::vector<unsigned char*>& rows, bool everyPixel = false);
void ApplyOverlayMarks(OverlayOfAnImage& overlay, unsigned int y, unsigned int width, unsigned char* row);

// Reads the binary block name of an image section into buffer when it holds
// exactly size bytes; a block cut short, missing, not Base64 or stating
// another length is false, traced as "<reader> <name> does not hold the
// <size> bytes of the image".
bool ReadWholeBlock(StorageLibrary::ArchiveReader& ar, const char* name, unsigned char* buffer, unsigned int size,
                    const char* reader = "bool Zel::Image::ReadSelf(...)");

// Sizes bitmap to the image and lets the image draw itself into it, the way
// displays paint: the block is cleared only if the image's kind may leave
// pixels unwritten (see DisplayBuffer). False when the bitmap cannot be had.
bool DrawIntoBitmap(Image& image, Graphics2D::Bitmap& bitmap);

// The global image factory: one prototype of each kind, created by type name.
class FactoryOfImage : public Adt::FactoryOfClass<Image*> {
public:
    FactoryOfImage();
    ~FactoryOfImage() override;

protected:
    std::string KindName(Image& prototype) override;
    Image* NewFrom(Image& prototype) override;
};

FactoryOfImage& GlobalFactoryOfImage();

}  // namespace Zel
