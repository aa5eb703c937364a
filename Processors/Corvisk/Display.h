// The processors of Corvisk that show what passes inside their own boxes:
// the image itself (DisplayImageAndPassItThrough, DisplayImageAndDestroyIt),
// an image with the overlay of another (CopyOverlayAndDisplay), the contour
// lines of a real image (ContourDisplay), and the histogram they attach as
// a bar picture (HistogramGenerator).
//
// Promises: a display paints each image into its view area, inset by 2
// pixels, stretched or at its own size, unless the processor runs silent;
// a redraw of the box shows the last picture again, also after the run.
// Stretching is saved as "StretchBLT" 1 or 0, and a file without it
// stretches. A refused canvas costs one picture and a trace.
//
// Ownership: each display owns its painter and its last picture; it never
// keeps an image. ContourDisplay owns its drawing surface.
//
// Threads: painting runs on the processor's thread, redraws on the editing
// thread at the same time; the painter keeps them apart (see
// ProcessorPainter.h). Configuration and persistence belong to the editing
// thread while the processor is stopped.
#pragma once

#include "GraphPlotting.h"
#include "Image.h"
#include "ProcessorFamilies.h"
#include "ProcessorPainter.h"

namespace UtilityProcessor {

// The core's painter under Corvisk's name: its lock failure traces
// "Corvisk::ImagePainter::Paint fail to lock canvas".
class ImagePainter {
public:
    ImagePainter();

    void Paint(Zel::VisualRepresentationOfProcessor& box, Zel::Image& image) { m_Painter.Paint(box, image); }
    void RePaint(Graphics2D::Canvas& canvas, Adt::Rectangle<int>& view) { m_Painter.RePaint(canvas, view); }
    bool ShowConfigDialog(int number) { return m_Painter.ShowConfigDialog(number); }
    void WriteSelf(StorageLibrary::ArchiveWriter& ar) { m_Painter.WriteSelf(ar); }
    // "StretchBLT" 1, or none at all, stretches.
    void ReadSelf(StorageLibrary::ArchiveReader& ar);

    bool IsStretch() const { return m_Painter.IsStretch(); }
    void SetStretch(bool stretch) { m_Painter.SetStretch(stretch); }
    bool HasPicture() { return m_Painter.HasFrame(); }
    // The last picture; on the editing thread while the processor is stopped.
    Graphics2D::Bitmap& Picture() { return m_Painter.Frame(); }

private:
    Zel::VisualAreaOfProcessorPainter m_Painter;
};

// What the three configurable displays share: the painter's dialog, its
// setting saved before the base's, and the last picture on every redraw.
template <class Base>
class PaintingProcessor : public Base {
public:
    bool ConfigureSelf() override { return m_Painter.ShowConfigDialog(this->Id()); }
    bool IsConfigurable() override { return true; }
    bool CanRunRemotely() override { return false; }
    void DrawSelf(Graphics2D::Canvas& canvas, Adt::Rectangle<int>& view) override { m_Painter.RePaint(canvas, view); }
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override {
        m_Painter.WriteSelf(ar);
        return Base::WriteSelf(ar);
    }
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override {
        m_Painter.ReadSelf(ar);
        return Base::ReadSelf(ar);
    }
    ImagePainter& Painter() { return m_Painter; }

protected:
    // Paints image unless the processor runs silent.
    void Show(Zel::Image& image) {
        if (!this->IsRunSilent()) m_Painter.Paint(this->VisualRepresentation(), image);
    }

    ImagePainter m_Painter;
};

class DisplayImageAndPassItThrough : public PaintingProcessor<Zel::InPlaceProcessor> {
public:
    DisplayImageAndPassItThrough();
    Zel::Processor* New() override { return new DisplayImageAndPassItThrough; }
    void ProcessImage(Zel::Image* image) override;
};

class DisplayImageAndDestroyIt : public PaintingProcessor<Zel::ImageConsumer> {
public:
    DisplayImageAndDestroyIt();
    Zel::Processor* New() override { return new DisplayImageAndDestroyIt; }
    void Consume(Zel::Image* image) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;
};

// The image of ">Image" with the metadata and overlay marks of the image of
// ">Overlay" (marks only where both images have pixels when their sizes
// differ), shown and passed on; the overlay source is deleted.
class CopyOverlayAndDisplay : public PaintingProcessor<Zel::Processor> {
public:
    CopyOverlayAndDisplay();
    Zel::Processor* New() override { return new CopyOverlayAndDisplay; }
    bool ProcessCode() override;
};

// Draws the contour lines of each real image (11 levels, in white) on a
// black surface of its size, shows that and passes the image on unchanged.
class ContourDisplay : public Zel::Processor {
public:
    ContourDisplay();
    Zel::Processor* New() override { return new ContourDisplay; }
    bool ProcessCode() override;
    void DrawSelf(Graphics2D::Canvas& canvas, Adt::Rectangle<int>& view) override { m_Painter.RePaint(canvas, view); }
    ImagePainter& Painter() { return m_Painter; }

private:
    GraphPlotting::ContourPlot m_Plot;
    Zel::RgbColorImage m_Surface;
    ImagePainter m_Painter;
};

// Attaches the histogram of each image to it (replacing an earlier one),
// passes it on ">>" and a 256 x 80 bar picture of it on "HistogramImage".
class HistogramGenerator : public Zel::OutOfPlaceProcessor {
public:
    static constexpr unsigned kWidth = 256, kHeight = 80;

    HistogramGenerator();
    Zel::Processor* New() override { return new HistogramGenerator; }
    Zel::Image* ProcessImage(Zel::Image* image) override;
    // Channel i in band i of target, or one chart over all of it.
    void DrawHistogram(Zel::RgbColorImage& target, Zel::HistogramData& histogram);

private:
    GraphPlotting::SimpleBar m_Plot;
};

}  // namespace UtilityProcessor
