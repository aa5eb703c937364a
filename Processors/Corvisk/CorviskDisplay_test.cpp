// zel-test-labels: threads
// The displays, counters and the frame-rate meter of Corvisk: what they paint
// into their boxes (seen through a recording canvas), what they count and
// when they stop a pipeline, and their painting and timer threads against
// the editing thread.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "BuiltinProducers.h"
#include "BuiltinsTestKit.h"
#include "CapturingOutput.h"
#include "Counting.h"
#include "Display.h"
#include "Eventually.h"
#include "MetaData.h"
#include "Pipeline.h"
#include "RecordingCanvas.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

namespace {

using namespace UtilityProcessor;
using BuiltinsTest::ImagePtr;
using BuiltinsTest::MakeGray;
using BuiltinsTest::MakeImage;
using BuiltinsTest::Running;
using ::testing::HasSubstr;
using ::testing::Not;
using ZelTest::Eventually;

// "DrawImage" of the view of box inset by 2, then the picture's size and the
// stretch flag, as the recording canvas logs it.
std::string DrawnInView(Zel::Processor& p, unsigned w, unsigned h, bool stretch) {
    // Builds the line the recording canvas logs for one paint: the view rectangle shrunk by 2 on
    // every side, then the picture's width and height, then 1 or 0 for stretch. A view of (10,
    // 0)–(90, 60) with a stretched 6 by 4 picture gives "DrawImage 12 2 88 58 6 4 1".
    const Adt::Rectangle<int>& v = p.VisualRepresentation().ViewRectangle();
    char line[128];
    std::snprintf(line, sizeof line, "DrawImage %d %d %d %d %u %u %d", v.TopLeft().x + 2, v.TopLeft().y + 2,
                  v.BottomRight().x - 2, v.BottomRight().y - 2, w, h, stretch ? 1 : 0);
    return line;
}

// A processor whose box draws on canvas.
void Attach(Zel::Processor& p, ZelTest::RecordingCanvas& canvas, bool resizable) {
    // The canvas has to be set before Setup, so the box's later paints reach it. The calls Setup
    // makes there are then dropped, so a test sees only what painting adds.
    p.VisualRepresentation().SetImmediateCanvas(&canvas);
    p.VisualRepresentation().Setup(&p, resizable);
    canvas.Clear();  // the layout's measuring
}

// Counts the non-zero bytes among the overlay's MarkCount entries. A fully marked 50 by 80 region
// gives 4000, however the overlay lays out its marks.
size_t Marked(const Zel::OverlayOfAnImage& marks) {
    size_t n = 0;
    for (size_t i = 0; i < marks.MarkCount(); ++i) n += marks.Data()[i] != 0;
    return n;
}

// The sum of the counts traced as "FramesPerSecondComputer -> %d frames/sec".
int TracedFrames(const std::string& trace) {
    // Each match is parsed by atoi just after the arrow, and atoi stops at the space before
    // "frames". The search resumes one past the last match, so each report is added once: "-> 7
    // frames/sec" and "-> 3 frames/sec" sum to 10.
    const std::string head = "FramesPerSecondComputer -> ";
    int sum = 0;
    for (size_t at = trace.find(head); at != std::string::npos; at = trace.find(head, at + 1))
        sum += std::atoi(trace.c_str() + at + head.size());
    return sum;
}

// ---------------------------------------------------------------- displays

TEST(CorviskDisplay, PaintsInsetByTwoStretchedOrAtItsOwnSize) {
    ZelTest::TemporaryHome home("corvisk-display");
    ScriptedDialogs::Script& script = ScriptedDialogs::Use();
    script.Clear();
    // Answer 0 picks the first list row, stretching, and 1 picks the second, the picture's own
    // size. Each round builds a fresh display, so the dialog is sent row 0 both times.
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        const bool stretch = answer == 0;
        ZelTest::RecordingCanvas canvas;
        DisplayImageAndPassItThrough p;
        // The id comes back as the dialog's number, checked below.
        p.Id() = 9;
        Attach(p, canvas, true);
        // The answer is queued before ConfigureSelf, so the scripted dialog returns it instead of
        // asking.
        script.Accept({{"Value", std::to_string(answer)}});
        EXPECT_TRUE(p.ConfigureSelf());
        const std::vector<ScriptedDialogs::Record> asked = script.Records();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].dialog, "ListSelectorDialog");
        EXPECT_EQ(asked[0].title, "ImagePainter Config");
        EXPECT_EQ(asked[0].number, 9);
        EXPECT_EQ(asked[0].Control("Value"), "0");
        EXPECT_EQ(asked[0].Control("Info"), "Please Select BitBlt Method");
        EXPECT_EQ(asked[0].Control("TheList"), "Stretch Image to Fill Display|Normal Image Size");
        // Cleared so that the next round's records start empty.
        script.Clear();
        EXPECT_EQ(p.Painter().IsStretch(), stretch);

        ImagePtr image(MakeGray(6, 4));
        // With a canvas attached, processing paints at once: one BeginDraw, the inset DrawImage,
        // then one EndDraw.
        p.ProcessImage(image.get());
        EXPECT_EQ(canvas.Calls(), (std::vector<std::string>{"BeginDraw 0", DrawnInView(p, 6, 4, stretch), "EndDraw"}));

        // A redraw shows the last picture in the view it is given.
        ZelTest::RecordingCanvas redraw;
        Adt::Rectangle<int> view(10, 0, 90, 60);
        // DrawSelf only draws into the canvas it is handed, with no BeginDraw or EndDraw. It takes
        // the inset from the given view, not from the box.
        p.DrawSelf(redraw, view);
        EXPECT_EQ(redraw.Calls(), (std::vector<std::string>{std::string("DrawImage 12 2 88 58 6 4 ") + (stretch ? "1" : "0")}));

        // The choice is kept under StretchBLT as 1 or 0.
        const std::string saved =
            BuiltinsTest::WriteToText([&](StorageLibrary::ArchiveWriter& ar) { p.WriteSelf(ar); });
        EXPECT_THAT(saved, HasSubstr(std::string("<StretchBLT>") + (stretch ? "1" : "0") + "</StretchBLT>"));
    }
}

TEST(CorviskDisplay, StretchIsReadAsOneOrWhenAbsent) {
    // Only a stored 1 means stretch. A 0, or any other number such as 2, means own size, and a
    // missing entry means stretch.
    struct Case {
        const char* stored;
        bool stretch;
    } cases[] = {{"1", true}, {"0", false}, {"2", false}, {nullptr, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        const std::string text = BuiltinsTest::WriteToText([&](StorageLibrary::ArchiveWriter& ar) {
            if (c.stored) ar.Write("StretchBLT", std::atoi(c.stored));
        });
        // Reading into both starting states shows that the result comes from the archive alone,
        // whatever the painter held before.
        for (bool initially : {true, false}) {
            DisplayImageAndPassItThrough p;
            p.Painter().SetStretch(initially);
            BuiltinsTest::ReadFromText(text, [&](StorageLibrary::ArchiveReader& ar) { return p.ReadSelf(ar); });
            EXPECT_EQ(p.Painter().IsStretch(), c.stretch);
        }
    }
    // A reader without a document stretches too.
    DisplayImageAndDestroyIt p;
    p.Painter().SetStretch(false);
    // A default-built reader has no document behind it, so it takes the same path as a missing
    // entry.
    StorageLibrary::ArchiveReader empty;
    p.ReadSelf(empty);
    EXPECT_TRUE(p.Painter().IsStretch());
    // Reading leaves the single input port as it was.
    EXPECT_EQ(p.NumberOfInput(), 1u);
}

TEST(CorviskDisplay, SilentDisplaysPaintNothingAndRefusedCanvasesAreTraced) {
    ZelTest::CaptureTrace capture;
    ZelTest::RecordingCanvas canvas;
    DisplayImageAndDestroyIt p;
    Attach(p, canvas, true);
    // Silent mode skips painting and keeps no picture, yet still takes the image.
    p.SetRunSilent(true);
    p.Consume(MakeGray(4, 4));  // deleted all the same: the leak checker sees it
    EXPECT_EQ(canvas.Count(), 0u);
    EXPECT_FALSE(p.Painter().HasPicture());

    p.SetRunSilent(false);
    // The canvas now refuses BeginDraw. Painting is abandoned with a trace line, but the picture
    // is still stored.
    canvas.SetRefuseBeginDraw(true);
    p.Consume(MakeGray(4, 4));
    EXPECT_TRUE(capture.Contains("Corvisk::ImagePainter::Paint fail to lock canvas"));
    EXPECT_THAT(canvas.Log(), Not(HasSubstr("DrawImage")));
    EXPECT_TRUE(p.Painter().HasPicture());  // a later redraw still shows it
}

TEST(CorviskDisplay, CopyOverlayMarksOnlyWhereBothImagesHavePixels) {
    ZelTest::CaptureTrace capture;
    // Input 0 takes the image and input 1 the mark source; the image from input 0 is the one sent
    // out.
    CopyOverlayAndDisplay p;
    Running run(p);
    Zel::Image* image = MakeGray(100, 100);
    image->Overlay().DrawPixel(90, 90);  // cleared: the sizes differ
    Zel::Image* source = MakeGray(50, 80);
    // Every pixel of the 50 by 80 source is marked. The copy must therefore mark exactly 50 × 80 =
    // 4000 pixels of the larger image, all within its top-left 50 by 80 corner.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 50; ++x) source->Overlay().DrawPixel(x, y);
    // The source's metadata travels to the image sent out, as checked below.
    source->MetaDataContainer().Put(new Zel::StringData("from the source"));
    ASSERT_TRUE(run.Push(0, image));
    ASSERT_TRUE(run.Push(1, source));
    ImagePtr out = run.Pop(0);
    ASSERT_EQ(out.get(), image);
    const Zel::OverlayOfAnImage& marks = out->Overlay();
    EXPECT_EQ(Marked(marks), 50u * 80u);
    EXPECT_TRUE(marks.GetPixel(0, 0) && marks.GetPixel(49, 79));
    EXPECT_FALSE(marks.GetPixel(50, 0) || marks.GetPixel(0, 80) || marks.GetPixel(90, 90));
    ASSERT_NE(out->MetaDataContainer().Get<Zel::StringData>(), nullptr);
    EXPECT_EQ(out->MetaDataContainer().Get<Zel::StringData>()->String(), "from the source");

    // Equal sizes copy the marks as they are.
    Zel::Image* same = MakeGray(10, 10);
    // A rectangle from (2, 2) to (7, 7). Its mark count is taken from the source, so the check
    // does not depend on how DrawRectangle fills.
    Zel::Image* marked = MakeGray(10, 10);
    marked->Overlay().DrawRectangle(2, 2, 7, 7);
    const size_t expected = Marked(marked->Overlay());
    ASSERT_TRUE(run.Push(0, same));
    ASSERT_TRUE(run.Push(1, marked));
    out = run.Pop(0);
    ASSERT_EQ(out.get(), same);
    EXPECT_EQ(Marked(out->Overlay()), expected);
    EXPECT_TRUE(out->Overlay().GetPixel(2, 2));
}

TEST(CorviskDisplay, ContourDisplayPassesItsRealImageAndShowsItsContours) {
    ZelTest::CaptureTrace capture;
    ContourDisplay p;
    {
        Running run(p);
        auto* real = MakeImage<Zel::RealImage>(32, 24);
        float* v = real->PixelContainer().Reals();
        for (unsigned y = 0; y < 24; ++y)
            for (unsigned x = 0; x < 32; ++x) v[y * 32 + x] = float((x - 16.0) * (x - 16.0) + (y - 12.0) * (y - 12.0));
        ASSERT_TRUE(run.Push(0, MakeGray(4, 4)));  // another kind: the port discards it
        ASSERT_TRUE(run.Push(0, real));
        ImagePtr out = run.Pop(0);
        ASSERT_EQ(out.get(), real);
        EXPECT_FLOAT_EQ(out->PixelContainer().Reals()[0], 16.0f * 16.0f + 12.0f * 12.0f);
    }
    ASSERT_TRUE(p.Painter().HasPicture());
    // The picture has the real image's size, 32 by 24.
    Graphics2D::Bitmap& picture = p.Painter().Picture();
    EXPECT_EQ(picture.Width(), 32u);
    EXPECT_EQ(picture.Height(), 24u);
    size_t lit = 0;
    for (size_t i = 0; i < picture.ByteSize(); ++i) lit += picture.Data()[i] != 0;
    EXPECT_GT(lit, 0u);  // lines in white on black
}

// ---------------------------------------------------------------- HistogramGenerator

// Rows of the plot holding any pixel that is not black, and whether every
// lit pixel of a row range has colour c.
struct Bands {
    // Holds only a reference, so the plot must outlive the Bands.
    explicit Bands(Zel::Image& plot) : image(plot) {}
    bool RowLit(unsigned y) {
        // Pixels are three bytes each, so row y starts 3 × y × width bytes in.
        const unsigned char* p = image.PixelContainer().Bytes() + 3 * y * image.Width();
        for (unsigned i = 0; i < 3 * image.Width(); ++i)
            if (p[i]) return true;
        return false;
    }
    bool OnlyColour(unsigned from, unsigned to, const Graphics2D::Color& c) {
        for (unsigned y = from; y < to; ++y)
            for (unsigned x = 0; x < image.Width(); ++x) {
                const unsigned char* p = image.PixelContainer().Bytes() + 3 * (y * image.Width() + x);
                // Black pixels are skipped; any other pixel must match c in all three bytes.
                if ((p[0] || p[1] || p[2]) && (p[0] != c.Red() || p[1] != c.Green() || p[2] != c.Blue())) return false;
            }
        return true;
    }
    Zel::Image& image;
};

TEST(CorviskDisplay, HistogramGeneratorAttachesTheHistogramAndDrawsThreeBands) {
    HistogramGenerator p;
    Running run(p);
    auto* rgb = MakeImage<Zel::RgbColorImage>(640, 480);
    unsigned char* px = rgb->PixelContainer().Bytes();
    for (unsigned i = 0; i < 640 * 480; ++i) {
        // Red is the column divided by 3, so each red value from 0 to 212 covers 3 columns of all
        // 480 rows, and bin 0 of channel 0 holds 3 × 480 = 1440. Green is the row halved, and blue
        // cycles through 0..199.
        px[3 * i] = static_cast<unsigned char>(i % 640 / 3);
        px[3 * i + 1] = static_cast<unsigned char>(i / 640 / 2);
        px[3 * i + 2] = static_cast<unsigned char>((i * 7) % 200);
    }
    ASSERT_TRUE(run.Push(0, rgb));
    ImagePtr passed = run.Pop(0);
    // Output 0 carries the input image itself and output 1 the plot.
    ImagePtr plot = run.Pop(1);
    ASSERT_EQ(passed.get(), rgb);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->TypeName(), "Zel.RgbColorImage");
    EXPECT_EQ(plot->Width(), 256u);
    EXPECT_EQ(plot->Height(), 80u);
    Zel::HistogramData* mine = passed->MetaDataContainer().Get<Zel::HistogramData>();
    Zel::HistogramData* carried = plot->MetaDataContainer().Get<Zel::HistogramData>();
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(carried, nullptr);
    ASSERT_EQ(mine->NumberOfChannels(), 3u);
    ASSERT_EQ(carried->NumberOfChannels(), 3u);
    // The plot's copy of the histogram must agree, bin for bin, with the one attached to the
    // passed image.
    for (unsigned c = 0; c < 3; ++c)
        for (int bin = 0; bin < 256; ++bin) ASSERT_EQ(carried->GetValue(bin, c), mine->GetValue(bin, c));
    EXPECT_EQ(mine->GetValue(0, 0), 3 * 480);

    Bands bands(*plot);
    // Each channel owns a band of 26 rows (0–25, 26–51 and 52–77), drawn in that channel's colour.
    // Rows 78 and 79 stay black.
    for (unsigned c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(bands.OnlyColour(26 * c, 26 * (c + 1), mine->Color(c)));
        EXPECT_TRUE(bands.RowLit(26 * c) && bands.RowLit(26 * c + 25));  // full bars fill their band
    }
    EXPECT_FALSE(bands.RowLit(78));
    EXPECT_FALSE(bands.RowLit(79));
}

TEST(CorviskDisplay, HistogramOfOneChannelFillsThePlotAndFlatOnesDrawNothing) {
    HistogramGenerator p;
    {
        ImagePtr gray(MakeImage<Zel::GrayScaleImage>(64, 64));
        // Values cycle through 0..199 over 4096 pixels. With one channel, the band spans the whole
        // 80-row plot, drawn in white.
        for (unsigned i = 0; i < 64 * 64; ++i) gray->PixelContainer().Bytes()[i] = static_cast<unsigned char>(i % 200);
        ImagePtr plot(p.ProcessImage(gray.get()));
        ASSERT_NE(plot, nullptr);
        Bands bands(*plot);
        EXPECT_TRUE(bands.RowLit(0));  // the tallest bars reach the top
        EXPECT_TRUE(bands.RowLit(79));
        EXPECT_TRUE(bands.OnlyColour(0, 80, Graphics2D::Color(255, 255, 255)));
    }
    // Every bin equal (each value once) and no channels at all: the background.
    ImagePtr flat(MakeGray(256, 1));
    // The plot returned is a new image, owned here through ImagePtr.
    ImagePtr plot(p.ProcessImage(flat.get()));
    Zel::HistogramData none;
    auto* empty = MakeImage<Zel::RgbColorImage>(256, 80);
    // Owned so that the plot made by hand is deleted too.
    ImagePtr owned(empty);
    p.DrawHistogram(*empty, none);
    // Both plots, the flat histogram's and the one with no channels, must keep all 80 rows black.
    for (Zel::Image* picture : {plot.get(), static_cast<Zel::Image*>(empty)}) {
        Bands bands(*picture);
        for (unsigned y = 0; y < 80; ++y) ASSERT_FALSE(bands.RowLit(y)) << y;
    }
}

// ---------------------------------------------------------------- counters

TEST(CorviskCounting, CountImageAndDestroyItStopsAtItsLimitShowingIt) {
    ZelTest::CaptureTrace capture;
    ZelTest::RecordingCanvas canvas;
    Zel::Pipeline owner;
    CountImageAndDestroyIt counter;
    Attach(counter, canvas, false);
    counter.SetOwner(&owner);
    // The counter stops its pipeline when its count reaches 5.
    counter.StopPipelineIfCountReach(5);
    for (int i = 1; i < 5; ++i) counter.Consume(MakeGray(2, 2));
    EXPECT_EQ(counter.Count(), 4u);
    canvas.Clear();
    // The inner catch checks that the thrown int is -1 and rethrows it, so EXPECT_THROW still sees
    // an int escape.
    EXPECT_THROW(
        try { counter.Consume(MakeGray(2, 2)); } catch (int thrown) {
            EXPECT_EQ(thrown, -1);
            throw;
        },
        int);
    // The final count, 5, is painted just before the last canvas call; the count then drops back
    // to 0.
    EXPECT_THAT(canvas.Calls()[canvas.Count() - 2], ::testing::MatchesRegex("DrawTextString -?[0-9]+ -?[0-9]+ 5"));
    EXPECT_EQ(counter.Count(), 0u);
    EXPECT_TRUE(capture.Contains("CountImageAndDestroyIt has requested pipeline to stop"));

    // Silent: every image is deleted, none is counted, the limit is never met.
    canvas.Clear();
    counter.SetRunSilent(true);
    for (int i = 0; i < 7; ++i) counter.Consume(MakeGray(2, 2));
    EXPECT_EQ(counter.Count(), 0u);
    EXPECT_EQ(canvas.Count(), 0u);
    counter.SetOwner(nullptr);
}

// producer -> counter (-> destroyer), run to the counter's limit, twice.
template <class Counter>
void RunToLimit(Counter& counter, unsigned limit, bool passesOn) {
    Zel::CalibrateImageProducer producer;
    CountImageAndDestroyIt sink;
    Zel::Pipeline pipeline;
    pipeline.SetPollIntervals(10, 20);
    pipeline.AddProcessor(&producer, true);
    pipeline.AddProcessor(&counter, true);
    ASSERT_NE(pipeline.AddLink(producer.OutputPortNumber(0), counter.InputPortNumber(0), true), nullptr);
    if (passesOn) {
        pipeline.AddProcessor(&sink, true);
        ASSERT_NE(pipeline.AddLink(counter.OutputPortNumber(0), sink.InputPortNumber(0), true), nullptr);
    }
    counter.StopPipelineIfCountReach(limit);
    // Two runs show that the limit works again after a stop. Each run ends with the counter marked
    // crashed and back at 0.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(pipeline.Run(false));
        ASSERT_TRUE(Eventually([&] { return !pipeline.IsRunning(); }));
        EXPECT_TRUE(counter.IsCrashed());
        EXPECT_EQ(counter.Count(), 0u);
        // The image that reached the limit went no further.
        if (passesOn) {
            // The sink never resets, so its count adds up over the runs. With limit 3, it can have
            // at most 2 images after the first run and 4 after the second.
            EXPECT_LE(sink.Count(), (run + 1) * (limit - 1));
        }
    }
    // The processors are locals of this function, so they are taken out of the pipeline before it
    // returns.
    pipeline.RemoveAll();
}

TEST(CorviskCounting, CountersStopTheirPipelineAtTheLimitRunAfterRun) {
    ZelTest::CaptureTrace capture;
    CountImageAndPassItThrough pass;
    RunToLimit(pass, 3, true);
    CountImageAndDestroyIt destroy;
    RunToLimit(destroy, 5, false);
}

TEST(CorviskCounting, CountImageAndDestroyItStartsFromZeroOnlyWhenAsked) {
    ZelTest::CaptureTrace capture;
    CountImageAndDestroyIt counter;
    for (int i = 0; i < 3; ++i) counter.Consume(MakeGray(1, 1));
    // BeforeRun keeps the count of 3 by default. Only after SetResetBeforeRun(true) does it start
    // again from 0.
    EXPECT_TRUE(counter.BeforeRun());
    EXPECT_EQ(counter.Count(), 3u);
    counter.SetResetBeforeRun(true);
    EXPECT_TRUE(counter.BeforeRun());
    EXPECT_EQ(counter.Count(), 0u);
}

TEST(CorviskCounting, CounterDialogTakesOneToTenInputs) {
    ZelTest::TemporaryHome home("corvisk-counter");
    ScriptedDialogs::Script& script = ScriptedDialogs::Use();
    script.Clear();
    CountImageAndDestroyIt counter;
    counter.StopPipelineIfCountReach(4);
    // Three fields are answered together: the reset flag, the input count and the limit.
    script.Accept({{"ResetCounter", "1"}, {"NumberOfInput", "3"}, {"Limit", "9"}});
    EXPECT_TRUE(counter.ConfigureSelf());
    const std::vector<ScriptedDialogs::Record> asked = script.Records();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].dialog, "CounterConfigDialog");
    // A counter given no id or name is sent "noname" and number 1. The dialog shows its current
    // values: no reset, one input and limit 4.
    EXPECT_EQ(asked[0].title, "noname");
    EXPECT_EQ(asked[0].number, 1);
    EXPECT_EQ(asked[0].Control("ResetCounter"), "0");
    EXPECT_EQ(asked[0].Control("NumberOfInput"), "1");
    EXPECT_EQ(asked[0].Control("Limit"), "4");
    EXPECT_EQ(counter.NumberOfInput(), 3u);
    EXPECT_EQ(counter.Limit(), 9u);
    EXPECT_TRUE(counter.ResetBeforeRun());
    // An input count outside 1..10 is ignored. The other two answers in the same dialog still take
    // effect.
    for (const char* refused : {"0", "11", "-2"}) {
        script.Accept({{"ResetCounter", "0"}, {"NumberOfInput", refused}, {"Limit", "2"}});
        counter.ConfigureSelf();
        EXPECT_EQ(counter.NumberOfInput(), 3u) << refused;
        EXPECT_EQ(counter.Limit(), 2u);
        EXPECT_FALSE(counter.ResetBeforeRun());
    }
    // A cancel keeps the limit of 2.
    script.Cancel();
    counter.ConfigureSelf();
    EXPECT_EQ(counter.Limit(), 2u);
    // 10 is the top of the accepted input range.
    script.Accept({{"ResetCounter", "0"}, {"NumberOfInput", "10"}, {"Limit", "0"}});
    counter.ConfigureSelf();
    EXPECT_EQ(counter.NumberOfInput(), 10u);
    script.Clear();
}

// ---------------------------------------------------------------- frame rate

TEST(CorviskFrameRate, DrawOutputShowsAndTracesTheCountThenStartsAgain) {
    ZelTest::CaptureTrace capture;
    ZelTest::RecordingCanvas canvas;
    FramesPerSecondComputer meter;
    Attach(meter, canvas, false);
    // Each processed image adds one frame, even a null one.
    for (int i = 0; i < 7; ++i) meter.ProcessImage(nullptr);
    // DrawOutput paints and traces the frames counted since the last report, then sets the count
    // back to 0.
    meter.DrawOutput();
    EXPECT_THAT(canvas.Log(), ::testing::ContainsRegex("DrawTextString -?[0-9]+ -?[0-9]+ 7 frames/sec"));
    EXPECT_TRUE(capture.Contains("FramesPerSecondComputer -> 7 frames/sec"));
    EXPECT_EQ(meter.FrameCount(), 0u);

    canvas.Clear();
    capture.Clear();
    // Silent mode drops only the painting; the trace is still written.
    meter.SetRunSilent(true);
    meter.ProcessImage(nullptr);
    meter.DrawOutput();
    EXPECT_EQ(canvas.Count(), 0u);
    EXPECT_TRUE(capture.Contains("FramesPerSecondComputer -> 1 frames/sec"));
}

// The timer thread and the editing thread report while the processor
// counts: every image is counted exactly once, in some report or in the
// count left.
TEST(CorviskFrameRate, TimerAndReportsShareTheCountWithTheProcessor) {
    ZelTest::CaptureTrace capture;
    ZelTest::RecordingCanvas canvas;
    FramesPerSecondComputer meter;
    int pushed = 0;
    {
        Running run(meter);
        bool ticked = false;
        // Until the timer has ticked (about a second), then a little more
        // with reports from this thread in between.
        for (int after = 0; after < 100 && pushed < 100000; after += ticked) {
            ASSERT_TRUE(run.Push(0, MakeGray(4, 4)));
            ++pushed;
            // Every tenth push checks the trace for the timer's first report. From then on this
            // thread reports too, racing the timer thread for the same count.
            if (pushed % 10 == 0) {
                if (!ticked) ticked = capture.Contains("FramesPerSecondComputer -> ");
                if (ticked) meter.DrawOutput();
            }
            // Each image is taken back out before the next push.
            ASSERT_NE(run.Pop(0), nullptr);
        }
        EXPECT_TRUE(ticked);
    }
    // The run has been stopped, so no thread is still counting when FrameCount is read. The
    // reports plus what is left must equal the pushes, with no frame lost or counted twice.
    EXPECT_EQ(TracedFrames(capture.Text()) + meter.FrameCount(), pushed);
}

// ---------------------------------------------------------------- painting against redrawing

// A redraw's canvas that checks each picture it is given is one whole image
// of MakeGray(side, side, start): square, and every pixel from one start.
class WholeGrayCanvas : public ZelTest::RecordingCanvas {
public:
    // A picture that is missing, not square, or off the pattern adds one to torn, and checking it
    // stops there.
    void DrawImage(const Adt::Rectangle<int>&, Graphics2D::Image& image, bool) override {
        const Graphics2D::Bitmap* bitmap = image.GetBitmap();
        if (!bitmap || bitmap->Width() != bitmap->Height()) {
            ++torn;
            return;
        }
        // Pixel 0 holds 0x010101 × (255 − start), so its low byte is 255 − start, and this line
        // recovers start. For start 3, pixel 0 is 0xFCFCFC, and 255 − 0xFCFCFC has low byte 3.
        const unsigned start = (255 - image.GetPixel(0)) & 0xff;
        for (unsigned k = 0; k < bitmap->Width() * bitmap->Height(); ++k)
            if (image.GetPixel(int(k)) != 0x010101ul * (255 - ((k + start) & 0xff))) {
                ++torn;
                return;
            }
    }
    int torn = 0;
};

TEST(CorviskDisplay, RedrawsWhilePaintingSeeWholePictures) {
    ZelTest::CaptureTrace capture;
    ZelTest::RecordingCanvas canvas;
    DisplayImageAndPassItThrough p;
    Attach(p, canvas, true);
    std::atomic<bool> done{false};
    std::atomic<int> redraws{0};
    std::atomic<int> torn{0};
    {
        Running run(p);
        // The editor thread redraws as fast as it can until told to stop, into the same checking
        // canvas each time.
        std::thread editor([&] {
            WholeGrayCanvas own;
            Adt::Rectangle<int> view(0, 0, 100, 100);
            while (!done) {
                p.DrawSelf(own, view);
                ++redraws;
                own.Clear();
            }
            // The count is copied out only after the loop, when this thread alone uses the canvas.
            torn = own.torn;
        });
        // Sizes change, so the pictures are rebuilt while they are redrawn.
        for (unsigned i = 0; i < 200; ++i) {
            // Sides cycle through 8, 17, 26, 35 and 44, so each picture differs in size from the
            // one before.
            const unsigned side = 8 + (i % 5) * 9;
            ASSERT_TRUE(run.Push(0, MakeGray(side, side, i)));
            ASSERT_NE(run.Pop(0), nullptr);
        }
        // At least one redraw must have happened before the editor is stopped; otherwise the torn
        // count would prove nothing.
        ASSERT_TRUE(Eventually([&] { return redraws > 0; }));
        done = true;
        editor.join();
    }
    EXPECT_EQ(torn, 0);
    ASSERT_TRUE(p.Painter().HasPicture());
    // The last image, number 199, has side 8 + (199 mod 5) × 9 = 44.
    EXPECT_EQ(p.Painter().Picture().Width(), 8u + (199 % 5) * 9);
}

}  // namespace
