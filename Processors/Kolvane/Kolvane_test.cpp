// zel-test-labels: threads
// The frame buffers through the roster and under the executor: sequences of
// frames in, frames and differences out.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BuiltinsTestKit.h"
#include "CapturingOutput.h"
#include "Eventually.h"
#include "FrameBuffers.h"
#include "Image.h"
#include "PluginTestKit.h"
#include "Port.h"
#include "RecordingCanvas.h"

namespace {

using BuiltinsTest::ImagePtr;
using BuiltinsTest::Running;
using Bytes = std::vector<unsigned char>;

// A frame: kind (gray or RGB), size and its bytes.
struct Frame {
    // Selects RgbColorImage in Make and three channels in ExpectFrame; false means a grey frame
    // with one channel.
    bool rgb;
    unsigned width, height;
    Bytes bytes;
};

// All w*h bytes hold value; with a zero side the byte vector is empty, as in the "empty frame
// passes" case.
Frame Gray(unsigned w, unsigned h, unsigned char value) { return {false, w, h, Bytes(w * h, value)}; }
// Repeats the given pixel bytes once per pixel, so Rgb(2, 1, {10, 20, 30}) holds {10, 20, 30, 10,
// 20, 30}.
Frame Rgb(unsigned w, unsigned h, Bytes pixel) {
    Bytes all;
    for (unsigned i = 0; i < w * h; ++i) all.insert(all.end(), pixel.begin(), pixel.end());
    return {true, w, h, all};
}

// The image is returned raw and not freed here; every caller in this file hands it straight to
// run.Push.
Zel::Image* Make(const Frame& f) {
    Zel::Image* image = f.rgb ? static_cast<Zel::Image*>(new Zel::RgbColorImage) : new Zel::GrayScaleImage;
    EXPECT_TRUE(image->Allocate(f.width, f.height));
    // Copies from the first byte of the pixel storage: width*height bytes for grey, three times
    // that for RGB.
    std::copy(f.bytes.begin(), f.bytes.end(), image->PixelContainer().Bytes());
    return image;
}

// Reads LinearSize() times ChannelPerPixel() bytes, so an RGB comparison covers every channel and
// not just one per pixel.
Bytes BytesOf(Zel::Image& image) {
    const unsigned char* p = image.PixelContainer().Bytes();
    return Bytes(p, p + image.LinearSize() * image.ChannelPerPixel());
}

// ASSERT_NE returns from this helper only: a null pop skips the remaining checks on that frame,
// but the calling test carries on.
void ExpectFrame(Zel::Image* image, const Frame& expected) {
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), expected.width);
    EXPECT_EQ(image->Height(), expected.height);
    EXPECT_EQ(image->ChannelPerPixel(), expected.rgb ? 3u : 1u);
    EXPECT_EQ(BytesOf(*image), expected.bytes);
}

// A grey frame whose copies cannot be made: it fails the processor's cycle.
class Unclonable : public Zel::GrayScaleImage {
public:
    // Throws instead of returning a new image, so a buffer cycle that asks this image for a copy
    // fails; the rerun test waits for IsCrashed after pushing one.
    Zel::Image* New(unsigned, unsigned) override { throw -1; }
};

// DifferentBuffer has one input and two outputs, the frame on ">>" and the difference on "diff";
// the other two have one GrayScale input and one output.
TEST(Kolvane, RegistersItsThreeBuffersInOrder) {
    PluginTest::ExpectPrototypes("Kolvane", {{"DifferentBuffer", 1, 2, false, true},
                                             {"AverageBuffer", 1, 1, false, true},
                                             {"MemoryBuffer", 1, 1, false, true}});
    PluginTest::ExpectPortNames("Kolvane", {{"DifferentBuffer", {"in0"}, {">>", "diff"}},
                                            {"AverageBuffer", {"GrayScale"}, {">>"}},
                                            {"MemoryBuffer", {"GrayScale"}, {">>"}}});
}

// in holds the pushed frames, and diff holds what each push must produce: the second output of
// DifferentBuffer or the only output of AverageBuffer.
struct Sequence {
    const char* name;
    std::vector<Frame> in;
    std::vector<Frame> diff;
};

TEST(Kolvane, DifferentBufferSendsEachFrameAndItsDifferenceFromTheLast) {
    // The difference is taken byte by byte and kept positive: 200 then 1 gives 199, not the
    // wrapped 57, and {15, 15, 15} after {10, 20, 30} gives {5, 5, 15}. After a change of size or
    // kind, the first difference is the frame itself, and later ones compare with it: 4 after 9
    // gives 5.
    const std::vector<Sequence> cases = {
        {"constant", {Gray(3, 2, 7), Gray(3, 2, 7), Gray(3, 2, 7)}, {Gray(3, 2, 7), Gray(3, 2, 0), Gray(3, 2, 0)}},
        {"rising", {Gray(2, 2, 10), Gray(2, 2, 20), Gray(2, 2, 30)}, {Gray(2, 2, 10), Gray(2, 2, 10), Gray(2, 2, 10)}},
        {"falling bytes stay positive", {Gray(1, 1, 200), Gray(1, 1, 1)}, {Gray(1, 1, 200), Gray(1, 1, 199)}},
        {"colour", {Rgb(2, 1, {10, 20, 30}), Rgb(2, 1, {15, 15, 15})}, {Rgb(2, 1, {10, 20, 30}), Rgb(2, 1, {5, 5, 15})}},
        {"size change starts afresh",
         {Gray(2, 2, 7), Gray(3, 1, 9), Gray(3, 1, 4)},
         {Gray(2, 2, 7), Gray(3, 1, 9), Gray(3, 1, 5)}},
        {"kind change starts afresh",
         {Gray(1, 1, 50), Rgb(1, 1, {1, 2, 3}), Rgb(1, 1, {2, 2, 2})},
         {Gray(1, 1, 50), Rgb(1, 1, {1, 2, 3}), Rgb(1, 1, {1, 0, 1})}},
    };
    // A fresh buffer and run for each case, so no case sees a frame left by the one before.
    for (const Sequence& c : cases) {
        SCOPED_TRACE(c.name);
        FrameBufferProcessor::DifferentBuffer buffer;
        Running run(buffer);
        for (size_t i = 0; i < c.in.size(); ++i) {
            // Both outputs are popped after every push, so output 0 (the frame unchanged) and
            // output 1 (the difference) stay in step with the input.
            ASSERT_TRUE(run.Push(0, Make(c.in[i])));
            ExpectFrame(run.Pop(0).get(), c.in[i]);
            ExpectFrame(run.Pop(1).get(), c.diff[i]);
        }
    }
}

TEST(Kolvane, DifferentBufferForgetsTheLastFrameOnARerunAfterAStopOrAFailure) {
    ZelTest::CaptureTrace quiet;
    FrameBufferProcessor::DifferentBuffer buffer;
    {
        Running run(buffer);
        ASSERT_TRUE(run.Push(0, Make(Gray(2, 1, 10))));
        run.Pop(1);
    }
    {
        // Same buffer object, new run: the expected difference is 30, the frame itself, not 20,
        // which shows the 10 from the first run was dropped at the stop.
        Running run(buffer);  // after a stop
        ASSERT_TRUE(run.Push(0, Make(Gray(2, 1, 30))));
        run.Pop(0);
        ExpectFrame(run.Pop(1).get(), Gray(2, 1, 30));
        // Same 2x1 size as the frame before it, so the only thing that differs from a normal push
        // is the throwing New.
        auto* failing = new Unclonable;
        failing->Allocate(2, 1);
        ASSERT_TRUE(run.Push(0, failing));
        // The crash is polled for rather than checked once, because Push returning true does not
        // mean the cycle has already run.
        ASSERT_TRUE(ZelTest::Eventually([&] { return buffer.IsCrashed(); }));
    }
    // Expecting 45 rather than 15 (45 - 30) shows that the last frame was forgotten even though
    // the failure skipped AfterStop.
    Running run(buffer);  // after the failure, which skipped AfterStop
    ASSERT_TRUE(run.Push(0, Make(Gray(2, 1, 45))));
    run.Pop(0);
    ExpectFrame(run.Pop(1).get(), Gray(2, 1, 45));
}

TEST(Kolvane, AverageBufferAveragesTheGreyFramesOfARun) {
    // The output is the running mean, truncated. For 100, 201, 0 it gives 100, then 301 / 2 = 150,
    // then 301 / 3 = 100. RGB frames, empty frames and size changes are handled apart: colour and
    // empty frames pass without being counted, so (10 + 20) / 2 = 15 and (8 + 4) / 2 = 6, and a
    // new size restarts the mean at 40, then 50.
    const std::vector<Sequence> cases = {
        {"10, 20, 30", {Gray(2, 1, 10), Gray(2, 1, 20), Gray(2, 1, 30)}, {Gray(2, 1, 10), Gray(2, 1, 15), Gray(2, 1, 20)}},
        {"truncated", {Gray(1, 1, 1), Gray(1, 1, 2)}, {Gray(1, 1, 1), Gray(1, 1, 1)}},
        {"wide frames", {Gray(5, 3, 100), Gray(5, 3, 201), Gray(5, 3, 0)}, {Gray(5, 3, 100), Gray(5, 3, 150), Gray(5, 3, 100)}},
        {"colour passes untouched",
         {Gray(1, 1, 10), Rgb(1, 1, {9, 8, 7}), Gray(1, 1, 20)},
         {Gray(1, 1, 10), Rgb(1, 1, {9, 8, 7}), Gray(1, 1, 15)}},
        {"size change starts afresh",
         {Gray(2, 1, 10), Gray(2, 1, 20), Gray(1, 2, 40), Gray(1, 2, 60)},
         {Gray(2, 1, 10), Gray(2, 1, 15), Gray(1, 2, 40), Gray(1, 2, 50)}},
        {"empty frame passes", {Gray(1, 1, 8), Gray(0, 0, 0), Gray(1, 1, 4)}, {Gray(1, 1, 8), Gray(0, 0, 0), Gray(1, 1, 6)}},
    };
    for (const Sequence& c : cases) {
        SCOPED_TRACE(c.name);
        FrameBufferProcessor::AverageBuffer buffer;
        Running run(buffer);
        for (size_t i = 0; i < c.in.size(); ++i) {
            ASSERT_TRUE(run.Push(0, Make(c.in[i])));
            ExpectFrame(run.Pop(0).get(), c.diff[i]);
        }
    }
    FrameBufferProcessor::AverageBuffer buffer;
    // One buffer over two runs: the second push expects (10 + 100) / 2 = 55, then (10 + 50) / 2 =
    // 30, which holds only if the first run's frames were dropped when it stopped.
    for (unsigned char value : {100, 50}) {  // every run starts from zero
        Running run(buffer);
        ASSERT_TRUE(run.Push(0, Make(Gray(1, 1, 10))));
        ExpectFrame(run.Pop(0).get(), Gray(1, 1, 10));
        ASSERT_TRUE(run.Push(0, Make(Gray(1, 1, value))));
        ExpectFrame(run.Pop(0).get(), Gray(1, 1, static_cast<unsigned char>((10 + value) / 2)));
    }
}

TEST(Kolvane, MemoryBufferLearnsTwoHundredFramesThenRecallsTheirAverage) {
    ZelTest::CaptureTrace trace;
    ZelTest::RecordingCanvas canvas;
    FrameBufferProcessor::MemoryBuffer buffer;
    buffer.VisualRepresentation().SetImmediateCanvas(&canvas);
    buffer.VisualRepresentation().Setup(&buffer, false);
    for (int rerun = 0; rerun < 2; ++rerun) {
        SCOPED_TRACE(rerun);
        Running run(buffer);
        // The canvas is cleared at the start of each run, so the Learning and Recalling counts at
        // the end cover this run alone.
        buffer.VisualRepresentation().SetImmediateCanvas(&canvas);
        canvas.Clear();
        // Frames 1..200 hold 1..200 (and 2 more on a rerun, which must not
        // mix with the first run): they pass unchanged.
        for (unsigned i = 1; i <= 200; ++i) {
            // On the first run this gives 1..200; on the rerun 3..202. Their sums over 200 give
            // 100.5 and 102.5, truncated to 100 and 102.
            const unsigned char v = static_cast<unsigned char>(i + 2 * rerun);
            ASSERT_TRUE(run.Push(0, Make(Gray(2, 1, v))));
            ExpectFrame(run.Pop(0).get(), Gray(2, 1, v));
        }
        // 201 on: the truncated average, 100.5 (102.5).
        for (unsigned char v : {0, 255}) {
            ASSERT_TRUE(run.Push(0, Make(Gray(2, 1, v))));
            // Once 200 frames are learnt, the output no longer depends on the input: 0 and 255
            // both come back as the stored average.
            ExpectFrame(run.Pop(0).get(), Gray(2, 1, static_cast<unsigned char>(100 + 2 * rerun)));
        }
        // A frame of another size passes unchanged, with a trace.
        ASSERT_TRUE(run.Push(0, Make(Gray(1, 1, 9))));
        ExpectFrame(run.Pop(0).get(), Gray(1, 1, 9));
        // The trace names the remembered size, 2 x 1, when a frame of another size arrives.
        EXPECT_TRUE(trace.Contains("memory holds 2 x 1"));
        // Colour: marked and passed.
        ASSERT_TRUE(run.Push(0, Make(Rgb(30, 12, {1, 2, 3}))));
        ImagePtr colour = run.Pop(0);
        ExpectFrame(colour.get(), Rgb(30, 12, {1, 2, 3}));
        Zel::OverlayOfAnImage expected;
        expected.Create(30, 12);
        expected.DrawText(0, 0, "not GrayScaleImage");
        // Makes sure the text really marks pixels, so the overlay comparison cannot pass on two
        // blank overlays.
        ASSERT_GT(expected.MarkCount(), 0u);
        // 360 is 30 times 12, one overlay byte per pixel of the colour frame.
        EXPECT_EQ(Bytes(colour->Overlay().Data(), colour->Overlay().Data() + 360),
                  Bytes(expected.Data(), expected.Data() + 360));
        // Only DrawTextString calls are counted: one Learning for each of the first 200 frames,
        // and 3 Recalling among the four frames pushed after them.
        size_t learning = 0, recalling = 0;
        for (const std::string& call : canvas.Calls()) {
            // rfind at position 0 tests for a prefix, so this skips any call that does not start
            // with DrawTextString.
            if (call.rfind("DrawTextString", 0) != 0) continue;
            learning += call.find(" Learning..") != std::string::npos;
            recalling += call.find(" Recalling..") != std::string::npos;
        }
        EXPECT_EQ(learning, 200u);
        EXPECT_EQ(recalling, 3u);
    }
    buffer.VisualRepresentation().SetImmediateCanvas(nullptr);
}

// The first 2x1 frame starts learning at that size; the 200 frames of 1x2 must restart it at the
// new size. Frame 201 then recalls 6, the mean of the 1x2 frames alone, with neither the 250 mixed
// in nor the pushed 0 passed through.
TEST(Kolvane, MemoryBufferStartsLearningAfreshOnASizeChange) {
    FrameBufferProcessor::MemoryBuffer buffer;
    Running run(buffer);
    ASSERT_TRUE(run.Push(0, Make(Gray(2, 1, 250))));
    run.Pop(0);
    for (unsigned i = 0; i < 200; ++i) {
        ASSERT_TRUE(run.Push(0, Make(Gray(1, 2, 6))));
        run.Pop(0);
    }
    ASSERT_TRUE(run.Push(0, Make(Gray(1, 2, 0))));
    ExpectFrame(run.Pop(0).get(), Gray(1, 2, 6));
}

}  // namespace
