/*
 * Implements the per-pixel bodies of the type-converting filters. Each ProcessImage receives an
 * input and a result already allocated to the input's size, runs a local loop over the raw typed
 * buffers and mostly copies the input's overlay onto the result. Complex2GrayScale works in two
 * passes through the member buffer m_Magnitudes: it first computes the magnitudes and their
 * maximum, then scales them to 0..255. Real2GrayScale and Integer2GrayScale scale through
 * MathLibrary instead of a local loop.
 */
#include "Converters.h"

#include <cmath>
#include <cstring>

#include "MathLibrary.h"

namespace UtilityProcessor {

namespace {

// Element counts of the typed buffers; the filter allocated the result to the
// input's size, so the pixel counts agree.
inline unsigned Pixels(Zel::Image& image) { return image.Width() * image.Height(); }

// Uses Overlay().Copy, whereas the separators and combiners share the plane of marks.
inline void KeepMarks(Zel::Image& input, Zel::Image& result) { result.Overlay().Copy(input.Overlay()); }

// The pixel loops, over plain buffers.

// The complement of the mean: its low byte is 255 - mean.
ZEL_PIXEL_LOOP void RgbToGray(const unsigned char* __restrict in, unsigned char* __restrict out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const unsigned sum = unsigned(in[3 * i]) + in[3 * i + 1] + in[3 * i + 2];
        // For (10, 20, 30) the sum is 60 and the mean is 20, so the stored byte is 235.
        out[i] = static_cast<unsigned char>(~(sum / 3));
    }
}

ZEL_PIXEL_LOOP void RgbToIlluminance(const unsigned char* __restrict in, float* __restrict out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const double r = in[3 * i], g = in[3 * i + 1], b = in[3 * i + 2];
        // The weights sum to 1, so white maps to 0 and black to 255. Pure red (255, 0, 0) gives
        // 0.59 * 255 + 0.11 * 255 = 178.5.
        out[i] = static_cast<float>(0.3 * (255.0 - r) + 0.59 * (255.0 - g) + 0.11 * (255.0 - b));
    }
}

ZEL_PIXEL_LOOP void GrayToComplex(const unsigned char* __restrict in, float* __restrict out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = in[i];
        out[2 * i + 1] = 0.0f;
    }
}

ZEL_PIXEL_LOOP void GrayToReal(const unsigned char* __restrict in, float* __restrict out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = in[i];
}

ZEL_PIXEL_LOOP void GrayToInteger(const unsigned char* __restrict in, int* __restrict out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = in[i];
}

ZEL_PIXEL_LOOP void BinaryToGray(const unsigned char* __restrict in, unsigned char* __restrict out, size_t n) {
    // Any non-zero byte becomes 255.
    for (size_t i = 0; i < n; ++i) out[i] = in[i] < 1 ? 0 : 255;
}

// Magnitudes into magnitude (a non-finite one, which would swamp the scale,
// as 0); the largest, or 0.
ZEL_PIXEL_LOOP double Magnitudes(const float* __restrict in, double* __restrict magnitude, size_t n) {
    double maximum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double re = in[2 * i], im = in[2 * i + 1];
        const double m = std::sqrt(re * re + im * im);
        // m - m is NaN for an infinite or NaN m, and NaN compares unequal to 0, so exactly the
        // non-finite magnitudes become 0.
        const double kept = m - m == 0.0 ? m : 0.0;
        magnitude[i] = kept;
        maximum = kept > maximum ? kept : maximum;
    }
    return maximum;
}

ZEL_PIXEL_LOOP void ScaleMagnitudes(const double* __restrict magnitude, unsigned char* __restrict out, size_t n,
                                    double minimum, double scale) {
    // scale is 255 / (maximum - minimum), so the largest magnitude maps to 255 and the cast
    // truncates. With maximum 10, a magnitude of 5 gives 127.5 and stores 127.
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(static_cast<int>((magnitude[i] - minimum) * scale));
}

// In single precision, as OpenCV's magnitude: the result is a float anyway,
// and double square roots would cost three times as much.
ZEL_PIXEL_LOOP void ComplexToReal(const float* __restrict in, float* __restrict out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const float re = in[2 * i], im = in[2 * i + 1];
        out[i] = std::sqrt(re * re + im * im);
    }
}

}  // namespace

void Rgb2GrayScale::ProcessImage(Zel::RgbColorImage* input, Zel::GrayScaleImage* result) {
    RgbToGray(input->PixelContainer().Bytes(), result->PixelContainer().Bytes(), Pixels(*input));
    KeepMarks(*input, *result);
}

void Rgb2Illuminance::ProcessImage(Zel::RgbColorImage* input, Zel::RealImage* result) {
    RgbToIlluminance(input->PixelContainer().Bytes(), result->PixelContainer().Reals(), Pixels(*input));
    KeepMarks(*input, *result);
}

void GrayScale2Complex::ProcessImage(Zel::GrayScaleImage* input, Zel::ComplexImage* result) {
    GrayToComplex(input->PixelContainer().Bytes(), result->PixelContainer().Reals(), Pixels(*input));
    KeepMarks(*input, *result);
}

void GrayScale2Real::ProcessImage(Zel::GrayScaleImage* input, Zel::RealImage* result) {
    GrayToReal(input->PixelContainer().Bytes(), result->PixelContainer().Reals(), Pixels(*input));
    KeepMarks(*input, *result);
}

void GrayScale2Integer::ProcessImage(Zel::GrayScaleImage* input, Zel::IntegerImage* result) {
    GrayToInteger(input->PixelContainer().Bytes(), result->PixelContainer().Ints(), Pixels(*input));
    KeepMarks(*input, *result);
}

void Binary2GrayScale::ProcessImage(Zel::BinaryImage* input, Zel::GrayScaleImage* result) {
    BinaryToGray(input->PixelContainer().Bytes(), result->PixelContainer().Bytes(), Pixels(*input));
    KeepMarks(*input, *result);
}

void Complex2GrayScale::ProcessImage(Zel::ComplexImage* input, Zel::GrayScaleImage* result) {
    const unsigned n = Pixels(*input);
    // m_Magnitudes persists between calls and is only resized, so repeated images of one size
    // reuse its storage.
    m_Magnitudes.resize(n);
    // Both ends start at 0: the smallest stays 0, the largest ends as the
    // largest magnitude. An all-zero image keeps its zeros.
    const double minimum = 0.0;
    const double maximum = Magnitudes(input->PixelContainer().Reals(), m_Magnitudes.data(), n);
    // maximum is 0 when every magnitude is zero or non-finite; the result is then cleared directly
    // instead of dividing by zero. The n > 0 test skips memset for an empty image.
    if (maximum > minimum)
        ScaleMagnitudes(m_Magnitudes.data(), result->PixelContainer().Bytes(), n, minimum, 255.0 / (maximum - minimum));
    else if (n > 0)
        std::memset(result->PixelContainer().Bytes(), 0, n);
    KeepMarks(*input, *result);
}

void Real2GrayScale::ProcessImage(Zel::RealImage* input, Zel::GrayScaleImage* result) {
    // The mapping to 0..255 is done by MathLibrary::ScaleVectorOutOfPlace over the images'
    // vectors.
    MathLibrary::ScaleVectorOutOfPlace(input->Vector(), result->Vector(), 0, 255);
}

void Integer2GrayScale::ProcessImage(Zel::IntegerImage* input, Zel::GrayScaleImage* result) {
    MathLibrary::ScaleVectorOutOfPlace(input->Vector(), result->Vector(), 0, 255);
}

void Complex2Real::ProcessImage(Zel::ComplexImage* input, Zel::RealImage* result) {
    // Single-precision magnitudes: for (3, 4) the stored value is 5.
    ComplexToReal(input->PixelContainer().Reals(), result->PixelContainer().Reals(), Pixels(*input));
    KeepMarks(*input, *result);
}

}  // namespace UtilityProcessor
