/*
 * Checks OSX::ScaleRGBBuffer and drawRGBBuffer by drawing small labelled images into zeroed
 * rasters and comparing a text picture of the result. Source fills each pixel with its own column,
 * its row and a marker byte 7. Raster::Text prints those values, so each expected string shows
 * which source pixel landed where and which pixels stayed untouched. The drawRGBBuffer tests make
 * a RasterDrawTarget current through ScopedDrawTarget before drawing.
 */
#include "OSX.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Graphics2D.h"

namespace {

// A bottom-up RGB source whose pixel (column c, image row r) holds the
// bytes (c, r, 7); image row r lives in memory row height - 1 - r.
std::vector<unsigned char> Source(int width, int height) {
    std::vector<unsigned char> src(std::size_t(width) * height * 3);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            // Memory row height - 1 - r holds image row r, which is the bottom-up order
            // ScaleRGBBuffer reads.
            unsigned char* p = &src[(std::size_t(height - 1 - r) * width + c) * 3];
            p[0] = static_cast<unsigned char>(c);
            p[1] = static_cast<unsigned char>(r);
            p[2] = 7;
        }
    return src;
}

// A top-down raster drawn as text: "." for untouched pixels, otherwise the
// source column and row ("cr") of each pixel, rows separated by "|".
struct Raster {
    Raster(int w, int h) : width(w), height(h), pixels(std::size_t(w) * h * 3, 0) {}
    std::string Text() const {
        std::string text;
        for (int y = 0; y < height; ++y) {
            if (y) text += "|";
            for (int x = 0; x < width; ++x) {
                const unsigned char* p = &pixels[(std::size_t(y) * width + x) * 3];
                // The marker in the third byte separates drawn pixels from the zero fill, so a
                // drawn pixel 0,0 prints 00 rather than a dot; column and row print as decimal
                // digits, which stay readable at the single-digit sizes used here.
                text += p[2] == 7 ? std::to_string(p[0]) + std::to_string(p[1]) + " " : ". ";
            }
        }
        return text;
    }
    int width, height;
    std::vector<unsigned char> pixels;
};

void Scale(const std::vector<unsigned char>& src, int sw, int sh, Raster& dst, int x, int y, int w, int h) {
    OSX::ScaleRGBBuffer(src.data(), sw, sh, dst.pixels.data(), dst.width, dst.height,
                        std::size_t(dst.width) * 3, x, y, w, h);
}

TEST(OSXScaleRGBBuffer, PlacesImageRowZeroAtTheTop) {
    const std::vector<unsigned char> src = Source(2, 2);
    struct Case {
        const char* name;
        int x, y, w, h;
        const char* expected;
    };
    // Traced through the centre formula: wide (3x1) samples image row (1*2)/2 = 1, giving 01 11
    // 11. Clipped left-top at -1 keeps only destination 0, which takes source column (3*2)/4 = 1,
    // giving 11. Clipped right-bottom keeps destination 2, which takes column (1*2)/4 = 0. Outside
    // starts beyond the raster and empty has zero width, so both leave only dots.
    const Case cases[] = {
        {"natural", 0, 0, 2, 2, "00 10 . |01 11 . |. . . "},
        {"offset", 1, 1, 2, 2, ". . . |. 00 10 |. 01 11 "},
        {"doubled", 0, 0, 3, 3, "00 10 10 |01 11 11 |01 11 11 "},
        {"wide", 0, 0, 3, 1, "01 11 11 |. . . |. . . "},
        {"clipped left-top", -1, -1, 2, 2, "11 . . |. . . |. . . "},
        {"clipped right-bottom", 2, 2, 2, 2, ". . . |. . . |. . 00 "},
        {"outside", 5, 0, 2, 2, ". . . |. . . |. . . "},
        {"empty", 0, 0, 0, 2, ". . . |. . . |. . . "},
    };
    for (const Case& c : cases) {
        Raster dst(3, 3);
        Scale(src, 2, 2, dst, c.x, c.y, c.w, c.h);
        EXPECT_EQ(dst.Text(), c.expected) << c.name;
    }
}

TEST(OSXScaleRGBBuffer, ShrinksBySamplingPixelCentres) {
    const std::vector<unsigned char> src = Source(4, 4);
    Raster dst(2, 2);
    Scale(src, 4, 4, dst, 0, 0, 2, 2);
    // Rows and columns 1 and 3 are expected: (1*4)/4 = 1 and (3*4)/4 = 3.
    EXPECT_EQ(dst.Text(), "11 31 |13 33 ");
    // Huge rectangles far outside stay clipped and cheap.
    Raster small(2, 2);
    // Only the clipped 2x2 corner is visited; destination 0 maps to (4000000001*4)/4000000004 = 3,
    // so every pixel takes source 3,3, and the products need 64 bits.
    Scale(src, 4, 4, small, -2000000000, -2000000000, 2000000002, 2000000002);
    EXPECT_EQ(small.Text(), "33 33 |33 33 ");
}

TEST(OSXDrawRGBBuffer, DrawsOnTheCurrentTargetOnly) {
    const std::vector<unsigned char> src = Source(2, 2);
    unsigned char* buffer = const_cast<unsigned char*>(src.data());
    Raster dst(4, 4);
    // A stride of 12 is 4 pixels of 3 bytes, the row length of dst.
    OSX::RasterDrawTarget target(dst.pixels.data(), 4, 4, 12);

    OSX::drawRGBBuffer(buffer, 2, 2, Adt::Rectangle<int>(0, 0, 4, 4), true);  // no target yet
    EXPECT_EQ(dst.Text(), ". . . . |. . . . |. . . . |. . . . ");

    OSX::ScopedDrawTarget scope(&target);
    EXPECT_EQ(OSX::CurrentDrawTarget(), &target);
    // The current target is thread_local, so a new thread sees none.
    std::thread([] { EXPECT_EQ(OSX::CurrentDrawTarget(), nullptr); }).join();

    struct Case {
        const char* name;
        Adt::Rectangle<int> rect;
        bool stretch;
        const char* expected;
    };
    // In the not strictly larger case the rectangle is as wide as the image, so the image is
    // scaled to 2x4 instead of placed at natural size; the empty rectangle has zero extent and
    // draws nothing even with stretch set.
    const Case cases[] = {
        {"stretched", Adt::Rectangle<int>(0, 0, 4, 2), true, "00 00 10 10 |01 01 11 11 |. . . . |. . . . "},
        {"fits: natural size", Adt::Rectangle<int>(1, 1, 4, 4), false, ". . . . |. 00 10 . |. 01 11 . |. . . . "},
        {"not strictly larger: scaled", Adt::Rectangle<int>(0, 0, 2, 4), false,
         "00 10 . . |00 10 . . |01 11 . . |01 11 . . "},
        {"empty rectangle", Adt::Rectangle<int>(1, 1, 1, 1), true, ". . . . |. . . . |. . . . |. . . . "},
    };
    for (const Case& c : cases) {
        // Cleared for each case so each expected text shows only that case's drawing.
        std::fill(dst.pixels.begin(), dst.pixels.end(), 0);
        OSX::drawRGBBuffer(buffer, 2, 2, c.rect, c.stretch);
        EXPECT_EQ(dst.Text(), c.expected) << c.name;
    }
}

TEST(OSXDrawRGBBuffer, ImageDrawGoesThroughTheTarget) {
    Graphics2D::Bitmap bitmap;
    ASSERT_TRUE(bitmap.Allocate(2, 1));
    Graphics2D::Image image(&bitmap);
    image.SetPixel(0, 0, 0x070000ul);
    image.SetPixel(1, 0, 0x070001ul);
    Raster dst(3, 2);
    OSX::RasterDrawTarget target(dst.pixels.data(), 3, 2, 9);
    OSX::ScopedDrawTarget scope(&target);
    // The 3x2 rectangle is strictly larger than the 2x1 bitmap and stretch is off, so the image is
    // expected at natural size in the top-left corner.
    image.Draw(Adt::Rectangle<int>(0, 0, 3, 2), false);
    EXPECT_EQ(dst.Text(), "00 10 . |. . . ");
    Cocoa::AutoReleasePool pool;  // an empty scope object on this platform
}

}  // namespace
