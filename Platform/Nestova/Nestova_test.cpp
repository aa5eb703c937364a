// zel-test-labels: threads
// The file readers: one with nothing to read refuses to run; without the
// codec helper OpenCV decodes, but only regular files whose header names a
// size an image may hold. The OpenCV side is loaded only when first needed.
// Files that cannot be read are said once a run and looked at again about
// once a second, never read whole in between. Run only looks at the files;
// the reader's thread decodes them, and a picture again only when its file
// changed. A file name cannot forge a trace line.
#include <dlfcn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "BuiltinsTestKit.h"
#include "CapturingOutput.h"
#include "CutShortPng.h"
#include "EngineTestKit.h"
#include "Eventually.h"
#include "FreshProcess.h"
#include "ImageFileIo.h"
#include "Pipeline.h"
#include "Port.h"
#include "ProcessorDescription.h"
#include "RosterTestKit.h"
#include "System.h"

// A wall clock set behind the clocks that stamp files, as a file server's
// may be: this program's clock_gettime stands in for the C library's (the
// plug-in calls it through the dynamic linker), and CLOCK_REALTIME reads
// g_wallClockBehind earlier than it is.
namespace {
std::atomic<long long> g_wallClockBehindNs{0};
}  // namespace

extern "C" int clock_gettime(clockid_t id, struct timespec* time) {
    using Real = int (*)(clockid_t, struct timespec*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "clock_gettime"));
    const int got = real(id, time);
    const long long behind = g_wallClockBehindNs.load(std::memory_order_relaxed);
    if (got == 0 && id == CLOCK_REALTIME && behind != 0) {
        const long long ns = static_cast<long long>(time->tv_sec) * 1000000000LL + time->tv_nsec - behind;
        time->tv_sec = static_cast<time_t>(ns / 1000000000LL);
        time->tv_nsec = static_cast<long>(ns % 1000000000LL);
    }
    return got;
}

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
    EXPECT_TRUE(capture.Contains(huge + ": no picture of a size that can be read")) << capture.Text();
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

namespace {

// Takes every image and keeps its width, so a test tells its pictures apart.
class WidthConsumer : public Zel::Processor {
public:
    WidthConsumer() {
        Name() = "TestWidthConsumer";
        LibraryName() = "NestovaTest";
        Create(1, 0, true);
    }
    Zel::Processor* New() override { return new WidthConsumer; }
    bool ProcessCode() override {
        Zel::Image* image = InputPortNumber(0)->Pop();
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_widths.push_back(image->Width());
        }
        DeleteImage(image);
        return true;
    }
    size_t Count(unsigned width) {
        std::lock_guard<std::mutex> guard(m_lock);
        return static_cast<size_t>(std::count(m_widths.begin(), m_widths.end(), width));
    }

private:
    std::mutex m_lock;
    std::vector<unsigned> m_widths;
};

// A picture reader over paths, as a drop makes it, linked to a WidthConsumer,
// with the real codec helper loaded as the editor loads it.
class ReaderOverFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(OpenNestova(), nullptr);
        m_previousHelper = Zel::ImageFileIo::PathToHelper();
        Zel::ImageFileIo::SetPathToHelper((std::string(Executable::SelfPath()) +
                                           "../TamsoStudio.app/Contents/Resources/Morvane.bundle/Contents/MacOS/Morvane")
                                              .c_str());
    }
    void TearDown() override { Zel::ImageFileIo::SetPathToHelper(m_previousHelper.c_str()); }

    // A pipeline of a reader over paths and a consumer, not yet run.
    struct Readers {
        Zel::Pipeline pipeline;
        WidthConsumer* sink = nullptr;
        ~Readers() { pipeline.Stop(); }
    };
    std::unique_ptr<Readers> Build(std::vector<std::string> paths) {
        auto built = std::make_unique<Readers>();
        Zel::Processor* reader = built->pipeline.AddProcessor(Zel::NewImageFileReaderProcessor(paths), true);
        EXPECT_NE(reader, nullptr);
        built->sink = new WidthConsumer;
        built->pipeline.AddProcessor(built->sink, true);
        if (reader) {
            EXPECT_NE(built->pipeline.AddLink(reader->OutputPortNumber(0), built->sink->InputPortNumber(0), true),
                      nullptr);
        }
        return built;
    }
    std::string Picture(const std::string& name, int width) {
        const std::string path = folder.File(name);
        EXPECT_TRUE(cv::imwrite(path, cv::Mat(3, width, CV_8UC3, cv::Scalar(40, 50, 60))));
        return path;
    }
    // Random bytes, so no picture of any format.
    std::string Noise(const std::string& name, size_t bytes) {
        std::string noise(bytes, '\0');
        unsigned long long state = 88172645463325252ull;
        for (char& c : noise) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            c = static_cast<char>(state >> 24);
        }
        const std::string path = folder.File(name);
        ZelTest::WriteFile(path, noise);
        return path;
    }
    // The lines of the trace that name path.
    size_t LinesNaming(const std::string& path) {
        std::istringstream lines(capture.Text());
        size_t n = 0;
        for (std::string line; std::getline(lines, line);) n += line.find(path) != std::string::npos;
        return n;
    }

    ZelTest::CaptureTrace capture;
    ZelTest::TemporaryFolder folder{"nestova-files"};
    std::string m_previousHelper;
};

// Counts the opens of one file through inotify: each read of a picture
// opens its file, a look at its stamp does not.
class OpenCounter {
public:
    explicit OpenCounter(const std::string& path) : m_watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // Closes too: inotify merges an event with the one before it when alike.
        if (m_watch >= 0 && inotify_add_watch(m_watch, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE) < 0) {
            close(m_watch);
            m_watch = -1;
        }
    }
    ~OpenCounter() {
        if (m_watch >= 0) close(m_watch);
    }
    OpenCounter(const OpenCounter&) = delete;
    OpenCounter& operator=(const OpenCounter&) = delete;
    bool Watching() const { return m_watch >= 0; }
    // The opens since the last call.
    size_t Take() {
        size_t n = 0;
        alignas(inotify_event) char events[4096];
        for (ssize_t got; (got = read(m_watch, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                n += (event->mask & IN_OPEN) != 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return n;
    }

private:
    int m_watch;
};

double ProcessCpuSeconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

TEST_F(ReaderOverFiles, AMissingFileIsSaidOnceWhileThePictureBesideItComes) {
    const std::string picture = Picture("picture.png", 5), missing = folder.File("missing.png");
    auto readers = Build({picture, missing});
    ASSERT_TRUE(readers->pipeline.Run(false)) << capture.Text();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    readers->pipeline.Stop();
    EXPECT_GE(readers->sink->Count(5), 10u);
    EXPECT_EQ(LinesNaming(missing), 1u) << capture.Text().substr(0, 3000);
    EXPECT_TRUE(capture.Contains("Nestova::ImageFileReader can't read the picture file " + missing +
                                 ": cannot open: No such file or directory"));

    // A new run says it again.
    capture.Clear();
    ASSERT_TRUE(readers->pipeline.Run(false));
    EXPECT_TRUE(ZelTest::Eventually([&] { return LinesNaming(missing) == 1; }, 5000));
    readers->pipeline.Stop();
    EXPECT_EQ(LinesNaming(missing), 1u);
}

// None of them can be read: the pipeline does not start, and each file says
// why once. The named pipe and the device are never opened for reading.
TEST_F(ReaderOverFiles, AReaderThatCanReadNoneOfItsFilesRefusesToRun) {
    const std::string pipe = folder.File("pipe.png");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* why;
    } files[] = {
        {folder.File("missing.png"), "cannot open: No such file or directory"},
        {folder.Path(), "not a regular file"},
        {pipe, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {Noise("noise.png", 100000), "not a picture of a known format"},
    };
    std::vector<std::string> paths;
    for (const auto& f : files) paths.push_back(f.path);
    auto readers = Build(paths);
    EXPECT_FALSE(readers->pipeline.Run(false));
    EXPECT_FALSE(readers->pipeline.IsRunning());
    EXPECT_TRUE(capture.Contains("Nestova::ImageFileReader: ImageFileReader can read none of its picture files"))
        << capture.Text();
    EXPECT_TRUE(capture.Contains("Zel::Pipeline::Run(void) will not run"));
    for (const auto& f : files) {
        SCOPED_TRACE(f.path);
        EXPECT_TRUE(capture.Contains(f.path + ") " + f.why) || capture.Contains(f.path + ": " + f.why))
            << capture.Text();
    }
}

// The noise is read once, not at every turn: once that read is done, the
// reader's work costs about what the picture alone costs. Process CPU time
// over the same span, not wall time, so a loaded machine slows both runs
// alike; the span starts after the one read, whose cost a sanitizer makes
// dear and a loaded machine makes vary.
TEST_F(ReaderOverFiles, ALargeFileThatIsNoPictureIsNotReadAgainAndAgain) {
    const std::string picture = Picture("picture.png", 5), noise = Noise("noise.png", size_t(48) << 20);
    const std::string noiseLine = "Morvane ReadImageFromFile(" + noise + ")";
    auto cpuOfRun = [&](std::vector<std::string> paths, const std::string& readFirst) {
        capture.Clear();
        auto readers = Build(paths);
        EXPECT_TRUE(readers->pipeline.Run(false)) << capture.Text();
        EXPECT_TRUE(ZelTest::Eventually(
            [&] { return readers->sink->Count(5) > 0 && (readFirst.empty() || capture.Contains(readFirst)); }, 20000))
            << capture.Text();
        const double before = ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const double spent = ProcessCpuSeconds() - before;
        readers->pipeline.Stop();
        EXPECT_GE(readers->sink->Count(5), 10u);
        return spent;
    };
    const double alone = cpuOfRun({picture}, "");
    const double withNoise = cpuOfRun({picture, noise}, noiseLine);
    EXPECT_LT(withNoise - alone, 0.4) << "CPU seconds in 1.5 s: the picture alone " << alone
                                      << ", beside the noise " << withNoise;
    EXPECT_EQ(ZelTest::Count(capture.Text(), noiseLine), 1u);
}

// A file that appears, and one replaced by a picture, are read within two
// seconds.
TEST_F(ReaderOverFiles, FilesThatBecomePicturesDuringTheRunAreRead) {
    const std::string picture = Picture("picture.png", 5), later = folder.File("later.png");
    const std::string noise = Noise("noise.png", 100000);
    auto readers = Build({picture, later, noise});
    ASSERT_TRUE(readers->pipeline.Run(false)) << capture.Text();
    ASSERT_TRUE(ZelTest::Eventually([&] { return readers->sink->Count(5) > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Picture("later.png", 7);
    ASSERT_EQ(rename(Picture("replacement.png", 9).c_str(), noise.c_str()), 0);
    EXPECT_TRUE(ZelTest::Eventually([&] { return readers->sink->Count(7) > 0 && readers->sink->Count(9) > 0; }, 2000))
        << capture.Text().substr(0, 3000);
}

// Run only looks at the files: three PNGs that claim 12000 x 12000 pixels
// but stop part way cost the caller a look at their headers, not a decode
// each. The reader's thread then finds them cut short, names each once and
// produces the picture after them. The helper is loaded before, as in an
// editor that has shown a picture already. At the CPU setting 1 the reader's
// first cycle waits 101 ms, so what is timed is Run's own work, not a trace
// line of Run's held back while the helper holds the trace output for a
// decode on the reader's thread.
TEST_F(ReaderOverFiles, RunDecodesNothingAndThePictureAfterFilesCutShortStillComes) {
    struct SlowCycles {
        const unsigned long previous = Zel::GetCpuUsedAggressivenessFactor();
        SlowCycles() { Zel::SetCpuUsedAggressivenessFactor(1); }
        ~SlowCycles() { Zel::SetCpuUsedAggressivenessFactor(previous); }
    } slowCycles;
    const std::string cut = ZelTest::CutShortPng(12000, 12000, 0.75);
    ASSERT_FALSE(cut.empty());
    std::vector<std::string> paths;
    for (const char* name : {"cut-0.png", "cut-1.png", "cut-2.png"}) {
        paths.push_back(folder.File(name));
        ZelTest::WriteFile(paths.back(), cut);
    }
    paths.push_back(Picture("good.png", 5));
    Zel::ImageFileIo::Using codecs;
    auto readers = Build(paths);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(readers->pipeline.Run(false)) << capture.Text();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(took.count(), 300);
    EXPECT_TRUE(ZelTest::Eventually([&] { return readers->sink->Count(5) >= 3; }, 60000))
        << capture.Text().substr(0, 3000);
    readers->pipeline.Stop();
    for (size_t i = 0; i < 3; ++i) {
        const std::string named = "Nestova::ImageFileReader can't read the picture file " + paths[i];
        EXPECT_EQ(ZelTest::Count(capture.Text(), named), 1u) << capture.Text().substr(0, 3000);
    }
}

// The images after the first are copies of the one decoded, not decodes:
// each costs at most a third of a decode. Both are process CPU time taken in
// this run, so a loaded machine slows them alike.
TEST_F(ReaderOverFiles, APictureThatHasNotChangedIsNotDecodedAgain) {
    const std::string path = folder.File("large.jpg");
    cv::Mat picture(3000, 4000, CV_8UC3);
    cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(255));
    ASSERT_TRUE(cv::imwrite(path, picture));
    double decode = 0;
    {
        Zel::ImageFileIo::Using codecs;
        const double before = ProcessCpuSeconds();
        for (int i = 0; i < 3; ++i) {
            std::unique_ptr<Zel::Image> image(Zel::ImageFileIo::ReadImage(path.c_str()));
            ASSERT_TRUE(image) << capture.Text();
        }
        decode = (ProcessCpuSeconds() - before) / 3;
    }
    auto readers = Build({path});
    ASSERT_TRUE(readers->pipeline.Run(false)) << capture.Text();
    ASSERT_TRUE(ZelTest::Eventually([&] { return readers->sink->Count(4000) > 0; }, 30000)) << capture.Text();
    OpenCounter opens(path);
    ASSERT_TRUE(opens.Watching());
    // The first image's stamp may not vouch for it yet: a step later it does.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    opens.Take();
    const size_t first = readers->sink->Count(4000);
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double spent = ProcessCpuSeconds() - before;
    const size_t made = readers->sink->Count(4000) - first;
    readers->pipeline.Stop();
    EXPECT_EQ(opens.Take(), 0u) << "reads of the picture while it stayed as it was";
    ASSERT_GE(made, 3u);
    // Under ThreadSanitizer every byte the copy touches is checked while the
    // codec's own loops are not: a copy of the held image then costs up to
    // about a third of a decode, but a decode each image still costs more
    // than one.
#if defined(__SANITIZE_THREAD__)
    const double share = 1.0;
#else
    const double share = 1.0 / 3;
#endif
    EXPECT_LE(spent / static_cast<double>(made), decode * share)
        << made << " images in 1.5 s for " << spent << " s of CPU; one decode takes " << decode << " s";
}

// A picture's file is opened again only when it changed: not while it stays
// as it was, but a rewrite in place is shown within two seconds, and a file
// that goes away is no longer shown. So too when our wall clock is behind
// the clock that stamps the files (a file server's): the stamp then vouches
// once it stood unchanged for a step.
class ReaderOverFilesBehindTheirClock : public ReaderOverFiles,
                                        public ::testing::WithParamInterface<long long> {};

TEST_P(ReaderOverFilesBehindTheirClock, APictureIsReadAgainOnlyWhenItsFileChanges) {
    struct WallClockBehind {
        explicit WallClockBehind(long long ns) { g_wallClockBehindNs = ns; }
        ~WallClockBehind() { g_wallClockBehindNs = 0; }
    } behind(GetParam());
    const std::string path = Picture("shown.png", 5);
    OpenCounter opens(path);
    ASSERT_TRUE(opens.Watching());
    auto readers = Build({path});
    ASSERT_TRUE(readers->pipeline.Run(false)) << capture.Text();
    ASSERT_TRUE(ZelTest::Eventually([&] { return readers->sink->Count(5) > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    opens.Take();
    const size_t shown = readers->sink->Count(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(opens.Take(), 0u);
    EXPECT_GE(readers->sink->Count(5) - shown, 10u);

    std::vector<unsigned char> rewrite;
    ASSERT_TRUE(cv::imencode(".png", cv::Mat(3, 7, CV_8UC3, cv::Scalar(1, 2, 3)), rewrite));
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(rewrite.data()), static_cast<std::streamsize>(rewrite.size()));
    EXPECT_TRUE(ZelTest::Eventually([&] { return readers->sink->Count(7) > 0; }, 2000)) << capture.Text();

    ASSERT_EQ(unlink(path.c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const size_t before = readers->sink->Count(7);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(readers->sink->Count(7), before);
}

INSTANTIATE_TEST_SUITE_P(WallClock, ReaderOverFilesBehindTheirClock,
                         ::testing::Values(0LL, 30000000000LL),
                         [](const ::testing::TestParamInfo<long long>& info) {
                             return info.param == 0 ? std::string("InStep") : std::string("ThirtySecondsBehind");
                         });

// A file name is outside text: a line break in it must not start a trace
// line of its own. The TIFF after it, whose size is told by a directory
// written after its pixels, past the first bytes, still lets the reader run.
TEST_F(ReaderOverFiles, AFileNameCannotForgeATraceLine) {
    const std::string forged = folder.File("missing\nTrace -> forged.png"), tiff = folder.File("late.tif");
    cv::Mat noise(200, 300, CV_8UC3);
    cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(255));
    ASSERT_TRUE(cv::imwrite(tiff, noise, {cv::IMWRITE_TIFF_COMPRESSION, 1}));
    const std::string bytes = ZelTest::ReadFile(tiff);
    ASSERT_GE(bytes.size(), 8u);
    ASSERT_EQ(bytes.substr(0, 2), "II");  // little-endian, as this machine
    std::uint32_t directory = 0;
    std::memcpy(&directory, bytes.data() + 4, sizeof directory);
    ASSERT_GT(directory, 100000u);

    auto readers = Build({forged, tiff});
    ASSERT_TRUE(readers->pipeline.Run(false)) << capture.Text();
    EXPECT_TRUE(ZelTest::Eventually([&] { return readers->sink->Count(300) > 0; })) << capture.Text();
    readers->pipeline.Stop();
    std::unique_ptr<Zel::Processor> movie(Zel::NewMovieFileReaderProcessor(forged.c_str()));
    ASSERT_NE(movie, nullptr);
    EXPECT_FALSE(movie->BeforeRun());

    std::istringstream lines(capture.Text());
    for (std::string line; std::getline(lines, line);) EXPECT_NE(line.rfind("Trace -> forged", 0), 0u) << line;
    EXPECT_TRUE(capture.Contains("can't read the picture file " + folder.File("missing\\nTrace -> forged.png")))
        << capture.Text();
    EXPECT_TRUE(capture.Contains("can't open the movie file " + folder.File("missing\\nTrace -> forged.png")))
        << capture.Text();
}

}  // namespace
