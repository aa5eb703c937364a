// zel-test-labels: threads
// Paths that are no regular file (a named pipe without a writer above all)
// are refused at once by every file reader, with a reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "CapturingOutput.h"
#include "Eventually.h"
#include "Image.h"
#include "ImageFileIo.h"
#include "Pipeline.h"
#include "PipelineFile.h"
#include "StorageLibrary.h"
#include "TemporaryHome.h"
#include "MemoryCeiling.h"

// Hostile files must not make a reader take much memory.
ZEL_TEST_MEMORY_CEILING_MB(1024)

namespace {

// Runs read on a thread of its own; a read still blocked after 5 s is
// freed by opening the pipe for writing, and reported.
bool ReturnsPromptly(const std::function<void()>& read, const std::string& fifo) {
    std::atomic<bool> done{false};
    std::thread reader([&] {
        read();
        done = true;
    });
    const bool prompt = ZelTest::Eventually([&] { return done.load(); }, 5000);
    while (!done) {
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reader.join();
    return prompt;
}

TEST(NonRegularFiles, EveryReaderRefusesThemAtOnce) {
    ZelTest::CaptureTrace capture;
    ZelTest::TemporaryFolder folder("zel-nonregular");
    ASSERT_FALSE(folder.Path().empty());
    const std::string fifo = folder.File("pipe.xml");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = folder.File("link-to-pipe.xml");
    ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
    const std::string dangling = folder.File("dangling.xml");
    ASSERT_EQ(symlink(folder.File("gone").c_str(), dangling.c_str()), 0);

    struct Case {
        const char* what;
        std::string path;
        const char* reason;
    } cases[] = {
        {"named pipe", fifo, "not a regular file"},
        {"link to a named pipe", link, "not a regular file"},
        {"folder", folder.Path(), "not a regular file"},
        {"device", "/dev/zero", "not a regular file"},
        {"dangling link", dangling, "cannot open it: No such file or directory"},
        {"missing", folder.File("missing.xml"), "cannot open it: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        capture.Clear();
        StorageLibrary::ArchiveReader reader;
        bool opened = true;
        EXPECT_TRUE(ReturnsPromptly([&] { opened = reader.Open(c.path.c_str()); }, fifo));
        EXPECT_FALSE(opened);
        EXPECT_NE(reader.LastError().find(c.reason), std::string::npos) << reader.LastError();

        Zel::Pipeline pipeline;
        bool read = true;
        EXPECT_TRUE(ReturnsPromptly([&] { read = Zel::ReadPipelineFromFile(c.path.c_str(), &pipeline); }, fifo));
        EXPECT_FALSE(read);
        EXPECT_TRUE(capture.Contains("bool System::ReadPipeline(" + c.path + ") FAIL to open file"));
        EXPECT_TRUE(capture.Contains("Error -> FAIL while loading pipeline " + c.path + ":\n" + c.reason))
            << capture.Text();

        std::unique_ptr<Zel::Image> image;
        EXPECT_TRUE(ReturnsPromptly([&] { image.reset(Zel::ReadZelImageFromFile(c.path.c_str())); }, fifo));
        EXPECT_EQ(image, nullptr);
    }
}

}  // namespace
