/*
 * Implements the pixel storage, image drawing and default canvas behaviour declared in
 * Graphics2D.h. Bitmap keeps one malloc'd RGB block and its size: Size backs both Allocate forms,
 * Free releases the block, and Copy and ReadSelf resize through them before filling the block.
 * WriteSelf and ReadSelf must match field for field, with -1 standing for a bitmap without pixels.
 * The Canvas defaults only trace, except the spline's two-point form, the cross hairs and
 * TextSize, which are built on the other members. CanvasUser ties BeginDraw and EndDraw to one
 * scope.
 */
#include "Graphics2D.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Debug.h"
#include "MathLibrary.h"
#include "OSX.h"
#include "StorageLibrary.h"

namespace Graphics2D {

// ---------------------------------------------------------------- Bitmap

Bitmap::Bitmap() : m_bDontFree(false), m_pData(nullptr), m_uWidth(0), m_uHeight(0) {}

Bitmap::~Bitmap() {
    Free();
}

bool Bitmap::Allocate(int width, int height) { return Size(width, height, true); }

bool Bitmap::AllocateForOverwrite(int width, int height) { return Size(width, height, false); }

// Every failure path calls Free, so a false result always leaves the bitmap empty. Changing the
// shape at the same pixel count keeps the block: a 3 x 2 block serves a 2 x 3 request, and only
// the sizes change.
bool Bitmap::Size(int width, int height, bool clear) {
    if (width < 0 || height < 0) {
        Free();
        return false;
    }
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    // w and h are below 2^31, so w * h * 3 cannot wrap in 64 bits.
    const std::size_t bytes = w * h * 3;
    if (bytes > kMaxBytes) {
        Free();
        return false;
    }
    // Reuse only a block we own: a borrowed one must never become ours.
    if (m_pData && !m_bDontFree && w * h == std::size_t(m_uWidth) * m_uHeight) {
        m_uWidth = unsigned(w);
        m_uHeight = unsigned(h);
        if (clear) std::memset(m_pData, 0, bytes);
        return true;
    }
    Free();
    m_bDontFree = false;
    // A zero-byte request stores its sizes without a block, so Data() is null but Width() may be
    // nonzero, for example 5 x 0.
    if (bytes == 0) {
        // An empty size is a valid, empty bitmap.
        m_uWidth = unsigned(w);
        m_uHeight = unsigned(h);
        return true;
    }
    m_pData = static_cast<unsigned char*>(clear ? std::calloc(bytes, 1) : std::malloc(bytes));
    // Free already set both sizes to 0, so a failed allocation reports an empty bitmap.
    if (!m_pData)
        return false;
    m_uWidth = unsigned(w);
    m_uHeight = unsigned(h);
    return true;
}

// Clearing the flag means that a block allocated later is owned again and freed as usual.
void Bitmap::Free() {
    if (m_pData && !m_bDontFree)
        std::free(m_pData);
    m_pData = nullptr;
    m_bDontFree = false;
    m_uWidth = 0;
    m_uHeight = 0;
}

// AllocateForOverwrite leaves this bitmap's ByteSize equal to the source's, so the memcpy copies
// exactly the source block. An empty source leaves both pointers null and copies nothing.
bool Bitmap::Copy(const Bitmap& source) {
    if (&source == this)
        return true;
    if (!AllocateForOverwrite(int(source.m_uWidth), int(source.m_uHeight)))
        return false;
    if (source.m_pData && m_pData)
        std::memcpy(m_pData, source.m_pData, ByteSize());
    return true;
}

bool Bitmap::WriteSelf(StorageLibrary::ArchiveWriter& writer) {
    // The section stays empty; the values follow at the caller's level.
    writer.BeginSection("Graphic2D.Bitmap");
    writer.EndSection();
    // Without pixels the -1 markers replace the sizes, and ReadSelf recognises them as kNone after
    // reading them back unsigned.
    if (!m_pData) {
        writer.Write("Width", -1);
        writer.Write("Height", -1);
        writer.Write("Data", -1);
        return true;
    }
    writer.Write("Width", m_uWidth);
    writer.Write("Height", m_uHeight);
    // Allocate caps the block far below 4 GiB.
    writer.Write("Data", static_cast<const unsigned char*>(m_pData), static_cast<unsigned>(ByteSize()));
    return true;
}

bool Bitmap::ReadSelf(StorageLibrary::ArchiveReader& reader) {
    // Width and Height come back unsigned, so the -1 from WriteSelf arrives as 4294967295.
    const unsigned kNone = 4294967295u;  // -1 as written for a bitmap without pixels
    try {
        { StorageLibrary::AutoArchiveSection section(&reader, "Graphic2D.Bitmap"); }
        unsigned width = 0, height = 0;
        reader.Read("Width", width);
        reader.Read("Height", height);
        if (width == kNone || height == kNone) {
            Free();
            return true;
        }
        // The block must hold exactly the pixels: the reader checks the
        // decoded bytes against "ActualLength", we check that against the size.
        unsigned actualLength = 0;
        if (reader.EnterSection("Data")) {
            reader.Read("ActualLength", actualLength);
            reader.LeaveSection();
        }
        // The sizes are checked against INT32_MAX before the casts to int, and Allocate rejects
        // blocks beyond kMaxBytes. Reading only after the size checks means the read never writes
        // past the block.
        if (width <= unsigned(INT32_MAX) && height <= unsigned(INT32_MAX) &&
            Allocate(int(width), int(height)) && actualLength == ByteSize() &&
            reader.Read("Data", m_pData, static_cast<unsigned>(ByteSize())))
            return true;
    } catch (...) {
    }
    // Exceptions from the reader land here too, so every failure traces, empties the bitmap and
    // returns false.
    Debug::Trace("Graphics2D::Bitmap::ReadSelf  Fail to enter section Graphic2D.Bitmap");
    Free();
    return false;
}

// ---------------------------------------------------------------- Image

void Image::Draw(Adt::Rectangle<int> rect, bool stretch) {
    if (!m_pBitmap || !m_pBitmap->Data())
        return;
    OSX::drawRGBBuffer(m_pBitmap->Data(), int(m_pBitmap->Width()), int(m_pBitmap->Height()), rect, stretch);
}

// ---------------------------------------------------------------- Canvas

Canvas::~Canvas() = default;

// Each primitive below only traces. A subclass that leaves one out draws nothing for that call.
void Canvas::SetDrawColor(const Color&, unsigned) {
    Debug::Trace("Graphics2D::Canvas::SetDrawColor(...) is not overidden");
}

void Canvas::SetFillColor(const Color&) {
    Debug::Trace("Graphics2D::Canvas::SetFillColor(...) is not overidden");
}

void Canvas::SetFont(const char*, unsigned short, unsigned short, const Color&) {
    Debug::Trace("Graphics2D::Canvas::SetFont(...) is not overidden");
}

void Canvas::SetClipping(const Adt::Rectangle<int>&) {
    Debug::Trace("Graphics2D::Canvas::SetClipping(...) is not overidden");
}

void Canvas::ResetClipping() {
    Debug::Trace("Graphics2D::Canvas::ResetClipping(...) is not overidden");
}

void Canvas::DrawPixel(const Adt::Point<int>&) {
    Debug::Trace("Graphics2D::Canvas::DrawPixel(...) is not overidden");
}

void Canvas::DrawLine(const Adt::Point<int>&, const Adt::Point<int>&) {
    Debug::Trace("Graphics2D::Canvas::DrawLine(...) is not overidden");
}

void Canvas::Draw4PointsSpline(const Adt::Point<int>&, const Adt::Point<int>&,
                               const Adt::Point<int>&, const Adt::Point<int>&) {
    Debug::Trace("Graphics2D::Canvas::Draw3PointsSpline(...) is not overidden");
}

// With start (0, 0) and end (10, 20), mid is (5, 10), c1 is (5, 0) and c2 is (5, 20). m1 therefore
// lies on y = 0 and m2 on y = 20, so the curve leaves and enters horizontally. When start is right
// of end, the inner points share mid.y, so the curve leaves and enters vertically.
void Canvas::Draw4PointsSpline(const Adt::Point<int>& start, const Adt::Point<int>& end) {
    const Adt::Point<int> mid = MathLibrary::MidPointBetweenTwoPoints(start, end);
    Adt::Point<int> c1, c2;
    if (start.x >= end.x) {
        // Right to left: leave and enter vertically.
        c1 = Adt::Point<int>(start.x, mid.y);
        c2 = Adt::Point<int>(end.x, mid.y);
    } else {
        c1 = Adt::Point<int>(mid.x, start.y);
        c2 = Adt::Point<int>(mid.x, end.y);
    }
    const Adt::Point<int> m1 = MathLibrary::MidPointBetweenTwoPoints(start, c1);
    const Adt::Point<int> m2 = MathLibrary::MidPointBetweenTwoPoints(c2, end);
    Draw4PointsSpline(start, m1, m2, end);
}

void Canvas::DrawFrameRectangle(const Adt::Rectangle<int>&) {
    Debug::Trace("Graphics2D::Canvas::DrawFrameRectangle(...) is not overidden");
}

void Canvas::DrawFrameRoundedRectangle(const Adt::Rectangle<int>&, int) {
    Debug::Trace("Graphics2D::Canvas::DrawFrameRoundedRectangle(...) is not overidden");
}

void Canvas::DrawSolidRectangle(const Adt::Rectangle<int>&) {
    Debug::Trace("Graphics2D::Canvas::DrawSolidRectangle(...) is not overidden");
}

void Canvas::DrawFrameEllipse(const Adt::Rectangle<int>&) {
    Debug::Trace("Graphics2D::Canvas::DrawFrameEllipse(...) is not overidden");
}

void Canvas::DrawSolidEllipse(const Adt::Rectangle<int>&) {
    Debug::Trace("Graphics2D::Canvas::DrawSolidEllipse(...) is not overidden");
}

void Canvas::DrawTextString(const Adt::Point<int>&, const char*) {
    Debug::Trace("Graphics2D::Canvas::DrawTextString(...) is not overidden");
}

void Canvas::DrawImage(const Adt::Rectangle<int>&, Image&, bool) {
    Debug::Trace("Graphics2D::Canvas::DrawImage(...) is not overidden");
}

// The half sizes use integer division, so a rectangle 11 wide gives a halfWidth of 5 and a bar
// from centre.x - 5 to centre.x + 5.
void Canvas::DrawCrossHair(Adt::Rectangle<int>& rect) {
    const Adt::Point<int> centre = rect.Center();
    const int halfWidth = (rect.BottomRight().x - rect.TopLeft().x) / 2;
    const int halfHeight = (rect.BottomRight().y - rect.TopLeft().y) / 2;
    DrawCrossHair(centre, halfWidth, halfHeight);
}

void Canvas::DrawCrossHair(const Adt::Point<int>& centre, int halfWidth, int halfHeight) {
    DrawLine(Adt::Point<int>(centre.x - halfWidth, centre.y), Adt::Point<int>(centre.x + halfWidth, centre.y));
    DrawLine(Adt::Point<int>(centre.x, centre.y - halfHeight), Adt::Point<int>(centre.x, centre.y + halfHeight));
}

void Canvas::DrawSelf(Canvas*) {
    Debug::Trace("Graphics2D::Canvas::DrawSelf(...) is not overidden");
}

// The default estimate is 6 pixels per character and 10 high, so "abc" measures 18 x 10 and a null
// text measures 0 x 10. The multiplication is done only below INT32_MAX / 6, and the width is
// capped at INT32_MAX.
Adt::Size<int> Canvas::TextSize(const char* text) {
    Debug::Trace("Graphics2D::Canvas::TextSize(...) is not overidden");
    const std::size_t length = text ? std::strlen(text) : 0;
    const std::size_t width = length < std::size_t(INT32_MAX / 6) ? 6 * length : std::size_t(INT32_MAX);
    return Adt::Size<int>(int(width), 10);
}

void* Canvas::ContainerHandle() {
    Debug::Trace("Canvas::ContainerHandle(void) is not overidden");
    return nullptr;
}

// ---------------------------------------------------------------- CanvasUser

CanvasUser::CanvasUser(Canvas* canvas) : m_pCanvas(canvas) {
    // A null canvas is refused before BeginDraw is called. Because the constructor throws in that
    // case, the destructor never runs, so EndDraw follows only a successful BeginDraw.
    if (!m_pCanvas || !m_pCanvas->BeginDraw(false))
        throw Debug::ErrorReport("Graphics2D::CanvasUser fail to lock canvas", "not specify", 0);
}

CanvasUser::~CanvasUser() {
    m_pCanvas->EndDraw();
}

}  // namespace Graphics2D
