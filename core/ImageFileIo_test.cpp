/*
 * Tests the image-file round trip for every image kind, the rejection of hand-made malformed files
 * along with the trace each one leaves, the escaping of line ends in traced names, and the
 * helper's load, unload and codec behaviour. Hand-written files are built from ImageFileText,
 * Section and Block, so each case changes one field of an otherwise sound file. The CodecHelper
 * fixture points the helper at a bundle beside the test program and clears that override after
 * each test, so one test's path never carries into the next. A memory ceiling caps what the test
 * program may take, so hostile sizes must be rejected rather than allocated.
 */
#include "ImageFileIo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "Base64.h"
#include "CapturingOutput.h"
#include "Executable.h"
#include "Image.h"
#include "MetaData.h"
#include "testsupport/BuiltinsTestKit.h"
#include "MemoryCeiling.h"

using namespace Zel;
using ::testing::HasSubstr;
using BuiltinsTest::TempFolder;

// Hostile files must not make a reader take much memory.
ZEL_TEST_MEMORY_CEILING_MB(1024)

namespace {

std::string HelperPath() {
    // The helper shipped inside the application bundle, reached from the test program's folder.
    // The fixture's SetUp uses it in place of the built-in path.
    return std::string(Executable::SelfPath()) + "../TamsoStudio.app/Contents/Resources/Morvane.bundle/Contents/MacOS/Morvane";
}

std::string ModulePath(const char* name) {
    // ModulePath("GoodModule") gives the program's folder plus
    // "../testmodules/GoodModule.bundle/Contents/MacOS/GoodModule".
    return std::string(Executable::SelfPath()) + "../testmodules/" + name + ".bundle/Contents/MacOS/" + name;
}

std::string ReadText(const std::string& path) {
    // Binary mode keeps the bytes exactly as written, so encoded blocks and picture signatures
    // compare exactly.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Takes ownership of image and returns it filled with a fixed byte pattern, a diagonal overlay
// line, port 4 and one bounding box. This gives the round trip a known value in every part an
// image file stores.
std::unique_ptr<Image> Filled(Image* image, unsigned w, unsigned h) {
    EXPECT_TRUE(image->Allocate(w, h));
    const unsigned raw = image->PixelContainer().RawSize();
    auto* bytes = static_cast<unsigned char*>(image->PixelContainer().MemoryPointer());
    // Byte i gets i*7+3 truncated to a byte: 0 gives 3, 1 gives 10, and 40 gives 283, which wraps
    // to 27.
    for (unsigned i = 0; i < raw; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    if (image->PixelType() == eBool)
        for (unsigned i = 0; i < raw; ++i) bytes[i] &= 1;
    if (image->PixelType() == eReal)  // keep the floats finite
        for (unsigned i = 0; i < image->PixelContainer().Size(); ++i) image->PixelContainer().Reals()[i] = 0.5f * i - 3;
    image->Overlay().DrawLine(0, 0, int(w) - 1, int(h) - 1);
    image->SetIoPortNo(4);
    auto* box = new BoundingBoxArrayData;
    box->SetSize(1);
    box->At(0) = Adt::Rectangle<int>(1, 2, 3, 4);
    image->MetaDataContainer().Put(box);
    return std::unique_ptr<Image>(image);
}

// An image file written by hand, with the given parts of the "ZelImage" section.
std::string ImageFileText(const std::string& typeIdName, const std::string& section) {
    return "<?xml version=\"1.0\"?>\n<Archive Name=\"ZelImageFile\"><TypeIdName>" + typeIdName + "</TypeIdName>" +
           section + "</Archive>\n";
}

std::string Block(const char* name, const std::string& bytes, long actual = -1) {
    std::ostringstream out;
    // Base64 without line breaks makes the encoded length exact: 12 bytes give 16 characters, and
    // 4 bytes give 8.
    Base64::Encode(reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()), &out, Base64::kNoLineBreaks);
    const std::string encoded = out.str();
    // A non-negative actual replaces the real byte count, so a case can declare a length the data
    // does not match.
    return std::string("<") + name + "><ActualLength>" + std::to_string(actual < 0 ? long(bytes.size()) : actual) +
           "</ActualLength><EncodedLength>" + std::to_string(encoded.size()) + "</EncodedLength><Data>" + encoded +
           "</Data></" + name + ">";
}

std::string Section(const char* type, const char* w, const char* h, const char* c, const char* p,
                    const std::string& rest) {
    // IoPortNo is fixed at 0, and rest is appended after it, which is where the pixel and overlay
    // blocks go.
    return std::string("<ZelImage><TypeName>") + type + "</TypeName><Width>" + w + "</Width><Height>" + h +
           "</Height><ChannelPerPixel>" + c + "</ChannelPerPixel><PixelType>" + p + "</PixelType><IoPortNo>0</IoPortNo>" +
           rest + "</ZelImage>";
}

}  // namespace

TEST(ImageFile, EveryKindRoundTripsWithOverlayAndMetadata) {
    ZelTest::CaptureTrace capture;
    TempFolder folder{"zel-imagefiles"};
    // These are all six kinds. Each raw pointer is handed to Filled, which takes ownership of it.
    Image* kinds[] = {new BinaryImage, new GrayScaleImage, new RgbColorImage,
                      new IntegerImage, new RealImage, new ComplexImage};
    for (Image* kind : kinds) {
        std::unique_ptr<Image> image = Filled(kind, 5, 3);
        SCOPED_TRACE(image->TypeName());
        const std::string path = folder.File((image->TypeName() + ".xml").c_str());
        ASSERT_TRUE(WriteZelImageToFile(path.c_str(), image.get()));
        std::unique_ptr<Image> back(ReadZelImageFromFile(path.c_str()));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(typeid(*back), typeid(*image));
        EXPECT_EQ(back->Width(), 5u);
        EXPECT_EQ(back->Height(), 3u);
        EXPECT_EQ(back->IoPortNo(), 4);
        ASSERT_EQ(back->PixelContainer().RawSize(), image->PixelContainer().RawSize());
        EXPECT_EQ(std::memcmp(back->PixelContainer().MemoryPointer(), image->PixelContainer().MemoryPointer(),
                              image->PixelContainer().RawSize()),
                  0);
        // The 15 bytes are one overlay byte for each pixel of the 5 by 3 image.
        EXPECT_EQ(std::memcmp(back->Overlay().Data(), image->Overlay().Data(), 15), 0);
        auto* box = back->MetaDataContainer().Get<BoundingBoxArrayData>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->At(0).BottomRight().y, 4);
    }
}

TEST(ImageFile, AComplexImageWritesTwoRealChannels) {
    ZelTest::CaptureTrace capture;
    TempFolder folder{"zel-imagefiles"};
    std::unique_ptr<Image> image = Filled(new ComplexImage, 3, 2);
    const std::string path = folder.File("complex.xml");
    ASSERT_TRUE(WriteZelImageToFile(path.c_str(), image.get()));
    const std::string text = ReadText(path);
    EXPECT_THAT(text, HasSubstr("<Archive Name=\"ZelImageFile\">"));
    EXPECT_THAT(text, HasSubstr("<TypeIdName>Zel.ComplexImage</TypeIdName>"));
    EXPECT_THAT(text, HasSubstr("<PixelType>2</PixelType>"));
    EXPECT_THAT(text, HasSubstr("<ChannelPerPixel>2</ChannelPerPixel>"));
    // 48 bytes is 3 by 2 pixels times 2 channels times 4 bytes.
    EXPECT_THAT(text, HasSubstr("<ActualLength>48</ActualLength>"));
}

TEST(ImageFile, BadFilesGiveNullWithATrace) {
    ZelTest::CaptureTrace capture;
    TempFolder folder{"zel-imagefiles"};
    // 12 bytes is exactly what a 2 by 2 image with 3 channels needs.
    const std::string rgbPixels(12, '\x11');
    const std::string marks = Block("OverlayData", std::string(4, '\0'));  // a sound overlay for 2 x 2
    auto rgb = [](const std::string& blocks) {
        return ImageFileText("Zel.RgbColorImage", Section("Zel.RgbColorImage", "2", "2", "3", "0", blocks));
    };
    // Each case pairs a whole file with a fragment its trace must contain. The first three fail at
    // open, at the factory and at the missing section, and the rest fail inside the image's own
    // reading. In "lying length", 12 bytes decode while 9 are declared. In "encoded length lies",
    // 16 Base64 characters carry a declared length of 4.
    struct Case {
        const char* what;
        std::string text;
        const char* trace;
    } cases[] = {
        {"not xml", "\x01\x02garbage<<<", "failt to open file"},
        {"unknown kind", ImageFileText("Zel.NoSuchImage", ""), "fail to create Image Type Zel.NoSuchImage"},
        {"no section", ImageFileText("Zel.RgbColorImage", ""), "does not hold"},
        {"other kind inside", ImageFileText("Zel.RgbColorImage", Section("Zel.GrayScaleImage", "2", "2", "1", "0", "")),
         "does not hold"},
        {"channels", ImageFileText("Zel.RgbColorImage", Section("Zel.RgbColorImage", "2", "2", "1", "0", "")),
         "does not hold"},
        {"pixel type", ImageFileText("Zel.RgbColorImage", Section("Zel.RgbColorImage", "2", "2", "3", "2", "")),
         "does not hold"},
        {"huge", ImageFileText("Zel.RgbColorImage", Section("Zel.RgbColorImage", "4000000000", "4000000000", "3", "0", "")),
         "does not hold"},
        {"negative", ImageFileText("Zel.GrayScaleImage", Section("Zel.GrayScaleImage", "-5", "2", "1", "0", "")),
         "does not hold"},
        {"long block", rgb(Block("PixelData", std::string(4000, 'x')) + marks), "does not hold"},
        {"lying length", rgb(Block("PixelData", rgbPixels, 9) + marks), "PixelData does not hold the 12 bytes"},
        {"pixels cut short", rgb(Block("PixelData", rgbPixels.substr(0, 6)) + marks), "PixelData does not hold"},
        {"pixels missing", rgb(marks), "does not hold"},
        {"pixels empty", rgb("<PixelData></PixelData>" + marks), "does not hold"},
        {"pixels not Base64",
         rgb("<PixelData><ActualLength>12</ActualLength><EncodedLength>16</EncodedLength><Data>!!!!-!!!!-!!!!-!!</Data>"
             "</PixelData>" +
             marks),
         "PixelData does not hold"},
        {"encoded length lies",
         rgb("<PixelData><ActualLength>12</ActualLength><EncodedLength>4</EncodedLength><Data>ERERERERERERERER</Data>"
             "</PixelData>" +
             marks),
         "PixelData does not hold"},
        {"overlay cut short", rgb(Block("PixelData", rgbPixels) + Block("OverlayData", "\x01")),
         "OverlayData does not hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing first ties each expected fragment to its own case, since the same bad.xml is
        // overwritten on every round.
        capture.Clear();
        const std::string path = folder.File("bad.xml");
        WriteText(path, c.text);
        std::unique_ptr<Image> image(ReadZelImageFromFile(path.c_str()));
        EXPECT_EQ(image, nullptr);
        EXPECT_TRUE(capture.Contains(c.trace)) << capture.Text();
    }
    // The sound form of the same file loads.
    WriteText(folder.File("good.xml"), rgb(Block("PixelData", rgbPixels) + marks));
    // Byte 11 is the last of the 12 pixel bytes, which are all 0x11.
    std::unique_ptr<Image> good(ReadZelImageFromFile(folder.File("good.xml").c_str()));
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->PixelContainer().Bytes()[11], 0x11);

    EXPECT_EQ(ReadZelImageFromFile((folder.Path() + "/missing.xml").c_str()), nullptr);
    // A null image fails before the archive is opened, yet it still leaves the "fail to open file"
    // trace that is checked below.
    EXPECT_FALSE(WriteZelImageToFile((folder.Path() + "/no/such/folder/x.xml").c_str(), nullptr));
    RgbColorImage empty;
    // A real image written into a folder that does not exist fails at Open.
    EXPECT_FALSE(WriteZelImageToFile((folder.Path() + "/no/such/folder/x.xml").c_str(), &empty));
    EXPECT_TRUE(capture.Contains("fail to open file"));
}

TEST(ImageFile, AFileNameOrAKindNameCannotForgeATraceLine) {
    // A line end in a folder's name or in the kind a file names, then a line
    // made to read as the system's own.
    const std::string forged = "Trace -> Zel::ImageFileIo::Using::Using(void) helper loaded";
    ZelTest::CaptureTrace capture;
    TempFolder temp{"zel-imagefiles"};
    // The folder name itself holds a line end followed by the forged text.
    const std::string folder = temp.Path() + "/pictures\n" + forged;
    // Traces show a line end as a backslash followed by n, so this is how the folder must appear
    // in them.
    const std::string shown = temp.Path() + "/pictures\\n" + forged;
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    WriteText(folder + "/odd.xml", ImageFileText("Zel.NoSuchImage\n" + forged, ""));
    EXPECT_EQ(ReadZelImageFromFile((folder + "/odd.xml").c_str()), nullptr);
    // The expected line ends right after the forged text, which shows the kind name was escaped
    // into the same trace line.
    EXPECT_TRUE(capture.Contains("ReadZelImageFromFile(" + shown +
                                 "/odd.xml) fail to create Image Type Zel.NoSuchImage\\n" + forged + "\n"))
        << capture.Text();
    EXPECT_EQ(ReadZelImageFromFile((folder + "/missing.xml").c_str()), nullptr);
    EXPECT_TRUE(capture.Contains("failt to open file " + shown + "/missing.xml\n")) << capture.Text();
    RgbColorImage image;
    EXPECT_FALSE(WriteZelImageToFile((folder + "/no/x.xml").c_str(), &image));
    EXPECT_TRUE(capture.Contains("WriteZelImageToFile(...) fail to open file " + shown + "/no/x.xml\n"))
        << capture.Text();
    // No captured line may begin with the forged text, as one would if any line end had passed
    // through unescaped.
    EXPECT_EQ(ZelTest::LinesBeginningWith(capture.Text(), forged), 0u) << capture.Text();
}

class CodecHelper : public ::testing::Test {
protected:
    // Every test in this fixture starts with the bundled helper path, and TearDown's null puts the
    // built-in default back.
    void SetUp() override { ImageFileIo::SetPathToHelper(HelperPath().c_str()); }
    void TearDown() override { ImageFileIo::SetPathToHelper(nullptr); }
    ZelTest::CaptureTrace capture;
    TempFolder folder{"zel-imagefiles"};
};

TEST_F(CodecHelper, DefaultPathIsBesideTheProgram) {
    ImageFileIo::SetPathToHelper(nullptr);
    EXPECT_EQ(ImageFileIo::PathToHelper(),
              std::string(Executable::SelfPath()) + "../Resources/Morvane.bundle/Contents/MacOS/Morvane");
}

TEST_F(CodecHelper, LoadedWhileUsedAndUnloadedByTheLastUser) {
    // This check relies on no Using being alive anywhere else in the test program.
    EXPECT_FALSE(ImageFileIo::IsLoaded());
    {
        ImageFileIo::Using first;
        {
            ImageFileIo::Using second;
            EXPECT_EQ(ImageFileIo::NumberOfUsers(), 2);
            EXPECT_TRUE(ImageFileIo::IsReady());
        }
        // The helper is still loaded after the inner user ends, because one user remains.
        EXPECT_TRUE(ImageFileIo::IsLoaded());
    }
    EXPECT_FALSE(ImageFileIo::IsLoaded());
    EXPECT_FALSE(ImageFileIo::IsReady());
    EXPECT_EQ(ImageFileIo::NumberOfUsers(), 0);
}

TEST_F(CodecHelper, PngRoundTripIsExactAndJpegIsClose) {
    ImageFileIo::Using use;
    ASSERT_TRUE(ImageFileIo::IsReady());
    RgbColorImage image;
    image.Allocate(40, 30);
    for (unsigned y = 0; y < 30; ++y)
        for (unsigned x = 0; x < 40; ++x) image.PixelAt(x, y).Set(int(x * 6), int(y * 8), int(255 - x * 3));
    const std::string png = folder.File("picture.png");
    ASSERT_TRUE(ImageFileIo::WriteImage(png.c_str(), &image, 2));
    // A PNG file starts with one byte followed by the letters PNG, so format 2 produced one.
    EXPECT_EQ(ReadText(png).substr(1, 3), "PNG");
    std::unique_ptr<RgbColorImage> back(ImageFileIo::ReadImage(png.c_str()));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->Width(), 40u);
    ASSERT_EQ(back->Height(), 30u);
    EXPECT_EQ(std::memcmp(back->PixelContainer().Bytes(), image.PixelContainer().Bytes(), 40 * 30 * 3), 0);

    const std::string jpg = folder.File("picture.jpg");
    ASSERT_TRUE(ImageFileIo::WriteImage(jpg.c_str(), &image, 1));
    back.reset(ImageFileIo::ReadImage(jpg.c_str()));
    ASSERT_NE(back, nullptr);
    int r, g, b;
    back->PixelAt(20, 10).Get(&r, &g, &b);
    EXPECT_NEAR(r, 120, 12);  // red stays red: channels are not swapped
    EXPECT_NEAR(g, 80, 12);
    EXPECT_NEAR(b, 195, 12);

    // Each of these formats must round-trip every byte of the 40 by 30 by 3 buffer, as format 2
    // did.
    for (int format : {0, 3, 4, 5}) {
        SCOPED_TRACE(format);
        const std::string path = folder.File(("picture." + std::to_string(format)).c_str());
        ASSERT_TRUE(ImageFileIo::WriteImage(path.c_str(), &image, format));
        back.reset(ImageFileIo::ReadImage(path.c_str()));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(std::memcmp(back->PixelContainer().Bytes(), image.PixelContainer().Bytes(), 40 * 30 * 3), 0);
    }
    const std::string junk = folder.File("junk.png");
    // The file starts like a PNG signature but holds no picture, so the helper's read fails and
    // ReadImage returns null.
    WriteText(junk, "\x89PNG but not really");
    EXPECT_EQ(ImageFileIo::ReadImage(junk.c_str()), nullptr);
    EXPECT_EQ(ImageFileIo::ReadImage((folder.Path() + "/missing.png").c_str()), nullptr);
    // A negative format is below the image-file range, so it goes to the helper, and the test
    // expects false back.
    EXPECT_FALSE(ImageFileIo::WriteImage(folder.File("bad-format").c_str(), &image, -1));
}

TEST_F(CodecHelper, FormatsFromSixWriteImageFiles) {
    ImageFileIo::Using use;
    RgbColorImage image;
    image.Allocate(4, 4);
    image.Overlay().DrawPixel(2, 2);
    const std::string base = folder.Path() + "/frame";
    folder.File("frame.xml");
    // Format 6 goes through WriteZelImageToFile to base plus ".xml", with the overlay included.
    ASSERT_TRUE(ImageFileIo::WriteImage(base.c_str(), &image, 6));
    std::unique_ptr<Image> back(ReadZelImageFromFile((base + ".xml").c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Overlay().GetPixel(2, 2), 1);
    EXPECT_EQ(access(base.c_str(), F_OK), -1);  // the helper was not asked
}

TEST_F(CodecHelper, AMissingHelperReadsAndWritesNothing) {
    // No module exists at this path, so Using fails to load it yet is still counted as a user.
    ImageFileIo::SetPathToHelper((folder.Path() + "/NoMorvane").c_str());
    RgbColorImage image;
    image.Allocate(2, 2);
    {
        ImageFileIo::Using use;
        EXPECT_FALSE(ImageFileIo::IsLoaded());
        EXPECT_TRUE(capture.Contains("is needed by Zel::ImageFileIo::Init(void)"));
        // Even format 6, which needs no helper code, fails, because WriteImage checks readiness
        // first.
        EXPECT_FALSE(ImageFileIo::WriteImage((folder.Path() + "/x").c_str(), &image, 6));
        EXPECT_FALSE(ImageFileIo::WriteImage((folder.Path() + "/x").c_str(), &image, 2));
        EXPECT_EQ(ImageFileIo::ReadImage("/dev/null"), nullptr);
    }
    // A module without the two functions is loaded but never ready.
    ImageFileIo::SetPathToHelper(ModulePath("GoodModule").c_str());
    {
        // Loading succeeds here, but the symbol lookup throws and leaves its trace.
        ImageFileIo::Using use;
        EXPECT_TRUE(ImageFileIo::IsLoaded());
        EXPECT_FALSE(ImageFileIo::IsReady());
        EXPECT_TRUE(capture.Contains("fail to find symbol"));
        EXPECT_FALSE(ImageFileIo::WriteImage((folder.Path() + "/x").c_str(), &image, 6));
    }
    // The module that was stored despite not being ready is unloaded by the last Using.
    EXPECT_FALSE(ImageFileIo::IsLoaded());
}
