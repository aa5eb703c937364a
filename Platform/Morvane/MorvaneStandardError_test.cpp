// zel-test-labels: threads
// While the codec helper decodes, the process's trace and standard error
// stay everyone's: other threads trace without waiting for the decode, and
// lines written to standard error meanwhile, by another thread or by a
// program started meanwhile, come out there as they are.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "CapturingOutput.h"
#include "CutShortPng.h"
#include "Executable.h"
#include "Image.h"
#include "ImageFileIo.h"
#include "HelperInUse.h"
#include "ProcessLibrary.h"
#include "TemporaryHome.h"

using Zel::ImageFileIo;
using Zel::RgbColorImage;
using Clock = std::chrono::steady_clock;

namespace {

// Points descriptor 2 at a file of the test's while it lives.
class StandardErrorInFile {
public:
    explicit StandardErrorInFile(const std::string& path) : m_path(path) {
        fflush(stderr);
        m_file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
        m_saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        EXPECT_GE(m_file, 0);
        EXPECT_EQ(dup2(m_file, STDERR_FILENO), STDERR_FILENO);
    }
    ~StandardErrorInFile() {
        fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        close(m_file);
    }
    // Whether descriptor 2 is still this file.
    bool IsStillThere() const {
        struct stat ours, now;
        return fstat(m_file, &ours) == 0 && fstat(STDERR_FILENO, &now) == 0 && ours.st_dev == now.st_dev &&
               ours.st_ino == now.st_ino;
    }
    std::string Text() const { return ZelTest::ReadFile(m_path); }

private:
    std::string m_path;
    int m_file = -1;
    int m_saved = -1;
};

// Empty when each part occurs exactly once in text; else how many do not,
// and the first of them.
std::string NotOnceEach(const std::string& text, const std::vector<std::string>& parts) {
    int wrong = 0;
    std::string first;
    for (const std::string& part : parts) {
        if (ZelTest::Count(text, part) == 1) continue;
        if (wrong++ == 0) first = part;
    }
    if (wrong == 0) return "";
    return std::to_string(wrong) + " of " + std::to_string(parts.size()) + ", the first: \"" + first + "\"";
}

void WriteToStandardError(const std::string& line) {
    if (write(STDERR_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        ADD_FAILURE() << "standard error";
}

using ZelTest::HelperInUse;
using ZelTest::HelperPath;

class WhileAPictureDecodes : public HelperInUse {
protected:
    // A black 12000 x 12000 PNG: under 1 MB, a second or more to decode.
    static void SetUpTestSuite() {
        s_folder = new ZelTest::TemporaryFolder("zel-decoding");
        s_large = s_folder->File("large.png");
        ZelTest::WriteFile(s_large, ZelTest::CutShortPng(12000, 12000, 1.0));
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
    }
    // Reads the large picture on another thread; body runs again and again
    // on this one until the read is done.
    template <typename Body>
    void WhileReadingTheLargePicture(Body body) {
        std::atomic<bool> done{false};
        std::unique_ptr<RgbColorImage> image;
        std::thread reading([&] {
            image.reset(ImageFileIo::ReadImage(s_large.c_str()));
            done = true;
        });
        while (!done) body();
        reading.join();
        ASSERT_NE(image, nullptr) << capture.Text();
        EXPECT_EQ(image->Width(), 12000u);
    }

    static ZelTest::TemporaryFolder* s_folder;
    static std::string s_large;
};

ZelTest::TemporaryFolder* WhileAPictureDecodes::s_folder = nullptr;
std::string WhileAPictureDecodes::s_large;

// A call held by the decode waits as long as the decode, each time; a busy
// machine may hold a thread off its core once in a while, and then a later
// read of the picture shows no such wait.
TEST_F(WhileAPictureDecodes, AnotherThreadsTraceCallsReturnWithinFiftyMilliseconds) {
    std::string readings;
    for (int reading = 0; reading < 3; ++reading) {
        double longest = 0;
        int calls = 0;
        WhileReadingTheLargePicture([&] {
            const Clock::time_point start = Clock::now();
            Debug::Trace("another thread's line %d", calls++);
            longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        ASSERT_GE(calls, 10) << "trace calls while the picture was read";
        if (longest < 50.0) return;
        readings += std::to_string(longest) + " ms, the longest of " + std::to_string(calls) + " trace calls; ";
    }
    ADD_FAILURE() << "no read of the picture without a trace call of 50 ms or more: " << readings;
}

// The children are started through the core, as the message box and the
// dialog server are; each writes one line at once and one after a while,
// when the decode it was started in may be over.
TEST_F(WhileAPictureDecodes, LinesWrittenToStandardErrorAndChildrensLinesStayThere) {
    std::vector<pid_t> children;
    int lines = 0;
    {
        StandardErrorInFile standardError(folder.File("standard-error"));
        WhileReadingTheLargePicture([&] {
            const std::string n = std::to_string(lines++);
            WriteToStandardError("another thread's line " + n + "\n");
            int error = 0;
            const pid_t child = ProcessLibrary::Start(
                {"/bin/sh", "-c", "echo \"child $0 at once\" >&2; sleep 0.3; echo \"child $0 later\" >&2", n},
                STDOUT_FILENO, error);
            EXPECT_GT(child, 0) << strerror(error);
            if (child > 0) children.push_back(child);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
        for (pid_t child : children) {
            int status = 0;
            EXPECT_EQ(waitpid(child, &status, 0), child);
        }
        EXPECT_TRUE(standardError.IsStillThere());
        std::vector<std::string> expected;
        for (int i = 0; i < lines; ++i) {
            const std::string n = std::to_string(i);
            for (const std::string& line :
                 {"another thread's line " + n, "child " + n + " at once", "child " + n + " later"})
                expected.push_back("\n" + line + "\n");
        }
        EXPECT_EQ(NotOnceEach("\n" + standardError.Text(), expected), "") << "lines on standard error";
    }
    EXPECT_GE(lines, 3) << "lines written while the picture was read";
    EXPECT_FALSE(capture.Contains("another thread's line")) << capture.Text();
    EXPECT_FALSE(capture.Contains("child ")) << capture.Text();
}

// Called directly, not through the core's lock: eight threads reading
// pictures whose codec writes to standard error, while a ninth writes its
// own lines there. Standard error stays the process's, with every line.
TEST_F(HelperInUse, EightThreadsCallingTheHelperAtOnceNeverLoseStandardError) {
    void* helper = dlopen(HelperPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(helper, nullptr) << dlerror();
    const auto read = reinterpret_cast<ImageFileIo::ReadFunction>(dlsym(helper, "ReadImageFromFile"));
    ASSERT_NE(read, nullptr);
    // Noise, cut near its end: each read decodes for a while, then libpng
    // says why it failed.
    cv::Mat noise(600, 600, CV_8UC3);
    cv::randu(noise, 0, 255);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(cv::imencode(".png", noise, bytes));
    const std::string cut = folder.File("cut.png");
    ZelTest::WriteFile(cut, std::string(bytes.begin(), bytes.end() - 1000));

    constexpr int kReaders = 8, kReads = 10;
    int written = 0;
    {
        StandardErrorInFile standardError(folder.File("standard-error"));
        std::atomic<int> running{kReaders};
        std::vector<std::thread> readers;
        for (int r = 0; r < kReaders; ++r)
            readers.emplace_back([&] {
                for (int i = 0; i < kReads; ++i) delete read(cut.c_str());
                --running;
            });
        while (running > 0) {
            WriteToStandardError("another thread's line " + std::to_string(written++) + "\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (std::thread& t : readers) t.join();
        EXPECT_TRUE(standardError.IsStillThere());
        WriteToStandardError("after the readers\n");
        const std::string text = standardError.Text();
        std::vector<std::string> expected{"after the readers\n"};
        for (int i = 0; i < written; ++i) expected.push_back("another thread's line " + std::to_string(i) + "\n");
        EXPECT_EQ(NotOnceEach(text, expected), "") << "lines on standard error";
        EXPECT_EQ(ZelTest::Count(text, "libpng error: "), size_t(kReaders * kReads));
    }
    EXPECT_EQ(ZelTest::Count(capture.Text(), "Trace -> Morvane ReadImageFromFile(" + cut +
                                                  ") the PNG picture cannot be decoded\n"),
              size_t(kReaders * kReads))
        << capture.Text();
    dlclose(helper);
}

}  // namespace
