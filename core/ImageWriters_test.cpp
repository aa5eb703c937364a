/*
 * Checks the two image writers. XmlFileImageWriter saves each processed image as a numbered XML
 * file under a directory or prefix. ImageSequenceWriter renders each image into a fixed-size
 * bitmap frame and passes that frame to the virtual WriteFrame. KeepingWriter overrides WriteFrame
 * to record what the base class rendered, so frame contents can be compared. The frame counter is
 * shared across directory changes, so the expected file numbers continue from case to case. Each
 * writer also goes through an archive round trip, to check which settings it saves and how it
 * reads them back.
 */
#include "ImageWriters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "CapturingOutput.h"
#include "ImageFileIo.h"
#include "testsupport/BuiltinsTestKit.h"

using namespace Zel;
using ::testing::HasSubstr;
using BuiltinsTest::TempFolder;

namespace {

// F_OK asks only whether the path exists, not whether it can be read or written.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Keeps the frame count and a copy of the last frame that ImageSequenceWriter produced, so the
// tests can inspect the rendering without writing a file.
class KeepingWriter : public ImageSequenceWriter {
public:
    // Returns a fresh KeepingWriter, so anything that makes processors through New gets this
    // subclass rather than the base writer.
    Processor* New() override { return new KeepingWriter; }
    bool WriteFrame(Graphics2D::Bitmap& frame) override {
        ++frames;
        // Copies the pixels so they can still be compared after ProcessImage returns.
        last.Copy(frame);
        return true;
    }
    int frames = 0;
    Graphics2D::Bitmap last;
};

}  // namespace

// All cases use one writer, so numbering runs on from 0 to 5. A directory without a trailing slash
// that names an existing folder gets one. "shot" is not a folder, so it becomes a prefix of the
// file name.
TEST(XmlFileImageWriter, NumbersItsFilesInTheDirectory) {
    ZelTest::CaptureTrace capture;
    TempFolder folder{"zel-writers"};
    std::unique_ptr<Image> image(BuiltinsTest::MakeGray(3, 2, 1));
    struct Case {
        std::string directory;
        std::string first, second;
    } cases[] = {
        {folder.Path() + "/", folder.File("Frame00000.xml"), folder.File("Frame00001.xml")},
        {folder.Path(), folder.File("Frame00002.xml"), folder.File("Frame00003.xml")},  // a "/" is added
        {folder.Path() + "/shot", folder.File("shotFrame00004.xml"), folder.File("shotFrame00005.xml")},
    };
    XmlFileImageWriter writer;
    EXPECT_EQ(writer.Name(), "XmlFileImageWriter");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        writer.SetOutputDirectory(c.directory.c_str());
        writer.ProcessImage(image.get());
        writer.ProcessImage(image.get());
        EXPECT_TRUE(Exists(c.first));
        EXPECT_TRUE(Exists(c.second));
    }
    // Three cases with two images each give six frames.
    EXPECT_EQ(writer.FrameCounter(), 6u);
    // Reading back the first file checks that the XML holds the pixel data, not just that the file
    // exists.
    std::unique_ptr<Image> back(ReadZelImageFromFile(cases[0].first.c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->PixelContainer().Bytes()[5], 6);
    // The image passes on untouched.
    EXPECT_EQ(image->PixelContainer().Bytes()[5], 6);
}

TEST(XmlFileImageWriter, AnEmptyDirectoryMeansTheWorkingDirectory) {
    ZelTest::CaptureTrace capture;
    TempFolder folder{"zel-writers"};
    // The working directory is process-wide, so it is saved here and restored below. Later tests
    // then do not run inside the temporary folder.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    XmlFileImageWriter writer;
    std::unique_ptr<Image> image(BuiltinsTest::MakeGray(1, 1));
    writer.ProcessImage(image.get());
    EXPECT_TRUE(Exists(folder.File("Frame00000.xml")));
    ASSERT_EQ(chdir(previous), 0);
}

TEST(XmlFileImageWriter, TooLongOrUnwritablePathsAreTracedAndSkipped) {
    ZelTest::CaptureTrace capture;
    TempFolder folder{"zel-writers"};
    XmlFileImageWriter writer;
    std::unique_ptr<Image> image(BuiltinsTest::MakeGray(1, 1));
    // The folder path plus 1100 characters is over the 1023-character limit. PathOfFrame refuses
    // it, and ProcessImage traces the failure instead of writing.
    writer.SetOutputDirectory((folder.Path() + "/" + std::string(1100, 'a')).c_str());
    std::string path;
    EXPECT_FALSE(writer.PathOfFrame(0, path));
    writer.ProcessImage(image.get());
    EXPECT_TRUE(capture.Contains("is longer than 1023 characters"));
    writer.SetOutputDirectory((folder.Path() + "/missing/").c_str());
    writer.ProcessImage(image.get());
    EXPECT_TRUE(capture.Contains("fail to open file"));
    // The writer opens files only inside directories that already exist and never creates the
    // missing one.
    EXPECT_FALSE(Exists(folder.Path() + "/missing"));  // never created
    // The counter advances on every ProcessImage even when the write is skipped, so two failed
    // frames still count as 2.
    EXPECT_EQ(writer.FrameCounter(), 2u);
}

TEST(XmlFileImageWriter, SavesItsDirectory) {
    XmlFileImageWriter from, to;
    from.SetOutputDirectory("/data/frames/");
    // RoundTrip writes from into an archive, reads it into to, and returns the archive text.
    const std::string text = BuiltinsTest::RoundTrip<Processor>(from, to);
    EXPECT_THAT(text, HasSubstr("<OutputDirectory>/data/frames/</OutputDirectory>"));
    EXPECT_EQ(to.OutputDirectory(), "/data/frames/");
}

// Before Setup the writer has its defaults (file name "empty", width 320) but no frame buffer.
// WriteFrame is still called once per image, with an empty bitmap.
TEST(ImageSequenceWriter, RendersEveryImageIntoTheFrame) {
    ZelTest::CaptureTrace capture;
    KeepingWriter writer;
    EXPECT_EQ(writer.Name(), "ImageSequenceWriter");
    EXPECT_EQ(writer.FileName(), "empty");
    EXPECT_EQ(writer.FrameWidth(), 320u);
    std::unique_ptr<Image> big(BuiltinsTest::MakeImage<RgbColorImage>(640, 480));
    for (unsigned y = 0; y < 480; ++y)
        for (unsigned x = 0; x < 640; ++x) big->PixelAt(x, y).Set(int(x % 256), int(y % 256), 7);

    // Never set up: an empty frame for every image.
    writer.ProcessImage(big.get());
    EXPECT_EQ(writer.frames, 1);
    EXPECT_EQ(writer.last.Data(), nullptr);

    ASSERT_TRUE(writer.Setup("movie.avi", 320, 240));
    writer.ProcessImage(big.get());
    ASSERT_EQ(writer.last.Width(), 320u);
    ASSERT_EQ(writer.last.Height(), 240u);
    // A 640x480 image is first resized to the 320x240 frame and then drawn. The expected bitmap
    // repeats those two steps by hand.
    std::unique_ptr<Image> resized(big->Resize(320, 240));
    Graphics2D::Bitmap expected;
    expected.Allocate(320, 240);
    DisplayBuffer view(&expected);
    resized->Draw(view);
    EXPECT_EQ(std::memcmp(writer.last.Data(), expected.Data(), expected.ByteSize()), 0);

    // Same size: the image draws itself, overlay marks included.
    std::unique_ptr<Image> same(BuiltinsTest::MakeImage<RgbColorImage>(320, 240));
    // The overlay mark shows green at (5,5) in the frame. The unmarked neighbour keeps the image's
    // own value, 0.
    same->Overlay().DrawPixel(5, 5);
    writer.ProcessImage(same.get());
    Graphics2D::Image frame(&writer.last);
    EXPECT_EQ(frame.GetPixel(5, 5), 0x00ff00ul);
    EXPECT_EQ(frame.GetPixel(6, 5), 0ul);
}

TEST(ImageSequenceWriter, FrameSizesMustBeTwoPositiveNumbers) {
    struct Case {
        const char* text;
        bool ok;
        int w, h;
    } cases[] = {{"100, 50", true, 100, 50}, {"100,50", true, 100, 50}, {"100 50", false, 0, 0},
                 {"0,5", false, 0, 0},       {"-3,4", false, 0, 0},     {"99999,2", false, 0, 0},
                 {"abc", false, 0, 0},       {"7", false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int w = 0, h = 0;
        EXPECT_EQ(ImageSequenceWriter::ParseFrameSize(c.text, w, h), c.ok);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
    ZelTest::CaptureTrace capture;
    KeepingWriter writer;
    // A zero width makes Setup fail, and no frame is allocated.
    EXPECT_FALSE(writer.Setup("x", 0, 10));
    EXPECT_EQ(writer.Frame().Data(), nullptr);
}

TEST(ImageSequenceWriter, SavesTheProcessorSectionFirstThenItsOwnKeys) {
    ZelTest::CaptureTrace capture;
    KeepingWriter from, to;
    ASSERT_TRUE(from.Setup("clip.avi", 64, 48));
    const std::string text = BuiltinsTest::RoundTrip<Processor>(from, to);
    EXPECT_THAT(text, HasSubstr("<FileName>clip.avi</FileName>"));
    // FrameWidth is written before FrameHeight.
    EXPECT_LT(text.find("<FrameWidth>64</FrameWidth>"), text.find("<FrameHeight>48</FrameHeight>"));
    EXPECT_EQ(to.FileName(), "clip.avi");
    EXPECT_EQ(to.Frame().Width(), 64u);
    EXPECT_EQ(to.Frame().Height(), 48u);

    std::string hostile = text;
    // "<FrameWidth>64<" is 15 characters, so only the width value is swapped for 4000000000.
    // Reading that back leaves no frame and a width of 0 instead of allocating.
    hostile.replace(hostile.find("<FrameWidth>64<"), 15, "<FrameWidth>4000000000<");
    BuiltinsTest::ReadFromText(hostile, [&](StorageLibrary::ArchiveReader& ar) { return to.ReadSelf(ar); });
    EXPECT_EQ(to.Frame().Data(), nullptr);
    EXPECT_EQ(to.FrameWidth(), 0u);
}
