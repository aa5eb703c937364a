// zel-test-labels: threads
#include "BuiltinProcessors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include "BuiltinProducers.h"
#include "CapturingOutput.h"
#include "Eventually.h"
#include "ImageWriters.h"
#include "Pipeline.h"
#include "RecordingCanvas.h"
#include "testsupport/BuiltinsTestKit.h"

using namespace Zel;
using BuiltinsTest::ImagePtr;
using BuiltinsTest::MakeGray;
using BuiltinsTest::MakeImage;
using BuiltinsTest::Running;

using ZelTest::Eventually;

namespace {

// Collects the port names in output order.
std::vector<std::string> OutputNames(Processor& p) {
    std::vector<std::string> names;
    for (unsigned i = 0; i < p.NumberOfOutput(); ++i) names.push_back(p.OutputPortNumber(i)->Name());
    return names;
}

// Tells when it is deleted.
class WatchedGray : public GrayScaleImage {
public:
    explicit WatchedGray(std::atomic<bool>& gone) : m_gone(gone) {}
    // The flag is set on destruction, so a test can wait until the consumer has deleted the image.
    ~WatchedGray() override { m_gone = true; }

private:
    std::atomic<bool>& m_gone;
};

// A distinct class derived from GrayScaleImage: its typeid matches none of the known kinds, so
// ImageClassIdentifier sends it to DontKnow.
class OtherGray : public GrayScaleImage {
public:
    Image* New(unsigned w, unsigned h) override {
        auto* image = new OtherGray;
        // Pixels are allocated only when both sizes are nonzero.
        if (w && h) image->Allocate(w, h);
        return image;
    }
};

}  // namespace

TEST(Builtins, EveryBuiltinClonesItselfWithItsNameAndPorts) {
    struct Case {
        std::unique_ptr<Processor> p;
        const char* name;
        unsigned inputs, outputs;
        bool configurable, remote;
    } cases[] = {
        {std::make_unique<CalibrateImageProducer>(), "CalibrateImage", 0, 1, false, true},
        {std::make_unique<BaboonImageProducer>(), "BaboonImage", 0, 1, false, true},
        {std::make_unique<PortraitImageProducer>(), "PortraitImage", 0, 1, false, true},
        {std::make_unique<KiteImageProducer>(), "KiteImage", 0, 1, false, true},
        {std::make_unique<ClownImageProducer>(), "ClownImage", 0, 1, false, true},
        {std::make_unique<TV0TestImageProducer>(), "TV0TestImage", 0, 1, false, true},
        {std::make_unique<TV1TestImageProducer>(), "TV1TestImage", 0, 1, false, true},
        {std::make_unique<TV2TestImageProducer>(), "TV2TestImage", 0, 1, false, true},
        {std::make_unique<GarbageCollector>(), "GarbageCollector", 1, 0, false, true},
        {std::make_unique<TerminalCounter>(), "TerminalCounter", 1, 0, true, false},
        {std::make_unique<PassThruCounter>(), "PassThruCounter", 1, 1, false, false},
        {std::make_unique<TerminalDisplay>(), "TerminalDisplay", 1, 0, true, false},
        {std::make_unique<PassThruDisplay>(), "PassThruDisplay", 1, 1, true, false},
        {std::make_unique<ImageClassIdentifier>(), "ImageClassIdentifier", 1, 7, false, true},
        {std::make_unique<ImageCopier>(), "ImageCopier", 1, 2, true, false},
        {std::make_unique<Interleaver>(), "Interleaver", 2, 1, true, false},
        {std::make_unique<DeInterleaver>(), "DeInterleaver", 1, 2, true, false},
        {std::make_unique<FramePerSecondMeter>(), "FramePerSecondMeter", 1, 1, false, false},
        {std::make_unique<TestImageProducer>(), "TestImageProducer", 0, 4, false, true},
        {std::make_unique<XmlFileImageWriter>(), "XmlFileImageWriter", 1, 1, true, true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For each built-in the test checks its name, its port counts and its flags, then that
        // New() gives the same dynamic type, with the same name and a visual representation bound
        // to the clone.
        EXPECT_EQ(c.p->Name(), c.name);
        EXPECT_EQ(c.p->NumberOfInput(), c.inputs);
        EXPECT_EQ(c.p->NumberOfOutput(), c.outputs);
        EXPECT_EQ(c.p->IsConfigurable(), c.configurable);
        EXPECT_EQ(c.p->CanRunRemotely(), c.remote);
        std::unique_ptr<Processor> clone(c.p->New());
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(typeid(*clone), typeid(*c.p));
        EXPECT_EQ(clone->Name(), c.name);
        EXPECT_EQ(clone->VisualRepresentation().AssociatedProcessor(), clone.get());
    }
    // Only the two displays ask for a resizable view.
    EXPECT_TRUE(TerminalDisplay().VisualRepresentation().IsViewResizable());
    EXPECT_TRUE(PassThruDisplay().VisualRepresentation().IsViewResizable());
    EXPECT_FALSE(TerminalCounter().VisualRepresentation().IsViewResizable());
    EXPECT_EQ(PassThruDisplay().Description(), "Display Image and pass it thur");
    EXPECT_EQ(GarbageCollector().InputPortNumber(0)->Name(), "Gabage");
}

TEST(Builtins, TestImageProducerPushesFourPicturesEachStep) {
    TestImageProducer p;
    Running run(p);
    const unsigned sizes[4][2] = {{256, 256}, {128, 137}, {128, 128}, {128, 80}};
    // Each of the four outputs carries its own picture size, and one step fills all four.
    for (unsigned o = 0; o < 4; ++o) {
        ImagePtr image = run.Pop(o);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Width(), sizes[o][0]);
        EXPECT_EQ(image->Height(), sizes[o][1]);
    }
}

TEST(Builtins, GarbageCollectorDeletesWhatItGets) {
    GarbageCollector p;
    Running run(p);
    // Nothing is popped: the collector has no outputs.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(run.Push(0, MakeGray(8, 8)));
    // The leak checker of the sanitizer runs finds any image left behind.
}

TEST(Builtins, TerminalCounterStopsItsPipelineAtTheLimitAndStartsAgain) {
    ZelTest::CaptureTrace capture;
    CalibrateImageProducer producer;
    TerminalCounter counter;
    // With limit 5, the fifth image makes the counter go back to 0 and request a stop.
    counter.StopPipelineIfCountReach(5);
    Pipeline pipeline;
    pipeline.SetPollIntervals(10, 20);
    pipeline.AddProcessor(&producer, true);
    pipeline.AddProcessor(&counter, true);
    ASSERT_NE(pipeline.AddLink(producer.OutputPortNumber(0), counter.InputPortNumber(0), true), nullptr);
    for (int run = 0; run < 2; ++run) {
        // Run(false) keeps running until the counter's stop request ends it.
        ASSERT_TRUE(pipeline.Run(false));
        ASSERT_TRUE(Eventually([&] { return !pipeline.IsRunning(); }));
        // Both runs end at a count of 0, so the stop is requested again each time the count
        // reaches the limit.
        EXPECT_EQ(counter.Count(), 0u);
        EXPECT_TRUE(counter.IsCrashed());
    }
    EXPECT_TRUE(capture.Contains("TerminalCounter has requested pipeline to stop"));

    // Without a limit it counts on across one-step runs, unless reset before each.
    counter.StopPipelineIfCountReach(0);
    // With no limit and no reset, each one-step run adds exactly one image to the count.
    for (unsigned expected : {1u, 2u, 3u}) {
        ASSERT_TRUE(pipeline.Run(true));
        ASSERT_TRUE(Eventually([&] { return !pipeline.IsRunning(); }));
        EXPECT_EQ(counter.Count(), expected);
    }
    counter.SetResetBeforeRun(true);
    ASSERT_TRUE(pipeline.Run(true));
    ASSERT_TRUE(Eventually([&] { return !pipeline.IsRunning(); }));
    // BeforeRun clears the count, and the single step adds 1.
    EXPECT_EQ(counter.Count(), 1u);
    pipeline.RemoveAll();
}

TEST(Builtins, PassThruCounterCountsPassesOnAndStopsAtOrAboveItsLimit) {
    ZelTest::CaptureTrace capture;
    PassThruCounter p;
    p.StopPipelineIfCountReach(3);
    {
        Running run(p);
        for (int i = 0; i < 2; ++i) {
            Image* sent = MakeGray(2, 2);
            ASSERT_TRUE(run.Push(0, sent));
            // The same pointer comes back: the image is counted in place, not copied.
            EXPECT_EQ(run.Pop(0).get(), sent);
        }
        EXPECT_EQ(p.Count(), 2u);
        ASSERT_TRUE(run.Push(0, MakeGray(2, 2)));
        // The third image reaches the limit of 3.
        EXPECT_NE(run.Pop(0), nullptr);  // no pipeline to stop: traced, counting goes on from 0
        EXPECT_EQ(p.Count(), 0u);
    }
    // With no pipeline to stop, the stop request leaves this trace.
    EXPECT_TRUE(capture.Contains("NULL == m_pPipeline"));
}

TEST(Builtins, DisplaysPaintUnlessSilentAndRepaintWhenStopped) {
    ZelTest::CaptureTrace capture;
    {
        TerminalDisplay p;
        {
            Running run(p);
            // An atomic flag, because the deletion happens on the processor thread.
            std::atomic<bool> consumed{false};
            auto* image = new WatchedGray(consumed);
            image->Allocate(6, 4);
            ASSERT_TRUE(run.Push(0, image));
            ASSERT_TRUE(Eventually([&] { return consumed.load(); }));  // painted, then deleted
        }
        // After the run ends, the painter still holds the last frame, which is 6 pixels wide.
        EXPECT_EQ(p.Painter().Frame().Width(), 6u);
        ZelTest::RecordingCanvas canvas;
        Adt::Rectangle<int> view(10, 0, 90, 60);
        // The display is stopped, so DrawSelf repaints the held frame.
        p.DrawSelf(canvas, view);
        // Worked inset: view (10, 0, 90, 60) is drawn 2 pixels inside on each side, as 12 2 88 58.
        EXPECT_THAT(canvas.Log(), ::testing::HasSubstr("DrawImage 12 2 88 58"));
    }
    {
        PassThruDisplay p;
        // Silent is set before the run starts, so no frame is ever held.
        p.SetRunSilent(true);
        Running run(p);
        Image* sent = MakeGray(3, 3);
        ASSERT_TRUE(run.Push(0, sent));
        EXPECT_EQ(run.Pop(0).get(), sent);
        EXPECT_FALSE(p.Painter().HasFrame());
    }
}

TEST(Builtins, CountersAndDisplaysPaintIntoTheirBoxesUnlessSilent) {
    ZelTest::CaptureTrace capture;
    ZelTest::RecordingCanvas canvas;
    TerminalCounter counter;
    // The immediate canvas is attached before Setup, so Consume draws into it directly.
    counter.VisualRepresentation().SetImmediateCanvas(&canvas);
    counter.VisualRepresentation().Setup(&counter, false);
    for (int i = 0; i < 3; ++i) counter.Consume(MakeGray(1, 1));
    const std::vector<std::string> calls = canvas.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.back(), "EndDraw");
    // After three images, the text drawn just before EndDraw is the count 3.
    EXPECT_THAT(calls[calls.size() - 2], ::testing::MatchesRegex("DrawTextString -?[0-9]+ -?[0-9]+ 3"));
    canvas.Clear();
    counter.SetRunSilent(true);
    counter.Consume(MakeGray(1, 1));
    EXPECT_EQ(canvas.Count(), 0u);
    // While silent, nothing is drawn, but the fourth image is still counted.
    EXPECT_EQ(counter.Count(), 4u);

    TerminalDisplay display;
    display.VisualRepresentation().SetImmediateCanvas(&canvas);
    display.VisualRepresentation().Setup(&display, true);
    display.Consume(MakeGray(4, 4));
    const Adt::Rectangle<int>& v = display.VisualRepresentation().ViewRectangle();
    char expected[96];
    // The expected call is derived from the box's own view rectangle, inset by 2 pixels.
    std::snprintf(expected, sizeof expected, "DrawImage %d %d %d %d", v.TopLeft().x + 2, v.TopLeft().y + 2,
                  v.BottomRight().x - 2, v.BottomRight().y - 2);
    EXPECT_THAT(canvas.Log(), ::testing::HasSubstr(expected));
    EXPECT_THAT(canvas.Log(), ::testing::HasSubstr("BeginDraw 0"));
    EXPECT_THAT(canvas.Log(), ::testing::HasSubstr("EndDraw"));
    // A refused canvas drops the picture with a trace.
    canvas.Clear();
    // A canvas that refuses BeginDraw makes Paint trace and skip the picture.
    canvas.SetRefuseBeginDraw(true);
    display.Consume(MakeGray(4, 4));
    EXPECT_TRUE(capture.Contains("Zel::VisualAreaOfProcessorPainter::Paint fail to lock canvas"));
    EXPECT_THAT(canvas.Log(), ::testing::Not(::testing::HasSubstr("DrawImage")));
}

TEST(Builtins, ImageClassIdentifierSortsByExactKind) {
    ImageClassIdentifier p;
    EXPECT_EQ(OutputNames(p), (std::vector<std::string>{"Binary", "GrayScale", "RgbColor", "Real", "Interger",
                                                        "Complex", "DontKnow"}));
    EXPECT_EQ(p.InputPortNumber(0)->Name(), ">");
    Running run(p, 300);
    struct Case {
        Image* image;
        unsigned output;
    } cases[] = {{MakeImage<BinaryImage>(2, 2), 0},  {MakeImage<GrayScaleImage>(2, 2), 1},
                 {MakeImage<RgbColorImage>(2, 2), 2}, {MakeImage<RealImage>(2, 2), 3},
                 {MakeImage<IntegerImage>(2, 2), 4},  {MakeImage<ComplexImage>(2, 2), 5},
                 {MakeImage<OtherGray>(2, 2), 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        ASSERT_TRUE(run.Push(0, c.image));
        // Each image arrives unchanged, as the same pointer, on the output for its kind.
        EXPECT_EQ(run.Pop(c.output).get(), c.image);
    }
}

TEST(Builtins, ImageCopierSendsTheOriginalAndIndependentClones) {
    ImageCopier p;
    // This raises the outputs from the default 2 to 3, and the new port is named "Copy".
    ASSERT_TRUE(p.SetNumberOfCopies(3));
    EXPECT_EQ(OutputNames(p), (std::vector<std::string>{"Original", "Copy", "Copy"}));
    Running run(p);
    Image* sent = MakeGray(4, 4, 9);
    // The overlay pixel and the metadata are set so that the test can check that the clones carry
    // them.
    sent->Overlay().DrawPixel(1, 2);
    sent->MetaDataContainer().Put(new StringData("tag"));
    ASSERT_TRUE(run.Push(0, sent));
    ImagePtr original = run.Pop(0);
    EXPECT_EQ(original.get(), sent);
    std::set<Image*> seen{sent};
    for (unsigned o = 1; o < 3; ++o) {
        ImagePtr copy = run.Pop(o);
        ASSERT_NE(copy, nullptr);
        // A successful insert proves that each copy is a distinct object from the original and
        // from every other copy.
        EXPECT_TRUE(seen.insert(copy.get()).second);
        EXPECT_EQ(copy->PixelContainer().Bytes()[5], 14);
        EXPECT_EQ(copy->Overlay().GetPixel(1, 2), 1);
        ASSERT_NE(copy->MetaDataContainer().Get<StringData>(), nullptr);
        EXPECT_EQ(copy->MetaDataContainer().Get<StringData>()->String(), "tag");
    }
}

TEST(Builtins, PortCountsAreBounded) {
    ZelTest::CaptureTrace capture;
    ImageCopier copier;
    Interleaver interleaver;
    DeInterleaver deinterleaver;
    struct Case {
        unsigned asked, copies, inputs, outputs;
    } cases[] = {{0, 2, 2, 2}, {1, 2, 2, 2}, {3, 3, 3, 3}, {10, 10, 10, 10}, {11, 11, 10, 10}, {500, 64, 10, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        ASSERT_TRUE(copier.Create(c.asked));
        ASSERT_TRUE(interleaver.Create(c.asked));
        ASSERT_TRUE(deinterleaver.Create(c.asked));
        EXPECT_EQ(copier.NumberOfOutput(), c.copies);
        EXPECT_EQ(copier.NumberOfInput(), 1u);
        EXPECT_EQ(interleaver.NumberOfInput(), c.inputs);
        EXPECT_EQ(interleaver.NumberOfOutput(), 1u);
        EXPECT_EQ(deinterleaver.NumberOfOutput(), c.outputs);
        // The queue limit is 2n, except that a request above 15 leaves it at 10: 10 outputs ask
        // for 20 and get 10.
        EXPECT_EQ(deinterleaver.WaitingImages().GetLimit(), 2 * c.outputs > 15 ? 10u : 2 * c.outputs);
        EXPECT_EQ(deinterleaver.WaitingImages().GetTimeOut(), 5000u);
    }
    // Dialog answers below 2 change nothing; others add or remove ports.
    ASSERT_TRUE(deinterleaver.Create(4));
    // A count below 2 is refused and leaves the 4 outputs.
    EXPECT_FALSE(deinterleaver.SetNumberOfOutputs(1));
    EXPECT_EQ(deinterleaver.NumberOfOutput(), 4u);
    EXPECT_TRUE(deinterleaver.SetNumberOfOutputs(3));
    EXPECT_EQ(deinterleaver.NumberOfOutput(), 3u);
    // Shrinking to 3 outputs sets the queue limit to 2 × 3.
    EXPECT_EQ(deinterleaver.WaitingImages().GetLimit(), 6u);
    EXPECT_FALSE(interleaver.SetNumberOfInputs(0));
    EXPECT_TRUE(interleaver.SetNumberOfInputs(4));
    EXPECT_EQ(interleaver.NumberOfInput(), 4u);
    TerminalCounter counter;
    EXPECT_TRUE(counter.SetNumberOfInputs(3));
    EXPECT_EQ(counter.NumberOfInput(), 3u);
    // Going from 3 inputs down to 1 removes two.
    EXPECT_TRUE(counter.SetNumberOfInputs(1));
    EXPECT_EQ(counter.NumberOfInput(), 1u);
}

TEST(Builtins, InterleaverTakesOneImageFromEachInputInTurn) {
    Interleaver p;
    ASSERT_TRUE(p.Create(3));
    Running run(p, 300);
    Image* a = MakeGray(1, 1);
    Image* b = MakeGray(1, 1);
    ASSERT_TRUE(run.Push(0, a));
    ASSERT_TRUE(run.Push(1, b));
    // With only two of the three inputs filled, no image comes out yet.
    EXPECT_EQ(run.Pop(0), nullptr);  // input 2 has not delivered yet
    Image* c = MakeGray(1, 1);
    ASSERT_TRUE(run.Push(2, c));
    std::set<Image*> turn;
    // Only the set of the three images is checked, not their order within the turn.
    for (int i = 0; i < 3; ++i) turn.insert(run.Pop(0).release());
    EXPECT_EQ(turn, (std::set<Image*>{a, b, c}));
    // The released pointers are owned by the test from here on, so it deletes them.
    for (Image* image : turn) delete image;
}

TEST(Builtins, DeInterleaverDealsImagesOutInGroups) {
    DeInterleaver p;
    Running run(p, 300);
    Image* images[5];
    for (Image*& image : images) image = MakeGray(1, 1);
    ASSERT_TRUE(run.Push(0, images[0]));
    ASSERT_TRUE(run.Push(0, images[1]));
    // A and B are waiting in the queue; nothing goes out until it holds one image for each of the
    // 2 outputs.
    EXPECT_EQ(run.Pop(0), nullptr);
    ASSERT_TRUE(run.Push(0, images[2]));  // the step that receives C sends A and B
    EXPECT_EQ(run.Pop(0).get(), images[0]);
    EXPECT_EQ(run.Pop(1).get(), images[1]);
    ASSERT_TRUE(run.Push(0, images[3]));
    // D joins C in the queue, and nothing goes out.
    EXPECT_EQ(run.Pop(0), nullptr);
    ASSERT_TRUE(run.Push(0, images[4]));
    EXPECT_EQ(run.Pop(0).get(), images[2]);
    EXPECT_EQ(run.Pop(1).get(), images[3]);
    // E stays in the queue, which deletes it with the processor.
}

TEST(Builtins, FramePerSecondMeterCountsFramesAndReportsEverySecond) {
    ZelTest::CaptureTrace capture;
    // Tracing is turned on so that the report lines reach the capture.
    Debug::EnableTrace(true);
    FramePerSecondMeter p;
    p.Tick();  // not running: nothing
    EXPECT_FALSE(capture.Contains("frames/sec"));
    {
        Running run(p);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(run.Push(0, MakeGray(1, 1)));
            EXPECT_NE(run.Pop(0), nullptr);
        }
        // The timer reports once a second, so up to 5000 ms are allowed for the line that shows
        // the three frames.
        EXPECT_TRUE(Eventually([&] { return capture.Contains("FramePerSecondMeter -> 3 frames/sec"); }, 5000));
        // Report clears the count after it is shown.
        EXPECT_EQ(p.FrameCount(), 0);
    }
    // These lines come from AfterStop once the Running scope ends.
    EXPECT_TRUE(capture.Contains("Stopping timer"));
    EXPECT_TRUE(capture.Contains("Timer Stoped"));
}

TEST(Builtins, ConfigurableBuiltinsSaveAndReload) {
    ZelTest::CaptureTrace capture;
    {
        TerminalCounter from, to;
        from.StopPipelineIfCountReach(7);
        from.SetResetBeforeRun(true);
        from.SetNumberOfInputs(3);
        // RoundTrip writes from, reads the text into to, and returns that text.
        const std::string text = BuiltinsTest::RoundTrip<Processor>(from, to);
        EXPECT_THAT(text, ::testing::HasSubstr("<StopPipelineIfCountReach>7</StopPipelineIfCountReach>"));
        EXPECT_THAT(text, ::testing::HasSubstr("<ResetBeforeRun>1</ResetBeforeRun>"));
        EXPECT_EQ(to.Limit(), 7u);
        EXPECT_TRUE(to.ResetBeforeRun());
        EXPECT_EQ(to.NumberOfInput(), 3u);
        // A restored count is counted on.
        const std::string saved =
            "<?xml version=\"1.0\"?>\n<Archive Name=\"noname\"><CurrentCounter>41</CurrentCounter>"
            "<ResetBeforeRun>2</ResetBeforeRun></Archive>\n";
        // This archive holds only CurrentCounter and a ResetBeforeRun of 2.
        BuiltinsTest::ReadFromText(saved, [&](StorageLibrary::ArchiveReader& ar) { return to.ReadSelf(ar); });
        EXPECT_EQ(to.Count(), 41u);
        // A stored 2 is not 1, so the flag reads back false.
        EXPECT_FALSE(to.ResetBeforeRun());
        // After reading an archive with no port data, the test expects one input.
        EXPECT_EQ(to.NumberOfInput(), 1u);
    }
    {
        PassThruCounter from, to;
        from.StopPipelineIfCountReach(9);
        BuiltinsTest::RoundTrip<Processor>(from, to);
        EXPECT_EQ(to.Limit(), 9u);
    }
    {
        TerminalDisplay from, to;
        from.Painter().SetStretch(false);
        // The consumer's Create gives the display 2 inputs, and the round trip keeps them.
        ASSERT_TRUE(from.Create(2));
        BuiltinsTest::RoundTrip<Processor>(from, to);
        EXPECT_FALSE(to.Painter().IsStretch());
        EXPECT_EQ(to.NumberOfInput(), 2u);
    }
    {
        PassThruDisplay from, to;
        from.Painter().SetStretch(false);
        const std::string text = BuiltinsTest::RoundTrip<Processor>(from, to);
        EXPECT_THAT(text, ::testing::HasSubstr("<StretchBLT>0</StretchBLT>"));
        EXPECT_FALSE(to.Painter().IsStretch());
    }
    {
        ImageCopier from, to;
        from.SetNumberOfCopies(4);
        BuiltinsTest::RoundTrip<Processor>(from, to);
        // Reading back calls Create with the stored count of 4, which names the ports again.
        EXPECT_EQ(OutputNames(to), (std::vector<std::string>{"Original", "Copy", "Copy", "Copy"}));
    }
    {
        Interleaver from, to;
        from.Create(5);
        BuiltinsTest::RoundTrip<Processor>(from, to);
        EXPECT_EQ(to.NumberOfInput(), 5u);
    }
    {
        DeInterleaver from, to;
        from.Create(6);
        const std::string text = BuiltinsTest::RoundTrip<Processor>(from, to);
        EXPECT_THAT(text, ::testing::HasSubstr("<NumberOfOutputPorts>6</NumberOfOutputPorts>"));
        EXPECT_EQ(to.NumberOfOutput(), 6u);
        // Six outputs give a queue limit of 2 × 6.
        EXPECT_EQ(to.WaitingImages().GetLimit(), 12u);
    }
}

TEST(Builtins, PortCountChangesAreRefusedWhileRunning) {
    ZelTest::CaptureTrace capture;
    DeInterleaver p;
    // While Running is in scope, p is busy.
    Running run(p, 300);
    EXPECT_FALSE(p.Create(4));
    EXPECT_FALSE(p.SetNumberOfOutputs(4));
    // Both calls were refused by RefuseBusy, so the default 2 outputs remain.
    EXPECT_EQ(p.NumberOfOutput(), 2u);
}
