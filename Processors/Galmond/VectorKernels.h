// The pixel work of the vector and neighbourhood operators on plain
// row-major buffers, shared by the processors, the tests and the benchmarks.
//
// Promises: the smoothing writes only inside its two-pixel border (callers
// hand in zeroed results, images under 5 pixels wide or high get nothing);
// the 3 x 3 reducers read 0 outside the image and give, pixel for pixel,
// what the processors' ProcessNeightbor gives for the nine values taken row
// by row from the top-left. Indices are signed and bounded.
//
// Threads: plain functions without state; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VectorOperatorProcessor {

// (h + v) / 8 of the two 1-4-6-4-1 passes, inside a 2-pixel border.
void DoSmooth(const std::uint8_t* gray, int* result, int width, int height);

// The summed-area image of channel 0 (stride elements per pixel) in single
// precision.
void IntegralOf(const std::uint8_t* pixels, std::size_t stride, int width, int height, float* result);
void IntegralOf(const int* pixels, std::size_t stride, int width, int height, float* result);
void IntegralOf(const float* pixels, std::size_t stride, int width, int height, float* result);

enum class Reduction { eMean, eMedian, eSum, eMax, eMin };

// The reduction of every pixel's 3 x 3 neighbourhood of channel 0 (stride
// elements per pixel) into result.
void Reduce3x3(Reduction reduction, const std::uint8_t* pixels, std::size_t stride, int width, int height,
               float* result);
void Reduce3x3(Reduction reduction, const int* pixels, std::size_t stride, int width, int height, float* result);
void Reduce3x3(Reduction reduction, const float* pixels, std::size_t stride, int width, int height, float* result);

}  // namespace VectorOperatorProcessor
