#include "Converters.h"

#include <cmath>

namespace UtilityProcessor {

namespace {

// Element counts of the typed buffers; the filter allocated the result to the
// input's size, so the pixel counts agree.
inline unsigned Pixels(Zel::Image& image) { return image.Width() * image.Height(); }

inline void KeepMarks(Zel::Image& input, Zel::Image& result) { result.Overlay().Copy(input.Overlay()); }

}  // namespace

void Rgb2GrayScale::ProcessImage(Zel::RgbColorImage* input, Zel::GrayScaleImage* result) {
    const unsigned n = Pixels(*input);
    const unsigned char* __restrict in = input->PixelContainer().Bytes();
    unsigned char* __restrict out = result->PixelContainer().Bytes();
    // The complement of the mean: its low byte is 255 - mean.
    for (unsigned i = 0; i < n; ++i) {
        const unsigned sum = unsigned(in[3 * i]) + in[3 * i + 1] + in[3 * i + 2];
        out[i] = static_cast<unsigned char>(~(sum / 3));
    }
    KeepMarks(*input, *result);
}

void Rgb2Illuminance::ProcessImage(Zel::RgbColorImage* input, Zel::RealImage* result) {
    const unsigned n = Pixels(*input);
    const unsigned char* __restrict in = input->PixelContainer().Bytes();
    float* __restrict out = result->PixelContainer().Reals();
    for (unsigned i = 0; i < n; ++i) {
        const double r = in[3 * i], g = in[3 * i + 1], b = in[3 * i + 2];
        out[i] = static_cast<float>(0.3 * (255.0 - r) + 0.59 * (255.0 - g) + 0.11 * (255.0 - b));
    }
    KeepMarks(*input, *result);
}

void GrayScale2Complex::ProcessImage(Zel::GrayScaleImage* input, Zel::ComplexImage* result) {
    const unsigned n = Pixels(*input);
    const unsigned char* __restrict in = input->PixelContainer().Bytes();
    float* __restrict out = result->PixelContainer().Reals();
    for (unsigned i = 0; i < n; ++i) {
        out[2 * i] = in[i];
        out[2 * i + 1] = 0.0f;
    }
    KeepMarks(*input, *result);
}

void GrayScale2Real::ProcessImage(Zel::GrayScaleImage* input, Zel::RealImage* result) {
    const unsigned n = Pixels(*input);
    const unsigned char* __restrict in = input->PixelContainer().Bytes();
    float* __restrict out = result->PixelContainer().Reals();
    for (unsigned i = 0; i < n; ++i) out[i] = in[i];
    KeepMarks(*input, *result);
}

void GrayScale2Integer::ProcessImage(Zel::GrayScaleImage* input, Zel::IntegerImage* result) {
    const unsigned n = Pixels(*input);
    const unsigned char* __restrict in = input->PixelContainer().Bytes();
    int* __restrict out = result->PixelContainer().Ints();
    for (unsigned i = 0; i < n; ++i) out[i] = in[i];
    KeepMarks(*input, *result);
}

void Binary2GrayScale::ProcessImage(Zel::BinaryImage* input, Zel::GrayScaleImage* result) {
    const unsigned n = Pixels(*input);
    const unsigned char* __restrict in = input->PixelContainer().Bytes();
    unsigned char* __restrict out = result->PixelContainer().Bytes();
    for (unsigned i = 0; i < n; ++i) out[i] = in[i] < 1 ? 0 : 255;
    KeepMarks(*input, *result);
}

void Complex2GrayScale::ProcessImage(Zel::ComplexImage* input, Zel::GrayScaleImage* result) {
    const unsigned n = Pixels(*input);
    const float* __restrict in = input->PixelContainer().Reals();
    unsigned char* __restrict out = result->PixelContainer().Bytes();
    m_Magnitudes.resize(n);
    double* __restrict magnitude = m_Magnitudes.data();
    // Both ends start at 0: the smallest stays 0, the largest ends as the
    // largest magnitude.
    const double minimum = 0.0;
    double maximum = 0.0;
    for (unsigned i = 0; i < n; ++i) {
        const double re = in[2 * i], im = in[2 * i + 1];
        const double m = std::sqrt(re * re + im * im);
        // A non-finite magnitude would swamp the scale: it shows as 0.
        magnitude[i] = m - m == 0.0 ? m : 0.0;
        maximum = magnitude[i] > maximum ? magnitude[i] : maximum;
    }
    // An all-zero image keeps its zeros.
    if (maximum > minimum) {
        const double scale = 255.0 / (maximum - minimum);
        for (unsigned i = 0; i < n; ++i)
            out[i] = static_cast<unsigned char>(static_cast<int>((magnitude[i] - minimum) * scale));
    }
    KeepMarks(*input, *result);
}

void Real2GrayScale::ProcessImage(Zel::RealImage* input, Zel::GrayScaleImage* result) {
    MathLibrary::ScaleVectorOutOfPlace(input->Vector(), result->Vector(), 0, 255);
}

void Integer2GrayScale::ProcessImage(Zel::IntegerImage* input, Zel::GrayScaleImage* result) {
    MathLibrary::ScaleVectorOutOfPlace(input->Vector(), result->Vector(), 0, 255);
}

void Complex2Real::ProcessImage(Zel::ComplexImage* input, Zel::RealImage* result) {
    const unsigned n = Pixels(*input);
    const float* __restrict in = input->PixelContainer().Reals();
    float* __restrict out = result->PixelContainer().Reals();
    for (unsigned i = 0; i < n; ++i) {
        const double re = in[2 * i], im = in[2 * i + 1];
        out[i] = static_cast<float>(std::sqrt(re * re + im * im));
    }
    KeepMarks(*input, *result);
}

}  // namespace UtilityProcessor
