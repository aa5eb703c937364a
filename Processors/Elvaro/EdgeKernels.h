// The pixel work of the edge detectors, on plain row-major buffers (p(x, y)
// at y * width + x), so the processors, the tests and the benchmarks share
// one copy of each loop.
//
// Promises: every kernel writes only the pixels its rule names and leaves
// the rest of the result as it found it (callers hand in zeroed results).
// Images under 3 pixels wide or high get nothing written. Indices are
// signed and bounded, so no size reads outside the buffers. A method outside
// 0..3 writes nothing.
//
// Threads: plain functions without state; any thread.
#pragma once

#include <cstdint>

namespace EdgeDetectorProcessor {

// Operator methods: 0 finite, 1 Roberts, 2 Sobel, 3 Cubic.
enum GradientMethod { eFinite = 0, eRoberts = 1, eSobel = 2, eCubic = 3 };
constexpr int kNumberOfGradientMethods = 4;

// Interior pixels of the x or y component of the method's operator, in
// integers (divisions truncate toward zero).
void GradientXOf(const std::uint8_t* gray, int width, int height, int method, int* gx);
void GradientYOf(const std::uint8_t* gray, int width, int height, int method, int* gy);
// Interior pixels of sqrt(gx^2 + gy^2), formed in double precision.
void GradientEdgeOf(const std::uint8_t* gray, int width, int height, int method, float* edge);
// Interior pixels of both components, as reals.
void GradientComponentsOf(const std::uint8_t* gray, int width, int height, int method, float* gx, float* gy);

// |4 centre - the four linear neighbours|, saturated to 255, over rows 1 to
// height - 2, every column (the edge columns take their left or right
// neighbour from the row around).
void LaplaceOf(const std::uint8_t* gray, int width, int height, std::uint8_t* result);

// Undivided Sobel dx, dy and (|dx| + |dy|) / 3 over the same linear range as
// LaplaceOf; the two neighbours that fall outside the image read 0.
void Sobel3x3Of(const std::uint8_t* gray, int width, int height, int* dx, int* dy, float* magnitude);

// The second derivative along the gradient (edge) and the gradient
// magnitude (gradient) at interior pixels, in single precision; then the
// edge result's border copies its inner neighbours (both sides at least 2).
void CannyOf(const std::uint8_t* gray, int width, int height, float* edge, float* gradient);

// Marks (1) the pixel nearer to zero of every sign change of f, keeping
// only marks whose g is at least 10 and at least the 3 x 3 mean of g.
void ZeroCrossingOf(const float* f, const float* g, int width, int height, std::uint8_t* marks);

}  // namespace EdgeDetectorProcessor
