/*
 * Implements geometric processors: vertical and horizontal flips, a transpose labelled
 * Rotate90Degree, and Zoom, which work in place or into a new image, plus Resize and Rescale,
 * which produce new images. Each pixel move first tries the raw buffer from PixelMoves::RawOf. If
 * no raw buffer is available, it falls back to per-pixel access through MoveThroughCursor, which
 * reads from a clone so that pixels already moved are never read again. Resize and Rescale share
 * ResizedOrCopy, which passes a copy when the requested size is zero, unchanged or over the core's
 * element cap. The configuration dialogs parse their text with TextFields, and ReadSelf and
 * WriteSelf persist the parameters under named archive keys.
 */
#include "GeometricImageProcessor.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "CLocaleText.h"
#include "Debug.h"
#include "Image.h"
#include "ParametersDialog.h"
#include "PixelMoves.h"
#include "Port.h"

namespace GeometricImageProcessor {

namespace {

using ImagePtr = std::unique_ptr<Zel::Image>;

// Reads the "%d" and "%f" fields of a typed text as scanf would in the "C"
// locale: white space may precede a number, and a comma must follow a field
// at once. A field that is missing or out of range ends the reading and
// leaves its variable as it was.
class TextFields {
public:
    // The pointer refers into text's buffer, so the string must outlive this reader and must not
    // be modified while it is in use.
    explicit TextFields(const std::string& text) : m_p(text.c_str()) {}

    bool Int(int& v) {
        SkipSpace();
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(m_p, &end, 10);
        // The range test matters where long is wider than int: "3000000000" parses as a long but
        // is rejected here, leaving v unchanged.
        if (end == m_p || errno == ERANGE || n < INT_MIN || n > INT_MAX) return false;
        m_p = end;
        v = static_cast<int>(n);
        return true;
    }
    bool Real(double& v) {
        SkipSpace();
        const char* end = nullptr;
        const double n = ProcessorShared::TextToDouble(m_p, &end);
        // An unmoved end pointer means no number was found; the cursor then stays put, so later
        // reads fail as well.
        if (end == m_p) return false;
        m_p = end;
        v = n;
        return true;
    }
    // No white space is skipped before the comma, so "10 ,20" stops after the 10.
    bool Comma() {
        if (*m_p != ',') return false;
        ++m_p;
        return true;
    }

private:
    void SkipSpace() {
        while (std::isspace(static_cast<unsigned char>(*m_p))) ++m_p;
    }
    const char* m_p;
};

// A new size the core could not hold.
bool TooLarge(unsigned width, unsigned height, unsigned channels) {
    // The 64-bit product cannot overflow for unsigned sides, and a channel count of 0 is treated
    // as 1.
    return std::uint64_t(width) * height * (channels ? channels : 1) > Zel::kMaxPixelElements;
}

// The input resized to width x height as the core resizes. A copy when a
// side is 0 or the size is the input's own, and when the size is too large;
// then what describe() gives is traced, once until another size is refused.
template <class Describe>
Zel::Image* ResizedOrCopy(Zel::Image& image, int width, int height, std::string& refused, Describe describe) {
    // Both 0 and negative sides yield a clone, so a stored width of 0 turns Resize into a copy.
    if (width <= 0 || height <= 0) return image.Clone(nullptr);
    const unsigned w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
    if (w == image.Width() && h == image.Height()) return image.Clone(nullptr);
    if (TooLarge(w, h, image.ChannelPerPixel())) {
        const std::string text = describe();
        // refused holds the last traced message, so a size refused frame after frame is traced
        // only once until the message changes.
        if (text != refused) Debug::Trace("%s", text.c_str());
        refused = text;
        return image.Clone(nullptr);
    }
    return image.Resize(w, h);
}

// Plug-in storage: pixel (x, y) takes the copy's pixel source(x, y) when
// source answers true, and keeps its value otherwise.
template <class Source>
void MoveThroughCursor(Zel::Image& image, Source source) {
    // Reading from the copy keeps the source intact: for a flip, pixel (0, y) is written before
    // its partner (w-1, y) is read.
    ImagePtr copy(image.Clone(nullptr));
    if (!copy) return;
    for (unsigned y = 0; y < image.Height(); ++y)
        for (unsigned x = 0; x < image.Width(); ++x) {
            unsigned sx = x, sy = y;
            // A false answer from source leaves the pixel untouched, which Zoom uses for rows and
            // columns outside its source range.
            if (source(x, y, sx, sy)) image.PixelAt(x, y) = copy->PixelAt(sx, sy);
        }
}

}  // namespace

// ---------------------------------------------------------------- flips

VerticallyFlip::VerticallyFlip() {
    Name() = "VerticallyFlip";
    VisualRepresentation().Setup(this, false);
}

void VerticallyFlip::ProcessImage(Zel::Image* image) {
    // A raw buffer of packed pixels lets FlipRows swap whole rows; other storage uses the cursor
    // loop below.
    const PixelMoves::Raw raw = PixelMoves::RawOf(*image);
    if (raw.data) {
        PixelMoves::FlipRows(raw.data, image->Width(), image->Height(), raw.pixelBytes);
        return;
    }
    const unsigned h = image->Height();
    // Row y takes row h-1-y: with h = 4, rows 0 and 3 swap, as do rows 1 and 2.
    MoveThroughCursor(*image, [h](unsigned x, unsigned y, unsigned& sx, unsigned& sy) {
        sx = x;
        sy = h - 1 - y;
        return true;
    });
}

HorizontallyFlip::HorizontallyFlip() {
    Name() = "HorizontallyFlip";
    VisualRepresentation().Setup(this, false);
}

void HorizontallyFlip::ProcessImage(Zel::Image* image) {
    const PixelMoves::Raw raw = PixelMoves::RawOf(*image);
    if (raw.data) {
        PixelMoves::FlipColumns(raw.data, image->Width(), image->Height(), raw.pixelBytes);
        return;
    }
    const unsigned w = image->Width();
    MoveThroughCursor(*image, [w](unsigned x, unsigned y, unsigned& sx, unsigned& sy) {
        sx = w - 1 - x;
        sy = y;
        return true;
    });
}

// ---------------------------------------------------------------- Rotate90Degree

Rotate90Degree::Rotate90Degree() {
    Name() = "Rotate90Degree";
    InputPortNumber(0)->SetName(">>");
    OutputPortNumber(0)->SetName(">>");
    OutputPortNumber(1)->SetName("Rotate");
    VisualRepresentation().Setup(this, false);
}

Zel::Image* Rotate90Degree::ProcessImage(Zel::Image* image) {
    // The result has width h and height w, and every source pixel (x, y) lands at (y, x).
    const unsigned w = image->Width(), h = image->Height();
    ImagePtr result(image->New(0, 0));
    if (!result) return nullptr;
    // The transpose writes every pixel.
    if (w == 0 || h == 0 || !result->AllocateForOverwrite(h, w, false)) return result.release();  // empty
    const PixelMoves::Raw from = PixelMoves::RawOf(*image);
    const PixelMoves::Raw to = PixelMoves::RawOf(*result);
    // The raw transpose is used only when both buffers exist and have the same pixel size;
    // otherwise the nested loop copies pixel by pixel.
    if (from.data && to.data && from.pixelBytes == to.pixelBytes) {
        PixelMoves::Transpose(from.data, w, h, to.data, from.pixelBytes);
    } else {
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) result->PixelAt(y, x) = image->PixelAt(x, y);
    }
    return result.release();
}

// ---------------------------------------------------------------- Zoom

Zoom::Zoom() {
    Name() = "Zoom";
    VisualRepresentation().Setup(this, false);
}

void Zoom::ProcessImage(Zel::Image* image) {
    const unsigned w = image->Width(), h = image->Height();
    // The parameters are normalised and written back before the empty-image check, so they persist
    // even when no pixels change.
    if (!(m_dZoomFactor > 0.0)) m_dZoomFactor = 1.0;  // NaN too
    // A centre of 0 or one at or past the edge means the image centre: with w = 100, 0 and 150
    // both become 50.
    if (m_iCenterX == 0 || std::int64_t(m_iCenterX) >= std::int64_t(w)) m_iCenterX = static_cast<int>(w / 2);
    if (m_iCenterY == 0 || std::int64_t(m_iCenterY) >= std::int64_t(h)) m_iCenterY = static_cast<int>(h / 2);
    if (w == 0 || h == 0) return;
    const double f = m_dZoomFactor, W = w, H = h;

    // sx depends on the column only and sy on the row only: one table each.
    // A column out of range maps to itself, which keeps its value.
    std::vector<long> xs(w), ys(h);
    // j0 and j1 bound the span of columns with an in-range source; j0 starts at w so that "none
    // found" is detectable.
    std::size_t j0 = w, j1 = 0;
    for (unsigned j = 0; j < w; ++j) {
        // With w = 100, centre 50 and f = 2, column j reads sx = 25 + j/2, so columns 0 to 99 read
        // 25 through 74.5, which rounds to 75.
        const double sx = m_iCenterX - W / (2 * f) + j / f;
        // Sources at 0 or at W-1 are excluded, so an edge column or row is never used as a source.
        if (sx > 0 && sx < W - 1) {
            xs[j] = static_cast<long>(sx + 0.5);
            if (j0 == w) j0 = j;
            j1 = j + 1;
        } else {
            xs[j] = -1;
        }
    }
    bool anyRow = false;
    for (unsigned i = 0; i < h; ++i) {
        const double sy = m_iCenterY - H / (2 * f) + i / f;
        ys[i] = sy > 0 && sy < H - 1 ? static_cast<long>(sy + 0.5) : -1;
        anyRow = anyRow || ys[i] >= 0;
    }
    // Without any in-range column or row, nothing would move, so the image is left as is.
    if (j0 >= j1 || !anyRow) return;
    // Gaps inside [j0, j1) map to themselves, so Gather can copy the span without testing each
    // column.
    for (std::size_t j = j0; j < j1; ++j)
        if (xs[j] < 0) xs[j] = static_cast<long>(j);

    const PixelMoves::Raw raw = PixelMoves::RawOf(*image);
    if (raw.data) {
        // The snapshot is taken before Gather overwrites the buffer, because zoomed columns repeat
        // or skip source pixels.
        const std::vector<unsigned char> copy(raw.data, raw.data + std::size_t(w) * h * raw.pixelBytes);
        PixelMoves::Gather(copy.data(), raw.data, w, raw.pixelBytes, xs, j0, j1, ys);
        return;
    }
    MoveThroughCursor(*image, [&](unsigned x, unsigned y, unsigned& sx, unsigned& sy) {
        // Pixels in rows without a source, or in columns outside [j0, j1), keep their values.
        if (ys[y] < 0 || x < j0 || x >= j1) return false;
        sx = static_cast<unsigned>(xs[x]);
        sy = static_cast<unsigned>(ys[y]);
        return true;
    });
}

bool Zoom::ConfigureSelf() {
    const std::string value = ProcessorShared::FormatC("%d, %d, %.2f", m_iCenterX, m_iCenterY, m_dZoomFactor);
    std::string text;
    if (!ProcessorShared::AskParameters("Zoom Config", Id(), value,
                       "Enter coordinate of zoom\nenter 0,0 for center of image and\nzoom factor\neg\n10,10,2.0", text))
        return true;
    // Over the current values: a number left out keeps its value.
    TextFields fields(text);
    // Fields are read directly into the members, so "20" alone changes only the centre X, and a
    // missing comma stops before the factor.
    if (fields.Int(m_iCenterX) && fields.Comma() && fields.Int(m_iCenterY) && fields.Comma())
        fields.Real(m_dZoomFactor);
    Debug::Trace("%s - %d, %d, %.2f", Debug::Escaped(text).c_str(), m_iCenterX, m_iCenterY, m_dZoomFactor);
    return true;
}

bool Zoom::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    ar.Write("ZoomCenterX", m_iCenterX);
    ar.Write("ZoomCenterY", m_iCenterY);
    ar.Write("ZoomFactor", m_dZoomFactor);
    return InPlaceProcessor::WriteSelf(ar);
}

bool Zoom::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    // Keys missing from the archive leave these at 0, which ProcessImage turns into the image
    // centre and a factor of 1.0.
    int x = 0, y = 0;
    double factor = 0.0;
    ar.Read("ZoomCenterX", x);
    ar.Read("ZoomCenterY", y);
    ar.Read("ZoomFactor", factor);
    m_iCenterX = x;
    m_iCenterY = y;
    m_dZoomFactor = factor;
    return InPlaceProcessor::ReadSelf(ar);
}

// ---------------------------------------------------------------- Resize

Resize::Resize() {
    Name() = "Resize";
    InputPortNumber(0)->SetName(">>");
    OutputPortNumber(0)->SetName(">>");
    OutputPortNumber(1)->SetName("Resized Image");
    VisualRepresentation().SetCaption("ResizeTo(80x80)");
    VisualRepresentation().Setup(this, false);
}

void Resize::ShowCaption() {
    // Laid out again where it stands.
    VisualRepresentation().SetCaption(ProcessorShared::FormatC("ResizeTo(%dx%d)", m_iNewWidth, m_iNewHeight).c_str());
}

Zel::Image* Resize::ProcessImage(Zel::Image* image) {
    // The lambda runs only when the size is refused, so the message is built only when it is
    // needed.
    return ResizedOrCopy(*image, m_iNewWidth, m_iNewHeight, m_strRefused, [this] {
        return "GeometricImageProcessor::Resize, " + std::to_string(m_iNewWidth) + " x " + std::to_string(m_iNewHeight) +
               " is above the size limit, passing a copy";
    });
}

bool Resize::ConfigureSelf() {
    const std::string value = ProcessorShared::FormatC("%d, %d", m_iNewWidth, m_iNewHeight);
    std::string text;
    if (!ProcessorShared::AskParameters("Resize Config", Id(), value,
                       "Enter resize width and height, separate the 2 number by a comma", text))
        return true;
    // Parsing into locals lets a negative entry be rejected without touching the stored size.
    int width = m_iNewWidth, height = m_iNewHeight;
    TextFields fields(text);
    if (fields.Int(width) && fields.Comma()) fields.Int(height);
    // A size of 0 is accepted here and later passes copies through ResizedOrCopy.
    if (width < 0 || height < 0) {
        Debug::Trace("Resize::ConfigureSelf, user enter a negative size (%s), keep %d, %d",
                     Debug::Escaped(text).c_str(), m_iNewWidth, m_iNewHeight);
        return true;
    }
    m_iNewWidth = width;
    m_iNewHeight = height;
    Debug::Trace("%s - %d, %d", Debug::Escaped(text).c_str(), m_iNewWidth, m_iNewHeight);
    ShowCaption();
    return true;
}

bool Resize::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    ar.Write("NewWidth", m_iNewWidth);
    ar.Write("NewHeight", m_iNewHeight);
    return OutOfPlaceProcessor::WriteSelf(ar);
}

// Negative stored sizes are clamped to 0, since ConfigureSelf never produces them.
bool Resize::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    int width = 0, height = 0;
    ar.Read("NewWidth", width);
    ar.Read("NewHeight", height);
    // A file cannot make a negative size: it reads as 0, which passes copies.
    m_iNewWidth = width < 0 ? 0 : width;
    m_iNewHeight = height < 0 ? 0 : height;
    ShowCaption();
    return OutOfPlaceProcessor::ReadSelf(ar);
}

// ---------------------------------------------------------------- Rescale

namespace {

// A side past the core's pixel cap on its own; it stays an int.
constexpr int kBeyondAnySide = int(Zel::kMaxPixelElements) + 1;

// dimension x scale in single precision, a fraction of one half or more
// rounded up; 0 for nothing (or NaN), kBeyondAnySide for anything larger.
int Scaled(unsigned dimension, float scale) {
    // For example, dimension 3 with scale 1.5 gives 4.5: the floor is 4 and the fraction 0.5
    // rounds up to 5, while 2 x 1.2 = 2.4 gives 2.
    const float v = static_cast<float>(dimension) * scale;
    if (!(v > 0.0f)) return 0;
    // This test precedes the int cast, so only values within the cap are converted; larger ones
    // report a side that TooLarge refuses on its own.
    if (v > static_cast<float>(Zel::kMaxPixelElements)) return kBeyondAnySide;
    const float whole = std::floor(v);
    const int n = static_cast<int>(whole);
    return v - whole >= 0.5f ? n + 1 : n;
}

}  // namespace

Rescale::Rescale() {
    Name() = "Rescale";
    InputPortNumber(0)->SetName(">>");
    OutputPortNumber(0)->SetName(">>");
    OutputPortNumber(1)->SetName("Rescaled");
    VisualRepresentation().SetCaption("Rescaled(1.5)");
    VisualRepresentation().Setup(this, false);
}

void Rescale::ShowCaption() {
    VisualRepresentation().SetCaption(ProcessorShared::FormatC("Rescaled(%.2f)", static_cast<double>(m_fScale)).c_str());
}

Zel::Image* Rescale::ProcessImage(Zel::Image* image) {
    // The sizes are recomputed from each input image and kept in the members, so a scale of 0 or
    // less yields 0 and passes a copy.
    m_iNewWidth = Scaled(image->Width(), m_fScale);
    m_iNewHeight = Scaled(image->Height(), m_fScale);
    return ResizedOrCopy(*image, m_iNewWidth, m_iNewHeight, m_strRefused, [&] {
        return ProcessorShared::FormatC(
            "GeometricImageProcessor::Rescale, %u x %u scaled by %g is above the size limit, passing a copy",
            image->Width(), image->Height(), static_cast<double>(m_fScale));
    });
}

bool Rescale::ConfigureSelf() {
    const std::string value = ProcessorShared::FormatC("%.2f", static_cast<double>(m_fScale));
    std::string text;
    if (!ProcessorShared::AskParameters("Rescale Config", Id(), value, "Enter new scale", text)) return true;
    double scale = m_fScale;
    // If no number is found, scale keeps the current value.
    TextFields(text).Real(scale);
    m_fScale = static_cast<float>(scale);
    Debug::Trace("%s - %.2f", Debug::Escaped(text).c_str(), m_fScale);
    // This also catches NaN and values that round to 0 as a float.
    if (!(m_fScale > 0.0f)) {
        Debug::Trace("Rescale::ConfigureSelf, user enter scale <= 0.0, set it back to 1.5");
        m_fScale = 1.5f;
    }
    ShowCaption();
    return true;
}

bool Rescale::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    ar.Write("Scale", m_fScale);
    return OutOfPlaceProcessor::WriteSelf(ar);
}

bool Rescale::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    // A missing key leaves the scale at 0, and ProcessImage then passes copies until the scale is
    // configured again.
    float scale = 0.0f;
    ar.Read("Scale", scale);
    m_fScale = scale;
    ShowCaption();
    return OutOfPlaceProcessor::ReadSelf(ar);
}

}  // namespace GeometricImageProcessor
