// Geometric processors: they move pixels without changing their values.
// VerticallyFlip, HorizontallyFlip and Zoom change each image in place;
// Rotate90Degree (a transpose), Resize and Rescale pass the input on their
// first output and a new image on their second.
//
// Promises: every image kind is handled, the core's through its typed
// buffers, plug-in kinds through the pixel cursor. Resize and Rescale sample
// exactly as Zel::Image::Resize. A new size with a side of 0, the input's own
// size, or one past the core's pixel cap gives a copy of the input; the last
// is traced. Zoom, Resize and Rescale are configured
// through "ParametersEnterDialog" and save their settings in the pipeline
// file; values typed or read from a file never make a negative size.
//
// Ownership: as the family bases.
// Threads: ProcessImage runs on the processor's own thread; construction,
// configuration and persistence on the editing thread while the processor is
// stopped. Zoom and Rescale store what they work out per image (Zoom's
// centre and factor, Rescale's new size) in their fields.
#pragma once

#include <string>

#include "ProcessorFamilies.h"

namespace GeometricImageProcessor {

class VerticallyFlip : public Zel::InPlaceProcessor {
public:
    VerticallyFlip();
    Zel::Processor* New() override { return new VerticallyFlip; }
    void ProcessImage(Zel::Image* image) override;
};

class HorizontallyFlip : public Zel::InPlaceProcessor {
public:
    HorizontallyFlip();
    Zel::Processor* New() override { return new HorizontallyFlip; }
    void ProcessImage(Zel::Image* image) override;
};

class Rotate90Degree : public Zel::OutOfPlaceProcessor {
public:
    Rotate90Degree();
    Zel::Processor* New() override { return new Rotate90Degree; }
    Zel::Image* ProcessImage(Zel::Image* image) override;
};

class Zoom : public Zel::InPlaceProcessor {
public:
    Zoom();
    Zel::Processor* New() override { return new Zoom; }
    void ProcessImage(Zel::Image* image) override;
    bool IsConfigurable() override { return true; }
    bool ConfigureSelf() override;
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;

private:
    int m_iCenterX = 0;
    int m_iCenterY = 0;
    double m_dZoomFactor = 2.0;
};

class Resize : public Zel::OutOfPlaceProcessor {
public:
    Resize();
    Zel::Processor* New() override { return new Resize; }
    Zel::Image* ProcessImage(Zel::Image* image) override;
    bool IsConfigurable() override { return true; }
    bool ConfigureSelf() override;
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;

private:
    void ShowCaption();

    int m_iNewWidth = 80;
    int m_iNewHeight = 80;
    std::string m_strRefused;  // the last size refused as too large, traced once
};

class Rescale : public Zel::OutOfPlaceProcessor {
public:
    Rescale();
    Zel::Processor* New() override { return new Rescale; }
    Zel::Image* ProcessImage(Zel::Image* image) override;
    bool IsConfigurable() override { return true; }
    bool ConfigureSelf() override;
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;

private:
    void ShowCaption();

    float m_fScale = 1.5f;
    int m_iNewWidth = 0;
    int m_iNewHeight = 0;
    std::string m_strRefused;
};

}  // namespace GeometricImageProcessor
