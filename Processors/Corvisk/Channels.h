// The channel, colour-space, overlay and matrix-file processors of Corvisk:
// RgbSeparator and RgbCombiner split an RGB image into three gray images and
// join them again; ComplexSeparator and ComplexCombiner do the same for the
// real and imaginary parts of a complex image; Rgb2His and Rgb2Chromatic
// compute two colour-space decompositions into real images;
// ConvertOverlayToImage turns an image's marks into a binary image; and
// WriteImageAsMatrixFile dumps each passing image as the text file
// "Image.Data".
//
// Promises: results are new images of the input's size, computed over the
// typed buffers; separators and combiners carry the overlay of the (first)
// input over, sharing its plane of marks until one of them changes it. Inputs of the wrong kind are deleted without a trace (the
// combiners delete the whole cycle's inputs, also when the pixel counts
// differ), or, at Rgb2His and Rgb2Chromatic, discarded by the typed pop.
// "Image.Data" is replaced whole: written beside it and renamed into place,
// numbers in the C locale; a file that cannot be written is traced and the
// image passes all the same.
//
// Ownership: every input is deleted or passed on; results are pushed.
//
// Threads: ProcessCode and ProcessImage run on the processor's own thread;
// construction on the editing thread.
#pragma once

#include "ProcessorFamilies.h"

namespace UtilityProcessor {

#define CORVISK_PROCESSOR(Class)                               \
    class Class : public Zel::Processor {                      \
    public:                                                    \
        Class();                                               \
        Zel::Processor* New() override { return new Class; }   \
        bool ProcessCode() override;                           \
    }

class RgbSeparator : public Zel::Processor {
public:
    RgbSeparator();
    Zel::Processor* New() override { return new RgbSeparator; }
    bool ProcessCode() override;
    // Three new gray images of rgb's channels, with its marks; false (and
    // none) when they cannot be had.
    static bool Separate(Zel::RgbColorImage& rgb, Zel::GrayScaleImage* (&parts)[3]);
};

class RgbCombiner : public Zel::Processor {
public:
    RgbCombiner();
    Zel::Processor* New() override { return new RgbCombiner; }
    bool ProcessCode() override;
    // A new RGB image in red's layout with red's marks; null when the pixel
    // counts differ or it cannot be had.
    static Zel::RgbColorImage* Combine(Zel::GrayScaleImage& red, Zel::GrayScaleImage& green, Zel::GrayScaleImage& blue);
};

class ComplexSeparator : public Zel::Processor {
public:
    ComplexSeparator();
    Zel::Processor* New() override { return new ComplexSeparator; }
    bool ProcessCode() override;
    // Two new real images of complex's real and imaginary parts, with its
    // marks; false (and none) when they cannot be had.
    static bool Separate(Zel::ComplexImage& complex, Zel::RealImage* (&parts)[2]);
};

class ComplexCombiner : public Zel::Processor {
public:
    ComplexCombiner();
    Zel::Processor* New() override { return new ComplexCombiner; }
    bool ProcessCode() override;
    // A new complex image in re's layout with re's marks; null when the
    // pixel counts differ or it cannot be had.
    static Zel::ComplexImage* Combine(Zel::RealImage& re, Zel::RealImage& im);
};

// H = acos(...) on the raw channel values, I = (r + g + b) / 3,
// S = 1 - 3 min(r, g, b).
CORVISK_PROCESSOR(Rgb2His);
// a = r / (r + g + b + 1), b = g / (r + g + b + 1).
CORVISK_PROCESSOR(Rgb2Chromatic);

#undef CORVISK_PROCESSOR

class ConvertOverlayToImage : public Zel::Processor {
public:
    ConvertOverlayToImage();
    Zel::Processor* New() override { return new ConvertOverlayToImage; }
    bool ProcessCode() override;
    // A new binary image of image's size, 1 where image is marked; null when
    // it cannot be had.
    static Zel::BinaryImage* MarksOf(Zel::Image& image);
};

class WriteImageAsMatrixFile : public Zel::InPlaceProcessor {
public:
    static constexpr const char* kFileName = "Image.Data";

    WriteImageAsMatrixFile();
    Zel::Processor* New() override { return new WriteImageAsMatrixFile; }
    // A line per row, each pixel's channel 0 and a blank ("%.4f" for real
    // pixels, the real part of complex ones; "%d" for every other kind).
    void ProcessImage(Zel::Image* image) override;
};

}  // namespace UtilityProcessor
