/*
 * Processors that paint the images passing through them into their own boxes. Each display holds
 * an ImagePainter, a thin wrapper over the core painter whose ReadSelf defaults to stretching. The
 * display classes call Show, which paints unless the processor runs silent. CopyOverlayAndDisplay
 * pops one image from each of its two inputs, gives the first the metadata and overlay marks of
 * the second, paints it and passes it on. ContourDisplay draws a real image's contours onto a
 * surface it owns and paints that surface. HistogramGenerator attaches a histogram to each image
 * and returns a bar picture of it.
 */
#include "Display.h"

#include <algorithm>

#include "CanvasOnImage.h"
#include "HistogramBands.h"
#include "MetaData.h"
#include "NamedPorts.h"
#include "Port.h"
#include "Routing.h"
#include "XmlLibrary.h"

namespace UtilityProcessor {

// ---------------------------------------------------------------- ImagePainter

ImagePainter::ImagePainter() : m_Painter("Corvisk::ImagePainter::Paint fail to lock canvas") {}

void ImagePainter::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    // A missing element would read as 0; files without it stretch.
    const XmlLibrary::Element* current = ar.GetCurrentElement();
    int value = 1;
    // The child is checked before Read is called; any stored value other than 1, for example 2,
    // turns stretching off.
    if (current && !current->GetChild("StretchBLT", 0)->IsNull()) ar.Read("StretchBLT", value);
    m_Painter.SetStretch(value == 1);
}

// ---------------------------------------------------------------- displays

DisplayImageAndPassItThrough::DisplayImageAndPassItThrough() {
    Name() = "DisplayImageAndPassItThrough";
    Description() = "Display Image and pass it thur";
    VisualRepresentation().Setup(this, true);
}

// Only paints; nothing here deletes or changes the image.
void DisplayImageAndPassItThrough::ProcessImage(Zel::Image* image) { Show(*image); }

DisplayImageAndDestroyIt::DisplayImageAndDestroyIt() {
    Name() = "DisplayImageAndDestroyIt";
    // One input to start with; ReadSelf rebuilds the inputs from the saved count.
    ImageConsumer::Create(1);
    VisualRepresentation().Setup(this, true);
}

void DisplayImageAndDestroyIt::Consume(Zel::Image* image) {
    if (!image) return;
    Show(*image);
    // The consumer ends the image's life here, after it has been painted.
    delete image;
}

bool DisplayImageAndDestroyIt::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    // The painter setting is read first, then ReadConsumerInputs rebuilds the inputs and reads the
    // Processor section, in place of PaintingProcessor's ReadSelf.
    m_Painter.ReadSelf(ar);
    return ReadConsumerInputs(*this, ar, true);
}

CopyOverlayAndDisplay::CopyOverlayAndDisplay() {
    Name() = "CopyOverlayAndDisplay";
    // Input 0 is the image to show, input 1 the source of the marks, and output 0 carries the
    // result.
    ProcessorShared::CreateNamedPorts(*this, {">Image", ">Overlay"}, {"Image>"});
    VisualRepresentation().Setup(this, true);
}

bool CopyOverlayAndDisplay::ProcessCode() {
    Zel::Image* image = InputPortNumber(0)->Pop();
    Zel::Image* source = InputPortNumber(1)->Pop();
    Zel::OutputPort* out = OutputPortNumber(0);
    // When only one image arrived, that one is pushed on unchanged so it is not lost, and the
    // cycle still reports success.
    if (!image || !source) {
        if (image) out->Push(image);
        if (source) out->Push(source);
        return true;
    }
    // The shown image takes the metadata of the overlay source.
    image->MetaDataContainer().Copy(source->MetaDataContainer());
    Zel::OverlayOfAnImage& marks = image->Overlay();
    if (image->Width() == source->Width() && image->Height() == source->Height()) {
        marks.Copy(source->Overlay());
    } else {
        // Sizes differ, so only marks inside the shared rectangle are copied. For example, an
        // image of 640 x 480 and a source of 320 x 600 give w = 320 and h = 480: source marks
        // below row 480 are dropped, and image columns 320 to 639 stay clear.
        marks.Clear();
        const Zel::OverlayOfAnImage& from = source->Overlay();
        const int w = static_cast<int>(std::min(image->Width(), source->Width()));
        const int h = static_cast<int>(std::min(image->Height(), source->Height()));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (from.GetPixel(x, y)) marks.DrawPixel(x, y);
    }
    Show(*image);
    out->Push(image);
    // The shown image now belongs downstream; the source goes no further.
    DeleteImage(source);
    return true;
}

// ---------------------------------------------------------------- ContourDisplay

ContourDisplay::ContourDisplay() {
    Name() = "ContourDisplay";
    ProcessorShared::CreateNamedPorts(*this, {"Real"}, {">>"});
    VisualRepresentation().Setup(this, true);
}

bool ContourDisplay::ProcessCode() {
    Zel::RealImage* image = InputPortNumber(0)->PopImageOfType<Zel::RealImage>();
    // Only a RealImage is taken; when none is there the cycle reports false.
    if (!image) return false;
    const unsigned w = image->Width(), h = image->Height();
    // The level count is set again on every cycle, before the data.
    m_Plot.SetNumberOfContourLevel(10);
    m_Plot.SetData(w, h, Adt::Rectangle<int>(0, 0, 0, 0), image->PixelContainer().Reals());
    // The surface is resized to each image's size; if that fails nothing is drawn, but the image
    // is still passed on.
    if (m_Surface.Allocate(w, h)) {
        Zel::CanvasOnImage canvas(&m_Surface);
        // The plot draws in the canvas's colour; the surface starts black.
        canvas.SetDrawColor(Graphics2D::Color(255, 255, 255), 1);
        m_Plot.Draw(&canvas);
        // The painter shows the contour surface, not the input image.
        if (!IsRunSilent()) m_Painter.Paint(VisualRepresentation(), m_Surface);
    }
    // The real image goes on unchanged, whether or not anything was drawn.
    OutputPortNumber(0)->Push(image);
    return true;
}

// ---------------------------------------------------------------- HistogramGenerator

HistogramGenerator::HistogramGenerator() {
    Name() = "HistogramGenerator";
    Description() = "Compute Histogram of passing thru image then attach Zel::HistogramData with the image";
    // Output 0 passes the image itself and output 1 carries the bar picture.
    OutputPortNumber(0)->SetName(">>");
    OutputPortNumber(1)->SetName("HistogramImage");
    VisualRepresentation().Setup(this, false);
}

Zel::Image* HistogramGenerator::ProcessImage(Zel::Image* image) {
    auto* histogram = new Zel::HistogramData;
    // The histogram is computed into a fresh object, and the image's metadata container is then
    // handed that object.
    image->ComputeHistogram(*histogram);
    image->MetaDataContainer().Put(histogram);
    auto* plot = new Zel::RgbColorImage;
    if (!plot->Allocate(kWidth, kHeight)) {
        delete plot;
        // If the plot cannot be allocated, the histogram stays attached and no picture is
        // returned.
        return nullptr;
    }
    DrawHistogram(*plot, *histogram);
    return plot;
}

void HistogramGenerator::DrawHistogram(Zel::RgbColorImage& target, Zel::HistogramData& histogram) {
    // Rows 78 and 79 of a three-band picture belong to no band.
    ProcessorShared::DrawHistogramBands(target, histogram, m_Plot, ProcessorShared::BandRows::kWithinBand);
}

}  // namespace UtilityProcessor
