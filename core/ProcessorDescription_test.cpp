/*
 * Tests the text descriptions of processors and the readers made from dropped files, against the
 * process-wide roster of Zel::MainSystem(). Each fixture's SetUp opens the test library and
 * Nestova only when they are missing, so a test that closes every library is undone by the next
 * test's SetUp. The tests check the name line and archive of a description, how the first two
 * words are parsed, and the trace written on failure. They also check that pasted settings are not
 * applied, that dropped files are sorted into readers with their paths escaped, and that the
 * readers really produce pictures and movie frames, with and without the codec helper.
 */
#include "ProcessorDescription.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "CapturingOutput.h"
#include "TemporaryHome.h"
#include "Executable.h"
#include "Image.h"
#include "ImageFileIo.h"
#include "Pipeline.h"
#include "Port.h"
#include "Processor.h"
#include "System.h"
#include "testsupport/RosterTestKit.h"

namespace {

using RosterTest::PluginPath;
using RosterTest::NestovaPath;

using ZelTest::CaptureTrace;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The global roster with the test library and Nestova open.
class Descriptions : public ::testing::Test {
protected:
    // The roster outlives each test, so a library is opened only when it is missing; opening it
    // again on every test is not needed.
    void SetUp() override {
        Zel::RosterOfLibraryOfProcessor* roster = Zel::MainSystem()->LibraryRoster();
        if (!roster->Library("RosterGood")) {
            ASSERT_TRUE(roster->OpenLibrary(PluginPath("RosterGood").c_str()));
        }
        if (!roster->Library("Nestova")) {
            ASSERT_TRUE(roster->OpenLibrary(NestovaPath().c_str()));
        }
    }
    // Collects the traces written during a test; the cases clear it before the call whose trace
    // they check.
    CaptureTrace m_Capture;
};

using Owned = std::unique_ptr<Zel::Processor>;

// rfind(prefix, 0) == 0 is a prefix check: the name line must come first, then the XML header and
// the archive named "noname".
TEST_F(Descriptions, DescriptionIsNameLineAndArchive) {
    Owned source(Zel::NewProcessorFromDescription("RosterGood TestSource"));
    ASSERT_NE(source, nullptr);
    const std::string text = Zel::DescribeProcessorInXML(source.get());
    EXPECT_EQ(text.rfind("RosterGood TestSource\n<?xml version=\"1.0\"?>\n<Archive Name=\"noname\">\n", 0), 0u) << text;
    EXPECT_TRUE(Has(text, "<Level>7</Level>"));
    EXPECT_TRUE(Has(text, "<Name>TestSource</Name>"));
    // 11 is the length of "</Archive>\n" (10 characters and the line end), so the description must
    // end exactly there.
    EXPECT_EQ(text.substr(text.size() - 11), "</Archive>\n");
    EXPECT_EQ(Zel::DescribeProcessorInXML(nullptr), "");
}

// SeedProcessors is never opened by the fixture, yet its processor resolves through the same call.
TEST_F(Descriptions, BuiltInCalibrationProducer) {
    Owned calibrate(Zel::NewProcessorFromDescription("SeedProcessors CalibrateImage"));
    ASSERT_NE(calibrate, nullptr);
    const std::string text = Zel::DescribeProcessorInXML(calibrate.get());
    EXPECT_EQ(text.rfind("SeedProcessors CalibrateImage\n<?xml version=\"1.0\"?>\n<Archive Name=\"noname\">\n", 0), 0u)
        << text;
}

TEST_F(Descriptions, NewProcessorFromTheFirstTwoWords) {
    // Leading blanks and a tab between the words are accepted, and everything after the second
    // word is ignored.
    Owned filter(Zel::NewProcessorFromDescription("  RosterGood\tTestFilter and then anything"));
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->Name(), "TestFilter");
    EXPECT_EQ(filter->LibraryName(), "RosterGood");
    EXPECT_EQ(filter->Owner(), nullptr);

    struct Case {
        std::string text;
        std::string trace;
    };
    // A single word is traced with an empty library name. 255 characters are refused in either
    // word, while 254 characters pass the length check and fail only at the library lookup, which
    // marks the kMaxDescriptionWord boundary.
    const Case cases[] = {
        {"RosterGood", "Zel::NewProcessorFromDescription(RosterGood) fail, because there is NO library \n"},
        {"", "fail, because there is NO library"},
        {"Nope TestFilter", "Zel::NewProcessorFromDescription(Nope TestFilter) fail, because there is NO library Nope"},
        {"RosterGood Nope", "fail, because there is NO processor Nope in library RosterGood"},
        {std::string(255, 'x') + " TestFilter", "a word is longer than 254 characters"},
        {"RosterGood " + std::string(255, 'y'), "a word is longer than 254 characters"},
        {std::string(254, 'x') + " TestFilter", "there is NO library " + std::string(254, 'x')},
    };
    for (const Case& c : cases) {
        // Only the first 40 characters are shown, so the 255-character cases do not flood the
        // failure output.
        SCOPED_TRACE(c.text.substr(0, 40));
        m_Capture.Clear();
        EXPECT_EQ(Zel::NewProcessorFromDescription(c.text.c_str()), nullptr);
        EXPECT_TRUE(m_Capture.Contains(c.trace)) << m_Capture.Text();
    }
    EXPECT_EQ(Zel::NewProcessorFromDescription(nullptr), nullptr);
}

// A line end inside the dropped text is traced as the two characters backslash and n, so the
// forged text never begins a trace line of its own. LinesBeginningWith counts the lines that would
// look like the system's own trace.
TEST_F(Descriptions, ADroppedTextCannotForgeATraceLine) {
    // What is dropped may come from any program: a line end in it, then a
    // line made to read as the system's own.
    const std::string forged = "Trace -> Zel::NewProcessorFromDescription(RosterGood TestSource) made TestSource";
    const struct {
        std::string text;
        std::string trace;
    } cases[] = {
        {"Nope TestFilter\n" + forged, "(Nope TestFilter\\n" + forged + ") fail, because there is NO library Nope\n"},
        {"RosterGood Nope\n" + forged,
         "(RosterGood Nope\\n" + forged + ") fail, because there is NO processor Nope in library RosterGood\n"},
    };
    // A pasted text is traced whole, its description lines included.
    m_Capture.Clear();
    // Only the first line is used, so the bogus "<?xml?>" and the forged line after it do not
    // prevent a processor.
    Owned pasted(Zel::CloneProcessorFromDescriptionInXML(("RosterGood TestSource\n<?xml?>\n" + forged).c_str()));
    EXPECT_NE(pasted, nullptr);
    EXPECT_EQ(ZelTest::LinesBeginningWith(m_Capture.Text(), forged), 0u) << m_Capture.Text();
    for (const auto& c : cases) {
        m_Capture.Clear();
        EXPECT_EQ(Zel::NewProcessorFromDescription(c.text.c_str()), nullptr);
        EXPECT_TRUE(m_Capture.Contains(c.trace)) << m_Capture.Text();
        EXPECT_EQ(ZelTest::LinesBeginningWith(m_Capture.Text(), forged), 0u) << m_Capture.Text();
    }
}

TEST_F(Descriptions, PastedProcessorHasItsDefaults) {
    Owned source(Zel::NewProcessorFromDescription("RosterGood TestSource"));
    ASSERT_NE(source, nullptr);
    std::string description = Zel::DescribeProcessorInXML(source.get());
    // Replaces the 9 characters "<Level>7<" with "<Level>3<", changing the saved setting in the
    // pasted text.
    description.replace(description.find("<Level>7<"), 9, "<Level>3<");
    m_Capture.Clear();
    Owned pasted(Zel::CloneProcessorFromDescriptionInXML(description.c_str()));
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->Name(), "TestSource");
    // The pasted processor still writes Level 7, which shows that the altered archive was not
    // applied.
    EXPECT_TRUE(Has(Zel::DescribeProcessorInXML(pasted.get()), "<Level>7</Level>"));
    // The pasted text is traced with its line ends escaped, under the prefixes ---> and ***--->.
    EXPECT_TRUE(m_Capture.Contains("Trace -> ---> RosterGood TestSource\\n<?xml"));
    EXPECT_TRUE(m_Capture.Contains("Trace -> ***---> <?xml version=\"1.0\"?>\\n<Archive Name=\"noname\">"));
    // A name line with no archive after it is enough to clone.
    Owned lineOnly(Zel::CloneProcessorFromDescriptionInXML("RosterGood TestSink"));
    EXPECT_NE(lineOnly, nullptr);
}

// Frees the list and its processors.
struct Readers {
    // Taking the list at once means an ASSERT that returns early still frees every reader.
    explicit Readers(std::vector<Zel::Processor*>* list) : list(list) {}
    ~Readers() {
        for (Zel::Processor* p : *list) delete p;
        delete list;
    }
    std::vector<Zel::Processor*>* list;
};

TEST_F(Descriptions, DroppedFilesBecomeReaders) {
    // Extensions match without regard to case (.JPG, .Png). The readme has no extension, and .mov
    // is not taken (the "none" case confirms this). relative.jpg is not listed among the files
    // either, so only c.avi gives a movie reader.
    std::vector<std::string> paths{"/pictures/a.JPG", "/movies/b.mov", "/movies/c.avi", "/notes/readme",
                                   "/pictures/d.Png", "relative.jpg"};
    Readers readers(Zel::CreateImageProducerFromReadableFileList(paths));
    ASSERT_EQ(readers.list->size(), 2u);
    const std::string image = Zel::DescribeProcessorInXML((*readers.list)[0]);
    EXPECT_EQ(image.rfind("Nestova ImageFileReader\n", 0), 0u);
    EXPECT_TRUE(Has(image, "<ImageFileCount>2</ImageFileCount>")) << image;
    EXPECT_TRUE(Has(image, "<File_0>/pictures/a.JPG</File_0>"));
    EXPECT_TRUE(Has(image, "<File_1>/pictures/d.Png</File_1>"));
    // The Id and view location come from the template and are not changed by the drop.
    EXPECT_TRUE(Has(image, "<Id>1884</Id>"));
    EXPECT_TRUE(Has(image, "<X_ViewLocation>54</X_ViewLocation>"));
    EXPECT_EQ((*readers.list)[0]->NumberOfOutput(), 1u);
    const std::string movie = Zel::DescribeProcessorInXML((*readers.list)[1]);
    EXPECT_EQ(movie.rfind("Nestova FFMpegFileReader\n", 0), 0u);
    EXPECT_TRUE(Has(movie, "<FileName>/movies/c.avi</FileName>")) << movie;
    EXPECT_TRUE(Has(movie, "<Id>1318</Id>"));
    EXPECT_TRUE(Has(movie, "<Y_ViewLocation>96</Y_ViewLocation>"));

    // With nothing readable the result is an empty list, not null.
    std::vector<std::string> none{"/a.mov", "/b.txt"};
    Readers empty(Zel::CreateImageProducerFromReadableFileList(none));
    EXPECT_TRUE(empty.list->empty());
}

// The second picture path and the movie path try to close the element and add entries of their
// own. The count stays 2 and the Id keeps its template value, so each path stays inside one
// element. When the description is written back, only &, < and > are shown escaped.
TEST_F(Descriptions, PathsAreEscapedIntoTheTemplates) {
    std::vector<std::string> paths{"/tmp/a&b<c>\"d'.png", "/x/</File_0><File_1>/etc/passwd</File_1><y.png"};
    Owned image(Zel::NewImageFileReaderProcessor(paths));
    ASSERT_NE(image, nullptr);
    const std::string text = Zel::DescribeProcessorInXML(image.get());
    EXPECT_TRUE(Has(text, "<ImageFileCount>2</ImageFileCount>")) << text;
    EXPECT_TRUE(Has(text, "<File_0>/tmp/a&amp;b&lt;c&gt;\"d'.png</File_0>")) << text;
    EXPECT_TRUE(Has(text, "<File_1>/x/&lt;/File_0&gt;&lt;File_1&gt;/etc/passwd&lt;/File_1&gt;&lt;y.png</File_1>")) << text;

    Owned movie(Zel::NewMovieFileReaderProcessor("/m/</FileName><Id>5</Id>&.avi"));
    ASSERT_NE(movie, nullptr);
    const std::string movieText = Zel::DescribeProcessorInXML(movie.get());
    EXPECT_TRUE(Has(movieText, "<FileName>/m/&lt;/FileName&gt;&lt;Id&gt;5&lt;/Id&gt;&amp;.avi</FileName>")) << movieText;
    EXPECT_TRUE(Has(movieText, "<Id>1318</Id>"));
    EXPECT_EQ(Zel::EscapeXmlText("a&<>\"'b"), "a&amp;&lt;&gt;&quot;&apos;b");
}

class NestovaFiles : public Descriptions {
protected:
    void SetUp() override {
        Descriptions::SetUp();
        ASSERT_FALSE(m_Temp.Path().empty());
        m_Folder = m_Temp.Path();
    }
    // The helper's place is process-wide: back to the program's own.
    void TearDown() override { Zel::ImageFileIo::SetPathToHelper(nullptr); }
    // Paths inside the temporary folder made for each test.
    std::string File(const std::string& name) const { return m_Temp.File(name); }
    // Runs the reader's cycle by hand, in a pipeline that takes it over, and
    // takes what it handed to its link.
    std::vector<Zel::Image*> Produce(Zel::Processor*& reader, int cycles) {
        Zel::Pipeline pipeline;
        Zel::Processor* sink = Zel::NewProcessorFromDescription("RosterGood TestFilter");
        pipeline.AddProcessor(sink, true);
        pipeline.AddProcessor(reader, true);
        Zel::Link* link = pipeline.AddLink(reader->OutputPortNumber(0), sink->InputPortNumber(0), true);
        std::vector<Zel::Image*> images;
        if (link && reader->BeforeRun()) {
            for (int i = 0; i < cycles; ++i) {
                reader->ProcessCode();
                reader->RunOutputIO();
                while (link->NumberOfImages() > 0) images.push_back(link->RemoveImage());
            }
            reader->AfterStop();
        }
        reader = nullptr;
        return images;
    }
    void CheckReaders(const std::string& helperPath);
    ZelTest::TemporaryFolder m_Temp{"zel-nestova"};
    std::string m_Folder;
};

// The reader of both kinds of file, with pictures read through the codec
// helper at helperPath (or, where there is none, through OpenCV).
void NestovaFiles::CheckReaders(const std::string& helperPath) {
    Zel::ImageFileIo::SetPathToHelper(helperPath.c_str());
    // The scalar is in BGR. Pixel (0,0) is set to blue 1, green 2, red 3, so a reader giving red
    // first shows 3, 2, 1.
    cv::Mat picture(3, 4, CV_8UC3, cv::Scalar(30, 20, 10));  // BGR
    picture.at<cv::Vec3b>(0, 0) = cv::Vec3b(1, 2, 3);
    // The space and the & in the file name go through the escaping and must still name the real
    // file.
    const std::string png = File("first pic&.png");
    ASSERT_TRUE(cv::imwrite(png, picture));
    const std::string bmp = File("second.BMP");
    ASSERT_TRUE(cv::imwrite(bmp, cv::Mat(5, 6, CV_8UC3, cv::Scalar(0, 0, 255))));
    const std::string movie = File("clip.avi");
    {
        // Three 16x8 frames at 5 per second, each with a different blue value; the writer closes
        // at the end of the block.
        cv::VideoWriter writer(movie, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 5, cv::Size(16, 8));
        ASSERT_TRUE(writer.isOpened());
        for (int i = 0; i < 3; ++i) writer.write(cv::Mat(8, 16, CV_8UC3, cv::Scalar(i * 50, 100, 200)));
    }
    // The image reader gets png, missing and bmp; the movie becomes the second reader.
    std::vector<std::string> paths{png, movie, File("missing.jpg"), bmp};
    Readers readers(Zel::CreateImageProducerFromReadableFileList(paths));
    ASSERT_EQ(readers.list->size(), 2u);

    std::vector<Zel::Image*> images = Produce((*readers.list)[0], 4);
    ASSERT_EQ(images.size(), 4u) << m_Capture.Text();
    // Four cycles over two readable pictures wrap around: png (4x3), bmp (6x5), png, bmp.
    const unsigned sizes[4][2] = {{4, 3}, {6, 5}, {4, 3}, {6, 5}};  // the missing file is passed over
    for (size_t i = 0; i < images.size(); ++i) {
        ASSERT_NE(dynamic_cast<Zel::RgbColorImage*>(images[i]), nullptr);
        EXPECT_EQ(images[i]->Width(), sizes[i][0]);
        EXPECT_EQ(images[i]->Height(), sizes[i][1]);
    }
    const unsigned char* pixels = images[0]->PixelContainer().Bytes();
    EXPECT_EQ(pixels[0], 3);  // red first
    EXPECT_EQ(pixels[1], 2);
    EXPECT_EQ(pixels[2], 1);
    // The BMP is pure red (BGR 0,0,255), so a first byte of 255 confirms red-first order.
    EXPECT_EQ(images[1]->PixelContainer().Bytes()[0], 255);
    EXPECT_TRUE(m_Capture.Contains("Nestova::ImageFileReader can't read the picture file " + m_Folder + "/missing.jpg"));
    for (Zel::Image* image : images) delete image;

    images = Produce((*readers.list)[1], 4);  // three frames, then from the start
    ASSERT_EQ(images.size(), 4u) << m_Capture.Text();
    for (Zel::Image* image : images) {
        EXPECT_EQ(image->Width(), 16u);
        EXPECT_EQ(image->Height(), 8u);
        EXPECT_EQ(image->ChannelPerPixel(), 3u);
        delete image;
    }

    // A missing movie still yields a processor; only BeforeRun fails and writes a trace.
    Owned lost(Zel::NewMovieFileReaderProcessor((m_Folder + "/gone.avi").c_str()));
    ASSERT_NE(lost, nullptr);
    EXPECT_FALSE(lost->BeforeRun());
    EXPECT_TRUE(m_Capture.Contains("Nestova::FFMpegFileReader can't open the movie file " + m_Folder + "/gone.avi"));
}

TEST_F(NestovaFiles, ReadersProduceTheFilesThroughTheCodecHelper) {
    // The helper path is relative to the test executable.
    const std::string helper =
        std::string(Executable::SelfPath()) + "../TamsoStudio.app/Contents/Resources/Morvane.bundle/Contents/MacOS/Morvane";
    Zel::ImageFileIo::SetPathToHelper(helper.c_str());
    {
        // Readiness is checked inside the load scope; if it fails, the message shows the path that
        // was tried.
        Zel::ImageFileIo::Using load;
        ASSERT_TRUE(Zel::ImageFileIo::IsReady()) << helper;
    }
    CheckReaders(helper);
}

TEST_F(NestovaFiles, ReadersProduceTheFilesThroughOpenCvWithoutTheHelper) {
    // No helper exists at this path, so IsReady stays false and the pictures must come through
    // OpenCV.
    CheckReaders("/no/codec/helper");
    EXPECT_FALSE(Zel::ImageFileIo::IsReady());
}

// It closes the libraries of the global roster; the fixture opens them again
// for the next test.
TEST_F(Descriptions, WithoutNestovaDropsGiveNothing) {
    // Closes every library of the global roster, so both reader descriptions fail and each failure
    // is traced.
    Zel::MainSystem()->LibraryRoster()->RemoveAll();
    std::vector<std::string> paths{"/a.jpg", "/b.avi", "/c.mpg"};
    Readers readers(Zel::CreateImageProducerFromReadableFileList(paths));
    EXPECT_TRUE(readers.list->empty());
    EXPECT_TRUE(m_Capture.Contains(
        "Zel::NewProcessorFromDescription(Nestova ImageFileReader) fail, because there is NO library Nestova"));
    EXPECT_TRUE(m_Capture.Contains("Zel::NewProcessorFromDescription(Nestova FFMpegFileReader) fail"));
}

}  // namespace
