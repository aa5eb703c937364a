// Graphics2D: the one drawing vocabulary of the system.
//
// Everything on screen is drawn through the abstract Canvas; implementations
// (the editor's canvases, Zel::CanvasOnImage, DummyCanvas) decide where it
// lands. Beside it: Color (three bytes), Bitmap (an owned 24-bit RGB block
// with its archive form), Image (a non-owning pixel view of a bitmap, stored
// bottom-up) and CanvasUser (the scope guard that brackets a drawing
// sequence with BeginDraw/EndDraw).
//
// Threads: a canvas drawn from several threads serialises its sequences in
// BeginDraw/EndDraw; nothing here locks on its own. A Bitmap or Image is used
// by one thread at a time.
#pragma once

#include <cstddef>

#include "Adt.h"

namespace StorageLibrary {
class ArchiveWriter;
class ArchiveReader;
}  // namespace StorageLibrary

namespace Graphics2D {

class Color {
public:
    Color() : m_r(0), m_g(0), m_b(0) {}
    Color(unsigned char r, unsigned char g, unsigned char b) : m_r(r), m_g(g), m_b(b) {}
    void Set(unsigned char r, unsigned char g, unsigned char b) { m_r = r; m_g = g; m_b = b; }
    unsigned char& Red() { return m_r; }
    unsigned char& Green() { return m_g; }
    unsigned char& Blue() { return m_b; }
    unsigned char Red() const { return m_r; }
    unsigned char Green() const { return m_g; }
    unsigned char Blue() const { return m_b; }
    // Packed as red | green << 8 | blue << 16, as Image pixels are.
    Color& operator=(unsigned long packed) {
        m_r = static_cast<unsigned char>(packed & 0xff);
        m_g = static_cast<unsigned char>((packed >> 8) & 0xff);
        m_b = static_cast<unsigned char>((packed >> 16) & 0xff);
        return *this;
    }
    bool operator==(const Color& o) const { return m_r == o.m_r && m_g == o.m_g && m_b == o.m_b; }
    bool operator!=(const Color& o) const { return !(*this == o); }

private:
    unsigned char m_r, m_g, m_b;
};

// An owned block of width x height pixels, 3 bytes each (red, green, blue),
// rows without padding. Not copyable: use Copy.
class Bitmap {
public:
    // Largest block Allocate accepts; archives name sizes from outside.
    static constexpr std::size_t kMaxBytes = std::size_t(1) << 30;

    Bitmap();
    virtual ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Sizes the block for width x height pixels, zero-filled. Keeps an owned
    // block of the same pixel count. False (and the bitmap empty) for
    // negative sizes, sizes beyond kMaxBytes or a failed allocation.
    bool Allocate(int width, int height);
    // Allocate for a caller that writes every pixel right after: the block,
    // kept or new, is not cleared.
    bool AllocateForOverwrite(int width, int height);
    // Releases the block unless marked not to free; the bitmap is then empty.
    void Free();
    bool Copy(const Bitmap& source);
    // A block marked so is never freed nor reused by this bitmap.
    void SetDontFreeBuffer(bool dontFree) { m_bDontFree = dontFree; }

    // The "Graphic2D.Bitmap" form: an empty section of that name, then
    // "Width", "Height" and the binary block "Data" at the caller's level
    // (all three -1 for a bitmap without pixels).
    bool WriteSelf(StorageLibrary::ArchiveWriter& writer);
    // A failed read traces and leaves the bitmap empty.
    bool ReadSelf(StorageLibrary::ArchiveReader& reader);

    unsigned char* Data() { return m_pData; }
    const unsigned char* Data() const { return m_pData; }
    unsigned Width() const { return m_uWidth; }
    unsigned Height() const { return m_uHeight; }
    std::size_t ByteSize() const { return std::size_t(m_uWidth) * m_uHeight * 3; }

private:
    bool Size(int width, int height, bool clear);

    bool m_bDontFree;
    unsigned char* m_pData;
    unsigned m_uWidth;
    unsigned m_uHeight;
};

// A view of a bitmap's pixels, never owning it. Image row 0 is the last row
// in memory. Pixel values are packed red | green << 8 | blue << 16. Pixel
// access checks nothing: callers keep indices inside the attached bitmap.
class Image {
public:
    Image() : m_pBitmap(nullptr) {}
    explicit Image(Bitmap* bitmap) : m_pBitmap(bitmap) {}
    ~Image() { m_pBitmap = nullptr; }

    void Attach(Bitmap* bitmap) { m_pBitmap = bitmap; }
    Bitmap* GetBitmap() const { return m_pBitmap; }

    void SetPixel(int index, unsigned long value) {
        unsigned char* p = Address(index);
        p[0] = static_cast<unsigned char>(value & 0xff);
        p[1] = static_cast<unsigned char>((value >> 8) & 0xff);
        p[2] = static_cast<unsigned char>((value >> 16) & 0xff);
    }
    void SetPixel(int x, int y, unsigned long value) { SetPixel(y * int(m_pBitmap->Width()) + x, value); }
    unsigned long GetPixel(int index) const {
        const unsigned char* p = Address(index);
        return static_cast<unsigned long>(p[0]) | static_cast<unsigned long>(p[1]) << 8 |
               static_cast<unsigned long>(p[2]) << 16;
    }
    unsigned long GetPixel(int x, int y) const { return GetPixel(y * int(m_pBitmap->Width()) + x); }

    // Draws the pixels on the calling thread's current draw target; nothing
    // without a bitmap block.
    void Draw(Adt::Rectangle<int> rect, bool stretch);

private:
    unsigned char* Address(int index) const {
        const std::size_t width = m_pBitmap->Width();
        const std::size_t row = std::size_t(index) / width;
        const std::size_t column = std::size_t(index) % width;
        return m_pBitmap->Data() + ((m_pBitmap->Height() - 1 - row) * width + column) * 3;
    }

    Bitmap* m_pBitmap;
};

// The abstract drawing surface. BeginDraw and EndDraw are pure; every other
// operation has a default: the primitives trace that they are not
// overridden, the spline's two-point form and the cross hairs are built from
// the primitives.
class Canvas {
public:
    virtual ~Canvas();

    // True when drawing may proceed. The flag is a hint nobody reads.
    virtual bool BeginDraw(bool hint) = 0;
    virtual void EndDraw() = 0;
    virtual void SetDrawColor(const Color& color, unsigned lineWidth);
    virtual void SetFillColor(const Color& color);
    virtual void SetFont(const char* name, unsigned short width, unsigned short height, const Color& color);
    virtual void SetClipping(const Adt::Rectangle<int>& rect);
    virtual void ResetClipping();
    virtual void DrawPixel(const Adt::Point<int>& point);
    virtual void DrawLine(const Adt::Point<int>& from, const Adt::Point<int>& to);
    virtual void Draw4PointsSpline(const Adt::Point<int>& start, const Adt::Point<int>& inner1,
                                   const Adt::Point<int>& inner2, const Adt::Point<int>& end);
    // The S-shaped link connector: builds two inner points, then calls the
    // four-point form.
    virtual void Draw4PointsSpline(const Adt::Point<int>& start, const Adt::Point<int>& end);
    virtual void DrawFrameRectangle(const Adt::Rectangle<int>& rect);
    virtual void DrawFrameRoundedRectangle(const Adt::Rectangle<int>& rect, int radius);
    virtual void DrawSolidRectangle(const Adt::Rectangle<int>& rect);
    virtual void DrawFrameEllipse(const Adt::Rectangle<int>& boundingBox);
    virtual void DrawSolidEllipse(const Adt::Rectangle<int>& boundingBox);
    // Text with its top-left corner at point.
    virtual void DrawTextString(const Adt::Point<int>& point, const char* text);
    virtual void DrawImage(const Adt::Rectangle<int>& rect, Image& image, bool stretch);
    // Centred in rect; also stores the centre into rect's centre point.
    virtual void DrawCrossHair(Adt::Rectangle<int>& rect);
    virtual void DrawCrossHair(const Adt::Point<int>& centre, int halfWidth, int halfHeight);
    virtual void DrawSelf(Canvas* target);
    virtual Adt::Size<int> TextSize(const char* text);
    virtual void* ContainerHandle();
};

// Draws nothing; the stand-by canvas of a view that was given none.
class DummyCanvas : public Canvas {
public:
    bool BeginDraw(bool) override { return true; }
    void EndDraw() override {}
};

// BeginDraw(false) on construction, EndDraw() on destruction. Throws
// Debug::ErrorReport "Graphics2D::CanvasUser fail to lock canvas" when the
// canvas refuses (or is null).
class CanvasUser {
public:
    explicit CanvasUser(Canvas* canvas);
    ~CanvasUser();
    CanvasUser(const CanvasUser&) = delete;
    CanvasUser& operator=(const CanvasUser&) = delete;

private:
    Canvas* m_pCanvas;
};

}  // namespace Graphics2D
