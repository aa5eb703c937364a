/*
 * Builds a line-vote accumulator from a binary image and runs a Haar wavelet in place over real
 * images. HoughTransform lets each set pixel vote, in each of 360 angle rows, for the column of
 * its rounded signed distance from the image centre. It then copies the counts, capped at 255,
 * into a new gray image and labels the strongest angle. HaarWavelet pops a real image, transforms
 * its matrix along rows and then columns in its subclass's direction, and pushes the same image
 * on.
 */
#include "HoughAndWavelet.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Debug.h"
#include "Image.h"
#include "Port.h"

namespace ImageTransformProcessor {

HoughTransform::HoughTransform() {
    Name() = "HoughTransform";
    InputPortNumber(0)->SetName("binary");
    OutputPortNumber(0)->SetName(">>");
    OutputPortNumber(1)->SetName("grayscale");
    VisualRepresentation().Setup(this, false);
}

Zel::Image* HoughTransform::ProcessImage(Zel::Image* image) {
    auto* binary = dynamic_cast<Zel::BinaryImage*>(image);
    if (!binary) {
        Debug::Trace("HoughTransform::ProcessImage(Zel::Image* pImageIn) pImageIn is not Zel::BinaryImage");
        auto* small = new Zel::GrayScaleImage;
        small->Allocate(5, 5);
        return small;
    }
    const int w = static_cast<int>(binary->Width()), h = static_cast<int>(binary->Height());
    const int cx = w / 2, cy = h / 2;
    // Example: 640 x 480 gives sqrt((230400 + 409600) / 2) = 565.7, so rmax = 565 and there are
    // 1131 columns for distances -565 to 565.
    const int rmax = static_cast<int>(std::sqrt((static_cast<double>(h) * h + static_cast<double>(w) * w) * 0.5));
    const int columns = 2 * rmax + 1;
    auto* accumulator = new Zel::GrayScaleImage;
    // Every pixel takes its count below.
    if (!accumulator->AllocateForOverwrite(static_cast<unsigned>(columns), 360, false)) {
        // If allocation fails, the accumulator is freed and no image is returned.
        delete accumulator;
        return nullptr;
    }
    // Votes are counted in ints: a long line would wrap a byte counter.
    std::vector<int> votes(static_cast<size_t>(columns) * 360, 0);
    const MathLibrary::TrigonometryTable& trig = MathLibrary::TrigTable();
    // The table is copied once into local arrays, which the per-pixel loop then indexes directly.
    double cosines[360], sines[360];
    for (unsigned t = 0; t < 360; ++t) {
        cosines[t] = trig.Cos(t);
        sines[t] = trig.Sin(t);
    }
    const unsigned char* pixels = binary->PixelContainer().Bytes();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (pixels[static_cast<size_t>(y) * w + x] == 0) continue;
            const double dy = y - cy, dx = x - cx;
            for (int t = 0; t < 360; ++t) {
                // Rounded, not truncated: truncation folds every |d| < 1 into
                // one column, so a line voted as strongly a degree off.
                const int column = static_cast<int>(std::lround(dy * sines[t] + dx * cosines[t])) + rmax;
                if (column >= 0 && column < columns) ++votes[static_cast<size_t>(t) * columns + column];
            }
        }
    }
    unsigned char* out = accumulator->PixelContainer().Bytes();
    int best = 0, angle = 0;
    for (int t = 0; t < 360; ++t) {
        for (int c = 0; c < columns; ++c) {
            const int count = votes[static_cast<size_t>(t) * columns + c];
            out[static_cast<size_t>(t) * columns + c] = static_cast<unsigned char>(std::min(count, 255));
            // The comparison is strictly greater, so ties keep the earliest row and column, and an
            // image with no set pixels reports theta 0.
            if (count > best) {
                best = count;
                angle = t;
            }
        }
    }
    const std::string text = "theta " + std::to_string(angle);
    accumulator->Overlay().DrawText(0, 0, text.c_str());
    return accumulator;
}

HaarWavelet::HaarWavelet(const char* name, MathLibrary::TransformDirection direction) : m_Direction(direction) {
    Name() = name;
    Create(1, 1, true);
    InputPortNumber(0)->SetName("Real");
    OutputPortNumber(0)->SetName(">>");
}

// A missing or wrong-kind input returns true with nothing pushed. Otherwise the same image object
// is changed in place and sent on.
bool HaarWavelet::ProcessCode() {
    Zel::RealImage* image = InputPortNumber(0)->PopImageOfType<Zel::RealImage>();
    if (!image) return true;
    MathLibrary::Matrix<float>& matrix = image->Matrix();
    m_Transform.RunOnRows(matrix, m_Direction);
    m_Transform.RunOnColumns(matrix, m_Direction);
    OutputPortNumber(0)->Push(image);
    return true;
}

}  // namespace ImageTransformProcessor
