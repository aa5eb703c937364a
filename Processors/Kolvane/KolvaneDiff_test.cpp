// The difference of two frames, kind by kind.
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BuiltinsTestKit.h"
#include "CapturingOutput.h"
#include "FrameBuffers.h"
#include "Image.h"
#include "testsupport/OverwritePoison.h"

namespace {

using BuiltinsTest::ImagePtr;

// Allocates a w x h image of Kind and writes values in order from the start of the buffer that the
// member pointer selects (Bytes, Ints or Reals).
template <class Kind, typename T>
ImagePtr Filled(unsigned w, unsigned h, std::initializer_list<T> values, T* (Zel::ContainerOfPixel::*buffer)()) {
    ImagePtr image(new Kind);
    EXPECT_TRUE(image->Allocate(w, h));
    T* p = (image->PixelContainer().*buffer)();
    for (T v : values) *p++ = v;
    return image;
}

TEST(KolvaneDiff, EveryKindDiffersElementByElement) {
    using C = Zel::ContainerOfPixel;
    {
        // |0 - 255| = 255 and |255 - 3| = 252.
        ImagePtr a = Filled<Zel::GrayScaleImage, unsigned char>(2, 1, {0, 255}, &C::Bytes);
        ImagePtr b = Filled<Zel::GrayScaleImage, unsigned char>(2, 1, {255, 3}, &C::Bytes);
        ImagePtr d(FrameBufferProcessor::Diff(a.get(), b.get()));
        ASSERT_TRUE(d && typeid(*d) == typeid(Zel::GrayScaleImage));
        EXPECT_EQ(d->PixelContainer().Bytes()[0], 255);
        EXPECT_EQ(d->PixelContainer().Bytes()[1], 252);
    }
    {
        // BinaryImage takes the byte path: |0 - 1| = 1 and |1 - 1| = 0, and the result keeps the
        // BinaryImage type.
        ImagePtr a = Filled<Zel::BinaryImage, unsigned char>(2, 1, {0, 1}, &C::Bytes);
        ImagePtr b = Filled<Zel::BinaryImage, unsigned char>(2, 1, {1, 1}, &C::Bytes);
        ImagePtr d(FrameBufferProcessor::Diff(a.get(), b.get()));
        ASSERT_TRUE(d && typeid(*d) == typeid(Zel::BinaryImage));
        EXPECT_EQ(d->PixelContainer().Bytes()[0], 1);
        EXPECT_EQ(d->PixelContainer().Bytes()[1], 0);
    }
    {
        // 33 values: a whole block and a tail.
        ImagePtr a(BuiltinsTest::MakeGray(33, 1, 0, 7));
        ImagePtr b(BuiltinsTest::MakeGray(33, 1, 100, 3));
        ImagePtr d(FrameBufferProcessor::Diff(a.get(), b.get()));
        ASSERT_TRUE(d);
        for (unsigned i = 0; i < 33; ++i) {
            const int p = a->PixelContainer().Bytes()[i], q = b->PixelContainer().Bytes()[i];
            EXPECT_EQ(d->PixelContainer().Bytes()[i], p > q ? p - q : q - p) << i;
        }
    }
    {
        // INT_MIN - INT_MAX does not fit in an int, so the result saturates; |-5 - 5| = 10, and
        // equal values give 0.
        ImagePtr a = Filled<Zel::IntegerImage, int>(3, 1, {INT_MIN, -5, 7}, &C::Ints);
        ImagePtr b = Filled<Zel::IntegerImage, int>(3, 1, {INT_MAX, 5, 7}, &C::Ints);
        ImagePtr d(FrameBufferProcessor::Diff(a.get(), b.get()));
        ASSERT_TRUE(d && typeid(*d) == typeid(Zel::IntegerImage));
        EXPECT_EQ(d->PixelContainer().Ints()[0], INT_MAX);  // saturated, not wrapped
        EXPECT_EQ(d->PixelContainer().Ints()[1], 10);
        EXPECT_EQ(d->PixelContainer().Ints()[2], 0);
    }
    {
        // One pixel holding two float elements: |1.5 - (-1)| = 2.5 and |-2 - 2| = 4.
        ImagePtr a = Filled<Zel::ComplexImage, float>(1, 1, {1.5f, -2.0f}, &C::Reals);
        ImagePtr b = Filled<Zel::ComplexImage, float>(1, 1, {-1.0f, 2.0f}, &C::Reals);
        ImagePtr d(FrameBufferProcessor::Diff(a.get(), b.get()));
        ASSERT_TRUE(d && typeid(*d) == typeid(Zel::ComplexImage));
        EXPECT_FLOAT_EQ(d->PixelContainer().Reals()[0], 2.5f);
        EXPECT_FLOAT_EQ(d->PixelContainer().Reals()[1], 4.0f);
    }
}

// A width mismatch, a pixel-type mismatch and a null image each give null, and the trace records
// the reason.
TEST(KolvaneDiff, ImagesOfAnotherKindOrSizeGiveNothing) {
    ZelTest::CaptureTrace trace;
    ImagePtr gray(BuiltinsTest::MakeGray(2, 2));
    ImagePtr wide(BuiltinsTest::MakeGray(4, 1));
    ImagePtr real(BuiltinsTest::MakeImage<Zel::RealImage>(2, 2));
    EXPECT_EQ(FrameBufferProcessor::Diff(gray.get(), wide.get()), nullptr);
    EXPECT_EQ(FrameBufferProcessor::Diff(gray.get(), real.get()), nullptr);
    EXPECT_EQ(FrameBufferProcessor::Diff(gray.get(), nullptr), nullptr);
    EXPECT_TRUE(trace.Contains("not of one kind and size"));
    // Two never-allocated images still match in kind and size, so Diff returns a non-null empty
    // image through its LinearSize check.
    ImagePtr empty(new Zel::GrayScaleImage);
    ImagePtr other(new Zel::GrayScaleImage);
    ImagePtr d(FrameBufferProcessor::Diff(empty.get(), other.get()));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->LinearSize(), 0u);
}


TEST(KolvaneDiff, DifferencesDoNotDependOnWhatTheirStorageHeldBefore) {
    // The lambda collects the bytes of every difference it produces as strings and returns them to
    // ExpectNoStaleBytes.
    ZelTest::ExpectNoStaleBytes([] {
        std::vector<std::string> results;
        // 101 x 7: blocks and tails; a grey stream through DifferentBuffer,
        // and one image of every other kind.
        FrameBufferProcessor::DifferentBuffer buffer;
        // Frame 0 comes back as a clone; frames 1 and 2 come back as differences from the frame
        // before.
        for (unsigned frame = 0; frame < 3; ++frame) {
            ImagePtr image(BuiltinsTest::MakeGray(101, 7, frame * 40, frame + 3));
            ImagePtr d(buffer.ProcessImage(image.get()));
            results.push_back(ZelTest::BytesOf(d.get()));
        }
        // Unary + turns each captureless lambda into a plain function pointer, so the braced list
        // has a single element type.
        for (Zel::Image* (*kind)() : {+[]() -> Zel::Image* { return new Zel::RgbColorImage; },
                                      +[]() -> Zel::Image* { return new Zel::BinaryImage; },
                                      +[]() -> Zel::Image* { return new Zel::IntegerImage; },
                                      +[]() -> Zel::Image* { return new Zel::RealImage; },
                                      +[]() -> Zel::Image* { return new Zel::ComplexImage; }}) {
            // Two images of the same kind and the same 101 x 7 size, so Diff passes its kind and
            // size check.
            ImagePtr a = ZelTest::Varied(kind(), 101, 7, 1), b = ZelTest::Varied(kind(), 101, 7, 2);
            ImagePtr d(FrameBufferProcessor::Diff(a.get(), b.get()));
            results.push_back(ZelTest::BytesOf(d.get()));
        }
        return results;
    });
}

}  // namespace
