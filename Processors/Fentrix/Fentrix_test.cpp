// Fentrix: the OpenCV kind against independent cv::Mat results, its adapter
// and drawing, detection with a hand-made cascade, stereo, and settings.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "BuiltinsTestKit.h"
#include "CapturingOutput.h"
#include "Executable.h"
#include "FentrixProcessors.h"
#include "ImageFileIo.h"
#include "MetaData.h"
#include "NixMessageBox.h"
#include "OpenCVImage.h"
#include "PluginTestKit.h"
#include "ProcessLibrary.h"
#include "ProcessorFamilies.h"
#include "ScriptedDialogs.h"
#include "SimpleFileUtils.h"
#include "TemporaryHome.h"

using BuiltinsTest::MakeImage;

namespace {

// FENTRIX_TEST_DATA names the folder that holds the test cascades.
const std::string kCascade = std::string(FENTRIX_TEST_DATA) + "/edge_cascade.xml";

// cvarrToMat wraps the image's pixels without copying, so the Mat always shows the image's current
// contents.
cv::Mat MatOf(OpenCV::Image& image) { return cv::cvarrToMat(image.GetIplImage()); }

// Fills whichever storage the kind uses (bytes, ints or reals) from a fixed seed, so each test
// sees the same pixels on every run.
template <class Kind>
Kind* RandomImage(unsigned w, unsigned h, unsigned seed) {
    Kind* image = MakeImage<Kind>(w, h);
    std::mt19937 random(seed);
    Zel::ContainerOfPixel& c = image->PixelContainer();
    const unsigned n = w * h * image->ChannelPerPixel();
    // Binary images get only 0 or 1, and every other byte kind gets 0..255.
    const unsigned mask = image->PixelType() == Zel::eBool ? 1 : 255;
    if (c.Bytes())
        for (unsigned i = 0; i < n; ++i) c.Bytes()[i] = static_cast<unsigned char>(random() & mask);
    if (c.Ints())
        for (unsigned i = 0; i < n; ++i) c.Ints()[i] = static_cast<int>(random());
    // Reals range from -5000 to about 9285.57 (99999 / 7 - 5000), so negative values and fractions
    // are both covered.
    if (c.Reals())
        for (unsigned i = 0; i < n; ++i) c.Reals()[i] = static_cast<float>(random() % 100000) / 7.0f - 5000.0f;
    return image;
}

// A gray picture whose right half is bright: the cascade's edge.
Zel::GrayScaleImage* EdgePicture(unsigned w, unsigned h) {
    auto* image = MakeImage<Zel::GrayScaleImage>(w, h);
    unsigned char* p = image->PixelContainer().Bytes();
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) p[y * w + x] = x < w / 2 ? 250 : 5;  // shown inverted by the conversion
    return image;
}

// Counts non-zero overlay bytes over LinearSize, one byte per pixel; an overlay with no data
// counts as 0.
long Marks(Zel::Image& image) {
    const unsigned char* m = image.Overlay().Data();
    return m ? std::count_if(m, m + image.LinearSize(), [](unsigned char v) { return v != 0; }) : 0;
}

}  // namespace

// Each entry gives a processor's name, its input and output counts, and two flags the kit checks.
// The kind made by name must report its own type name and a user-defined pixel type.
TEST(Fentrix, RegistersTheKindAndItsProcessors) {
    PluginTest::ExpectPrototypes("Fentrix", {{"OCV.ZelImageToOCVImage", 1, 1, false, true},
                                             {"OCV.HaarDetectObjects", 2, 1, true, true},
                                             {"OCV.StereoDisparity", 2, 1, false, true}});
    std::unique_ptr<Zel::Image> made(Zel::GlobalFactoryOfImage().Create("OpenCV.Image"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->TypeName(), "OpenCV.Image");
    EXPECT_EQ(made->PixelType(), Zel::eUserDefined);
}

// Every core kind converts as the table says, checked against OpenCV.
TEST(Fentrix, ConversionsEqualIndependentResults) {
    {
        // The 37 x 21 size is odd on purpose, so no row lines up on a power of two; cv::Mat takes
        // rows (height 21) before columns (width 37).
        std::unique_ptr<Zel::GrayScaleImage> gray(RandomImage<Zel::GrayScaleImage>(37, 21, 1));
        OpenCV::Image ocv(gray.get());
        cv::Mat expected;
        // Gray converts inverted, so 0 becomes 255 and 200 becomes 55.
        cv::bitwise_not(cv::Mat(21, 37, CV_8UC1, gray->PixelContainer().Bytes()), expected);
        // An infinity norm of 0 means that every element is equal.
        EXPECT_EQ(cv::norm(MatOf(ocv), expected, cv::NORM_INF), 0);
    }
    {
        std::unique_ptr<Zel::RgbColorImage> rgb(RandomImage<Zel::RgbColorImage>(37, 21, 2));
        OpenCV::Image ocv(rgb.get());
        cv::Mat expected;
        // RGB bytes come out in BGR order.
        cv::cvtColor(cv::Mat(21, 37, CV_8UC3, rgb->PixelContainer().Bytes()), expected, cv::COLOR_RGB2BGR);
        EXPECT_EQ(cv::norm(MatOf(ocv), expected, cv::NORM_INF), 0);
    }
    {
        std::unique_ptr<Zel::BinaryImage> binary(RandomImage<Zel::BinaryImage>(37, 21, 3));
        OpenCV::Image ocv(binary.get());
        cv::Mat expected;
        // Binary converts to 255 where the pixel is 0 and to 0 elsewhere, which is the same
        // inversion as gray.
        cv::compare(cv::Mat(21, 37, CV_8UC1, binary->PixelContainer().Bytes()), 0, expected, cv::CMP_EQ);
        EXPECT_EQ(cv::norm(MatOf(ocv), expected, cv::NORM_INF), 0);
    }
    {
        // Integer and real images keep their values and become 32-bit signed and 32-bit float
        // images.
        std::unique_ptr<Zel::IntegerImage> ints(RandomImage<Zel::IntegerImage>(37, 21, 4));
        OpenCV::Image ocv(ints.get());
        EXPECT_EQ(ocv.Depth(), IPL_DEPTH_32S);
        EXPECT_EQ(cv::norm(MatOf(ocv), cv::Mat(21, 37, CV_32SC1, ints->PixelContainer().Ints()), cv::NORM_INF), 0);
    }
    {
        std::unique_ptr<Zel::RealImage> reals(RandomImage<Zel::RealImage>(37, 21, 5));
        OpenCV::Image ocv(reals.get());
        EXPECT_EQ(ocv.Depth(), IPL_DEPTH_32F);
        EXPECT_EQ(cv::norm(MatOf(ocv), cv::Mat(21, 37, CV_32FC1, reals->PixelContainer().Reals()), cv::NORM_INF), 0);
    }
}

TEST(Fentrix, ConverterDispatchesOnTheExactKind) {
    ZelTest::CaptureTrace capture;
    OpenCV::ZelImageToOCVImage converter;
    BuiltinsTest::Running running(converter);
    ASSERT_TRUE(running.Push(0, BuiltinsTest::MakeGray(4, 3, 0)));
    BuiltinsTest::ImagePtr out = running.Pop(0);
    auto* ocv = dynamic_cast<OpenCV::Image*>(out.get());
    ASSERT_NE(ocv, nullptr);
    EXPECT_EQ(ocv->Width(), 4u);
    EXPECT_EQ(ocv->ChannelPerPixel(), 1u);
    EXPECT_EQ(ocv->Pixel(0, 0), 255.0);  // gray 0 becomes 255

    // A complex image is not one of the five kinds, so the output is the 10 x 10 three-channel
    // fallback and the trace names the kind.
    ASSERT_TRUE(running.Push(0, MakeImage<Zel::ComplexImage>(4, 4)));
    out = running.Pop(0);
    ocv = dynamic_cast<OpenCV::Image*>(out.get());
    ASSERT_NE(ocv, nullptr);
    EXPECT_EQ(ocv->Width(), 10u);
    EXPECT_EQ(ocv->ChannelPerPixel(), 3u);
    EXPECT_TRUE(capture.Output().Contains("OpenCV::ZelImageToOCVImage can't convert from type Zel.ComplexImage"));
}

// The adapter over every depth, at and past its bounds.
TEST(Fentrix, AdapterReadsAndWritesEveryDepth) {
    // Each case writes one value at row 2, column 4, channel 1 and reads it back, which shows how
    // the adapter stores out-of-range values. 300.7 becomes 300 and wraps to 44 in 8U, 70000 wraps
    // to 4464 in 16U, and -3.9 and -7.99 truncate toward zero. Float and double keep the value.
    struct Case {
        unsigned int depth;
        OvImageAdapter::OvDataType type;
        double written, read;
    };
    const Case cases[] = {
        {IPL_DEPTH_8U, OvImageAdapter::OV_DATA_UINT8, 300.7, 44},  {IPL_DEPTH_8S, OvImageAdapter::OV_DATA_INT8, -3.9, -3},
        {IPL_DEPTH_16U, OvImageAdapter::OV_DATA_UINT16, 70000, 4464}, {IPL_DEPTH_16S, OvImageAdapter::OV_DATA_INT16, -1234.5, -1234},
        {IPL_DEPTH_32S, OvImageAdapter::OV_DATA_INT32, -7.99, -7},   {IPL_DEPTH_32F, OvImageAdapter::OV_DATA_FLOAT32, 300.5, 300.5},
        {IPL_DEPTH_64F, OvImageAdapter::OV_DATA_DOUBLE64, 300.7, 300.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        IplImage* ipl = cvCreateImage(cvSize(5, 3), static_cast<int>(c.depth), 2);
        cvSetZero(ipl);
        OpenCVImageAdapter adapter(ipl);
        int h = 0, w = 0, ch = 0;
        adapter.getSize(h, w, ch);
        EXPECT_EQ(h, 3);
        EXPECT_EQ(w, 5);
        EXPECT_EQ(ch, 2);
        OvImageAdapter::OvDataType type;
        adapter.getDataType(type);
        EXPECT_EQ(type, c.type);
        // The arguments run value, row, column, channel, matching getSize's height, width,
        // channels order.
        adapter.setPixel(c.written, 2, 4, 1);
        EXPECT_DOUBLE_EQ(adapter.getPixel(2, 4, 1), c.read);
        EXPECT_DOUBLE_EQ(adapter.getPixel(2, 4, 0), 0.0);
        // Outside: reads 0, writes nothing.
        adapter.setPixel(9, 3, 0, 0);
        // Each write below is just past one bound: row 3, column 5, channel 2, or a negative row.
        adapter.setPixel(9, 0, 5, 0);
        adapter.setPixel(9, 0, 0, 2);
        adapter.setPixel(9, -1, 0, 0);
        EXPECT_EQ(adapter.getPixel(3, 0, 0), 0.0);
        EXPECT_EQ(adapter.getPixel(0, 0, 2), 0.0);
        // Across every channel of the image only the one in-range write is non-zero, so none of
        // the out-of-range writes landed anywhere.
        EXPECT_EQ(cv::countNonZero(cv::cvarrToMat(ipl).reshape(1)), 1);
        cvReleaseImage(&ipl);
    }
    // An adapter over no image reads 0 and ignores writes.
    OpenCVImageAdapter none(nullptr);
    none.setPixel(1, 0, 0, 0);
    EXPECT_EQ(none.getPixel(0, 0, 0), 0.0);
}

TEST(Fentrix, DrawsBgrDirectlyAndConvertsOtherLayouts) {
    std::unique_ptr<Zel::RgbColorImage> rgb(RandomImage<Zel::RgbColorImage>(6, 4, 9));
    OpenCV::Image colour(rgb.get());
    // The overlay pixel at (1, 2) is shown in the drawing colour instead of the image pixel.
    colour.Overlay().DrawPixel(1, 2);
    Graphics2D::Bitmap bitmap;
    bitmap.Allocate(6, 4);
    Zel::DisplayBuffer buffer(&bitmap);
    colour.Draw(buffer);
    const Graphics2D::Color& mark = colour.Overlay().DrawingColor();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            // Bitmap bytes come out in the source's RGB order, so a BGR image is reordered back
            // when drawn.
            const unsigned char* d = bitmap.Data() + ((3 - y) * 6 + x) * 3;  // bottom-up rows
            const unsigned char* s = rgb->PixelContainer().Bytes() + (y * 6 + x) * 3;
            if (x == 1 && y == 2) {
                EXPECT_EQ(d[0], mark.Red());
                continue;
            }
            ASSERT_EQ(d[0], s[0]) << x << "," << y;
            ASSERT_EQ(d[1], s[1]);
            ASSERT_EQ(d[2], s[2]);
        }
}

// Every depth and channel count is drawn as the old conversion to 8-bit BGR
// did: each value becomes round(v x scale + shift), saturated to 0..255,
// with 8U x 1; 8S x 1 + 128; 16U x 1/256; 16S x 1/256 + 128; 32S x 1/256;
// 32F and 64F x 255. One channel is gray; two fill blue and green; three and
// four are B, G, R (a fourth is not shown).
TEST(Fentrix, DrawsEveryDepthAndChannelCountAsTheOldConversion) {
    struct Value {
        double stored;
        unsigned char shown;
    };
    struct Depth {
        unsigned int depth;
        Value values[4];
    };
    // Worked values: 16S -1000 gives -3.906 + 128 = 124.09, shown 124; 32S 40000 / 256 = 156.25
    // gives 156; 16U 1000 / 256 = 3.9 gives 4; 8S -1 + 128 gives 127; float 0.5 x 255 = 127.5
    // gives 128; and values past either end saturate to 0 or 255.
    const Depth depths[] = {
        {IPL_DEPTH_8U, {{0, 0}, {77, 77}, {128, 128}, {255, 255}}},
        {IPL_DEPTH_8S, {{-128, 0}, {-1, 127}, {0, 128}, {127, 255}}},
        {IPL_DEPTH_16U, {{0, 0}, {300, 1}, {1000, 4}, {65535, 255}}},  // 65535 / 256 rounds to 256
        {IPL_DEPTH_16S, {{-32768, 0}, {-1000, 124}, {0, 128}, {32767, 255}}},
        {IPL_DEPTH_32S, {{INT_MIN, 0}, {1000, 4}, {40000, 156}, {INT_MAX, 255}}},
        {IPL_DEPTH_32F, {{-5, 0}, {0.2, 51}, {0.5, 128}, {1, 255}}},
        {IPL_DEPTH_64F, {{0, 0}, {0.2, 51}, {0.5, 128}, {3, 255}}},
    };
    const int w = 4, h = 2;
    for (const Depth& d : depths)
        for (int channels = 1; channels <= 4; ++channels) {
            SCOPED_TRACE("depth " + std::to_string(d.depth) + ", channels " + std::to_string(channels));
            OpenCV::Image image(cvCreateImage(cvSize(w, h), static_cast<int>(d.depth), channels));
            // Channel c of (x, y) holds value (x + y + c) mod 4.
            auto at = [](int x, int y, int c) { return (x + y + c) % 4; };
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < channels; ++c) image.SetPixel(x, y, d.values[at(x, y, c)].stored, c);
            // The overlay mark replaces whatever the stored values would show at (1, 1).
            image.Overlay().DrawPixel(1, 1);
            Graphics2D::Bitmap bitmap;
            ASSERT_TRUE(bitmap.Allocate(w, h));
            std::fill(bitmap.Data(), bitmap.Data() + w * h * 3, 0x5a);  // drawing nothing shows
            Zel::DisplayBuffer buffer(&bitmap);
            image.Draw(buffer);
            const Graphics2D::Color& mark = image.Overlay().DrawingColor();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const unsigned char* shown = bitmap.Data() + ((h - 1 - y) * w + x) * 3;  // bottom-up, R G B
                    unsigned char red, green, blue;
                    if (x == 1 && y == 1) {
                        red = mark.Red(), green = mark.Green(), blue = mark.Blue();
                    } else if (channels == 1) {
                        red = green = blue = d.values[at(x, y, 0)].shown;
                    } else {
                        // With two channels, red stays 0.
                        blue = d.values[at(x, y, 0)].shown;
                        green = d.values[at(x, y, 1)].shown;
                        red = channels == 2 ? 0 : d.values[at(x, y, 2)].shown;
                    }
                    EXPECT_EQ(shown[0], red) << x << "," << y;
                    EXPECT_EQ(shown[1], green) << x << "," << y;
                    EXPECT_EQ(shown[2], blue) << x << "," << y;
                }
        }
}

// A region of interest narrows what OpenCV works on, not what is shown: the
// whole image is drawn and the region stays set.
TEST(Fentrix, DrawShowsTheWholeImageWhateverItsRegionOfInterest) {
    // Both a byte image and a float image are checked, because they are drawn by different
    // conversions.
    std::unique_ptr<Zel::RgbColorImage> rgb(RandomImage<Zel::RgbColorImage>(64, 64, 12));
    std::unique_ptr<Zel::RealImage> real(MakeImage<Zel::RealImage>(64, 64));
    // Value (i mod 256) / 255 draws back as i mod 256 after the x 255 scale, so the expected bytes
    // are plain integers.
    for (unsigned i = 0; i < 64 * 64; ++i) real->PixelContainer().Reals()[i] = float(i % 256) / 255.0f;
    OpenCV::Image colour(rgb.get()), floats(real.get());
    for (OpenCV::Image* image : {&colour, &floats}) {
        SCOPED_TRACE(image->Depth());
        CvRect roi = cvRect(40, 40, 10, 10);
        // The region lies well inside the 64 x 64 image, so drawing only that region would leave
        // almost every compared pixel wrong.
        image->SetROI(roi);
        Graphics2D::Bitmap bitmap;
        ASSERT_TRUE(bitmap.Allocate(64, 64));
        Zel::DisplayBuffer buffer(&bitmap);
        image->Draw(buffer);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const unsigned char* shown = bitmap.Data() + ((63 - y) * 64 + x) * 3;
                unsigned char expected[3];
                if (image == &colour)
                    std::copy_n(rgb->PixelContainer().Bytes() + (y * 64 + x) * 3, 3, expected);
                else
                    std::fill_n(expected, 3, static_cast<unsigned char>((y * 64 + x) % 256));
                ASSERT_EQ(shown[0], expected[0]) << x << "," << y;
                ASSERT_EQ(shown[1], expected[1]) << x << "," << y;
                ASSERT_EQ(shown[2], expected[2]) << x << "," << y;
            }
        // Drawing must leave the region exactly as it was set.
        const CvRect kept = image->ROI();
        EXPECT_EQ(kept.x, 40);
        EXPECT_EQ(kept.y, 40);
        EXPECT_EQ(kept.width, 10);
        EXPECT_EQ(kept.height, 10);
    }
}

TEST(Fentrix, ImageFilesKeepTheKindAndItsPixels) {
    // The library has to be open so that reading can create an image of kind OpenCV.Image by its
    // name.
    ASSERT_NE(PluginTest::OpenedLibrary("Fentrix"), nullptr);
    ZelTest::TemporaryFolder folder("fentrix-files");
    std::unique_ptr<Zel::RealImage> real(RandomImage<Zel::RealImage>(7, 5, 11));
    OpenCV::Image ocv(real.get());
    ocv.Overlay().DrawPixel(2, 2);
    const std::string path = folder.File("ocv.xml");
    ASSERT_TRUE(Zel::WriteZelImageToFile(path.c_str(), &ocv));
    std::unique_ptr<Zel::Image> back(Zel::ReadZelImageFromFile(path.c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->TypeName(), "OpenCV.Image");
    ASSERT_EQ(back->Width(), 7u);
    ASSERT_EQ(back->ChannelPerPixel(), 1u);
    for (unsigned y = 0; y < 5; ++y)
        for (unsigned x = 0; x < 7; ++x) {
            double value = 0;
            // Values are read through the created image's own pixel cursor, not through OpenCV,
            // and compared with the image that was written.
            back->PixelAt(x, y).GetAt(0, &value);  // through the kind's cursor
            EXPECT_EQ(value, ocv.Pixel(int(x), int(y)));
        }
    // The overlay travels with the file too.
    EXPECT_EQ(back->Overlay().GetPixel(2, 2), 1);
}

// A file whose pixel block does not fill the image it describes is refused,
// as the core's kinds refuse it.
TEST(Fentrix, AnImageFileWithTooFewPixelsIsRefused) {
    ASSERT_NE(PluginTest::OpenedLibrary("Fentrix"), nullptr);
    ZelTest::CaptureTrace capture;
    ZelTest::TemporaryFolder folder("fentrix-short");
    std::unique_ptr<Zel::RealImage> real(RandomImage<Zel::RealImage>(7, 5, 13));
    OpenCV::Image ocv(real.get());
    const std::string path = folder.File("ocv.xml");
    ASSERT_TRUE(Zel::WriteZelImageToFile(path.c_str(), &ocv));
    const std::string sound = ZelTest::ReadFile(path);
    // 18 is the length of "<Height>5</Height>", so exactly that tag is replaced.
    ASSERT_NE(sound.find("<Height>5</Height>"), std::string::npos);
    std::string taller = sound;
    taller.replace(taller.find("<Height>5</Height>"), 18, "<Height>6</Height>");  // 7 x 6 floats: 168 bytes
    ZelTest::WriteFile(path, taller);
    EXPECT_EQ(std::unique_ptr<Zel::Image>(Zel::ReadZelImageFromFile(path.c_str())), nullptr);
    EXPECT_TRUE(capture.Output().Contains("PixelData does not hold the 168 bytes of the image"));
    // Restoring the original text makes the same file load again, so the refusal came from the
    // height alone.
    ZelTest::WriteFile(path, sound);
    EXPECT_NE(std::unique_ptr<Zel::Image>(Zel::ReadZelImageFromFile(path.c_str())), nullptr);
}

namespace {

// Leaves stale bytes where the next image of the same layout will likely be
// allocated (a sanitizer fills fresh blocks itself).
void LeaveStaleBytes(int w, int h, int depth, int channels) {
    // Fills a block with a non-zero byte and frees it, so an allocator that reuses the block hands
    // those bytes to the next image of that layout.
    IplImage* stale = cvCreateImage(cvSize(w, h), depth, channels);
    std::memset(stale->imageData, 0xa5, static_cast<size_t>(stale->imageSize));
    cvReleaseImage(&stale);
}

bool AllZero(OpenCV::Image& image) {
    IplImage* ipl = image.GetIplImage();
    if (!ipl) return false;
    // depth & 255 keeps the bits per sample without the sign flag, so 16S gives 2 bytes. A
    // 33-wide, three-channel 64F row is 33 x 3 x 8 = 792 bytes, and any padding up to widthStep is
    // not checked.
    const size_t row = static_cast<size_t>(ipl->width) * ipl->nChannels * ((ipl->depth & 255) / 8);
    for (int y = 0; y < ipl->height; ++y) {
        const char* p = ipl->imageData + static_cast<size_t>(y) * ipl->widthStep;
        if (std::any_of(p, p + row, [](char v) { return v != 0; })) return false;
    }
    return true;
}

}  // namespace

// Each of three routes to a fresh image is checked: allocating with explicit parameters, New from
// an existing image, and Allocate on an existing one. Stale bytes are left just before each.
TEST(Fentrix, NewImagesHoldZeros) {
    for (int depth : {int(IPL_DEPTH_8U), int(IPL_DEPTH_16S), int(IPL_DEPTH_32S), int(IPL_DEPTH_64F)})
        for (int channels : {1, 3}) {
            SCOPED_TRACE("depth " + std::to_string(depth) + ", channels " + std::to_string(channels));
            OpenCV::Image maker;
            LeaveStaleBytes(33, 17, depth, channels);
            ASSERT_TRUE(maker.AllocateWithParameters(33, 17, depth, channels));
            EXPECT_TRUE(AllZero(maker));
            LeaveStaleBytes(33, 17, depth, channels);
            std::unique_ptr<Zel::Image> made(maker.New(33, 17));
            EXPECT_TRUE(AllZero(static_cast<OpenCV::Image&>(*made)));
            LeaveStaleBytes(33, 17, depth, channels);
            ASSERT_TRUE(made->Allocate(33, 17));
            EXPECT_TRUE(AllZero(static_cast<OpenCV::Image&>(*made)));
        }

    // Ivorant's binary operators give a plug-in kind's result as allocated.
    std::unique_ptr<Zel::Processor> add = PluginTest::NewProcessor("Ivorant", "Add");
    auto* op = dynamic_cast<Zel::BinaryOperatorProcessor*>(add.get());
    ASSERT_NE(op, nullptr);
    OpenCV::Image a, b;
    ASSERT_TRUE(a.Allocate(4, 3));
    ASSERT_TRUE(b.Allocate(4, 3));
    LeaveStaleBytes(4, 3, IPL_DEPTH_8U, 3);
    // a and b are zero-filled, so any non-zero byte in the sum can only come from the result's own
    // allocation.
    std::unique_ptr<Zel::Image> sum(op->ProcessImage(&a, &b));
    auto* result = dynamic_cast<OpenCV::Image*>(sum.get());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->Width(), 4u);
    EXPECT_TRUE(AllZero(*result));
}

TEST(Fentrix, DetectionsEqualADirectScaledSearch) {
    ZelTest::CaptureTrace capture;
    OpenCV::HaarDetectObjects detector;
    detector.SetFileName(kCascade);
    // Starting and stopping once by hand first shows that the cascade loads, apart from the
    // running harness.
    ASSERT_TRUE(detector.BeforeRun());
    detector.AfterStop();
    BuiltinsTest::Running running(detector);
    ASSERT_TRUE(running.Executor().PreparedProcessor());

    // Input 0 is twice the size of the searched image.
    std::unique_ptr<Zel::GrayScaleImage> picture(EdgePicture(120, 90));
    // The raw pointer is handed to running.Push below; the test keeps picture, which is its
    // source.
    auto* searched = new OpenCV::Image(picture.get());
    cv::CascadeClassifier cascade(kCascade);
    std::vector<cv::Rect> direct;
    // These are the same parameters Detect uses, so the processor's finds must match this list one
    // for one, in the same order.
    cascade.detectMultiScale(MatOf(*searched), direct, 1.1, 2, cv::CASCADE_DO_CANNY_PRUNING, cv::Size(30, 30));
    ASSERT_FALSE(direct.empty());

    ASSERT_TRUE(running.Push(0, MakeImage<Zel::RgbColorImage>(240, 180)));
    ASSERT_TRUE(running.Push(1, searched));
    BuiltinsTest::ImagePtr out = running.Pop(0);
    ASSERT_TRUE(out);
    auto* found = out->MetaDataContainer().Get<Zel::RectangleArrayData>();
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->Count(), direct.size());
    for (unsigned i = 0; i < found->Count(); ++i) {
        const cv::Rect& r = direct[i];
        const Adt::Rectangle<int>& got = found->At(i);
        // The input is 240 x 180 and the searched image 120 x 90, so each coordinate doubles and
        // is then clamped to 239 or 179; a find ending at x 130 maps to 260 and shows as 239.
        EXPECT_EQ(got.TopLeft().x, std::min(r.x * 2, 239));
        EXPECT_EQ(got.TopLeft().y, std::min(r.y * 2, 179));
        EXPECT_EQ(got.BottomRight().x, std::min((r.x + r.width) * 2, 239));
        EXPECT_EQ(got.BottomRight().y, std::min((r.y + r.height) * 2, 179));
    }
    EXPECT_GT(Marks(*out), 0);

    // A flat picture: nothing found, no metadata, no marks, still passed on.
    std::unique_ptr<Zel::GrayScaleImage> flat(BuiltinsTest::MakeGray(120, 90, 40, 0));
    ASSERT_TRUE(running.Push(0, MakeImage<Zel::RgbColorImage>(120, 90)));
    ASSERT_TRUE(running.Push(1, new OpenCV::Image(flat.get())));
    out = running.Pop(0);
    ASSERT_TRUE(out);
    // With no finds, Detect adds no rectangle array at all, rather than an empty one.
    EXPECT_EQ(out->MetaDataContainer().Get<Zel::RectangleArrayData>(), nullptr);
    EXPECT_EQ(Marks(*out), 0);
}

TEST(Fentrix, AMissingCascadeRefusesToRunAndTellsTheUser) {
    ZelTest::CaptureTrace capture;
    ZelTest::TemporaryFolder folder("fentrix-box");
    const std::string stub = folder.File("MessageBox");
    const std::string record = folder.File("asked");
    {
        std::ofstream script(stub);
        // The stub records its arguments joined by '|' into the record file and exits 1, so the
        // test can see exactly what the message box was asked to show.
        script << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << record << "'\nexit 1\n";
    }
    chmod(stub.c_str(), 0755);
    const std::string previous = NixMessageBox::GetHandlerPath();
    NixMessageBox::SetHandlerPath(stub.c_str());
    OpenCV::HaarDetectObjects detector;
    detector.SetFileName(folder.File("missing.xml"));
    EXPECT_FALSE(detector.BeforeRun());
    // The previous handler is restored before any assertion can end the test early.
    NixMessageBox::SetHandlerPath(previous.c_str());
    EXPECT_TRUE(capture.Output().Contains("OpenCV::HaarDetectObjects::BeforeRun fail to open file " +
                                          folder.File("missing.xml")));
    // The stub receives a leading number, then the box title, then the message.
    EXPECT_EQ(ZelTest::ReadFile(record), "0|MessageBox|OpenCV::HaarDetectObjects::BeforeRun fail to open cascade file|");
}

namespace {

// Blocks of 8 x 8 pixels of random gray: edges everywhere.
Zel::GrayScaleImage* BlockPicture(unsigned w, unsigned h, unsigned seed) {
    auto* image = MakeImage<Zel::GrayScaleImage>(w, h);
    std::mt19937 random(seed);
    // One block more per axis than whole blocks fit, so edge pixels still index a block: with w
    // 160 there are 21 columns, and x 159 uses column 19.
    std::vector<unsigned char> blocks((w / 8 + 1) * (h / 8 + 1));
    for (unsigned char& b : blocks) b = static_cast<unsigned char>(random() & 255);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) image->PixelContainer().Bytes()[y * w + x] = blocks[(y / 8) * (w / 8 + 1) + x / 8];
    return image;
}

// The rectangles a detector started on cascade finds on picture (null when
// it does not start).
std::unique_ptr<std::vector<Adt::Rectangle<int>>> Detected(const std::string& cascade, Zel::GrayScaleImage& picture) {
    // Drives BeforeRun, Detect and AfterStop directly, without the running harness.
    OpenCV::HaarDetectObjects detector;
    detector.SetFileName(cascade);
    if (!detector.BeforeRun()) return nullptr;
    auto found = std::make_unique<std::vector<Adt::Rectangle<int>>>();
    // The input has the picture's own size, so the scale is 1 and the rectangles are the cascade's
    // own coordinates.
    std::unique_ptr<Zel::RgbColorImage> in(MakeImage<Zel::RgbColorImage>(picture.Width(), picture.Height()));
    OpenCV::Image searched(&picture);
    detector.Detect(*in, &searched);
    detector.AfterStop();
    if (auto* list = in->MetaDataContainer().Get<Zel::RectangleArrayData>())
        for (unsigned i = 0; i < list->Count(); ++i) found->push_back(list->At(i));
    return found;
}

}  // namespace

// OpenCV reads the bytes that were checked: the current form from memory,
// the old form, which it converts only as it loads a file, from a private
// copy that is gone afterwards. Both find what OpenCV finds loading the
// file itself.
TEST(Fentrix, BothFormsOfACascadeLoadAsOpenCvLoadsThem) {
    // TMPDIR points into the temporary folder, so the private copy made for the old form lands
    // there, where the final listing can check that it was removed.
    ZelTest::CaptureTrace capture;
    ZelTest::TemporaryFolder folder("fentrix-forms");
    const char* previous = std::getenv("TMPDIR");
    const std::string kept = previous ? previous : "";
    setenv("TMPDIR", folder.Path().c_str(), 1);
    std::unique_ptr<Zel::GrayScaleImage> picture(BlockPicture(160, 120, 8));
    const std::string current = std::string(FENTRIX_TEST_DATA) + "/two_node_cascade.xml";
    const std::string old = std::string(FENTRIX_TEST_DATA) + "/two_node_cascade_old.xml";
    auto fromCurrent = Detected(current, *picture);
    auto fromOld = Detected(old, *picture);
    // TMPDIR is restored, or removed when it was unset, before any assertion can end the test.
    if (previous)
        setenv("TMPDIR", kept.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_TRUE(fromCurrent && fromOld) << capture.Output().Text();

    cv::Mat inverted;
    // The conversion inverts gray, so OpenCV's direct search runs on the inverted picture to see
    // the same pixels.
    cv::bitwise_not(cv::Mat(120, 160, CV_8UC1, picture->PixelContainer().Bytes()), inverted);  // as the conversion
    std::vector<cv::Rect> direct;
    // OpenCV loading the file itself is the reference for both forms.
    cv::CascadeClassifier(old).detectMultiScale(inverted, direct, 1.1, 2, cv::CASCADE_DO_CANNY_PRUNING, cv::Size(30, 30));
    ASSERT_FALSE(direct.empty());
    ASSERT_EQ(fromCurrent->size(), direct.size());
    ASSERT_EQ(fromOld->size(), direct.size());
    for (size_t i = 0; i < direct.size(); ++i) {
        // At scale 1 the top-left corners equal OpenCV's rectangle origins exactly.
        EXPECT_EQ((*fromOld)[i].TopLeft().x, direct[i].x);
        EXPECT_EQ((*fromOld)[i].TopLeft().y, direct[i].y);
        EXPECT_EQ((*fromCurrent)[i].TopLeft().x, direct[i].x);
        EXPECT_EQ((*fromCurrent)[i].TopLeft().y, direct[i].y);
    }
    // Only "." and ".." may remain, so no copy of the cascade outlives the load.
    SimpleFileUtils::Directory listing;
    ASSERT_TRUE(listing.Open(folder.Path().c_str()));
    std::string name;
    while (listing.ReadEntry(name)) EXPECT_TRUE(name == "." || name == "..") << name << " is left behind";
}

namespace {

// What the child below tells by its exit status.
constexpr int kStartRefused = 20, kStartedAndDetected = 21;
// Names the environment variable that carries the cascade path to the child.
const char kChildCascade[] = "FENTRIX_CHILD_CASCADE";

}  // namespace

// Runs only as the child of the test below: starts a detector on the
// cascade named in the environment and, when it starts, runs one step.
TEST(FentrixCascadeChild, DISABLED_StartAndDetect) {
    // Without the variable the test is not running as a child and does nothing.
    const char* path = std::getenv(kChildCascade);
    if (!path) GTEST_SKIP();
    // /bin/true stands in as the message-box handler, so a refusal shows nothing and waits for
    // nobody.
    NixMessageBox::SetHandlerPath("/bin/true");
    OpenCV::HaarDetectObjects detector;
    detector.SetFileName(path);
    // _exit ends the child at once and skips test teardown, so the exit status alone carries the
    // result.
    if (!detector.BeforeRun()) _exit(kStartRefused);
    std::unique_ptr<Zel::GrayScaleImage> picture(RandomImage<Zel::GrayScaleImage>(160, 120, 21));
    OpenCV::Image searched(picture.get());
    std::unique_ptr<Zel::RgbColorImage> in(MakeImage<Zel::RgbColorImage>(160, 120));
    detector.Detect(*in, &searched);
    detector.AfterStop();
    _exit(kStartedAndDetected);
}

// Crafted cascades, each started in a child process: the start is refused
// where OpenCV would have overflowed its stack or read past its tables.
TEST(Fentrix, CraftedCascadesRefuseToStartInsteadOfKillingTheProcess) {
    // The stock cascade from the system's OpenCV data is both the accepted case and the base for
    // the crafted ones.
    const std::string stockPath = "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml";
    const std::string stock = ZelTest::ReadFile(stockPath);
    ASSERT_FALSE(stock.empty()) << "opencv-data is not installed";
    // The first tree's feature index and the first rectangle.
    const std::string node = "0 -1 0 -3.1511999666690826e-02", rectangle = "6 4 12 9 -1.";
    ASSERT_NE(stock.find(node), std::string::npos);
    ASSERT_NE(stock.find(rectangle), std::string::npos);
    std::string index = stock, huge = stock;
    // The first tree's feature index is set far beyond the cascade's feature table.
    index.replace(index.find(node), node.size(), "0 -1 999999 -3.1511999666690826e-02");
    // The first rectangle is given the largest int as its width and height.
    huge.replace(huge.find(rectangle), rectangle.size(), "6 4 2147483647 2147483647 -1.");
    // 25000 nested elements with no closing tags.
    std::string deep = "<?xml version=\"1.0\"?><opencv_storage>";
    for (int i = 0; i < 25000; ++i) deep += "<a>";

    ZelTest::TemporaryFolder folder("fentrix-crafted");
    const struct {
        const char* name;
        std::string text;
        int expected;
    } cases[] = {
        {"deep.xml", deep, kStartRefused},
        {"index.xml", index, kStartRefused},
        {"huge.xml", huge, kStartRefused},
        {"stock.xml", stock, kStartedAndDetected},
        {"old.xml", ZelTest::ReadFile("/usr/share/opencv4/haarcascades/haarcascade_licence_plate_rus_16stages.xml"),
         kStartedAndDetected},
    };
    // Each case runs in its own child process, so a crash in one becomes a failed expectation
    // instead of ending the whole test run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(c.name);
        ZelTest::WriteFile(path, c.text);
        // The child is this same executable, limited by the filter to the disabled child test; the
        // cascade path goes through the environment.
        const ProcessLibrary::RunResult run = ProcessLibrary::RunAndWait(
            {Executable::SelfPathWithName(), "--gtest_filter=FentrixCascadeChild.DISABLED_StartAndDetect",
             "--gtest_also_run_disabled_tests"},
            {std::string(kChildCascade) + "=" + path});
        ASSERT_TRUE(run.bStarted);
        // A child killed by a signal does not exit normally; the signal number is printed.
        EXPECT_TRUE(run.bExited) << "killed by signal " << run.nSignal;
        EXPECT_EQ(run.nExitStatus, c.expected);
    }
}

TEST(Fentrix, StereoFindsAShiftedTexture) {
    const int w = 160, h = 120, shift = 8;
    // The texture is shift columns wider, so both views can be cut from it at full size.
    cv::Mat texture(h, w + shift, CV_8UC1);
    cv::RNG random(3);
    random.fill(texture, cv::RNG::UNIFORM, 0, 256);
    // Blurring correlates neighbouring pixels, which lets block matching lock on.
    cv::GaussianBlur(texture, texture, cv::Size(3, 3), 0);
    // A point at x in the left view is at x - shift in the right one.
    cv::Mat leftView = texture(cv::Rect(0, 0, w, h)).clone(), rightView = texture(cv::Rect(shift, 0, w, h)).clone();
    IplImage left = cvIplImage(leftView);
    IplImage right = cvIplImage(rightView);
    OpenCV::StereoDisparity stereo;
    BuiltinsTest::Running running(stereo);
    // The images are cloned because the views' IplImage headers point into cv::Mat buffers owned
    // by this test, while the pushed images pass to the harness.
    ASSERT_TRUE(running.Push(0, new OpenCV::Image(cvCloneImage(&left))));
    ASSERT_TRUE(running.Push(1, new OpenCV::Image(cvCloneImage(&right))));
    BuiltinsTest::ImagePtr out = running.Pop(0);
    auto* depth = dynamic_cast<OpenCV::Image*>(out.get());
    ASSERT_NE(depth, nullptr);
    cv::Mat d = MatOf(*depth);
    // Inside the matcher's margins the disparity is the shift.
    cv::Mat inside = d(cv::Rect(80, 20, 60, 80));
    // The window starts at x 80, past the 71 left columns (64 disparities plus half of the
    // 15-pixel block) that the matcher cannot match; 20 rows of margin stay at the top and bottom.
    EXPECT_NEAR(cv::mean(inside)[0], shift, 0.5);
}

TEST(Fentrix, CaptionsDialogAndFile) {
    ZelTest::TemporaryHome home("fentrix-dialogs");
    ScriptedDialogs::Script& script = ScriptedDialogs::Use();
    script.Clear();
    OpenCV::HaarDetectObjects detector;
    // The scripted dialog accepts the next request with this path in its FilePath control.
    script.Accept({{"FilePath", "/some/where/face.xml"}});
    detector.ConfigureSelf();
    EXPECT_EQ(detector.FileName(), "/some/where/face.xml");
    // A path accepted in the dialog gives a caption with a space after the colon.
    EXPECT_EQ(detector.VisualRepresentation().Caption(), "OCV.HaarDetectObjects: face.xml");
    ScriptedDialogs::Record sent = script.Records().at(0);
    EXPECT_EQ(sent.dialog, "FileSelectorDialog");
    EXPECT_EQ(sent.number, 1);
    EXPECT_EQ(sent.Control("FileFilter"), "Cascade XML file(*.xml)|*.xml");
    EXPECT_EQ(sent.Control("FileOpen"), "1");
    EXPECT_EQ(sent.Control("ShowDirSelector"), "0");
    EXPECT_EQ(sent.Control("Title"), "Please Enter or Select a cascade XML file");

    // A cancelled dialog must leave the file name unchanged.
    script.Cancel();
    detector.ConfigureSelf();
    EXPECT_EQ(detector.FileName(), "/some/where/face.xml");

    OpenCV::HaarDetectObjects loaded;
    // RoundTrip writes detector and reads the text into loaded; the read caption has no space,
    // because ReadSelf passes an empty separator.
    const std::string text = BuiltinsTest::RoundTrip(detector, loaded);
    EXPECT_NE(text.find("<FileName>/some/where/face.xml</FileName>"), std::string::npos);
    EXPECT_EQ(loaded.FileName(), "/some/where/face.xml");
    EXPECT_EQ(loaded.VisualRepresentation().Caption(), "OCV.HaarDetectObjects:face.xml");
}
