// The same random picture as a Mat and as a Zel image, for benchmarks that
// run a processor and its OpenCV peer on one input.
#pragma once

#include <cstdint>
#include <cstring>

#include <opencv2/core.hpp>

#include "Image.h"

namespace ZelBench {

// A rows x cols Mat of type with uniform values in [low, high) from seed.
inline cv::Mat RandomMat(int rows, int cols, int type, double low, double high, std::uint64_t seed) {
    cv::Mat mat(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(mat, cv::RNG::UNIFORM, low, high);
    return mat;
}

// Allocates image to the Mat's size and copies its elements in: the Mat's
// type must be the image kind's storage (CV_8UC1 gray, CV_8UC3 RGB, ...).
inline void CopyMatInto(const cv::Mat& mat, Zel::Image& image) {
    image.Allocate(static_cast<unsigned>(mat.cols), static_cast<unsigned>(mat.rows));
    std::memcpy(image.PixelContainer().MemoryPointer(), mat.data, mat.total() * mat.elemSize());
}

}  // namespace ZelBench
