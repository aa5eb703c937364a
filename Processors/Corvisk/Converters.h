// The kind converters of Corvisk: filters that turn each image of one core
// kind into a new image of another, pixel by pixel, so that processors that
// take one kind only can be chained.
//
// Promises: Zel::Filter pops, checks the kind, allocates the result (of the
// input's size) and pushes; a converter writes every result pixel in index
// order over the typed buffers, so the result is taken uncleared, except for
// Real2GrayScale and Integer2GrayScale, which leave a flat image's result as
// allocated (zeroed); all but these two copy the input's overlay marks.
// Images of another kind pass unchanged. Non-finite real values never reach
// a gray result: they give 0 and stay out of the scaling range.
//
// Ownership: as Zel::Filter; Complex2GrayScale keeps a scratch row of
// magnitudes for as long as it lives.
//
// Threads: ProcessImage runs on the processor's own thread; construction and
// ConfigureSelf (which blocks on the "Select Filter Method" dialog) on the
// editing thread while the processor is stopped.
#pragma once

#include <vector>

#include "FilterMethodDialog.h"
#include "Image.h"
#include "ProcessorFamilies.h"

namespace UtilityProcessor {

// A filter that can be switched between in place and out of place by the
// user. Its ports are named after the kinds: in place the result leaves on
// output 0; out of place output 0 (">>") carries the input unchanged and
// output 1 the result.
template <class In, class Out>
class ImageTypeConverter : public Zel::Filter<In, Out> {
public:
    ImageTypeConverter(const char* name, const char* inputPort, const char* resultPort)
        : Zel::Filter<In, Out>(true), m_szResultPort(resultPort) {
        this->Name() = name;
        this->InputPortNumber(0)->SetName(inputPort);
        NameOutputs();
    }

    bool IsConfigurable() override { return true; }
    bool WritesEveryPixel() const override { return true; }

    // The ports are named for the current mode whatever the answer.
    bool ConfigureSelf() override {
        bool inPlace = this->IsInPlace();
        if (ProcessorShared::AskFilterMethod(this->Id(), inPlace, inPlace)) this->Create(inPlace);
        NameOutputs();
        return true;
    }

private:
    void NameOutputs() {
        if (this->IsInPlace() || this->NumberOfOutput() < 2) {
            this->OutputPortNumber(0)->SetName(m_szResultPort);
        } else {
            this->OutputPortNumber(0)->SetName(">>");
            this->OutputPortNumber(1)->SetName(m_szResultPort);
        }
    }

    const char* m_szResultPort;
};

#define CORVISK_CONVERTER(Class, In, Out, inputPort, resultPort, everyPixel)             \
    class Class : public ImageTypeConverter<Zel::In, Zel::Out> {                         \
    public:                                                                              \
        Class() : ImageTypeConverter<Zel::In, Zel::Out>(#Class, inputPort, resultPort) {} \
        Zel::Processor* New() override { return new Class; }                             \
        void ProcessImage(Zel::In* input, Zel::Out* result) override;                    \
        bool WritesEveryPixel() const override { return everyPixel; }                    \
    }

// 255 - floor((r + g + b) / 3)
CORVISK_CONVERTER(Rgb2GrayScale, RgbColorImage, GrayScaleImage, "rgb", "grayscale", true);
// 0.3 (255 - r) + 0.59 (255 - g) + 0.11 (255 - b)
CORVISK_CONVERTER(Rgb2Illuminance, RgbColorImage, RealImage, "rgb", "real", true);
// v + 0i
CORVISK_CONVERTER(GrayScale2Complex, GrayScaleImage, ComplexImage, "grayscale", "complex", true);
CORVISK_CONVERTER(GrayScale2Real, GrayScaleImage, RealImage, "grayscale", "real", true);
CORVISK_CONVERTER(GrayScale2Integer, GrayScaleImage, IntegerImage, "grayscale", "int", true);
// 0 when v < 1, else 255
CORVISK_CONVERTER(Binary2GrayScale, BinaryImage, GrayScaleImage, "binary", "grayscale", true);
// min..max onto 0..255, non-finite values 0 (a flat image gives zeros)
CORVISK_CONVERTER(Real2GrayScale, RealImage, GrayScaleImage, "real", "grayscale", false);
CORVISK_CONVERTER(Integer2GrayScale, IntegerImage, GrayScaleImage, "integer", "grayscale", false);
// sqrt(re^2 + im^2)
CORVISK_CONVERTER(Complex2Real, ComplexImage, RealImage, "complex", "real", true);

#undef CORVISK_CONVERTER

// Magnitudes scaled so that the largest becomes 255 (truncated, so rounding
// may leave it at 254); an all-zero image gives zeros.
class Complex2GrayScale : public ImageTypeConverter<Zel::ComplexImage, Zel::GrayScaleImage> {
public:
    Complex2GrayScale() : ImageTypeConverter("Complex2GrayScale", "complex", "grayscale") {}
    Zel::Processor* New() override { return new Complex2GrayScale; }
    void ProcessImage(Zel::ComplexImage* input, Zel::GrayScaleImage* result) override;

private:
    std::vector<double> m_Magnitudes;
};

}  // namespace UtilityProcessor
