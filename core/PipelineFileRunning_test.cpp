// zel-test-labels: threads
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "CapturingOutput.h"
#include "TemporaryHome.h"
#include "Pipeline.h"
#include "PipelineFile.h"
#include "Processor.h"
#include "System.h"
#include "testsupport/RosterTestKit.h"

namespace {

using RosterTest::ReadFile;
using RosterTest::WriteFile;

// Runs until it is stopped; its pipeline owns it.
class Idle : public Zel::Processor {
public:
    Idle() {
        Name() = "Idle";
        LibraryName() = "RunningTest";
        Create(0, 0, true);
    }
    // Counts deletions so that the test can check the pipeline deleted its processor exactly once.
    ~Idle() override { ++Deleted(); }
    Zel::Processor* New() override { return new Idle; }
    bool ProcessCode() override { return true; }
    // A function-local static shared by every Idle.
    static int& Deleted() {
        static int deleted = 0;
        return deleted;
    }
};

// While a pipeline runs, saving and reading are both refused and the old file keeps its bytes;
// after Stop, saving works again.
TEST(PipelineFileWhileRunning, SavingAndReadingAreRefusedAndTheFileStays) {
    ZelTest::CaptureTrace capture;
    ZelTest::TemporaryFolder folder("zel-running");
    ASSERT_FALSE(folder.Path().empty());
    const std::string path = folder.File("running.xml");
    const std::string other = folder.File("other.xml");
    const std::string old = "the user's old pipeline\n";
    WriteFile(path, old);
    // A minimal valid pipeline file, so the refusal to read it can come only from the running
    // check.
    WriteFile(other, "<?xml version=\"1.0\"?><Archive Name=\"ZelPipeline\"><Pipeline/></Archive>");

    const int deletedBefore = Idle::Deleted();  // counts over every run of the program
    Zel::System system;
    Zel::Pipeline* pipeline = system.NewPipeline();
    ASSERT_NE(pipeline->AddProcessor(new Idle, true), nullptr);
    ASSERT_TRUE(pipeline->Run());

    // Refused before the file is opened, so path keeps the old text.
    EXPECT_FALSE(Zel::WritePipelineToFile(path.c_str(), pipeline));
    EXPECT_TRUE(capture.Contains(
        "bool Pipeline::WriteSelf(StorageLibrary::ArchiveWriter& doc) FAIL, because pipeline is running"));
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_FALSE(Zel::ReadPipelineFromFile(other.c_str(), pipeline));
    EXPECT_TRUE(capture.Contains(
        "bool Pipeline::ReadSelf(StorageLibrary::ArchiveReader& doc) FAIL, because pipeline is running"));

    EXPECT_TRUE(pipeline->Stop());
    EXPECT_TRUE(Zel::WritePipelineToFile(path.c_str(), pipeline));
    // rfind from position 0 checks that the written file starts with this prefix.
    EXPECT_EQ(ReadFile(path).rfind("<?xml version=\"1.0\"?>\n<Archive Name=\"ZelPipeline\">\n <Pipeline>", 0), 0u);
    EXPECT_TRUE(system.DeletePipeline(pipeline));
    // The pipeline owns Idle, so deleting the pipeline deletes it.
    EXPECT_EQ(Idle::Deleted(), deletedBefore + 1);
}

}  // namespace
