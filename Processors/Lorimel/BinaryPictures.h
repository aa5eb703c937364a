// Test helpers: binary images written and read as rows of "." (0) and "#"
// (1).
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Image.h"

namespace BinaryPictures {

// Copies values into a new BinaryImage from its first byte; values must hold w*h entries in row
// order.
inline std::unique_ptr<Zel::Image> Bits(unsigned w, unsigned h, const std::vector<unsigned char>& values) {
    std::unique_ptr<Zel::Image> image(new Zel::BinaryImage);
    EXPECT_TRUE(image->Allocate(w, h));
    std::copy(values.begin(), values.end(), image->PixelContainer().Bytes());
    return image;
}

// '#' becomes 1 and any other character 0; the width comes from the first row, so rows must be
// non-empty and of equal length.
inline std::unique_ptr<Zel::Image> Drawn(const std::vector<std::string>& rows) {
    std::vector<unsigned char> values;
    for (const std::string& row : rows)
        for (char c : row) values.push_back(c == '#');
    return Bits(static_cast<unsigned>(rows[0].size()), static_cast<unsigned>(rows.size()), values);
}

// Reads the bytes row by row with stride Width() and draws any non-zero byte as '#', so grey
// images render as well.
inline std::vector<std::string> Rows(Zel::Image& image) {
    std::vector<std::string> rows;
    const unsigned char* p = image.PixelContainer().Bytes();
    for (unsigned y = 0; y < image.Height(); ++y) {
        std::string row;
        for (unsigned x = 0; x < image.Width(); ++x) row += p[y * image.Width() + x] ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

}  // namespace BinaryPictures
