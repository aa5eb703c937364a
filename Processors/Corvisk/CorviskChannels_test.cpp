// zel-test-labels: threads
// The channel, colour-space, overlay and matrix-file processors on their own
// threads: separators and combiners beside OpenCV's split and merge, what a
// mismatch deletes, the colour-space values, marks into pixels, and the
// bytes of "Image.Data".
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <dirent.h>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "BuiltinsTestKit.h"
#include "CapturingOutput.h"
#include "Channels.h"
#include "TemporaryHome.h"

namespace {

using namespace UtilityProcessor;
using BuiltinsTest::ImagePtr;
using BuiltinsTest::MakeGray;
using BuiltinsTest::MakeImage;
using BuiltinsTest::Running;

// A w x h RGB image of varied pixels, with its last pixel marked.
Zel::RgbColorImage* MakeRgb(unsigned w, unsigned h) {
    auto* rgb = MakeImage<Zel::RgbColorImage>(w, h);
    unsigned char* p = rgb->PixelContainer().Bytes();
    // Gives each byte (i * 37 + i / 7) & 0xff, so neighbouring channels differ and a swapped or
    // shifted plane fails the comparisons. For example, i = 7 gives 259 + 1 = 260, and 260 & 0xff
    // = 4.
    for (unsigned i = 0; i < 3 * w * h; ++i) p[i] = static_cast<unsigned char>((i * 37 + i / 7) & 0xff);
    // A single mark on the last pixel lets the tests check that marks reach every part and the
    // combined image.
    rgb->Overlay().DrawPixel(int(w) - 1, int(h) - 1);
    return rgb;
}

// Wraps the image's own buffer without copying it, so the Mat is valid only while the image lives.
// Real-pixel images are reached through Reals(), and every other kind through Bytes().
cv::Mat View(Zel::Image& image, int type) {
    void* data = image.PixelType() == Zel::eReal ? static_cast<void*>(image.PixelContainer().Reals())
                                                  : static_cast<void*>(image.PixelContainer().Bytes());
    return cv::Mat(int(image.Height()), int(image.Width()), type, data);
}

bool Same(const cv::Mat& a, const cv::Mat& b) {
    // Size and type are checked first, because cv::norm needs matching arrays. An infinity-norm of
    // 0 then means every element is equal.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// The marks as "#" and ".", row after row.
std::string Marks(Zel::Image& image) {
    const Zel::OverlayOfAnImage& o = image.Overlay();
    std::string s;
    // Rows come one after another, so pixel (x, y) is at index y * width + x, and a mark in row 0
    // is at index x.
    for (int y = 0; y < o.Height(); ++y)
        for (int x = 0; x < o.Width(); ++x) s += o.GetPixel(x, y) ? '#' : '.';
    return s;
}

// Sizes whose rows and pixel counts leave every kind of tail the vector
// loops have (64 pixels of bytes, 16 complex values), and one large enough
// for their streaming stores.
struct Size {
    unsigned w, h;
};
// 63, 64 and 65 sit around one 64-byte vector, and 1 x 65 and 65 x 65 vary the rows against it.
// 1184 x 1184 is 1,401,856 pixels, and at 3 bytes each that is 4,205,568 bytes, which is above the
// 4 MiB (4,194,304 bytes) the streaming stores need.
const Size kSizes[] = {{37, 23}, {1, 1}, {63, 1}, {64, 1}, {65, 1}, {1, 65}, {65, 65}, {7, 9}, {1184, 1184}};

TEST(CorviskChannels, RgbSeparatorAndCombinerAreSplitAndMerge) {
    RgbSeparator separator;
    RgbCombiner combiner;
    Running split(separator), merge(combiner);
    for (const Size& size : kSizes) {
        SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h));
        const int lastX = int(size.w) - 1, lastY = int(size.h) - 1;
        ImagePtr original(MakeRgb(size.w, size.h));
        std::vector<cv::Mat> planes;
        cv::split(View(*original, CV_8UC3), planes);
        // The separator gets a clone, so the original is still there for the final byte-for-byte
        // comparison.
        ASSERT_TRUE(split.Push(0, original->Clone()));
        for (unsigned c = 0; c < 3; ++c) {
            ImagePtr part = split.Pop(c);
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(part->TypeName(), "Zel.GrayScaleImage");
            EXPECT_TRUE(Same(View(*part, CV_8UC1), planes[c])) << c;
            EXPECT_EQ(part->Overlay().GetPixel(lastX, lastY), 1);
            // Each part goes to the combiner's input of the same index, so plane c returns to
            // channel c of the interleaved result.
            ASSERT_TRUE(merge.Push(c, part.release()));
        }
        ImagePtr joined = merge.Pop(0);
        ASSERT_NE(joined, nullptr);
        cv::Mat merged;
        cv::merge(planes, merged);
        EXPECT_TRUE(Same(View(*joined, CV_8UC3), merged));
        // The round trip must give back the original bytes exactly, not only OpenCV's merge of the
        // planes.
        EXPECT_TRUE(Same(View(*joined, CV_8UC3), View(*original, CV_8UC3)));
        EXPECT_EQ(joined->Overlay().GetPixel(lastX, lastY), 1);
    }
}

TEST(CorviskChannels, ComplexSeparatorAndCombinerAreSplitAndMerge) {
    ComplexSeparator separator;
    ComplexCombiner combiner;
    Running split(separator), merge(combiner);
    for (const Size& size : kSizes) {
        SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h));
        const unsigned n = size.w * size.h;
        auto* complex = MakeImage<Zel::ComplexImage>(size.w, size.h);
        float* v = complex->PixelContainer().Reals();
        // Even indices (real parts) are non-negative multiples of 1.25 and odd indices (imaginary
        // parts) are non-positive multiples of 0.5; for example, index 3 holds 3 * -0.5 = -1.5. A
        // swapped part therefore fails the comparison.
        for (unsigned i = 0; i < 2 * n; ++i) v[i] = float(i % 1000) * (i % 2 ? -0.5f : 1.25f);
        complex->Overlay().DrawPixel(0, int(size.h) - 1);
        ImagePtr original(complex->Clone());
        std::vector<cv::Mat> planes;
        cv::split(View(*original, CV_32FC2), planes);
        // The complex image itself is pushed, because the clone taken beforehand is what the
        // results are checked against.
        ASSERT_TRUE(split.Push(0, complex));
        for (unsigned c = 0; c < 2; ++c) {
            ImagePtr part = split.Pop(c);
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(part->TypeName(), "Zel.RealImage");
            EXPECT_TRUE(Same(View(*part, CV_32FC1), planes[c])) << c;
            EXPECT_EQ(part->Overlay().GetPixel(0, int(size.h) - 1), 1);
            ASSERT_TRUE(merge.Push(c, part.release()));
        }
        ImagePtr joined = merge.Pop(0);
        ASSERT_NE(joined, nullptr);
        EXPECT_EQ(joined->TypeName(), "Zel.ComplexImage");
        cv::Mat merged;
        cv::merge(planes, merged);
        EXPECT_TRUE(Same(View(*joined, CV_32FC2), merged));
        EXPECT_TRUE(Same(View(*joined, CV_32FC2), View(*original, CV_32FC2)));
        EXPECT_EQ(joined->Overlay().GetPixel(0, int(size.h) - 1), 1);
    }
}

// The parts carry the input's marks without copies of them: they read its
// plane until one of them marks its own, which changes that part only,
// also when the parts are on threads of their own and the input is gone.
TEST(CorviskChannels, PartsReadTheInputsMarksUntilOneMarksItsOwn) {
    RgbSeparator separator;
    ComplexSeparator complexSeparator;
    RgbCombiner combiner;
    Running split(separator), splitComplex(complexSeparator), merge(combiner);
    auto* rgb = MakeRgb(300, 200);
    rgb->Overlay().DrawRectangle(10, 10, 250, 150);
    ImagePtr original(rgb->Clone());
    auto* complex = MakeImage<Zel::ComplexImage>(300, 200);
    // Both separators start from the same marks, so one marks string describes all five parts.
    complex->Overlay().Copy(rgb->Overlay());
    ASSERT_TRUE(split.Push(0, rgb));
    ASSERT_TRUE(splitComplex.Push(0, complex));
    std::vector<ImagePtr> parts;
    for (unsigned c = 0; c < 3; ++c) parts.push_back(split.Pop(c));
    for (unsigned c = 0; c < 2; ++c) parts.push_back(splitComplex.Pop(c));
    for (const ImagePtr& part : parts) ASSERT_NE(part, nullptr);
    const std::string marks = Marks(*original);
    // Equal MarksIfAny results within each group show that the parts of one input read a single
    // shared plane rather than copies of it.
    EXPECT_EQ(parts[1]->Overlay().MarksIfAny(), parts[0]->Overlay().MarksIfAny());
    EXPECT_EQ(parts[2]->Overlay().MarksIfAny(), parts[0]->Overlay().MarksIfAny());
    EXPECT_EQ(parts[4]->Overlay().MarksIfAny(), parts[3]->Overlay().MarksIfAny());

    // Each part marks its own on a thread of its own while the others read.
    std::vector<std::thread> markers;
    for (unsigned i = 0; i < parts.size(); ++i)
        markers.emplace_back([i, &parts, &marks] {
            Zel::OverlayOfAnImage& own = parts[i]->Overlay();
            // Every thread reads its part's marks before marking, while the other parts may
            // already be marking theirs. The read must still see the untouched input marks.
            EXPECT_EQ(Marks(*parts[i]), marks) << i;
            // Only parts 1 and 3 mark, at (1, 0) and (3, 0). Those cells are outside the rectangle
            // starting at (10, 10), so each one changes a '.' to '#' at that index of the string.
            if (i % 2) own.DrawPixel(int(i), 0);
        });
    for (std::thread& t : markers) t.join();
    // Parts 0, 2 and 4 must still match the input's marks, which shows that marking one part
    // leaves the shared plane and its sibling parts untouched.
    for (unsigned i = 0; i < parts.size(); ++i) {
        std::string expected = marks;
        if (i % 2) expected[i] = '#';
        EXPECT_EQ(Marks(*parts[i]), expected) << i;
    }
    // The combined image has the red part's marks.
    for (unsigned c = 0; c < 3; ++c) ASSERT_TRUE(merge.Push(c, parts[c].release()));
    ImagePtr joined = merge.Pop(0);
    ASSERT_NE(joined, nullptr);
    // Part 1 carries an extra mark at index 1, so equality with the unchanged marks shows that the
    // green part's marks do not reach the combined image.
    EXPECT_EQ(Marks(*joined), marks);
}

// Wrong kinds and unequal pixel counts are deleted without output; the
// leak checker of the sanitizer runs sees anything left behind.
TEST(CorviskChannels, MismatchesDeleteTheirInputsAndPushNothing) {
    RgbCombiner combiner;
    Running merge(combiner, 200);
    // 100 x 100 against 100 x 99 is 10,000 pixels against 9,900, so this set is dropped.
    ASSERT_TRUE(merge.Push(0, MakeGray(100, 100)));
    ASSERT_TRUE(merge.Push(1, MakeGray(100, 99)));
    ASSERT_TRUE(merge.Push(2, MakeGray(100, 100)));
    EXPECT_EQ(merge.Pop(0), nullptr);
    ASSERT_TRUE(merge.Push(0, MakeGray(4, 4)));
    // A real image on a gray input is a wrong kind, and it drops the whole set even though the
    // sizes agree.
    ASSERT_TRUE(merge.Push(1, MakeImage<Zel::RealImage>(4, 4)));
    ASSERT_TRUE(merge.Push(2, MakeGray(4, 4)));
    EXPECT_EQ(merge.Pop(0), nullptr);
    // Pixel counts, not sizes: 10 x 20 and 20 x 10 combine in the first's layout.
    ASSERT_TRUE(merge.Push(0, MakeGray(10, 20)));
    ASSERT_TRUE(merge.Push(1, MakeGray(20, 10)));
    ASSERT_TRUE(merge.Push(2, MakeGray(200, 1)));
    ImagePtr joined = merge.Pop(0);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->Width(), 10u);
    EXPECT_EQ(joined->Height(), 20u);

    RgbSeparator separator;
    ComplexSeparator complexSeparator;
    ComplexCombiner complexCombiner;
    Running split(separator, 200), splitComplex(complexSeparator, 200), mergeComplex(complexCombiner, 200);
    // Each separator gets a kind it does not take, and the complex combiner gets 16 real pixels
    // against 20; none of the three produces output.
    ASSERT_TRUE(split.Push(0, MakeGray(4, 4)));
    ASSERT_TRUE(splitComplex.Push(0, MakeImage<Zel::RealImage>(4, 4)));
    ASSERT_TRUE(mergeComplex.Push(0, MakeImage<Zel::RealImage>(4, 4)));
    ASSERT_TRUE(mergeComplex.Push(1, MakeImage<Zel::RealImage>(4, 5)));
    EXPECT_EQ(split.Pop(0), nullptr);
    EXPECT_EQ(splitComplex.Pop(0), nullptr);
    EXPECT_EQ(mergeComplex.Pop(0), nullptr);
}

TEST(CorviskChannels, ColourSpacesAtTheirValues) {
    Rgb2His his;
    Rgb2Chromatic chromatic;
    Running toHis(his), toChromatic(chromatic);
    auto* rgb = MakeImage<Zel::RgbColorImage>(3, 1);
    const unsigned char values[9] = {255, 0, 0, 0, 0, 0, 10, 200, 30};
    std::copy(values, values + 9, rgb->PixelContainer().Bytes());
    // Because the gray image is discarded, the first hue, intensity and saturation images all come
    // from the RGB clone.
    ASSERT_TRUE(toHis.Push(0, MakeGray(2, 2)));  // another kind: the port discards it
    ASSERT_TRUE(toHis.Push(0, rgb->Clone()));
    ASSERT_TRUE(toChromatic.Push(0, rgb));
    ImagePtr h = toHis.Pop(0), i = toHis.Pop(1), s = toHis.Pop(2);
    ASSERT_TRUE(h && i && s);
    const float* H = h->PixelContainer().Reals();
    const float* I = i->PixelContainer().Reals();
    const float* S = s->PixelContainer().Reals();
    // Intensity is the mean: (255 + 0 + 0) / 3 = 85 for the red pixel, and 0 for the black one.
    EXPECT_FLOAT_EQ(I[0], 85.0f);
    EXPECT_FLOAT_EQ(S[0], 1.0f);
    EXPECT_FLOAT_EQ(I[1], 0.0f);
    EXPECT_FLOAT_EQ(S[1], 1.0f);
    // All three expected saturations agree with 1 - 3 * min(r, g, b) taken without dividing by the
    // sum: 1 - 0 = 1 for the first two pixels, and 1 - 3 * 10 = -29 for (10, 200, 30).
    EXPECT_FLOAT_EQ(S[2], 1.0f - 30.0f);  // on the raw values
    const double r = 254.67, g = -0.33, b = -0.33;
    EXPECT_NEAR(H[0], std::acos((r * 0.666667 - 0.33 * g - 0.33 * b) / (std::sqrt(r * r + g * g + b * b) * 0.816497)),
                1e-6);
    // Hue must be finite for every pixel, the black one included.
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isfinite(H[k])) << k;

    ImagePtr a = toChromatic.Pop(0), bb = toChromatic.Pop(1);
    ASSERT_TRUE(a && bb);
    // The expected values agree with r / (r + g + b + 1) and g / (r + g + b + 1). Red gives 255 /
    // 256, black gives 0 / 1 = 0 without dividing by zero, and (10, 200, 30) gives a green share
    // of 200 / 241.
    EXPECT_FLOAT_EQ(a->PixelContainer().Reals()[0], 255.0f / 256.0f);
    EXPECT_FLOAT_EQ(bb->PixelContainer().Reals()[0], 0.0f);
    EXPECT_FLOAT_EQ(a->PixelContainer().Reals()[1], 0.0f);
    EXPECT_FLOAT_EQ(bb->PixelContainer().Reals()[1], 0.0f);
    EXPECT_FLOAT_EQ(bb->PixelContainer().Reals()[2], 200.0f / 241.0f);
}

TEST(CorviskChannels, AnOutlineBecomesAnImage) {
    ConvertOverlayToImage p;
    Running run(p);
    auto* real = MakeImage<Zel::RealImage>(20, 15);
    real->Overlay().DrawRectangle(3, 4, 12, 10);
    // The gray image exists only to carry a reference drawing of the same rectangle, so each
    // output pixel can be compared with a mark drawn by the overlay itself.
    ImagePtr expected(MakeImage<Zel::GrayScaleImage>(20, 15));
    expected->Overlay().DrawRectangle(3, 4, 12, 10);
    ASSERT_TRUE(run.Push(0, real));
    ImagePtr binary = run.Pop(0);
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(binary->TypeName(), "Zel.BinaryImage");
    const unsigned char* px = binary->PixelContainer().Bytes();
    unsigned ones = 0;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x) {
            ones += px[y * 20 + x];
            // Each pixel must be exactly 1 where the reference has a mark and 0 elsewhere.
            ASSERT_EQ(px[y * 20 + x], expected->Overlay().GetPixel(x, y) ? 1 : 0) << x << "," << y;
        }
    // 30 agrees with an outline from corner (3, 4) to corner (12, 10) inclusive: rows of 10 pixels
    // at the top and bottom, plus 5 more on each side between them.
    EXPECT_EQ(ones, 2u * 10 + 2u * 5);  // the outline only
}

// ---------------------------------------------------------------- Image.Data

class MatrixFile : public ::testing::Test {
protected:
    // The writer's file is checked through the temporary folder, so the test runs inside that
    // folder and the old directory is kept for TearDown.
    void SetUp() override {
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        m_strWasHere = here;
        ASSERT_EQ(chdir(m_folder.Path().c_str()), 0);
    }
    void TearDown() override {
        // The locale goes back to "C" even when a test stops midway, so a failed locale case
        // cannot change how later tests format numbers.
        std::setlocale(LC_ALL, "C");
        EXPECT_EQ(chdir(m_strWasHere.c_str()), 0);
    }
    // The names in the folder.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        if (DIR* dir = opendir(m_folder.Path().c_str())) {
            while (dirent* entry = readdir(dir))
                if (entry->d_name[0] != '.') names.push_back(entry->d_name);
            closedir(dir);
        }
        return names;
    }

    // Declared before m_Writer, so the folder exists before the writer is constructed.
    ZelTest::TemporaryFolder m_folder{"corvisk-matrix"};
    std::string m_strWasHere;
    WriteImageAsMatrixFile m_Writer;
};

TEST_F(MatrixFile, RowsOfFieldsEachFollowedByABlankWhateverTheLocale) {
    ImagePtr real(MakeImage<Zel::RealImage>(2, 2));
    const float values[4] = {1, 2, 3, 4};
    std::copy(values, values + 4, real->PixelContainer().Reals());
    // A locale whose decimal separator is a comma must still give points, four decimals, a blank
    // after every field and a newline at the end of every row.
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        // setlocale returns null when the locale is missing. ADD_FAILURE records that and moves on
        // to the next locale instead of stopping the test.
        if (!std::setlocale(LC_ALL, locale)) {
            ADD_FAILURE() << "locale " << locale << " is not installed";
            continue;
        }
        m_Writer.ProcessImage(real.get());
        EXPECT_EQ(ZelTest::ReadFile(m_folder.File("Image.Data")), "1.0000 2.0000 \n3.0000 4.0000 \n");
        // Writing twice must leave just the one file and no temporary beside it.
        EXPECT_EQ(Names(), std::vector<std::string>{"Image.Data"});  // nothing left beside it
    }
    std::setlocale(LC_ALL, "C");

    struct Case {
        Zel::Image* image;
        const char* text;
    } cases[] = {
        {MakeGray(3, 1, 7, 100), "7 107 207 \n"},
        {MakeImage<Zel::RgbColorImage>(1, 2), "9 \n0 \n"},
        {MakeImage<Zel::BinaryImage>(2, 1), "1 0 \n"},
        {MakeImage<Zel::IntegerImage>(2, 1), "-5 123456 \n"},
        {MakeImage<Zel::ComplexImage>(1, 1), "-0.1250 \n"},
    };
    cases[1].image->PixelContainer().Bytes()[0] = 9;
    // These bytes fall in the first pixel's first two channels, yet the expected text is "9" and
    // "0". Only the first byte of each RGB pixel is written.
    cases[1].image->PixelContainer().Bytes()[1] = 99;
    cases[2].image->PixelContainer().Bytes()[0] = 1;
    cases[3].image->PixelContainer().Ints()[0] = -5;
    cases[3].image->PixelContainer().Ints()[1] = 123456;
    cases[4].image->PixelContainer().Reals()[0] = -0.125f;
    // The imaginary part 8 is missing from the expected "-0.1250", so only the real part of a
    // complex pixel is written.
    cases[4].image->PixelContainer().Reals()[1] = 8.0f;
    for (const Case& c : cases) {
        // ProcessImage is called directly rather than through Running, so the image is not handed
        // over, and ImagePtr deletes it after its case.
        ImagePtr owned(c.image);
        m_Writer.ProcessImage(c.image);
        EXPECT_EQ(ZelTest::ReadFile(m_folder.File("Image.Data")), c.text) << c.image->TypeName();
    }
}

TEST_F(MatrixFile, AFileThatCannotBeWrittenIsTracedAndTheImagePasses) {
    // Set up before the processor runs, so the trace from its thread is caught.
    ZelTest::CaptureTrace capture;
    ASSERT_EQ(mkdir(m_folder.File("Image.Data").c_str(), 0755), 0);  // in the way of the rename
    WriteImageAsMatrixFile p;
    Running run(p);
    Zel::Image* sent = MakeGray(2, 2);
    ASSERT_TRUE(run.Push(0, sent));
    // Even when the write fails, the very image that was pushed comes out on output 0.
    EXPECT_EQ(run.Pop(0).get(), sent);
    EXPECT_TRUE(capture.Contains("fail to write Image.Data"));
    EXPECT_EQ(Names(), std::vector<std::string>{"Image.Data"});  // the half-made file is gone
}

}  // namespace
