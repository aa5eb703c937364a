// The Jasmer bundle through the roster: its prototypes, the moves of every
// image kind against OpenCV's, zoom, resize and rescale sizes, the parameter
// dialogs and the pipeline-file values.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "BuiltinsTestKit.h"
#include "CapturingOutput.h"
#include "Image.h"
#include "Pipeline.h"
#include "PipelineFile.h"
#include "PluginTestKit.h"
#include "Port.h"
#include "ProcessorFamilies.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

using BuiltinsTest::ImagePtr;

namespace {

using ProcessorPtr = std::unique_ptr<Zel::Processor>;

// Creates a processor from the Jasmer bundle by name through the plug-in kit.
ProcessorPtr Make(const char* name) { return PluginTest::NewProcessor("Jasmer", name); }

// Runs an in-place processor of the bundle on image.
void InPlace(Zel::Processor& p, Zel::Image& image) {
    // The cast is null for an out-of-place processor. ASSERT_NE then returns from this void
    // helper, so ProcessImage is never called on null.
    auto* in = dynamic_cast<Zel::InPlaceProcessor*>(&p);
    ASSERT_NE(in, nullptr);
    in->ProcessImage(&image);
}

// The new image of an out-of-place processor of the bundle.
ImagePtr OutOfPlace(Zel::Processor& p, Zel::Image& image) {
    // This uses EXPECT rather than ASSERT because ASSERT only works in functions returning void;
    // the next line does the early return instead.
    auto* out = dynamic_cast<Zel::OutOfPlaceProcessor*>(&p);
    EXPECT_NE(out, nullptr);
    if (!out) return nullptr;
    // The result takes ownership of the returned image. If a processor returned its own input, the
    // image would be deleted both here and by the caller, which is why the next check exists.
    ImagePtr result(out->ProcessImage(&image));
    EXPECT_NE(result.get(), &image);
    return result;
}

// One image kind and the Mat type of its storage.
struct Kind {
    const char* name;
    std::function<Zel::Image*()> make;
    int cvType;
    double high;  // random values below this
};

// Tests below index this table by position: [1] gray, [2] rgb, [3] integer, [4] real. Reordering
// it changes what those tests run on. Binary values are drawn below 2, so each is 0 or 1.
const Kind kKinds[] = {
    {"binary", [] { return new Zel::BinaryImage; }, CV_8UC1, 2},
    {"gray", [] { return new Zel::GrayScaleImage; }, CV_8UC1, 256},
    {"rgb", [] { return new Zel::RgbColorImage; }, CV_8UC3, 256},
    {"integer", [] { return new Zel::IntegerImage; }, CV_32SC1, 1e9},
    {"real", [] { return new Zel::RealImage; }, CV_32FC1, 1e3},
    {"complex", [] { return new Zel::ComplexImage; }, CV_32FC2, 1e3},
};

// Wraps the image's own pixel memory without copying and with the default tight row step. The Mat
// is only valid while the image lives, and it changes whenever the image does.
cv::Mat AsMat(Zel::Image& image, int type) {
    return cv::Mat(static_cast<int>(image.Height()), static_cast<int>(image.Width()), type,
                   image.PixelContainer().MemoryPointer());
}

// A random image of kind, w x h, and a copy of its pixels as a Mat.
ImagePtr RandomImage(const Kind& kind, int w, int h, cv::Mat& mat) {
    mat.create(h, w, kind.cvType);
    // The seed depends only on the size; for example, 67 x 45 gives 67*31+45 = 2122. Two calls
    // with the same size therefore get the same pixels.
    cv::RNG rng(static_cast<uint64_t>(w) * 31 + h);
    // UNIFORM fills values in [0, high). For 8-bit types, a high of 256 covers every byte value.
    rng.fill(mat, cv::RNG::UNIFORM, 0, kind.high);
    ImagePtr image(kind.make());
    EXPECT_TRUE(image->Allocate(static_cast<unsigned>(w), static_cast<unsigned>(h)));
    // Copies the Mat's bytes straight into the image buffer; mat is kept as the untouched
    // reference.
    std::memcpy(image->PixelContainer().MemoryPointer(), mat.data, mat.total() * mat.elemSize());
    return image;
}

double Differs(const cv::Mat& a, const cv::Mat& b) {
    // A size or type mismatch gives -1, so an EXPECT_EQ against 0 fails instead of cv::norm
    // raising an error. Otherwise the result is the largest absolute element difference, where 0
    // means identical.
    if (a.size() != b.size() || a.type() != b.type()) return -1;
    return cv::norm(a, b, cv::NORM_INF);
}

// Serialises the processor's settings to archive text. The tests edit this text and read it back
// to set values that no dialog would accept.
std::string Saved(Zel::Processor& p) {
    return BuiltinsTest::WriteToText([&](StorageLibrary::ArchiveWriter& ar) { p.WriteSelf(ar); });
}

template <typename T>
T SavedValue(Zel::Processor& p, const char* key) {
    T value{};
    EXPECT_TRUE(BuiltinsTest::ReadFromText(Saved(p), [&](StorageLibrary::ArchiveReader& ar) {
        return ar.Read(key, value);
    })) << key;
    return value;
}

std::string Caption(Zel::Processor& p) { return p.VisualRepresentation().Caption(); }

TEST(Jasmer, RegistersTheGeometricProcessorsInOrder) {
    // Each entry holds a name, the input and output port counts, and two flags. The first flag is
    // true exactly for Zoom, Resize and Rescale, the processors whose IsConfigurable returns true.
    PluginTest::ExpectPrototypes("Jasmer", {{"VerticallyFlip", 1, 1, false, true},
                                            {"HorizontallyFlip", 1, 1, false, true},
                                            {"Rotate90Degree", 1, 2, false, true},
                                            {"Zoom", 1, 1, true, true},
                                            {"Resize", 1, 2, true, true},
                                            {"Rescale", 1, 2, true, true}});
    const struct {
        const char* name;
        const char* second;
        const char* caption;
    } outOfPlace[] = {{"Rotate90Degree", "Rotate", ""},
                      {"Resize", "Resized Image", "ResizeTo(80x80)"},
                      {"Rescale", "Rescaled", "Rescaled(1.5)"}};
    for (const auto& c : outOfPlace) {
        SCOPED_TRACE(c.name);
        ProcessorPtr p = Make(c.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->InputPortNumber(0)->Name(), ">>");
        EXPECT_EQ(p->OutputPortNumber(0)->Name(), ">>");
        EXPECT_EQ(p->OutputPortNumber(1)->Name(), c.second);
        EXPECT_EQ(Caption(*p), c.caption);
    }
    ProcessorPtr zoom = Make("Zoom");
    ASSERT_NE(zoom, nullptr);
    // The settings are private, so they are checked through the saved text: centre 0 and factor 2
    // by default.
    EXPECT_EQ(SavedValue<int>(*zoom, "ZoomCenterX"), 0);
    EXPECT_EQ(SavedValue<double>(*zoom, "ZoomFactor"), 2.0);
}

TEST(Jasmer, FlipsAndTransposeEqualOpenCvForEveryKind) {
    ProcessorPtr vertical = Make("VerticallyFlip"), horizontal = Make("HorizontallyFlip"),
                 rotate = Make("Rotate90Degree");
    ASSERT_TRUE(vertical && horizontal && rotate);
    // Odd sides, sides past a transpose tile, and the small cases: a 3-row
    // image keeps its middle row, a 4-column image swaps 0 with 3, 1 with 2.
    const std::pair<int, int> sizes[] = {{67, 45}, {4, 3}, {1, 5}, {33, 1}};
    for (const Kind& kind : kKinds)
        for (auto [w, h] : sizes) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(w) + " x " + std::to_string(h));
            cv::Mat mat, expected;
            // All three processors start from the same pixels, because the seed depends only on
            // the size.
            ImagePtr image = RandomImage(kind, w, h, mat);
            InPlace(*vertical, *image);
            // Flip code 0 mirrors the rows, which VerticallyFlip must match; code 1 mirrors the
            // columns, which HorizontallyFlip must match.
            cv::flip(mat, expected, 0);
            EXPECT_EQ(Differs(AsMat(*image, kind.cvType), expected), 0);

            image = RandomImage(kind, w, h, mat);
            InPlace(*horizontal, *image);
            cv::flip(mat, expected, 1);
            EXPECT_EQ(Differs(AsMat(*image, kind.cvType), expected), 0);

            image = RandomImage(kind, w, h, mat);
            ImagePtr rotated = OutOfPlace(*rotate, *image);
            ASSERT_NE(rotated, nullptr);
            // typeid on the dereferenced pointers compares the dynamic types, so the transpose
            // must return the same image kind as its input.
            EXPECT_EQ(typeid(*rotated), typeid(*image));
            // cv::transpose turns an h x w Mat into w x h. AsMat reads the result's own swapped
            // sizes, so the shapes must agree too.
            cv::transpose(mat, expected);
            EXPECT_EQ(Differs(AsMat(*rotated, kind.cvType), expected), 0);
            EXPECT_EQ(Differs(AsMat(*image, kind.cvType), mat), 0);  // the input is left alone
        }
}

TEST(Jasmer, ZoomFollowsItsFormula) {
    ProcessorPtr zoom = Make("Zoom");
    ASSERT_NE(zoom, nullptr);
    cv::Mat mat;
    ImagePtr image = RandomImage(kKinds[3], 100, 100, mat);  // integers: every value distinct enough
    // in reads the untouched copy at (x, y); out reads the processed buffer row by row with a
    // width of 100.
    auto in = [&](int x, int y) { return mat.at<int>(y, x); };
    auto out = [&](unsigned x, unsigned y) { return image->PixelContainer().Ints()[y * 100 + x]; };
    InPlace(*zoom, *image);
    // Centre (0, 0) is the middle, and at factor 2 every pixel comes from
    // the middle 50 x 50: (0, 0) from (25, 25), (99, 99) from (75, 75).
    EXPECT_EQ(out(0, 0), in(25, 25));
    EXPECT_EQ(out(1, 0), in(26, 25));  // 25.5 rounds up
    // 25 + 1 gives 26 exactly, the same source as the column before.
    EXPECT_EQ(out(2, 0), in(26, 25));
    // The expectations follow source = centre + (x - centre) / factor, rounded half up. For x = 99
    // this gives 50 + 49 / 2 = 74.5, which becomes 75.
    EXPECT_EQ(out(99, 99), in(75, 75));
    EXPECT_EQ(out(0, 99), in(25, 75));
    // After processing, the saved centre is 50, 50: the 0, 0 setting was replaced by the image
    // middle and kept in the fields.
    EXPECT_EQ(SavedValue<int>(*zoom, "ZoomCenterX"), 50);
    EXPECT_EQ(SavedValue<int>(*zoom, "ZoomCenterY"), 50);

    // A centre near the corner leaves what falls outside as it was.
    const std::string text = Saved(*zoom);
    std::string moved = text;
    // 16 is the length of "<ZoomCenterX>50<". The trailing < stops the match from taking a longer
    // number that starts with 50.
    moved.replace(moved.find("<ZoomCenterX>50<"), 16, "<ZoomCenterX>10<");
    moved.replace(moved.find("<ZoomCenterY>50<"), 16, "<ZoomCenterY>10<");
    ASSERT_TRUE(BuiltinsTest::ReadFromText(moved, [&](StorageLibrary::ArchiveReader& ar) { return zoom->ReadSelf(ar); }));
    image = RandomImage(kKinds[3], 100, 100, mat);
    InPlace(*zoom, *image);
    // Following the cases below, (0, 0) would sample 10 + (0 - 50) / 2 = -15, which lies outside
    // the image, so the pixel keeps its value.
    EXPECT_EQ(out(0, 0), in(0, 0));
    EXPECT_EQ(out(30, 99), in(30, 99));  // sx = 0 exactly: kept
    EXPECT_EQ(out(31, 99), in(1, 35));   // 0.5 rounds up
    EXPECT_EQ(out(99, 99), in(35, 35));

    // A factor of 0 or less becomes 1: around the middle the image stays as
    // it is.
    moved = Saved(*zoom);
    const auto at = moved.find("<ZoomFactor>");
    // Replaces everything from the opening tag up to the closing tag. This covers any written form
    // of the current factor.
    moved.replace(at, moved.find("</ZoomFactor>") - at, "<ZoomFactor>-3");
    // Centre 0, 0 again means the middle of the image.
    moved.replace(moved.find("<ZoomCenterX>10<"), 16, "<ZoomCenterX>0<");
    moved.replace(moved.find("<ZoomCenterY>10<"), 16, "<ZoomCenterY>0<");
    ASSERT_TRUE(BuiltinsTest::ReadFromText(moved, [&](StorageLibrary::ArchiveReader& ar) { return zoom->ReadSelf(ar); }));
    // A 64 x 48 rgb image: with the factor at 1, every pixel samples itself, so the image must
    // equal the untouched Mat.
    image = RandomImage(kKinds[2], 64, 48, mat);
    InPlace(*zoom, *image);
    EXPECT_EQ(Differs(AsMat(*image, CV_8UC3), mat), 0);
    // The corrected factor is what gets saved afterwards: 1, not -3.
    EXPECT_EQ(SavedValue<double>(*zoom, "ZoomFactor"), 1.0);
}

TEST(Jasmer, ResizeAndRescaleSampleAsTheCoreAndPassCopiesWhenNothingChanges) {
    // The capture spans the whole test, so the refusal lines from the loop can be checked at the
    // end.
    ZelTest::CaptureTrace trace;
    ProcessorPtr resize = Make("Resize"), rescale = Make("Rescale");
    ASSERT_TRUE(resize && rescale);
    cv::Mat mat;

    ImagePtr image = RandomImage(kKinds[2], 5, 5, mat);
    ImagePtr rescaled = OutOfPlace(*rescale, *image);
    ASSERT_NE(rescaled, nullptr);
    EXPECT_EQ(rescaled->Width(), 8u);  // 7.5 becomes 8
    EXPECT_EQ(rescaled->Height(), 8u);
    // The core's own Resize is the reference the processor must match byte for byte.
    ImagePtr core(image->Resize(8, 8));
    EXPECT_EQ(Differs(AsMat(*rescaled, CV_8UC3), AsMat(*core, CV_8UC3)), 0);

    // This 120 x 90 real image is the input for every case in the loop, so each copy is compared
    // with mat as CV_32FC1.
    image = RandomImage(kKinds[4], 120, 90, mat);
    // Resize uses its default 80 x 80.
    ImagePtr resized = OutOfPlace(*resize, *image);
    ASSERT_NE(resized, nullptr);
    core.reset(image->Resize(80, 80));
    EXPECT_EQ(Differs(AsMat(*resized, CV_32FC1), AsMat(*core, CV_32FC1)), 0);

    // Sizes that change nothing, or cannot be had, pass a copy.
    const struct {
        const char* processor;
        const char* key;
        const char* value;
    } copies[] = {
        {"Rescale", "Scale", "1"},       {"Rescale", "Scale", "-2"},       {"Rescale", "Scale", "nan"},
        {"Rescale", "Scale", "5000"},    {"Resize", "NewWidth", "0"},      {"Resize", "NewWidth", "-4"},
        {"Resize", "NewWidth", "20000000"}, {"Resize", "NewWidth", "120"},
    };
    for (const auto& c : copies) {
        SCOPED_TRACE(std::string(c.processor) + " " + c.key + " " + c.value);
        ProcessorPtr p = Make(c.processor);
        std::string text = Saved(*p);
        // The key's old value text is replaced up to its closing tag, whatever its length.
        const auto from = text.find(std::string("<") + c.key + ">");
        const auto to = text.find(std::string("</") + c.key + ">");
        ASSERT_NE(from, std::string::npos);
        text.replace(from, to - from, std::string("<") + c.key + ">" + c.value);
        // For Resize, the height is set to 90, the input's own, so the width alone decides. 14 is
        // the length of "<NewHeight>80<".
        if (std::string(c.key) == "NewWidth") {
            const auto h = text.find("<NewHeight>80<");
            text.replace(h, 14, "<NewHeight>90<");
        }
        ASSERT_TRUE(BuiltinsTest::ReadFromText(text, [&](StorageLibrary::ArchiveReader& ar) { return p->ReadSelf(ar); }));
        ImagePtr copy = OutOfPlace(*p, *image);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(Differs(AsMat(*copy, CV_32FC1), mat), 0);
    }
    // Only the cases over the cap are traced. The message names the requested size, or for Rescale
    // the input size and the scale.
    EXPECT_TRUE(trace.Contains("GeometricImageProcessor::Resize, 20000000 x 90 is above the size limit"))
        << trace.Text();
    EXPECT_TRUE(trace.Contains("GeometricImageProcessor::Rescale, 120 x 90 scaled by 5000 is above the size limit"))
        << trace.Text();
}

// Only the core's pixel cap limits a new size: a long side is no reason to
// pass a copy.
TEST(Jasmer, LongSidesUnderThePixelCapAreMade) {
    ZelTest::CaptureTrace trace;
    cv::Mat mat;
    // A 640 x 10 gray image.
    ImagePtr image = RandomImage(kKinds[1], 640, 10, mat);
    ProcessorPtr resize = Make("Resize");
    ASSERT_TRUE(resize);
    std::string text = Saved(*resize);
    // 13 is the length of "<NewWidth>80<".
    text.replace(text.find("<NewWidth>80<"), 13, "<NewWidth>20000<");
    text.replace(text.find("<NewHeight>80<"), 14, "<NewHeight>10<");
    ASSERT_TRUE(BuiltinsTest::ReadFromText(text, [&](StorageLibrary::ArchiveReader& ar) { return resize->ReadSelf(ar); }));
    ImagePtr resized = OutOfPlace(*resize, *image);
    ASSERT_NE(resized, nullptr);
    // 20000 x 10 is only 200000 pixels, so a 20000-pixel side on its own is no reason to refuse.
    EXPECT_EQ(resized->Width(), 20000u);
    EXPECT_EQ(resized->Height(), 10u);
    ImagePtr core(image->Resize(20000, 10));
    EXPECT_EQ(Differs(AsMat(*resized, CV_8UC1), AsMat(*core, CV_8UC1)), 0);

    // 100 x 2 scaled by 300: 30000 x 600, 18 million pixels.
    ProcessorPtr rescale = Make("Rescale");
    ASSERT_TRUE(rescale);
    text = Saved(*rescale);
    const auto at = text.find("<Scale>");
    text.replace(at, text.find("</Scale>") - at, "<Scale>300");
    ASSERT_TRUE(BuiltinsTest::ReadFromText(text, [&](StorageLibrary::ArchiveReader& ar) { return rescale->ReadSelf(ar); }));
    image = RandomImage(kKinds[1], 100, 2, mat);
    ImagePtr rescaled = OutOfPlace(*rescale, *image);
    ASSERT_NE(rescaled, nullptr);
    EXPECT_EQ(rescaled->Width(), 30000u);
    EXPECT_EQ(rescaled->Height(), 600u);
    // Neither size reached the cap, so no refusal was traced.
    EXPECT_FALSE(trace.Contains("above the size limit")) << trace.Text();
}

TEST(Jasmer, AFileWithoutValuesReadsZeros) {
    ProcessorPtr rescale = Make("Rescale"), resize = Make("Resize"), zoom = Make("Zoom");
    ASSERT_TRUE(rescale && resize && zoom);
    for (Zel::Processor* p : {rescale.get(), resize.get(), zoom.get()}) {
        // Only the base section: every value of the processor is missing.
        const std::string text =
            BuiltinsTest::WriteToText([&](StorageLibrary::ArchiveWriter& ar) { p->Zel::Processor::WriteSelf(ar); });
        // ReadSelf still succeeds; the checks below show that each missing value reads as 0.
        ASSERT_TRUE(BuiltinsTest::ReadFromText(text, [&](StorageLibrary::ArchiveReader& ar) { return p->ReadSelf(ar); }))
            << text;
    }
    EXPECT_EQ(SavedValue<double>(*rescale, "Scale"), 0.0);
    // After reading, the caption is built from the scale that was read, shown with two decimals.
    EXPECT_EQ(Caption(*rescale), "Rescaled(0.00)");
    EXPECT_EQ(Caption(*resize), "ResizeTo(0x0)");
    // Zoom holds the factor 0 exactly as it was read.
    EXPECT_EQ(SavedValue<double>(*zoom, "ZoomFactor"), 0.0);

    cv::Mat mat;
    ImagePtr image = RandomImage(kKinds[1], 7, 3, mat);
    // With a scale of 0, Rescale passes a copy of the 7 x 3 gray input.
    ImagePtr copy = OutOfPlace(*rescale, *image);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Differs(AsMat(*copy, CV_8UC1), mat), 0);
}

TEST(Jasmer, APipelineFileKeepsTheSettings) {
    ZelTest::TemporaryFolder folder("zel-jasmer");
    Zel::Pipeline* saved = Zel::MainSystem()->NewPipeline();
    Zel::Pipeline* loaded = Zel::MainSystem()->NewPipeline();
    ASSERT_TRUE(saved && loaded);
    // One archive holds the keys of all three configurable processors plus a base section naming
    // each processor x. Every processor reads this same text.
    const std::string text =
        "<?xml version=\"1.0\"?><Archive><ZoomCenterX>12</ZoomCenterX><ZoomCenterY>34</ZoomCenterY>"
        "<ZoomFactor>3.25</ZoomFactor><NewWidth>64</NewWidth><NewHeight>32</NewHeight><Scale>0.75</Scale>"
        "<Processor><Name>x</Name></Processor></Archive>";
    std::vector<std::string> expected;
    for (const char* name : {"Zoom", "Resize", "Rescale", "VerticallyFlip"}) {
        ProcessorPtr p = Make(name);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(BuiltinsTest::ReadFromText(text, [&](StorageLibrary::ArchiveReader& ar) { return p->ReadSelf(ar); }));
        // Replaces the name x that was read from the base section.
        p->Name() = name;
        // Only the text before the base Processor section is compared: the processor's own
        // settings.
        expected.push_back(Saved(*p).substr(0, Saved(*p).find("<Processor>")));
        // release hands the processor over to the pipeline.
        ASSERT_NE(saved->AddProcessor(p.release(), true), nullptr);
    }
    const std::string path = folder.File("jasmer.pipeline.xml");
    ASSERT_TRUE(Zel::WritePipelineToFile(path.c_str(), saved));
    ASSERT_TRUE(Zel::ReadPipelineFromFile(path.c_str(), loaded));
    // read is compared with expected element by element, so the four processors must come back in
    // the saved order.
    ASSERT_EQ(loaded->NumberOfProcessor(), 4u);
    std::vector<std::string> read;
    for (Zel::Processor* p : loaded->Processors()) {
        EXPECT_EQ(p->LibraryName(), "Jasmer");
        read.push_back(Saved(*p).substr(0, Saved(*p).find("<Processor>")));
    }
    EXPECT_EQ(read, expected);
    // The factor 3.25 is written back exactly.
    EXPECT_NE(expected[0].find("<ZoomFactor>3.25</ZoomFactor>"), std::string::npos) << expected[0];
    Zel::MainSystem()->DeletePipeline(saved);
    Zel::MainSystem()->DeletePipeline(loaded);
}

class JasmerDialogs : public ::testing::Test {
protected:
    // Each dialog test gets a fresh temporary home and a cleared script, so records and answers
    // cannot carry over from one test to the next.
    void SetUp() override {
        m_home = std::make_unique<ZelTest::TemporaryHome>("zel-jasmer");
        m_script = &ScriptedDialogs::Use();
        m_script->Clear();
    }
    void TearDown() override {
        m_script->Clear();
        m_home.reset();
    }
    // Expects exactly one dialog since the last clear, then clears the script. When no dialog was
    // recorded it returns an empty Record, so callers can still read its fields.
    ScriptedDialogs::Record Only() {
        std::vector<ScriptedDialogs::Record> records = m_script->Records();
        EXPECT_EQ(records.size(), 1u);
        m_script->Clear();
        return records.empty() ? ScriptedDialogs::Record{} : records[0];
    }

    std::unique_ptr<ZelTest::TemporaryHome> m_home;
    ScriptedDialogs::Script* m_script = nullptr;
};

TEST_F(JasmerDialogs, ZoomReadsItsTextOverTheCurrentValues) {
    ZelTest::CaptureTrace trace;
    ProcessorPtr zoom = Make("Zoom");
    ASSERT_NE(zoom, nullptr);
    // The dialog reports this Id as its number.
    zoom->Id() = 7;
    // The answer holds only two numbers, so the factor keeps its current 2.
    m_script->Accept({{"Value", "10, 20"}});
    EXPECT_TRUE(zoom->ConfigureSelf());
    ScriptedDialogs::Record record = Only();
    EXPECT_EQ(record.dialog, "ParametersEnterDialog");
    EXPECT_EQ(record.title, "Zoom Config");
    EXPECT_EQ(record.number, 7);
    // The dialog opens showing the current values, with the factor at two decimals.
    EXPECT_EQ(record.Control("Value"), "0, 0, 2.00");
    EXPECT_EQ(record.Control("Info"),
              "Enter coordinate of zoom\nenter 0,0 for center of image and\nzoom factor\neg\n10,10,2.0");
    EXPECT_EQ(SavedValue<int>(*zoom, "ZoomCenterX"), 10);
    EXPECT_EQ(SavedValue<int>(*zoom, "ZoomCenterY"), 20);
    EXPECT_EQ(SavedValue<double>(*zoom, "ZoomFactor"), 2.0);  // left out: kept
    // The trace shows the typed text, then the values now in force.
    EXPECT_TRUE(trace.Contains("10, 20 - 10, 20, 2.00")) << trace.Text();

    m_script->Accept({{"Value", "3,4,1.5"}});
    zoom->ConfigureSelf();
    // The second dialog opens with the values from the first answer.
    EXPECT_EQ(Only().Control("Value"), "10, 20, 2.00");
    EXPECT_EQ(SavedValue<double>(*zoom, "ZoomFactor"), 1.5);

    m_script->Cancel();
    zoom->ConfigureSelf();
    Only();
    // The cancelled dialog changed nothing: X is still 3 from the answer before it.
    EXPECT_EQ(SavedValue<int>(*zoom, "ZoomCenterX"), 3);
}

TEST_F(JasmerDialogs, ResizeTakesTwoNumbersAndRefusesNegativeOnes) {
    ZelTest::CaptureTrace trace;
    ProcessorPtr resize = Make("Resize");
    ASSERT_NE(resize, nullptr);
    m_script->Accept({{"Value", "120,60"}});
    resize->ConfigureSelf();
    ScriptedDialogs::Record record = Only();
    EXPECT_EQ(record.title, "Resize Config");
    // The dialog shows the default size 80 x 80.
    EXPECT_EQ(record.Control("Value"), "80, 80");
    EXPECT_EQ(record.Control("Info"), "Enter resize width and height, separate the 2 number by a comma");
    EXPECT_EQ(Caption(*resize), "ResizeTo(120x60)");
    EXPECT_TRUE(trace.Contains("120,60 - 120, 60"));

    m_script->Accept({{"Value", "30"}});  // the height is kept
    resize->ConfigureSelf();
    Only();
    EXPECT_EQ(Caption(*resize), "ResizeTo(30x60)");

    // A negative number rejects the whole answer. The height stays 60 even though 10 would have
    // been a valid height.
    m_script->Accept({{"Value", "-5, 10"}});
    resize->ConfigureSelf();
    Only();
    EXPECT_EQ(Caption(*resize), "ResizeTo(30x60)");
    EXPECT_EQ(SavedValue<int>(*resize, "NewWidth"), 30);
    EXPECT_TRUE(trace.Contains("negative size")) << trace.Text();
}

TEST_F(JasmerDialogs, RescaleSetsANonPositiveScaleBackTo1_5) {
    ZelTest::CaptureTrace trace;
    ProcessorPtr rescale = Make("Rescale");
    ASSERT_NE(rescale, nullptr);
    // -2 is not positive, so the scale goes back to 1.5 and the trace says so.
    m_script->Accept({{"Value", "-2"}});
    rescale->ConfigureSelf();
    ScriptedDialogs::Record record = Only();
    EXPECT_EQ(record.title, "Rescale Config");
    EXPECT_EQ(record.Control("Value"), "1.50");
    EXPECT_EQ(record.Control("Info"), "Enter new scale");
    EXPECT_EQ(SavedValue<float>(*rescale, "Scale"), 1.5f);
    EXPECT_TRUE(trace.Contains("Rescale::ConfigureSelf, user enter scale <= 0.0, set it back to 1.5"));
    EXPECT_EQ(Caption(*rescale), "Rescaled(1.50)");

    m_script->Accept({{"Value", "0.5"}});
    rescale->ConfigureSelf();
    Only();
    EXPECT_EQ(Caption(*rescale), "Rescaled(0.50)");
    // The trace shows the typed 0.5, then the stored scale at two decimals.
    EXPECT_TRUE(trace.Contains("0.5 - 0.50"));
}

TEST_F(JasmerDialogs, TheAnswersTextCannotForgeATraceLine) {
    // The answer comes back through a file: a line end in it, then a line
    // made to read as the system's own.
    const std::string forged = "Trace -> Zel::Pipeline::Run(void) every processor started";
    const struct {
        const char* processor;
        std::string answer;
        std::string shown;
    } cases[] = {
        {"Zoom", "1, 2\n" + forged, "1, 2\\n" + forged + " - 1, 2, 2.00\n"},
        {"Resize", "30, 40\n" + forged, "30, 40\\n" + forged + " - 30, 40\n"},
        {"Resize", "-3, 40\n" + forged, "negative size (-3, 40\\n" + forged + "), keep"},
        {"Rescale", "0.5\n" + forged, "0.5\\n" + forged + " - 0.50\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.substr(0, 6));
        // A new capture for each case, so one case's trace cannot satisfy another case's check.
        ZelTest::CaptureTrace trace;
        ProcessorPtr processor = Make(c.processor);
        ASSERT_NE(processor, nullptr);
        m_script->Accept({{"Value", c.answer}});
        processor->ConfigureSelf();
        Only();
        EXPECT_TRUE(trace.Contains(c.shown)) << trace.Text();
        // No trace line may begin with the forged text.
        EXPECT_EQ(ZelTest::LinesBeginningWith(trace.Text(), forged), 0u) << trace.Text();
    }
}

TEST_F(JasmerDialogs, NumbersAreReadAndWrittenInTheCLocale) {
    // Switches LC_NUMERIC to a locale that uses a decimal comma; the test is skipped if neither
    // locale is installed.
    const char* comma = setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (!comma) comma = setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    if (!comma) GTEST_SKIP() << "no locale with a decimal comma is installed";
    // Restore puts back the C locale on every exit, including early returns from failed ASSERTs.
    struct Restore {
        ~Restore() { setlocale(LC_NUMERIC, "C"); }
    } restore;
    ProcessorPtr rescale = Make("Rescale"), zoom = Make("Zoom");
    ASSERT_TRUE(rescale && zoom);
    // Under the comma locale, 0.75 with a point must still read as three quarters, and the
    // dialog's initial text must still use points.
    m_script->Accept({{"Value", "0.75"}});
    rescale->ConfigureSelf();
    EXPECT_EQ(Only().Control("Value"), "1.50");
    EXPECT_EQ(Caption(*rescale), "Rescaled(0.75)");
    // Commas here separate values: two integers and 2.5.
    m_script->Accept({{"Value", "1,2,2.5"}});
    zoom->ConfigureSelf();
    EXPECT_EQ(Only().Control("Value"), "0, 0, 2.00");
    // The C locale is restored before the test reads the saved text itself.
    setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(SavedValue<double>(*zoom, "ZoomFactor"), 2.5);
}

TEST_F(JasmerDialogs, ConfiguredValuesSurviveSaveAndReload) {
    const struct {
        const char* name;
        const char* value;
        const char* caption;
    } cases[] = {{"Zoom", "12,34,3.25", ""}, {"Resize", "64,32", "ResizeTo(64x32)"}, {"Rescale", "0.75", "Rescaled(0.75)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessorPtr p = Make(c.name);
        ASSERT_NE(p, nullptr);
        // The processor is moved so that the round trip carries its position as well as its
        // settings.
        p->VisualRepresentation().MoveTo(140, 90);
        m_script->Accept({{"Value", c.value}});
        p->ConfigureSelf();
        Only();
        ProcessorPtr reloaded = Make(c.name);
        // RoundTrip writes p, reads that text into reloaded and returns it. Saving reloaded must
        // give the same text back.
        const std::string text = BuiltinsTest::RoundTrip(*p, *reloaded);
        EXPECT_EQ(Saved(*reloaded), text);
        // Zoom shows no caption.
        EXPECT_EQ(Caption(*reloaded), c.caption);
    }
}


}  // namespace
