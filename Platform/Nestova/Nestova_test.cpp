// The file readers: one with nothing to read refuses to run; without the
// codec helper OpenCV decodes, but only regular files whose header names a
// size an image may hold. The OpenCV side is loaded only when first needed.
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "BuiltinsTestKit.h"
#include "CapturingOutput.h"
#include "EngineTestKit.h"
#include "Eventually.h"
#include "FreshProcess.h"
#include "ImageFileIo.h"
#include "Pipeline.h"
#include "ProcessorDescription.h"
#include "RosterTestKit.h"
#include "System.h"

namespace {

// Whether a library whose file name holds name is mapped into this process.
bool IsMapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos) return true;
    return false;
}

Zel::LibraryOfProcessor* OpenNestova() {
    Zel::RosterOfLibraryOfProcessor* roster = Zel::MainSystem()->LibraryRoster();
    if (!roster->Library("Nestova")) roster->OpenLibrary(RosterTest::NestovaPath().c_str());
    return roster->Library("Nestova");
}

// Opens the plug-in, then a file that is no movie; what went wrong, or
// nothing.
std::string VideoReaderLoadsWithTheFirstMovie() {
    if (IsMapped("libopencv_videoio")) return "the video reader was loaded before the test";
    Zel::LibraryOfProcessor* nestova = OpenNestova();
    if (!nestova) return "Nestova did not open";
    std::unique_ptr<Zel::Processor> reader(nestova->Factory().MakeNewCopyOf("FFMpegFileReader"));
    if (!reader) return "no FFMpegFileReader";
    if (IsMapped("libopencv_videoio") || IsMapped("NestovaMedia")) return "opening the plug-in loaded the video reader";

    ZelTest::CaptureTrace capture;
    ZelTest::TemporaryFolder folder("nestova-movie");
    const std::string movie = folder.File("not a movie.avi");
    std::ofstream(movie) << "no frames here";
    const std::string settings =
        BuiltinsTest::WriteToText([&](StorageLibrary::ArchiveWriter& ar) { ar.Write("FileName", movie); });
    BuiltinsTest::ReadFromText(settings, [&](StorageLibrary::ArchiveReader& ar) { return reader->ReadSelf(ar); });
    if (reader->BeforeRun()) return "a file that is no movie was opened";
    if (!capture.Contains("Nestova::FFMpegFileReader can't open the movie file " + movie))
        return "no trace of the refusal in: " + capture.Text();
    if (!IsMapped("libopencv_videoio") || !IsMapped("NestovaMedia")) return "opening a movie loaded no video reader";
    return "";
}

}  // namespace

// What a process has mapped stays (the media module is never unloaded):
// checked in a fresh process, so a repeated or reordered run still starts
// with no video reader loaded.
TEST(Nestova, TheVideoReaderLoadsWhenTheFirstMovieIsOpenedNotWithThePlugIn) {
    ZelTest::ExpectInFreshProcess(VideoReaderLoadsWithTheFirstMovie);
}

TEST(Nestova, WithoutTheHelperOnlySafePicturesAreDecoded) {
    ZelTest::CaptureTrace capture;
    ZelTest::TemporaryFolder folder("nestova");
    const std::string pipe = folder.File("pipe.png"), huge = folder.File("huge.jpg"), good = folder.File("good.png");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // A JPEG frame header claiming 30000 x 30000.
    const unsigned char claim[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x75, 0x30, 0x75, 0x30, 0x03,
                                   0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xD9};
    std::ofstream(huge, std::ios::binary).write(reinterpret_cast<const char*>(claim), sizeof claim);
    ASSERT_TRUE(cv::imwrite(good, cv::Mat(6, 8, CV_8UC3, cv::Scalar(10, 20, 30))));

    const std::string previous = Zel::ImageFileIo::PathToHelper();
    Zel::ImageFileIo::SetPathToHelper(folder.File("no-helper").c_str());
    Zel::LibraryOfProcessor* nestova = OpenNestova();
    ASSERT_NE(nestova, nullptr);
    std::unique_ptr<Zel::Processor> reader(nestova->Factory().MakeNewCopyOf("ImageFileReader"));
    ASSERT_NE(reader, nullptr);
    const std::string settings = BuiltinsTest::WriteToText([&](StorageLibrary::ArchiveWriter& ar) {
        ar.Write("ImageFileCount", 3);
        ar.Write("File_0", pipe);
        ar.Write("File_1", huge);
        ar.Write("File_2", good);
    });
    // Only the reader's own values: its base section is absent.
    BuiltinsTest::ReadFromText(settings, [&](StorageLibrary::ArchiveReader& ar) { return reader->ReadSelf(ar); });
    {
        BuiltinsTest::Running running(*reader);
        BuiltinsTest::ImagePtr image = running.Pop(0);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->Width(), 8u);
        EXPECT_EQ(image->PixelContainer().Bytes()[0], 30);  // red first
    }
    Zel::ImageFileIo::SetPathToHelper(previous.c_str());
    EXPECT_TRUE(capture.Contains("not a regular file")) << capture.Text();
    EXPECT_TRUE(capture.Contains(huge + " is no picture of a size that can be read"));
}

// A reader made by name, as a paste makes it, has its class's defaults: no
// file. Run must refuse, naming the box, rather than report a pipeline that
// runs while the reader produces nothing for good.
TEST(Nestova, AReaderWithNothingToReadRefusesToRunAndSaysWhich) {
    ASSERT_NE(OpenNestova(), nullptr);
    const struct {
        const char* description;
        const char* trace;
    } cases[] = {
        {"Nestova ImageFileReader", "ImageFileReader has no picture file to read"},
        {"Nestova FFMpegFileReader", "FFMpegFileReader has no movie file to read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        ZelTest::CaptureTrace capture;
        Zel::Pipeline pipeline;
        Zel::Processor* reader = pipeline.AddProcessor(Zel::NewProcessorFromDescription(c.description), true);
        ASSERT_NE(reader, nullptr);
        Zel::Processor* sink = pipeline.AddProcessor(new EngineTest::Consumer, true);
        ASSERT_NE(pipeline.AddLink(reader->OutputPortNumber(0), sink->InputPortNumber(0), true), nullptr);
        ASSERT_TRUE(pipeline.IsComplete());
        EXPECT_FALSE(pipeline.Run(false));
        EXPECT_FALSE(pipeline.IsRunning());
        EXPECT_TRUE(capture.Contains(c.trace)) << capture.Text();
        EXPECT_TRUE(capture.Contains("Zel::Pipeline::Run(void) will not run")) << capture.Text();
    }
}

TEST(Nestova, AReaderGivenOnePictureRunsAndProduces) {
    ASSERT_NE(OpenNestova(), nullptr);
    ZelTest::CaptureTrace capture;
    ZelTest::TemporaryFolder folder("nestova-one");
    const std::string picture = folder.File("one.png");
    ASSERT_TRUE(cv::imwrite(picture, cv::Mat(4, 5, CV_8UC3, cv::Scalar(1, 2, 3))));
    std::vector<std::string> paths{picture};
    Zel::Pipeline pipeline;
    Zel::Processor* reader = pipeline.AddProcessor(Zel::NewImageFileReaderProcessor(paths), true);
    ASSERT_NE(reader, nullptr);
    auto* sink = new EngineTest::Consumer;
    pipeline.AddProcessor(sink, true);
    ASSERT_NE(pipeline.AddLink(reader->OutputPortNumber(0), sink->InputPortNumber(0), true), nullptr);
    ASSERT_TRUE(pipeline.Run(false)) << capture.Text();
    EXPECT_TRUE(ZelTest::Eventually([&] { return sink->m_Consumed >= 2; })) << capture.Text();
    EXPECT_TRUE(pipeline.Stop());
}
