/*
 * Wraps the pixel kernels of EdgeKernels as image processors. Most ProcessCode methods follow one
 * path: pop the input images, allocate zeroed results of the input's size, call one kernel on the
 * raw row-major buffers, delete the inputs and push the results. The three operator filters share
 * the GradientFilter base, which keeps the chosen operator method, names its output ports by
 * in-place mode, shows the method in the caption and stores it under a per-kind key.
 * GradientDirection repeats that caption, dialog and storage logic on top of a plain processor.
 * The library entry point at the end registers one prototype of each processor with the factory.
 */
#include "EdgeDetectors.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "Debug.h"
#include "DialogBox.h"
#include "DynamicLoadLibrary.h"
#include "EdgeKernels.h"
#include "FilterMethodDialog.h"
#include "NamedPorts.h"
#include "Port.h"
#include "System.h"

namespace EdgeDetectorProcessor {

// Indexed by method number 0..3. Only MethodName reads it, and it checks the index first; note
// that the dialog list labels row 0 "Default" rather than "finite".
const char* const GradientMethodText[4] = {"finite", "Roberts", "Sobel", "Cubic"};

namespace {

// A new zeroed image of the kind and size (uncleared for a caller that
// writes every pixel); null when it cannot be had.
template <class Kind>
std::unique_ptr<Kind> NewImage(const Zel::Image& like, bool overwritten = false) {
    // make_unique yields an object or throws, so the only null path here is the pixel allocation
    // failing.
    auto image = std::make_unique<Kind>();
    if (!(overwritten ? image->AllocateForOverwrite(like.Width(), like.Height(), false)
                      : image->Allocate(like.Width(), like.Height())))
        return nullptr;
    return image;
}

// A value outside 0..kNumberOfGradientMethods - 1, for example 7 read from an edited file, yields
// "?", so the table is never indexed past its four entries.
const char* MethodName(int method) {
    return method >= 0 && method < kNumberOfGradientMethods ? GradientMethodText[method] : "?";
}

// The caption from format and the method's name; relayout sets the box up
// again where it stood.
void ShowMethod(Zel::Processor& p, const char* format, int method, bool relayout) {
    char caption[128];
    // snprintf truncates to 127 characters plus the terminator; format must hold exactly one %s,
    // because one argument is passed.
    std::snprintf(caption, sizeof caption, format, MethodName(method));
    Zel::VisualRepresentationOfProcessor& box = p.VisualRepresentation();
    box.SetCaption(caption);
    // ReadSelf passes false, so loading sets the caption without a refresh; the editing paths pass
    // true.
    if (relayout) box.Refresh();
}

// The operator choice; true (with method set) when accepted.
bool AskOperator(int id, const char* caption, const char* info, int& method) {
    try {
        // An ErrorReport thrown by the constructor or by any control call lands in the catch below
        // and counts as a refusal.
        DialogBox::Client client("ListSelectorDialog", caption, id);
        client.WriteControl("Value", method);  // the current operator's row: it opens there
        client.WriteControl("Info", info);
        client.WriteControl("TheList", "Default|Roberts|Sobel|Cubic");
        // Only result 1 counts as acceptance; any other result leaves method as it was.
        if (client.ShowAndWait() != 1) return false;
        int value = method;
        if (!client.ReadControl("Value", value)) return false;
        // method is assigned only after a successful read, so a failed read keeps the old
        // operator. No range check is made here; out-of-range values show as "?" through
        // MethodName and compute nothing in WithMethod.
        method = value;
        return true;
    } catch (Debug::ErrorReport& report) {
        report.Print();
        return false;
    }
}

// The stored method when the reader stands in a section (missing reads 0).
void ReadMethod(StorageLibrary::ArchiveReader& doc, const char* key, int& method) {
    // Without a loaded section the method keeps its current value, which is 0 for a new processor.
    if (!doc.IsLoaded()) return;
    int value = 0;
    doc.Read(key, value);
    method = value;
}

// The image as a gray image; another kind is noted in its overlay and passed
// on on output 0 (null comes back).
Zel::GrayScaleImage* GrayOrPassedOn(Zel::Processor& p, Zel::Image* image) {
    if (auto* gray = dynamic_cast<Zel::GrayScaleImage*>(image)) return gray;
    image->Overlay().DrawText(0, 0, "input Image");
    image->Overlay().DrawText(0, 10, "is not");
    image->Overlay().DrawText(0, 20, "GrayScaleImage");
    // Ownership of the non-gray image moves to output port 0, so the caller must not delete it.
    // The null return tells ProcessCode to end its cycle at once.
    p.OutputPortNumber(0)->Push(image);
    return nullptr;
}

// The kernels take int sizes, so these narrow the image's unsigned sizes.
int Width(const Zel::Image& image) { return static_cast<int>(image.Width()); }
int Height(const Zel::Image& image) { return static_cast<int>(image.Height()); }

bool SamePixelCount(const Zel::Image& a, const Zel::Image& b) {
    // Both products are formed in 64 bits, so large sizes cannot wrap before the comparison. Only
    // counts are compared: 10 x 10 and 5 x 20 are equal here.
    return std::uint64_t(a.Width()) * a.Height() == std::uint64_t(b.Width()) * b.Height();
}

// The fields follow the order of GradientFilter::Texts: name, caption format, file key, result
// port, dialog caption, dialog info. These have static storage duration, which matters because
// each filter keeps only a reference to them in m_Texts.
const GradientFilter<Zel::RealImage>::Texts kEdgeTexts = {
    "GradientEdge",      "GradientEdge:%s", "GradientMagnitudMethod", "Edge(real)",
    "GradientMagnitude", "Please Select GradientMagnitude Operator"};
const GradientFilter<Zel::IntegerImage>::Texts kVerticalTexts = {
    "VerticalGradient", "DY-Gradient:%s",   "VerticalGradientMethod",
    "DY(int)",          "VerticalGradient", "Please Select VerticalGradient Operator"};
const GradientFilter<Zel::IntegerImage>::Texts kHorizontalTexts = {
    "HorizontalGradient", "DX-Gradient:%s",     "HorizontalGradientMethod",
    "DX(int)",            "HorizontalGradient", "Please Select HorizontalGradient Operator"};

}  // namespace

// ---------------------------------------------------------------- ZeroCross

ZeroCross::ZeroCross() {
    Name() = "ZeroCrossing";
    // Input 0 is the function whose sign changes are sought; input 1 is the gradient used to
    // filter the marks.
    ProcessorShared::CreateNamedPorts(*this, {"input(real)", "grad(real)"}, {"bin"});
}

bool ZeroCross::ProcessCode() {
    // Both pops happen before the size check, so a mismatched pair is consumed and dropped
    // together.
    Zel::RealImage* f = InputPortNumber(0)->PopImageOfType<Zel::RealImage>();
    Zel::RealImage* g = InputPortNumber(1)->PopImageOfType<Zel::RealImage>();
    // The gradient is read at every pixel of the first input.
    if (f->Width() != g->Width() || f->Height() != g->Height()) {
        Debug::Trace("EdgeDetectorProcessor::ZeroCross input(real) and grad(real), size is not equal");
        // On a mismatch both inputs are deleted and nothing is pushed; returning true still ends
        // the cycle normally.
        DeleteImage(f);
        DeleteImage(g);
        return true;
    }
    // Zeroed because ZeroCrossingOf only ever sets marks to 1 and clears some of them; every pixel
    // it does not set must already read 0.
    std::unique_ptr<Zel::BinaryImage> marks = NewImage<Zel::BinaryImage>(*f);
    if (marks)
        ZeroCrossingOf(f->PixelContainer().Reals(), g->PixelContainer().Reals(), Width(*f), Height(*f),
                       marks->PixelContainer().Bytes());
    DeleteImage(f);
    DeleteImage(g);
    OutputPortNumber(0)->Push(marks.release());
    return true;
}

// ---------------------------------------------------------------- Canny

Canny::Canny() {
    Name() = "Canny";
    // Output 0 carries the second derivative along the gradient; output 1 carries the gradient
    // magnitude.
    ProcessorShared::CreateNamedPorts(*this, {"grayscale"}, {"canny(real)", "gradient(real)"});
    VisualRepresentation().SetCaption("CannyEdgeDetector");
}

bool Canny::ProcessCode() {
    Zel::GrayScaleImage* gray = InputPortNumber(0)->PopImageOfType<Zel::GrayScaleImage>();
    // Zeroed because CannyOf writes the gradient only at interior pixels, so its border stays 0.
    std::unique_ptr<Zel::RealImage> edge = NewImage<Zel::RealImage>(*gray);
    std::unique_ptr<Zel::RealImage> gradient = NewImage<Zel::RealImage>(*gray);
    // The kernel needs both buffers; if either allocation failed, it is skipped.
    if (edge && gradient)
        CannyOf(gray->PixelContainer().Bytes(), Width(*gray), Height(*gray), edge->PixelContainer().Reals(),
                gradient->PixelContainer().Reals());
    DeleteImage(gray);
    OutputPortNumber(0)->Push(edge.release());
    OutputPortNumber(1)->Push(gradient.release());
    return true;
}

// ---------------------------------------------------------------- Laplace

Laplace::Laplace() {
    Name() = "Laplace";
    ProcessorShared::CreateNamedPorts(*this, {nullptr}, {nullptr});
}

bool Laplace::ProcessCode() {
    // An untyped pop lets a non-gray image be passed on with a note instead of being discarded.
    Zel::GrayScaleImage* gray = GrayOrPassedOn(*this, InputPortNumber(0)->Pop());
    if (!gray) return true;
    // LaplaceOf writes rows 1 to height - 2 only, so the first and last rows of the result stay 0.
    std::unique_ptr<Zel::GrayScaleImage> result = NewImage<Zel::GrayScaleImage>(*gray);
    if (result)
        LaplaceOf(gray->PixelContainer().Bytes(), Width(*gray), Height(*gray), result->PixelContainer().Bytes());
    DeleteImage(gray);
    OutputPortNumber(0)->Push(result.release());
    return true;
}

// ---------------------------------------------------------------- Sobel3x3

Sobel3x3::Sobel3x3() {
    Name() = "Sobel-3x3";
    ProcessorShared::CreateNamedPorts(*this, {"gray"}, {"dx(int)", "dy(int)", "mag(real)"});
}

bool Sobel3x3::ProcessCode() {
    Zel::GrayScaleImage* gray = GrayOrPassedOn(*this, InputPortNumber(0)->Pop());
    if (!gray) return true;
    // Sobel3x3Of covers the linear range from row 1 to row height - 2, so the top and bottom rows
    // of all three results stay 0.
    std::unique_ptr<Zel::RealImage> magnitude = NewImage<Zel::RealImage>(*gray);
    std::unique_ptr<Zel::IntegerImage> dx = NewImage<Zel::IntegerImage>(*gray);
    std::unique_ptr<Zel::IntegerImage> dy = NewImage<Zel::IntegerImage>(*gray);
    if (magnitude && dx && dy)
        Sobel3x3Of(gray->PixelContainer().Bytes(), Width(*gray), Height(*gray), dx->PixelContainer().Ints(),
                   dy->PixelContainer().Ints(), magnitude->PixelContainer().Reals());
    DeleteImage(gray);
    OutputPortNumber(2)->Push(magnitude.release());
    OutputPortNumber(0)->Push(dx.release());
    OutputPortNumber(1)->Push(dy.release());
    return true;
}

// ---------------------------------------------------------------- the operator filters

template <class Out>
GradientFilter<Out>::GradientFilter(const Texts& texts) : Zel::Filter<Zel::GrayScaleImage, Out>(false), m_Texts(texts) {
    // m_Texts binds to the argument itself, so the Texts must outlive the filter; the three
    // subclasses pass namespace-scope constants.
    this->Name() = texts.name;
    this->InputPortNumber(0)->SetName("GrayScale");
    // The port names depend on the in-place mode the base was constructed with.
    NameOutputs();
    SetTitle(true);
}

template <class Out>
void GradientFilter<Out>::NameOutputs() {
    // In place, the single output carries the result. Otherwise output 0 (">>") passes the input
    // on and output 1 carries the result, as the running test checks for HorizontalGradient.
    if (this->IsInPlace()) {
        this->OutputPortNumber(0)->SetName(m_Texts.result);
    } else {
        this->OutputPortNumber(0)->SetName(">>");
        this->OutputPortNumber(1)->SetName(m_Texts.result);
    }
}

template <class Out>
void GradientFilter<Out>::SetTitle(bool relayout) {
    ShowMethod(*this, m_Texts.caption, m_iMethod, relayout);
}

template <class Out>
bool GradientFilter<Out>::ConfigureSelf() {
    bool inPlace = this->IsInPlace();
    if (ProcessorShared::AskFilterMethod(this->Id(), inPlace, inPlace)) {
        // Create rebuilds the filter in the chosen mode. The port names are then set again,
        // because the output count changes between one and two.
        this->Create(inPlace);
        NameOutputs();
        // The box follows the new port count even when the operator dialog
        // is cancelled.
        this->VisualRepresentation().Refresh();
    }
    // Asked whatever the first answer was.
    if (AskOperator(this->Id(), m_Texts.dialog, m_Texts.info, m_iMethod)) SetTitle(true);
    // The result is true whether or not either dialog was accepted.
    return true;
}

template <class Out>
bool GradientFilter<Out>::WriteSelf(StorageLibrary::ArchiveWriter& doc) {
    // Stored under the subclass's key, for example "VerticalGradientMethod", so each filter kind
    // keeps its own entry beside the base's fields.
    doc.Write(m_Texts.key, m_iMethod);
    return Zel::Filter<Zel::GrayScaleImage, Out>::WriteSelf(doc);
}

template <class Out>
bool GradientFilter<Out>::ReadSelf(StorageLibrary::ArchiveReader& doc) {
    ReadMethod(doc, m_Texts.key, m_iMethod);
    SetTitle(false);
    return Zel::Filter<Zel::GrayScaleImage, Out>::ReadSelf(doc);
}

// Explicit instantiation is needed because the member definitions live only in this file, while
// the subclasses see only the header.
template class GradientFilter<Zel::RealImage>;
template class GradientFilter<Zel::IntegerImage>;

GradientEdge::GradientEdge() : GradientFilter<Zel::RealImage>(kEdgeTexts) {}

void GradientEdge::ProcessImage(Zel::GrayScaleImage* in, Zel::RealImage* out) {
    // The kernel writes interior pixels only, so the border of out stays as the base allocated it.
    // The same holds for the two ProcessImage methods below.
    GradientEdgeOf(in->PixelContainer().Bytes(), Width(*in), Height(*in), m_iMethod, out->PixelContainer().Reals());
}

VerticalGradient::VerticalGradient() : GradientFilter<Zel::IntegerImage>(kVerticalTexts) {}

void VerticalGradient::ProcessImage(Zel::GrayScaleImage* in, Zel::IntegerImage* out) {
    GradientYOf(in->PixelContainer().Bytes(), Width(*in), Height(*in), m_iMethod, out->PixelContainer().Ints());
}

HorizontalGradient::HorizontalGradient() : GradientFilter<Zel::IntegerImage>(kHorizontalTexts) {}

void HorizontalGradient::ProcessImage(Zel::GrayScaleImage* in, Zel::IntegerImage* out) {
    GradientXOf(in->PixelContainer().Bytes(), Width(*in), Height(*in), m_iMethod, out->PixelContainer().Ints());
}

// ---------------------------------------------------------------- GradientMagnitude

GradientMagnitude::GradientMagnitude() {
    Name() = "GradientMagnitude";
    ProcessorShared::CreateNamedPorts(*this, {"DX(int)", "DY(int)"}, {"Mag(Real)"});
}

bool GradientMagnitude::ProcessCode() {
    // The two pops happen before the check, so an unequal pair is consumed and dropped together.
    Zel::IntegerImage* dx = InputPortNumber(0)->PopImageOfType<Zel::IntegerImage>();
    Zel::IntegerImage* dy = InputPortNumber(1)->PopImageOfType<Zel::IntegerImage>();
    // Only the pixel counts must match. The result takes dx's width and height, so 10 x 10 and 5 x
    // 20 pair pixel by pixel in linear order.
    if (SamePixelCount(*dx, *dy)) {
        // Allocated without clearing, because the loop below writes all n pixels.
        if (std::unique_ptr<Zel::RealImage> magnitude = NewImage<Zel::RealImage>(*dx, true)) {
            const int* __restrict x = dx->PixelContainer().Ints();
            const int* __restrict y = dy->PixelContainer().Ints();
            float* __restrict out = magnitude->PixelContainer().Reals();
            const std::size_t n = std::size_t(dx->Width()) * dx->Height();
            // Squared in float: an int square overflows past 46340.
            for (std::size_t i = 0; i < n; ++i) {
                const float a = static_cast<float>(x[i]), b = static_cast<float>(y[i]);
                // For example, x = 3 and y = -4 give sqrt(9 + 16) = 5.
                out[i] = std::sqrt(a * a + b * b);
            }
            // A result is pushed only when the sizes agree and the allocation succeeds. The inputs
            // are deleted in every case.
            OutputPortNumber(0)->Push(magnitude.release());
        }
    } else {
        Debug::Trace("X-Gradient and Y-Gradient, size is not equal");
    }
    DeleteImage(dx);
    DeleteImage(dy);
    return true;
}

// ---------------------------------------------------------------- GradientDirection

GradientDirection::GradientDirection() {
    Name() = "GradientDirection";
    // Gx and Gy are the method's two operator components as reals, written at interior pixels
    // only.
    ProcessorShared::CreateNamedPorts(*this, {"grayscale"}, {"Gx(real)", "Gy(real)"});
    // A new processor has method 0, so its caption starts as "GradientDirection:finite".
    SetTitle(true);
}

void GradientDirection::SetTitle(bool relayout) { ShowMethod(*this, "GradientDirection:%s", m_iMethod, relayout); }

bool GradientDirection::ProcessCode() {
    Zel::GrayScaleImage* gray = InputPortNumber(0)->PopImageOfType<Zel::GrayScaleImage>();
    // Zeroed because GradientComponentsOf leaves the one-pixel border untouched.
    std::unique_ptr<Zel::RealImage> gx = NewImage<Zel::RealImage>(*gray);
    std::unique_ptr<Zel::RealImage> gy = NewImage<Zel::RealImage>(*gray);
    if (gx && gy)
        GradientComponentsOf(gray->PixelContainer().Bytes(), Width(*gray), Height(*gray), m_iMethod,
                             gx->PixelContainer().Reals(), gy->PixelContainer().Reals());
    OutputPortNumber(0)->Push(gx.release());
    OutputPortNumber(1)->Push(gy.release());
    DeleteImage(gray);
    return true;
}

bool GradientDirection::ConfigureSelf() {
    if (AskOperator(Id(), "GradientMagnitude", "Please Select GradientMagnitude Operator", m_iMethod)) SetTitle(true);
    return true;
}

bool GradientDirection::WriteSelf(StorageLibrary::ArchiveWriter& doc) {
    // The same key is used by ReadSelf below, with the base Processor fields following, since this
    // class is not a Filter.
    doc.Write("GradientDirection", m_iMethod);
    return Zel::Processor::WriteSelf(doc);
}

bool GradientDirection::ReadSelf(StorageLibrary::ArchiveReader& doc) {
    ReadMethod(doc, "GradientDirection", m_iMethod);
    SetTitle(false);
    return Zel::Processor::ReadSelf(doc);
}

}  // namespace EdgeDetectorProcessor

// The library is registered under the name "Elvaro", with one prototype for each of the nine
// processors; further instances come from each prototype's New().
ZEL_MODULE_EXPORT bool ZelLibraryStart(Zel::FactoryOfProcessor& factory) {
    using namespace EdgeDetectorProcessor;
    factory.SetName("Elvaro");
    factory.AddPrototype(new ZeroCross);
    factory.AddPrototype(new Canny);
    factory.AddPrototype(new Laplace);
    factory.AddPrototype(new Sobel3x3);
    factory.AddPrototype(new GradientEdge);
    factory.AddPrototype(new VerticalGradient);
    factory.AddPrototype(new HorizontalGradient);
    factory.AddPrototype(new GradientMagnitude);
    factory.AddPrototype(new GradientDirection);
    return true;
}

ZEL_MODULE_EXPORT void ZelLibraryStop() {}
