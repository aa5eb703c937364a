// OpenCV views of the core's images for tests that compare against OpenCV:
// random gray images and matrices sharing an image's pixels. Header only; a
// test that includes it links OpenCV itself.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "Image.h"

namespace OpenCvImages {

// A w x h gray image of uniform random bytes, the same for the same seed.
inline cv::Mat RandomGray(int w, int h, std::uint64_t seed) {
    cv::Mat m(h, w, CV_8UC1);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

// A new gray image holding a copy of an 8-bit single-channel matrix.
inline std::unique_ptr<Zel::GrayScaleImage> GrayOf(const cv::Mat& m) {
    auto image = std::make_unique<Zel::GrayScaleImage>();
    EXPECT_TRUE(image->Allocate(unsigned(m.cols), unsigned(m.rows)));
    for (int y = 0; y < m.rows; ++y) std::memcpy(image->PixelContainer().Bytes() + size_t(y) * m.cols, m.ptr(y), m.cols);
    return image;
}

// Matrices over an image's pixels (no copy; valid while the image is).
inline cv::Mat MatOf(Zel::GrayScaleImage& image) {
    return cv::Mat(int(image.Height()), int(image.Width()), CV_8UC1, image.PixelContainer().Bytes());
}
inline cv::Mat MatOf(Zel::BinaryImage& image) {
    return cv::Mat(int(image.Height()), int(image.Width()), CV_8UC1, image.PixelContainer().Bytes());
}
inline cv::Mat MatOf(Zel::IntegerImage& image) {
    return cv::Mat(int(image.Height()), int(image.Width()), CV_32SC1, image.PixelContainer().Ints());
}
inline cv::Mat MatOf(Zel::RealImage& image) {
    return cv::Mat(int(image.Height()), int(image.Width()), CV_32FC1, image.PixelContainer().Reals());
}

// The largest absolute difference of two matrices over the rectangle
// (converted to double).
inline double MaxDifference(const cv::Mat& a, const cv::Mat& b, const cv::Rect& where) {
    cv::Mat da, db;
    a(where).convertTo(da, CV_64F);
    b(where).convertTo(db, CV_64F);
    return cv::norm(da, db, cv::NORM_INF);
}

// The rectangle inside a border of width n (empty when nothing is inside).
inline cv::Rect Inside(const cv::Mat& m, int n) {
    return cv::Rect(n, n, std::max(0, m.cols - 2 * n), std::max(0, m.rows - 2 * n));
}

}  // namespace OpenCvImages
