/*
 * Carries out the processors declared in Channels.h. Each ProcessCode pops its inputs, checks
 * their kind, builds new result images through Like and MakeAll, fills them with a pixel loop over
 * the raw typed buffers, pushes them and then deletes its inputs. Separators and combiners fill
 * their results through the ChannelLoops build chosen at run time and share the input's plane of
 * marks. The colour-space processors use local loops and start from cleared images that carry no
 * marks. WriteImageAsMatrixFile formats each row as text into a temporary file and swaps the
 * finished file in by rename.
 */
#include "Channels.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "ChannelLoops.h"
#include "Debug.h"
#include "MathLibrary.h"
#include "NamedPorts.h"
#include "Pixel.h"
#include "Port.h"

namespace UtilityProcessor {

namespace {

// The pixel count is an unsigned product that the loops take as their element count, so an image 0
// wide or 0 high runs no iteration at all.
inline unsigned Pixels(Zel::Image& image) { return image.Width() * image.Height(); }

// A new image of kind K the size of like; null (nothing to push) when it
// cannot be had. With written, the caller writes every pixel right after
// and sets the marks, so nothing is cleared first.
template <class K>
K* Like(Zel::Image& like, bool written = false) {
    // Allocate and AllocateForOverwrite report failure through their bool. The half-made image is
    // deleted, so the caller gets either a fully allocated image or null.
    K* image = new K;
    if (!(written ? image->AllocateForOverwrite(like.Width(), like.Height(), false)
                  : image->Allocate(like.Width(), like.Height()))) {
        delete image;
        return nullptr;
    }
    return image;
}

// The pixel loops, over plain buffers.

void RgbToHis(const unsigned char* __restrict in, float* __restrict h, float* __restrict intensity,
              float* __restrict s, size_t n) {
    // Works in double on the raw 0..255 channel values; nothing scales them to 0..1 before the
    // constants are applied.
    for (size_t i = 0; i < n; ++i) {
        const double r = in[3 * i], g = in[3 * i + 1], b = in[3 * i + 2];
        const double rr = r - 0.33, gg = g - 0.33, bb = b - 0.33;
        h[i] = static_cast<float>(std::acos((rr * 0.666667 + gg * -0.33 + bb * -0.33) /
                                            (std::sqrt(rr * rr + gg * gg + bb * bb) * 0.816497)));
        intensity[i] = static_cast<float>((r + g + b) / 3.0);
        s[i] = static_cast<float>(1.0 - 3.0 * std::min(r, std::min(g, b)));
    }
}

ZEL_PIXEL_LOOP void RgbToChromatic(const unsigned char* __restrict in, float* __restrict a, float* __restrict b,
                                   size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // The + 1.0 keeps the divisor positive, so black (0, 0, 0) gives a = b = 0. For (100, 50,
        // 49) the sum is 200, so a is 0.5 and b is 0.25.
        const double r = in[3 * i], g = in[3 * i + 1], sum = r + g + in[3 * i + 2] + 1.0;
        a[i] = static_cast<float>(r / sum);
        b[i] = static_cast<float>(g / sum);
    }
}

ZEL_PIXEL_LOOP void MarksToBinary(const unsigned char* __restrict marks, unsigned char* __restrict out, size_t n) {
    // Any non-zero mark becomes 1 and zero stays 0, so all mark values collapse to one binary
    // value.
    for (size_t i = 0; i < n; ++i) out[i] = marks[i] != 0;
}

// Separators and combiners take an image of the exact kind only, with the
// layout its typed buffer promises.
template <class K>
K* OfKind(Zel::Image* image, unsigned channels) {
    // dynamic_cast of a null pointer yields null, so a port that delivered nothing is treated like
    // a wrong kind. The channel check also rejects an image of the right class whose buffer has
    // another layout.
    K* kind = dynamic_cast<K*>(image);
    return kind && kind->ChannelPerPixel() == channels ? kind : nullptr;
}

// N new images of kind K the size of like, all or none (false). With
// marksFrom their pixels are all written by the caller, so nothing is
// cleared first, and they share marksFrom's marks (no copies: the first to
// change its marks copies them then).
template <class K, size_t N>
bool MakeAll(Zel::Image& like, K* (&made)[N], Zel::Image* marksFrom) {
    bool ok = true;
    // Every slot is assigned even after a failure, because ok is tested only after the call. The
    // callers pass uninitialised arrays, and the cleanup below deletes every slot, which is sound
    // only once each slot holds an image or null.
    for (K*& image : made) ok = (image = Like<K>(like, marksFrom != nullptr)) != nullptr && ok;
    if (!ok) {
        for (K*& image : made) {
            delete image;
            image = nullptr;
        }
        return false;
    }
    // Sharing happens only after all allocations succeeded, so a failed call leaves the source's
    // marks untouched.
    if (marksFrom)
        for (K* image : made) image->Overlay().Share(marksFrom->Overlay());
    return true;
}

// Pushes made[i] on output i.
template <class K, size_t N>
void PushAll(Zel::Processor& p, K* (&made)[N]) {
    // Output i must exist for every i below N. Each caller's constructor creates exactly as many
    // outputs as its array holds.
    for (unsigned i = 0; i < N; ++i) p.OutputPortNumber(i)->Push(made[i]);
}

// Deletes every input present: a wrong kind or a mismatch ends the cycle.
void DeleteAll(Zel::Processor& p, std::initializer_list<Zel::Image*> images) {
    // Called with every popped pointer, matched or not, so the inputs are released whether the
    // combine succeeded, failed or never ran.
    for (Zel::Image* image : images) p.DeleteImage(image);
}

}  // namespace

// ---------------------------------------------------------------- RGB channels

RgbSeparator::RgbSeparator() {
    Name() = "RgbSeparator";
    // The port order is the index order that ProcessCode and PushAll use: output 0 receives
    // parts[0], the first byte of each pixel.
    ProcessorShared::CreateNamedPorts(*this, {"RGB-in"}, {"Red-Ch", "Green-Ch", "Blue-Ch"});
}

bool RgbSeparator::Separate(Zel::RgbColorImage& rgb, Zel::GrayScaleImage* (&parts)[3]) {
    // With rgb as marksFrom, MakeAll allocates without clearing. This is sound only because split3
    // below writes every pixel of all three planes.
    if (!MakeAll(rgb, parts, &rgb)) return false;
    ChannelLoops::Chosen().split3(rgb.PixelContainer().Bytes(), parts[0]->PixelContainer().Bytes(),
                                  parts[1]->PixelContainer().Bytes(), parts[2]->PixelContainer().Bytes(), Pixels(rgb));
    return true;
}

bool RgbSeparator::ProcessCode() {
    Zel::Image* input = InputPortNumber(0)->Pop();
    // Returns false only when the port had nothing. Every popped image leads to true, even when
    // nothing is pushed.
    if (!input) return false;
    Zel::GrayScaleImage* parts[3];
    auto* rgb = OfKind<Zel::RgbColorImage>(input, 3);
    // Separate runs only for a 3-channel RgbColorImage. When it fails, nothing is pushed and
    // MakeAll has already nulled parts.
    if (rgb && Separate(*rgb, parts)) PushAll(*this, parts);
    // The input is deleted in every case: the parts hold copies of its pixels and only share its
    // plane of marks.
    DeleteImage(input);
    return true;
}

RgbCombiner::RgbCombiner() {
    Name() = "RgbCombiner";
    ProcessorShared::CreateNamedPorts(*this, {"Red-Ch", "Green-Ch", "Blue-Ch"}, {"RGB"});
}

Zel::RgbColorImage* RgbCombiner::Combine(Zel::GrayScaleImage& red, Zel::GrayScaleImage& green,
                                         Zel::GrayScaleImage& blue) {
    // Pixel counts, not sizes: a 10 x 20 and a 20 x 10 combine.
    if (Pixels(green) != Pixels(red) || Pixels(blue) != Pixels(red)) return nullptr;
    // Allocated with red's width and height and without clearing, because merge3 then writes all 3
    // * Pixels(red) bytes.
    Zel::RgbColorImage* rgb = Like<Zel::RgbColorImage>(red, true);
    if (!rgb) return nullptr;
    ChannelLoops::Chosen().merge3(red.PixelContainer().Bytes(), green.PixelContainer().Bytes(),
                                  blue.PixelContainer().Bytes(), rgb->PixelContainer().Bytes(), Pixels(red));
    // The marks come only from red; the overlays of green and blue go away with their images.
    rgb->Overlay().Share(red.Overlay());
    return rgb;
}

bool RgbCombiner::ProcessCode() {
    // All three ports are popped before any check, so one cycle consumes one image per port even
    // when one is missing or of another kind.
    Zel::Image* first = InputPortNumber(0)->Pop();
    Zel::Image* second = InputPortNumber(1)->Pop();
    Zel::Image* third = InputPortNumber(2)->Pop();
    auto* red = OfKind<Zel::GrayScaleImage>(first, 1);
    auto* green = OfKind<Zel::GrayScaleImage>(second, 1);
    auto* blue = OfKind<Zel::GrayScaleImage>(third, 1);
    if (red && green && blue)
        if (Zel::RgbColorImage* rgb = Combine(*red, *green, *blue)) OutputPortNumber(0)->Push(rgb);
    DeleteAll(*this, {first, second, third});
    return true;
}

// ---------------------------------------------------------------- complex parts

ComplexSeparator::ComplexSeparator() {
    Name() = "ComplexSeparator";
    ProcessorShared::CreateNamedPorts(*this, {"complex"}, {"real", "imaginary"});
}

bool ComplexSeparator::Separate(Zel::ComplexImage& complex, Zel::RealImage* (&parts)[2]) {
    // Follows the same pattern as RgbSeparator::Separate: skipping the clear is sound because
    // split2 fills both planes, copying the floats bit for bit.
    if (!MakeAll(complex, parts, &complex)) return false;
    ChannelLoops::Chosen().split2(complex.PixelContainer().Reals(), parts[0]->PixelContainer().Reals(),
                                  parts[1]->PixelContainer().Reals(), Pixels(complex));
    return true;
}

bool ComplexSeparator::ProcessCode() {
    Zel::Image* input = InputPortNumber(0)->Pop();
    if (!input) return false;
    Zel::RealImage* parts[2];
    auto* complex = OfKind<Zel::ComplexImage>(input, 2);
    if (complex && Separate(*complex, parts)) PushAll(*this, parts);
    DeleteImage(input);
    return true;
}

ComplexCombiner::ComplexCombiner() {
    Name() = "ComplexCombiner";
    ProcessorShared::CreateNamedPorts(*this, {"real", "imaginary"}, {"complex"});
}

Zel::ComplexImage* ComplexCombiner::Combine(Zel::RealImage& re, Zel::RealImage& im) {
    // Only the pixel counts must match; the result takes re's width and height.
    if (Pixels(im) != Pixels(re)) return nullptr;
    Zel::ComplexImage* complex = Like<Zel::ComplexImage>(re, true);
    if (!complex) return nullptr;
    ChannelLoops::Chosen().merge2(re.PixelContainer().Reals(), im.PixelContainer().Reals(),
                                  complex->PixelContainer().Reals(), Pixels(re));
    complex->Overlay().Share(re.Overlay());
    return complex;
}

bool ComplexCombiner::ProcessCode() {
    Zel::Image* first = InputPortNumber(0)->Pop();
    Zel::Image* second = InputPortNumber(1)->Pop();
    // Both ports are popped every cycle, as in RgbCombiner, so a lone or mismatched image is
    // consumed and deleted.
    auto* re = OfKind<Zel::RealImage>(first, 1);
    auto* im = OfKind<Zel::RealImage>(second, 1);
    if (re && im)
        if (Zel::ComplexImage* complex = Combine(*re, *im)) OutputPortNumber(0)->Push(complex);
    DeleteAll(*this, {first, second});
    return true;
}

// ---------------------------------------------------------------- colour spaces

Rgb2His::Rgb2His() {
    Name() = "Rgb2His";
    // The ports are created and named one by one; the output order H, I, S matches his[0], his[1]
    // and his[2].
    Create(1, 3, true);
    InputPortNumber(0)->SetName(">");
    OutputPortNumber(0)->SetName("H(real)");
    OutputPortNumber(1)->SetName("I(real)");
    OutputPortNumber(2)->SetName("S(real)");
}

bool Rgb2His::ProcessCode() {
    // A null pop ends the call with false; the typed pop itself discards images of another kind.
    Zel::RgbColorImage* rgb = InputPortNumber(0)->PopImageOfType<Zel::RgbColorImage>();
    if (!rgb) return false;
    Zel::RealImage* his[3];
    // Passing nullptr as marksFrom means cleared allocation and no shared marks, so the results
    // start without the input's overlay.
    if (MakeAll(*rgb, his, nullptr)) {
        RgbToHis(rgb->PixelContainer().Bytes(), his[0]->PixelContainer().Reals(), his[1]->PixelContainer().Reals(),
                 his[2]->PixelContainer().Reals(), Pixels(*rgb));
        PushAll(*this, his);
    }
    // The input is deleted whether or not the results could be made.
    DeleteImage(rgb);
    return true;
}

Rgb2Chromatic::Rgb2Chromatic() {
    Name() = "Rgb2Chromatic";
    Create(1, 2, true);
    InputPortNumber(0)->SetName("rgb");
    OutputPortNumber(0)->SetName("a(real)");
    OutputPortNumber(1)->SetName("b(real)");
}

bool Rgb2Chromatic::ProcessCode() {
    Zel::RgbColorImage* rgb = InputPortNumber(0)->PopImageOfType<Zel::RgbColorImage>();
    if (!rgb) return false;
    Zel::RealImage* ab[2];
    // Follows the same flow as Rgb2His, with the two real outputs a and b.
    if (MakeAll(*rgb, ab, nullptr)) {
        RgbToChromatic(rgb->PixelContainer().Bytes(), ab[0]->PixelContainer().Reals(), ab[1]->PixelContainer().Reals(),
                       Pixels(*rgb));
        PushAll(*this, ab);
    }
    DeleteImage(rgb);
    return true;
}

// ---------------------------------------------------------------- ConvertOverlayToImage

ConvertOverlayToImage::ConvertOverlayToImage() {
    Name() = "ConvertOverlayToImage";
    Create(1, 1, true);
}

Zel::BinaryImage* ConvertOverlayToImage::MarksOf(Zel::Image& image) {
    const Zel::OverlayOfAnImage& marks = image.Overlay();
    const size_t n = Pixels(image);
    // The plane has the image's size; one that does not leaves zeros.
    const bool planeFits = marks.Data() && marks.MarkCount() == n;
    auto* result = new Zel::BinaryImage;
    // When the plane fits, MarksToBinary writes every pixel, so the clear is skipped. Otherwise
    // Allocate's cleared pixels are the whole result.
    if (!(planeFits ? result->AllocateForOverwrite(image.Width(), image.Height(), false)
                    : result->Allocate(image.Width(), image.Height()))) {
        delete result;
        return nullptr;
    }
    if (planeFits) MarksToBinary(marks.Data(), result->PixelContainer().Bytes(), n);
    return result;
}

bool ConvertOverlayToImage::ProcessCode() {
    Zel::Image* input = InputPortNumber(0)->Pop();
    if (!input) return false;
    // MarksOf reads the input completely before the input is deleted. When allocation fails, the
    // input is still deleted and nothing is pushed, yet the call reports true.
    Zel::BinaryImage* result = MarksOf(*input);
    DeleteImage(input);
    if (result) OutputPortNumber(0)->Push(result);
    return true;
}

// ---------------------------------------------------------------- WriteImageAsMatrixFile

WriteImageAsMatrixFile::WriteImageAsMatrixFile() {
    Name() = "WriteImageAsMatrixFile";
    VisualRepresentation().Setup(this, false);
}

namespace {

// Channel 0 of pixel i as a field and its blank, in the C locale whatever
// the process's: to_chars never looks at the locale.
void AppendReal(std::string& line, float v) {
    char field[64];
    // 64 bytes hold the widest fixed float: up to 39 integer digits plus a sign, the point and
    // four decimals. to_chars writes no terminator, so r.ptr marks the end of the field.
    const std::to_chars_result r = std::to_chars(field, field + sizeof field, v, std::chars_format::fixed, 4);
    line.append(field, r.ptr).push_back(' ');
}

void AppendInteger(std::string& line, long long v) {
    char field[32];
    // 32 bytes exceed the 20 characters of the most negative long long.
    const std::to_chars_result r = std::to_chars(field, field + sizeof field, v);
    line.append(field, r.ptr).push_back(' ');
}

bool WriteRows(Zel::Image& image, std::FILE* file) {
    // c is the stride between pixels in each typed buffer. Multiplying by it picks channel 0,
    // which is the real part for complex images.
    const unsigned w = image.Width(), h = image.Height(), c = image.ChannelPerPixel();
    Zel::ContainerOfPixel& pixels = image.PixelContainer();
    std::string line;
    for (unsigned y = 0; y < h; ++y) {
        line.clear();
        // row is widened to size_t before the multiply, so the offset of a late row in a large
        // image does not wrap in unsigned arithmetic.
        const size_t row = size_t(y) * w;
        switch (image.PixelType()) {
            case Zel::eReal:
                for (unsigned x = 0; x < w; ++x) AppendReal(line, pixels.Reals()[(row + x) * c]);
                break;
            case Zel::eByte:
            case Zel::eBool:
                for (unsigned x = 0; x < w; ++x) AppendInteger(line, pixels.Bytes()[(row + x) * c]);
                break;
            case Zel::eInteger:
                for (unsigned x = 0; x < w; ++x) AppendInteger(line, pixels.Ints()[(row + x) * c]);
                break;
            default:  // a kind of a plug-in: through its pixel cursor
                for (unsigned x = 0; x < w; ++x) {
                    // Channel 0 is read through the cursor as an int, so these kinds print as
                    // integers.
                    int v = 0;
                    image.PixelAt(x, y).GetAt(0u, &v);
                    AppendInteger(line, v);
                }
                break;
        }
        line.push_back('\n');
        // There is one fwrite per row. A short write stops at once and reports false, and the
        // caller then removes the temporary.
        if (std::fwrite(line.data(), 1, line.size(), file) != line.size()) return false;
    }
    return true;
}

}  // namespace

void WriteImageAsMatrixFile::ProcessImage(Zel::Image* image) {
    // A reader never sees half a matrix: the rows go to a file beside it,
    // which then replaces it.
    std::string temporary = std::string(kFileName) + ".XXXXXX";
    // mkstemp needs the trailing XXXXXX and rewrites them in place, which is why the string's own
    // writable buffer is passed. The file is created beside kFileName, so the later rename stays
    // within one directory.
    const int fd = mkstemp(&temporary[0]);
    std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "w");
    if (!file) {
        // When fdopen fails, the descriptor is still open and the empty temporary exists, so both
        // are removed here.
        if (fd >= 0) {
            close(fd);
            unlink(temporary.c_str());
        }
        Debug::Trace("void WriteImageAsMatrixFile::ProcessImage(Zel::Image* pImage) fail to open %s", kFileName);
        return;
    }
    // mkstemp creates the file with mode 0600; without this step the replacing Image.Data would be
    // readable only by its owner.
    fchmod(fd, 0644);
    const bool written = WriteRows(*image, file);
    // fclose flushes the stdio buffer, so its result is checked too: a failed final flush leaves
    // an incomplete file.
    const bool closed = std::fclose(file) == 0;
    // The rename runs only after a full write and a clean close. On any failure the temporary is
    // unlinked and the old Image.Data stays as it was.
    if (!written || !closed || std::rename(temporary.c_str(), kFileName) != 0) {
        unlink(temporary.c_str());
        Debug::Trace("void WriteImageAsMatrixFile::ProcessImage(Zel::Image* pImage) fail to write %s", kFileName);
    }
}

}  // namespace UtilityProcessor
