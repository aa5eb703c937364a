// Binary morphology against OpenCV's on random images and masks, and on the
// small fixtures whose answers are known by hand.
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "BinaryPictures.h"
#include "Image.h"
#include "Morphology.h"
#include "testsupport/OverwritePoison.h"

namespace {

namespace Binary = MorphologyFunction::Binary;
using ImagePtr = std::unique_ptr<Zel::Image>;

using BinaryPictures::Bits;
using BinaryPictures::Drawn;
using BinaryPictures::Rows;

// A binary image with every pixel set to 1.
ImagePtr Ones(unsigned w, unsigned h) { return Bits(w, h, std::vector<unsigned char>(w * h, 1)); }

// Wraps the image's bytes without copying them, with rows packed Width() bytes apart; the Mat is
// valid only while the image lives.
cv::Mat MatOf(Zel::Image& image) {
    return cv::Mat(static_cast<int>(image.Height()), static_cast<int>(image.Width()), CV_8UC1,
                   image.PixelContainer().Bytes());
}

TEST(LorimelFunctions, MatchOpenCvInsideTheFrameOnRandomImagesAndMasks) {
    // A fixed seed, so any failing round repeats with the same sizes and bits.
    std::mt19937 random(104);
    for (int round = 0; round < 60; ++round) {
        const unsigned w = 8 + random() % 50, h = 8 + random() % 40;
        const unsigned mw = 1 + random() % 7, mh = 1 + random() % 7;  // odd and even
        std::vector<unsigned char> bits(w * h), maskBits(mw * mh);
        for (auto& b : bits) b = random() % 2;
        for (auto& b : maskBits) b = random() % 3 != 0;
        // Sets at least one element, since an all-zero kernel has no OpenCV answer to compare
        // against.
        maskBits[random() % maskBits.size()] = 1;  // never empty here: OpenCV has no answer for that
        ImagePtr image = Bits(w, h, bits), mask = Bits(mw, mh, maskBits);
        // The anchor sits at mw/2, mh/2, our centre: for an even width of 4 it lies at column 2,
        // not between columns.
        const int rx = static_cast<int>(mw / 2), ry = static_cast<int>(mh / 2);
        const cv::Point anchor(rx, ry);
        cv::Mat src = MatOf(*image), kernel = MatOf(*mask);

        struct Operation {
            const char* name;
            Zel::Image* (*ours)(Zel::Image*, Zel::Image*);
            int cv;
            int reach;  // how far in from the border the result is comparable
        };
        // Opening is erosion then dilation; e frees the intermediate image once the dilation has
        // been made from it.
        auto opening = [](Zel::Image* i, Zel::Image* m) {
            ImagePtr e(Binary::Erosion(i, m));
            return Binary::Dilation(e.get(), m);
        };
        auto closing = [](Zel::Image* i, Zel::Image* m) {
            ImagePtr d(Binary::Dilation(i, m));
            return Binary::Erosion(d.get(), m);
        };
        const Operation operations[] = {{"erosion", Binary::Erosion, cv::MORPH_ERODE, 1},
                                        {"dilation", Binary::Dilation, cv::MORPH_DILATE, 1},
                                        {"opening", opening, cv::MORPH_OPEN, 2},
                                        {"closing", closing, cv::MORPH_CLOSE, 2}};
        for (const Operation& op : operations) {
            SCOPED_TRACE(testing::Message() << op.name << " round " << round << " image " << w << "x" << h << " mask "
                                            << mw << "x" << mh);
            ImagePtr ours(op.ours(image.get(), mask.get()));
            ASSERT_TRUE(ours && typeid(*ours) == typeid(Zel::BinaryImage));
            ASSERT_EQ(ours->Width(), w);
            ASSERT_EQ(ours->Height(), h);
            cv::Mat theirs;
            cv::morphologyEx(src, theirs, op.cv, kernel, anchor);
            const unsigned char* p = ours->PixelContainer().Bytes();
            for (int y = 0; y < static_cast<int>(h); ++y)
                for (int x = 0; x < static_cast<int>(w); ++x) {
                    // Only pixels at least rx and ry from every border are computed, and all
                    // others must be 0. For w = 8 and mw = 3, rx = 1, so columns 1..6 are
                    // computed.
                    const bool computed = y >= ry && y < static_cast<int>(h) - ry && x >= rx && x < static_cast<int>(w) - rx;
                    if (!computed) {
                        ASSERT_EQ(p[y * w + x], 0) << "frame at " << x << "," << y;
                        continue;
                    }
                    // Two passes read the first pass's frame: compare where
                    // the whole mask around (x, y) lies inside the first
                    // pass's computed area.
                    if (op.reach == 2 && !(y - ry >= ry && y - ry + static_cast<int>(mh) - 1 < static_cast<int>(h) - ry &&
                                           x - rx >= rx && x - rx + static_cast<int>(mw) - 1 < static_cast<int>(w) - rx))
                        continue;
                    ASSERT_EQ(p[y * w + x], theirs.at<unsigned char>(y, x)) << "at " << x << "," << y;
                }
        }
    }
}

// The definition, centre by centre: erosion the smallest, dilation the
// largest of the start value and the values under the mask's set elements,
// for the centres whose whole mask lies inside the image; 0 elsewhere.
std::vector<unsigned char> ByDefinition(Zel::Image& image, Zel::Image& mask, bool erode) {
    // The erosion start value is 1, so a grey pixel under an all-200 window erodes to 1; dilation
    // starts at 0 and keeps grey values up to 255.
    const int w = static_cast<int>(image.Width()), h = static_cast<int>(image.Height());
    const int mw = static_cast<int>(mask.Width()), mh = static_cast<int>(mask.Height());
    const int rx = mw / 2, ry = mh / 2;
    const unsigned char *in = image.PixelContainer().Bytes(), *m = mask.PixelContainer().Bytes();
    // Zero-filled, so the pixels outside the computed area stay 0.
    std::vector<unsigned char> out(static_cast<std::size_t>(w) * h, 0);
    // When the mask reaches past the image the loop is empty: for h = 3 and mh = 4, ry = 2 and y
    // would run from 2 to below 1.
    for (int y = ry; y < h - ry; ++y)
        for (int x = rx; x < w - rx; ++x) {
            unsigned char v = erode ? 1 : 0;
            for (int r = 0; r < mh; ++r)
                for (int c = 0; c < mw; ++c) {
                    const int ix = x - rx + c, iy = y - ry + r;
                    if (!m[r * mw + c] || ix < 0 || ix >= w || iy < 0 || iy >= h) continue;
                    v = erode ? std::min(v, in[iy * w + ix]) : std::max(v, in[iy * w + ix]);
                }
            out[static_cast<std::size_t>(y) * w + x] = v;
        }
    return out;
}

std::vector<unsigned char> ValuesOf(Zel::Image& image) {
    const unsigned char* p = image.PixelContainer().Bytes();
    // LinearSize bytes: one byte per pixel, as in the binary and grey images used here.
    return std::vector<unsigned char>(p, p + image.LinearSize());
}

// Masks of every shape the loops treat apart: single elements, rows and
// columns, filled squares and rectangles of odd and even sides, rows that
// repeat and rows that differ, holes, no set element, larger than the
// smaller images.
std::vector<std::pair<std::string, ImagePtr>> MaskTable() {
    // Pairs are built in place, and each Drawn image's ownership moves into the table.
    std::vector<std::pair<std::string, ImagePtr>> masks;
    auto add = [&](const char* name, std::vector<std::string> rows) { masks.emplace_back(name, Drawn(rows)); };
    add("1x1", {"#"});
    add("1x1 empty", {"."});
    add("2x2", {"##", "##"});
    add("3x3", {"###", "###", "###"});
    add("3x3 empty", {"...", "...", "..."});
    add("3x3 cross", {".#.", "###", ".#."});
    add("3x3 diagonal", {"#..", ".#.", "..#"});
    add("3x3 top row", {"###", "...", "..."});
    add("3x3 ring", {"###", "#.#", "###"});
    add("1x3", {"###"});
    add("3x1", {"#", "#", "#"});
    add("1x2", {"##"});
    add("2x1", {"#", "#"});
    add("4x6 repeating rows", {"#.##", "#.##", "....", "#.##", "####", "#.##"});
    add("5x5", {"#####", "#####", "#####", "#####", "#####"});
    add("5x5 disk", {".###.", "#####", "#####", "#####", ".###."});
    add("5x3", {"#####", "#####", "#####"});
    add("3x5", {"###", "###", "###", "###", "###"});
    add("7x7", std::vector<std::string>(7, "#######"));
    add("7x2", {"#######", "#######"});
    add("9x9 sparse", {"#........", ".........", "....#....", ".........", "........#", ".........",
                       "..#......", ".........", "#.......#"});
    add("9x9 two kinds of rows and an empty one", {"#########", "#.#.#.#.#", "#########", "#########", ".........",
                                                    "#########", "#.#.#.#.#", "#########", "#########"});
    add("15x15", std::vector<std::string>(15, "###############"));
    return masks;
}

TEST(LorimelFunctions, EqualTheDefinitionOnATableOfSizesAndMasks) {
    std::mt19937 random(3104);
    const std::vector<std::pair<std::string, ImagePtr>> masks = MaskTable();
    // The widths include values on either side of 32, 64 and 128, as well as very small ones, and
    // the heights range from 1 to 16.
    const unsigned widths[] = {1, 2, 3, 4, 5, 7, 16, 31, 32, 33, 34, 63, 64, 65, 66, 97, 130, 257};
    const unsigned heights[] = {1, 2, 3, 4, 5, 6, 9, 16};
    for (unsigned w : widths)
        for (unsigned h : heights)
            for (bool gray : {false, true}) {
                // Binary pictures hold 0 and 1; a grey one through the
                // same functions keeps every byte value.
                ImagePtr image(gray ? static_cast<Zel::Image*>(new Zel::GrayScaleImage) : new Zel::BinaryImage);
                ASSERT_TRUE(image->Allocate(w, h));
                for (unsigned i = 0; i < w * h; ++i)
                    image->PixelContainer().Bytes()[i] =
                        static_cast<unsigned char>(gray ? random() % 256 : random() % 5 != 0);
                for (const auto& mask : masks)
                    for (bool erode : {true, false}) {
                        SCOPED_TRACE(testing::Message() << (erode ? "erosion" : "dilation") << " of " << w << "x" << h
                                                        << (gray ? " grey" : " binary") << " by " << mask.first);
                        const std::vector<unsigned char> expected = ByDefinition(*image, *mask.second, erode);
                        ImagePtr fresh(erode ? Binary::Erosion(image.get(), mask.second.get())
                                             : Binary::Dilation(image.get(), mask.second.get()));
                        ASSERT_TRUE(fresh);
                        ASSERT_EQ(ValuesOf(*fresh), expected);
                        // Prefilled with 7, a value neither operation produces from a binary
                        // image, so an unwritten pixel would show up as a mismatch.
                        ImagePtr kept = Bits(w, h, std::vector<unsigned char>(w * h, 7));
                        ASSERT_TRUE(erode ? Binary::ErosionInto(*image, *mask.second, *kept)
                                          : Binary::DilationInto(*image, *mask.second, *kept));
                        ASSERT_EQ(ValuesOf(*kept), expected);
                    }
            }
}

TEST(LorimelFunctions, IntoAKeptImageEveryPixelIsWritten) {
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        const unsigned w = 1 + random() % 90, h = 1 + random() % 12;
        const unsigned mw = 1 + random() % 6, mh = 1 + random() % 6;
        std::vector<unsigned char> bits(w * h), maskBits(mw * mh);
        for (auto& b : bits) b = random() % 2;
        for (auto& b : maskBits) b = random() % 2;
        ImagePtr image = Bits(w, h, bits), mask = Bits(mw, mh, maskBits);
        for (bool erode : {true, false}) {
            ImagePtr fresh(erode ? Binary::Erosion(image.get(), mask.get()) : Binary::Dilation(image.get(), mask.get()));
            ImagePtr kept = Bits(w, h, std::vector<unsigned char>(w * h, 7));
            ASSERT_TRUE(erode ? Binary::ErosionInto(*image, *mask, *kept) : Binary::DilationInto(*image, *mask, *kept));
            EXPECT_EQ(Rows(*kept), Rows(*fresh)) << round << (erode ? " erosion" : " dilation");
            // No 7 may remain: every pixel of the kept image, frame included, must be written.
            EXPECT_EQ(std::count(kept->PixelContainer().Bytes(), kept->PixelContainer().Bytes() + w * h, 7), 0);
        }
    }
    ImagePtr small = Ones(2, 2), mask = Ones(1, 1), other = Ones(3, 2);
    // A target whose size differs from the source (3x2 against 2x2) is refused with false.
    EXPECT_FALSE(Binary::ErosionInto(*small, *mask, *other));
}

// In "dilation stops at the frame", the set pixel at (0, 0) lies in the frame, so it comes out 0
// itself; only (1, 1), whose window reaches it, becomes 1.
TEST(LorimelFunctions, KnownFixtures) {
    ImagePtr square3 = Ones(3, 3);
    struct Case {
        const char* name;
        Zel::Image* (*operation)(Zel::Image*, Zel::Image*);
        std::vector<std::string> in, out;
    } cases[] = {
        {"erosion leaves a 5x5 square's core",
         Binary::Erosion,
         {".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."},
         {".......", ".......", "..###..", "..###..", "..###..", ".......", "......."}},
        {"dilation grows a pixel into a 3x3 square",
         Binary::Dilation,
         {".....", ".....", "..#..", ".....", "....."},
         {".....", ".###.", ".###.", ".###.", "....."}},
        {"dilation stops at the frame",
         Binary::Dilation,
         {"#....", ".....", "....."},
         {".....", ".#...", "....."}},
    };
    for (const Case& c : cases) {
        ImagePtr in = Drawn(c.in);
        ImagePtr out(c.operation(in.get(), square3.get()));
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(Rows(*out), c.out) << c.name;
    }
}

// With no set element, each computed pixel keeps its start value, 1 for erosion and 0 for
// dilation; on 4x4 with a 3x3 mask that is the 2x2 centre.
TEST(LorimelFunctions, AZeroMaskErodesToOneAndDilatesToZero) {
    ImagePtr zero = Bits(3, 3, std::vector<unsigned char>(9, 0));
    ImagePtr in = Drawn({"#...", "..#.", "....", ".##."});
    ImagePtr eroded(Binary::Erosion(in.get(), zero.get()));
    ImagePtr dilated(Binary::Dilation(in.get(), zero.get()));
    EXPECT_EQ(Rows(*eroded), (std::vector<std::string>{"....", ".##.", ".##.", "...."}));
    EXPECT_EQ(Rows(*dilated), (std::vector<std::string>{"....", "....", "....", "...."}));
}

TEST(LorimelFunctions, MasksLargerThanTheImageComputeNothing) {
    ImagePtr in = Ones(3, 3);
    // Sides 4, 5 and 9 leave no computed pixel on a 3x3 image, so both operations return all
    // zeros.
    for (unsigned side : {4u, 5u, 9u}) {
        ImagePtr mask = Ones(side, side);
        ImagePtr eroded(Binary::Erosion(in.get(), mask.get()));
        ImagePtr dilated(Binary::Dilation(in.get(), mask.get()));
        EXPECT_EQ(Rows(*eroded), (std::vector<std::string>{"...", "...", "..."})) << side;
        EXPECT_EQ(Rows(*dilated), (std::vector<std::string>{"...", "...", "..."})) << side;
    }
    ImagePtr empty(new Zel::BinaryImage);
    ASSERT_TRUE(empty->Allocate(0, 0));
    // A 0x0 image still yields an image, of size zero, rather than nothing.
    ImagePtr nothing(Binary::Erosion(empty.get(), in.get()));
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->LinearSize(), 0u);
}

// The result is 1 where the two values differ and 0 where they match, in the first image's shape.
// With unequal pixel counts (6 against 2), the result is all zero.
TEST(LorimelFunctions, SubtractNeedsEqualCounts) {
    ImagePtr a = Drawn({"#.#", "..#"});
    ImagePtr b = Drawn({"##.", "..#"});
    ImagePtr c = Drawn({"##", "..", "#."});
    ImagePtr d(Binary::Subtract(a.get(), b.get()));
    EXPECT_EQ(Rows(*d), (std::vector<std::string>{".##", "..."}));
    ImagePtr e(Binary::Subtract(a.get(), Drawn({"#", "#"}).get()));
    EXPECT_EQ(Rows(*e), (std::vector<std::string>{"...", "..."}));
    ImagePtr f(Binary::Subtract(a.get(), c.get()));  // 6 values each: compared in storage order
    EXPECT_EQ(Rows(*f), (std::vector<std::string>{".##", ".##"}));
}


TEST(LorimelFunctions, NewImagesDoNotDependOnWhatTheirStorageHeldBefore) {
    // Each round's results are turned into byte strings and returned together to
    // ExpectNoStaleBytes.
    ZelTest::ExpectNoStaleBytes([] {
        std::vector<std::string> results;
        std::mt19937 random(33);
        for (int round = 0; round < 12; ++round) {
            // Masks from 1 x 1 to larger than the image, odd and even sides.
            const unsigned w = 1 + random() % 70, h = 1 + random() % 9;
            const unsigned mw = 1 + random() % 8, mh = 1 + random() % 8;
            std::vector<unsigned char> bits(w * h), maskBits(mw * mh);
            for (auto& b : bits) b = random() % 2;
            for (auto& b : maskBits) b = random() % 2;
            ImagePtr image = Bits(w, h, bits), mask = Bits(mw, mh, maskBits);
            ImagePtr eroded(Binary::Erosion(image.get(), mask.get()));
            ImagePtr dilated(Binary::Dilation(image.get(), mask.get()));
            // Subtract of an erosion from its own image, and of the image from its mask, whose
            // pixel count usually differs, so both Subtract paths produce new images here.
            ImagePtr outline(Binary::Subtract(eroded.get(), image.get()));
            ImagePtr uneven(Binary::Subtract(image.get(), mask.get()));
            for (Zel::Image* r : {eroded.get(), dilated.get(), outline.get(), uneven.get()})
                results.push_back(ZelTest::BytesOf(r));
        }
        return results;
    });
}

}  // namespace
