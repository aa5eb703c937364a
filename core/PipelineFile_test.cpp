/*
 * Tests the pipeline file against a golden text written from the three-processor example that
 * BuildExample makes. The fixture opens the RosterGood test library and captures the trace, so
 * tests count "Error ->" lines (one per message box) and look for traced texts. Most reading tests
 * make a file by editing the golden text with Replace, Set or RemoveSection, read it through
 * ReadText into a new pipeline of the same system and check what that pipeline then holds. The
 * memory ceiling makes a hostile file that would take too much memory fail the run.
 */
#include "PipelineFile.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <functional>
#include <set>
#include <memory>
#include <string>

#include "CapturingOutput.h"
#include "TemporaryHome.h"
#include "Executable.h"
#include "Pipeline.h"
#include "PipelineView.h"
#include "Port.h"
#include "Processor.h"
#include "StorageLibrary.h"
#include "System.h"
#include "testsupport/RosterTestKit.h"
#include "MemoryCeiling.h"

// Hostile files must not make a reader take much memory.
ZEL_TEST_MEMORY_CEILING_MB(1024)

namespace {

using RosterTest::PluginPath;
using RosterTest::ReadFile;
using RosterTest::WriteFile;
using RosterTest::Count;

using ZelTest::CaptureTrace;

// Replaces the first occurrence of what (which must be there).
std::string Replace(std::string text, const std::string& what, const std::string& with) {
    // A failed EXPECT here marks an edit that no longer matches the golden text; the text then
    // comes back unchanged.
    const size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

// Source 11 -> filter 12 -> sink 13 (input 1), written with the factor 40.
std::string Golden() { return ReadFile(std::string(Executable::SelfPath()) + "../testplugins/ExamplePipeline.golden.xml"); }

class PipelineFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The capture is made first, so traces from opening the library are caught as well.
        m_pCapture.reset(new CaptureTrace);
        ASSERT_TRUE(m_System.LibraryRoster()->OpenLibrary(PluginPath("RosterGood").c_str()));
        m_pPipeline = m_System.NewPipeline();
        ASSERT_FALSE(m_Temp.Path().empty());
        m_strFolder = m_Temp.Path();
        m_strPath = m_strFolder + "/test.pipeline.xml";
    }
    // The factor is global, so each test puts it back to 100 for the next one.
    void TearDown() override { Zel::SetCpuUsedAggressivenessFactor(100); }

    Zel::Processor* Add(const char* name, int id, int x, int y) {
        Zel::Processor* p = m_System.LibraryRoster()->Library("RosterGood")->Factory().MakeNewCopyOf(name);
        EXPECT_NE(p, nullptr);
        // The id is set by hand and AddProcessor with generateId false keeps it.
        p->Id() = id;
        // Laid out on the pipeline's canvas first, as the editor does.
        Zel::VisualRepresentationOfProcessor& box = p->VisualRepresentation();
        box.SetImmediateCanvas(m_pPipeline->VisualRepresentation().ProcessorCanvas());
        box.CalculateDrawing(nullptr);
        box.MoveTo(x, y);
        EXPECT_EQ(m_pPipeline->AddProcessor(p, false), p);
        return p;
    }
    Zel::Link* Connect(Zel::Processor* from, unsigned out, Zel::Processor* to, unsigned in, int id) {
        Zel::Link* link = m_pPipeline->AddLink(from->OutputPortNumber(out), to->InputPortNumber(in), false);
        EXPECT_NE(link, nullptr);
        link->Id() = id;
        return link;
    }
    void BuildExample() {
        Zel::Processor* source = Add("TestSource", 11, 10, 20);
        Zel::Processor* filter = Add("TestFilter", 12, 150, 20);
        Zel::Processor* sink = Add("TestSink", 13, 300, 40);
        Connect(source, 0, filter, 0, 1)->SetLimitAndTimeOut(5, 300);
        Connect(filter, 0, sink, 1, 2)->SetLimitAndTimeOut(2, 1000);  // the editor's defaults
        // The counters are set to the largest ids used, so the file holds 13 and 2 as its next
        // ids.
        m_pPipeline->ProcessorIdCounter() = 13;
        m_pPipeline->LinkIdCounter() = 2;
        Zel::SetCpuUsedAggressivenessFactor(40);
    }
    // Reads text into a new pipeline of the system.
    Zel::Pipeline* ReadText(const std::string& text, bool* result = nullptr) {
        WriteFile(m_strPath, text);
        Zel::Pipeline* pipeline = m_System.NewPipeline();
        const bool read = Zel::ReadPipelineFromFile(m_strPath.c_str(), pipeline);
        if (result) *result = read;
        return pipeline;
    }

    std::unique_ptr<CaptureTrace> m_pCapture;
    Zel::System m_System;
    Zel::Pipeline* m_pPipeline = nullptr;
    ZelTest::TemporaryFolder m_Temp{"zel-pipeline"};
    std::string m_strFolder;
    std::string m_strPath;
};


// Writing the example must give the golden text byte for byte. A copy with two edited settings is
// then read and written again and must come out unchanged, so reading keeps every value it writes.
TEST_F(PipelineFile, GoldenFileAndWriteReadWriteIdentity) {
    BuildExample();
    ASSERT_TRUE(Zel::WritePipelineToFile(m_strPath.c_str(), m_pPipeline));
    const std::string golden = Golden();
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(ReadFile(m_strPath), golden);

    // Settings other than the defaults survive a round trip as well.
    const std::string changed =
        Replace(Replace(golden, "<Level>7</Level>", "<Level>3</Level>"), "<X_ViewLocation>150<", "<X_ViewLocation>151<");
    // Set to 100 before reading, so reading 40 shows the factor came from the file.
    Zel::SetCpuUsedAggressivenessFactor(100);
    bool read = false;
    Zel::Pipeline* copy = ReadText(changed, &read);
    ASSERT_TRUE(read) << m_pCapture->Text();
    // No message box at all for a correct file.
    EXPECT_FALSE(m_pCapture->Contains("Error ->")) << m_pCapture->Text();
    EXPECT_EQ(Zel::GetCpuUsedAggressivenessFactor(), 40u);
    ASSERT_EQ(copy->NumberOfProcessor(), 3u);
    ASSERT_EQ(copy->NumberOfLink(), 2u);
    Zel::Processor* sink = copy->FindProcessor(13);
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(sink->LibraryName(), "RosterGood");
    EXPECT_EQ(sink->Owner(), copy);
    EXPECT_FALSE(sink->InputPortNumber(0)->IsLinkAttached());
    // The sink's link is on input 1, so input 0 must stay free after reading.
    EXPECT_TRUE(sink->InputPortNumber(1)->IsLinkAttached());
    EXPECT_EQ(copy->Links().front()->GetLimit(), 5u);
    EXPECT_EQ(copy->Links().front()->GetTimeOut(), 300u);
    const std::string again = m_strFolder + "/again.xml";
    ASSERT_TRUE(Zel::WritePipelineToFile(again.c_str(), copy));
    EXPECT_EQ(ReadFile(again), changed);

    // Ids made after reading continue from the file's counters.
    EXPECT_EQ(copy->GenerateLinkId(), 3);
    // Only the first two digits of the new processor id are compared.
    EXPECT_EQ(std::to_string(copy->GenerateProcessorId()).substr(0, 2), "14");
}

TEST_F(PipelineFile, EmptyPipeline) {
    ASSERT_TRUE(Zel::WritePipelineToFile(m_strPath.c_str(), m_pPipeline));
    const std::string text = ReadFile(m_strPath);
    EXPECT_NE(text.find("<NumberOfProcessor>0</NumberOfProcessor>"), std::string::npos);
    EXPECT_NE(text.find("<NumberOfLink>0</NumberOfLink>"), std::string::npos);
    // Empty lists are still written, with their exact indentation.
    EXPECT_NE(text.find("  <ProcessorList>\n  </ProcessorList>\n  <ProcessorInfomation>\n  </ProcessorInfomation>\n"
                        "  <LinkInfomation>\n  </LinkInfomation>\n"),
              std::string::npos)
        << text;
    bool read = false;
    Zel::Pipeline* copy = ReadText(text, &read);
    EXPECT_TRUE(read);
    EXPECT_EQ(copy->NumberOfProcessor(), 0u);
}

// Each factor text paired with the value it must read as; only numbers from 1 to 100 are kept.
TEST_F(PipelineFile, FactorOutsideOneToHundredReadsAsHundred) {
    const std::pair<const char*, unsigned long> cases[] = {{"0", 100}, {"250", 100}, {"40", 40}, {"1", 1},
                                                           {"-7", 100}, {"4O", 100}, {"", 100}};
    BuildExample();
    ASSERT_TRUE(Zel::WritePipelineToFile(m_strPath.c_str(), m_pPipeline));
    const std::string golden = ReadFile(m_strPath);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // 55 is in no case's result, so a reading that left the factor alone fails every case.
        Zel::SetCpuUsedAggressivenessFactor(55);
        ReadText(Replace(golden, "<CpuUsedAggressivenessFactor>40<",
                         std::string("<CpuUsedAggressivenessFactor>") + c.first + "<"));
        EXPECT_EQ(Zel::GetCpuUsedAggressivenessFactor(), c.second);
    }
}

TEST_F(PipelineFile, ReadingNeedsAStoppedPipelineOfASystem) {
    // A pipeline outside any system is refused before reading and gets no processors.
    Zel::Pipeline loose;
    WriteFile(m_strPath, Golden());
    EXPECT_FALSE(Zel::ReadPipelineFromFile(m_strPath.c_str(), &loose));
    EXPECT_TRUE(m_pCapture->Contains("FAIL, because Pipe was not created in Zel::System env"));
    EXPECT_EQ(loose.NumberOfProcessor(), 0u);
    EXPECT_FALSE(Zel::ReadPipelineFromFile((m_strFolder + "/missing.xml").c_str(), m_pPipeline));
    EXPECT_TRUE(m_pCapture->Contains("bool System::ReadPipeline(" + m_strFolder + "/missing.xml) FAIL to open file"));
    EXPECT_FALSE(Zel::ReadPipelineFromFile(m_strPath.c_str(), nullptr));
}

TEST_F(PipelineFile, FailedSavesKeepTheOldFile) {
    BuildExample();
    const std::string old = "the user's old pipeline\n";
    WriteFile(m_strPath, old);

    // Open fails for a file in a folder that does not exist.
    EXPECT_FALSE(Zel::WritePipelineToFile((m_strFolder + "/no/such/folder.xml").c_str(), m_pPipeline));
    EXPECT_TRUE(m_pCapture->Contains("FAIL to open file"));
    EXPECT_FALSE(Zel::WritePipelineToFile(m_strPath.c_str(), nullptr));

    // A write error half way: the file size limit stops the temporary file.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // A 100-byte limit makes the temporary file's write fail part way through.
    small.rlim_cur = 100;
    // With SIGXFSZ ignored, going over the limit gives a write error instead of ending the
    // process.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = Zel::WritePipelineToFile(m_strPath.c_str(), m_pPipeline);
    // The limit and the signal handler are restored at once, before any check can stop the test.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile(m_strPath), old);

    // Nothing but the old file is left in the folder.
    int entries = 0;
    if (DIR* dir = opendir(m_strFolder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++entries;
        closedir(dir);
    }
    EXPECT_EQ(entries, 1);
}

// One hostile file: what the reading returns, what the pipeline holds after
// it, and how many message boxes the user saw.
struct Hostile {
    const char* name;
    std::function<std::string(const std::string& golden)> make;
    bool result;
    unsigned processors;
    unsigned links;
    // How many "Error ->" lines, one per message box, the reading may give.
    size_t errors;
    const char* trace;  // a text the trace must hold, or null
};

// Cuts from the start tag up to and including the end tag and its line end.
std::string RemoveSection(const std::string& text, const std::string& name) {
    const size_t begin = text.find("<" + name + ">");
    const std::string close = "</" + name + ">\n";
    const size_t end = text.find(close, begin);
    EXPECT_NE(end, std::string::npos) << name;
    if (end == std::string::npos) return text;
    return text.substr(0, begin) + text.substr(end + close.size());
}

// Replaces the first element key whose whole value is from.
std::string Set(const std::string& text, const std::string& key, const std::string& from, const std::string& to) {
    return Replace(text, "<" + key + ">" + from + "</" + key + ">", "<" + key + ">" + to + "</" + key + ">");
}

TEST_F(PipelineFile, HostileFilesAreReadSafely) {
    const Hostile cases[] = {
        {"empty file", [](const std::string&) { return std::string(); }, false, 0, 0, 1,
         "Error -> FAIL while loading pipeline PATH:\nthe document ends early at line 1, column 1"},
        {"binary junk", [](const std::string&) { return std::string("\x00\xff\xfe<\x01>\x80", 7); }, false, 0, 0, 1,
         ":\nunexpected character at line 1, column 1"},
        {"truncated", [](const std::string& g) { return g.substr(0, g.size() / 2); }, false, 0, 0, 1,
         "FAIL to open file\nError -> FAIL while loading pipeline PATH:\n"},
        {"cut after a start tag",
         [](const std::string& g) { return g.substr(0, g.find("<ProcessorInfomation>") + 21); }, false, 0, 0, 1,
         ":\nthe document ends early at line"},
        {"mismatched end tag", [](const std::string& g) { return Replace(g, "</ProcessorList>", "</ProcessorLust>"); },
         false, 0, 0, 1, ":\nthe end tag does not match its start tag at line"},
        // Junk children everywhere and no counts: every entry up to the caps
        // is looked up by name among a hundred thousand children.
        {"padded with junk, no counts",
         [](const std::string& g) {
             // A hundred thousand junk children go into each list, and State goes, so the counts
             // fall back to the sections' sizes.
             std::string junk;
             for (int i = 0; i < 100000; ++i) junk += "<J/>";
             std::string text = RemoveSection(g, "State");
             for (const char* list : {"<ProcessorList>", "<ProcessorInfomation>", "<LinkInfomation>"})
                 text = Replace(text, list, list + junk);
             return text;
         },
         true, 3, 2, 1, "only the first 16384 of 100002 links are read"},
        {"not a pipeline",
         [](const std::string&) { return std::string("<?xml version=\"1.0\"?><Archive Name=\"ZelPipeline\"><Other/></Archive>"); },
         false, 0, 0, 1, "Error -> Fail while loading Pipeline\nThe file is not ZelPipeline"},
        {"no State", [](const std::string& g) { return RemoveSection(g, "State"); }, true, 3, 2, 1,
         "the section State is missing"},
        {"no ProcessorList", [](const std::string& g) { return RemoveSection(g, "ProcessorList"); }, false, 0, 0, 1,
         "Error -> File while loading pipeline\nThe XML file is malformed"},
        {"no LinkInfomation", [](const std::string& g) { return RemoveSection(g, "LinkInfomation"); }, false, 3, 0, 1,
         "The XML file is malformed"},
        {"unknown library", [](const std::string& g) { return Set(g, "LoadedFrom", "RosterGood", "Elsewhere"); }, true, 2,
         1, 1, "2 entries of the file could not be used"},
        {"output port the processor lacks",
         [](const std::string& g) { return Set(g, "ProcessorOutputPortNo", "0", "99"); }, false, 3, 0, 1,
         "The XML file is malformed"},
        {"negative port number", [](const std::string& g) { return Set(g, "ProcessorInputPortNo", "0", "-1"); }, true, 3,
         1, 1, "Link 0 has a missing or bad number"},
        {"huge counts",
         [](const std::string& g) {
             // 2147483647 is within range but 99999999999 is not, so both counts drop to -1 and
             // every entry present is read.
             return Set(Set(g, "NumberOfProcessor", "3", "2147483647"), "NumberOfLink", "2", "99999999999");
         },
         true, 3, 2, 1, "the counts of processors and links are not numbers"},
        {"count larger than the list", [](const std::string& g) { return Set(g, "NumberOfProcessor", "3", "2000000000"); },
         true, 3, 2, 0, nullptr},
        {"negative count", [](const std::string& g) { return Set(g, "NumberOfLink", "2", "-5"); }, true, 3, 2, 1,
         nullptr},
        {"count smaller than the list", [](const std::string& g) { return Set(g, "NumberOfProcessor", "3", "1"); }, true,
         1, 0, 1, "Fail to Find Processor"},
        {"duplicate processor id", [](const std::string& g) { return Set(g, "Id", "12", "11"); }, true, 3, 0, 1,
         "has the id 11 twice"},
        {"duplicate link id", [](const std::string& g) { return Set(g, "Id", "2", "1"); }, true, 3, 2, 1,
         "the link id 1 appears twice"},
        {"name with quotes and $(...)",
         [](const std::string& g) { return Set(g, "No0", "TestSource", "Test&quot;Source$(touch /tmp/zel-owned)"); },
         true, 2, 1, 1, "No section for processor 0"},
        {"renamed inside its section",
         [](const std::string& g) { return Set(g, "Name", "TestSource", "Evil&quot;$(reboot)"); }, true, 3, 2, 0,
         "is not TestSource's, ignored"},
        {"processor without its Processor section",
         [](const std::string& g) {
             // The filter's inner section is renamed, so its ReadSelf fails while the filter
             // itself is kept.
             return Replace(Replace(g, "<Processor>\n     <Name>TestFilter", "<Other>\n     <Name>TestFilter"),
                            "</Processor>\n   </No1-TestFilter>", "</Other>\n   </No1-TestFilter>");
         },
         true, 3, 0, 1, "TestFilter could not read its settings"},
        {"missing processor section",
         [](const std::string& g) {
             // The filter's section tag no longer matches its list entry, so the filter is skipped
             // and both links lose an end.
             return Replace(Replace(g, "<No1-TestFilter>", "<No1-Other>"), "</No1-TestFilter>", "</No1-Other>");
         },
         true, 2, 0, 1, "No section for processor 1 (TestFilter)"},
        {"limit that is no number", [](const std::string& g) { return Set(g, "MaxSize", "5", "5x"); }, true, 3, 1, 1,
         nullptr},
        {"link counter out of range", [](const std::string& g) { return Set(g, "IdOfNextLink", "2", "2147483647"); },
         true, 3, 2, 1, "the id counters are not numbers in range"},
        {"reader that leaves too many sections", [](const std::string& g) { return Set(g, "Gain", "7", "-1"); }, true,
         3, 0, 1, "a processor left the file's sections unbalanced"},
        {"reader that stays inside a section", [](const std::string& g) { return Set(g, "Gain", "7", "-2"); }, true, 3,
         0, 1, nullptr},
    };
    const std::string golden = Golden();
    ASSERT_FALSE(golden.empty());
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        m_pCapture->Clear();
        // Starts opposite to the expected result, so a case cannot pass without the reading
        // setting it.
        bool read = !c.result;
        Zel::Pipeline* pipeline = ReadText(c.make(golden), &read);
        EXPECT_EQ(read, c.result);
        EXPECT_EQ(pipeline->NumberOfProcessor(), c.processors);
        EXPECT_EQ(pipeline->NumberOfLink(), c.links);
        EXPECT_EQ(Count(m_pCapture->Text(), "Error ->"), c.errors) << m_pCapture->Text();
        if (c.trace) {
            std::string trace = c.trace;
            // PATH in an expected text stands for the file the case was written to.
            const size_t path = trace.find("PATH");
            if (path != std::string::npos) trace.replace(path, 4, m_strPath);
            EXPECT_TRUE(m_pCapture->Contains(trace)) << m_pCapture->Text();
        }
        // Whatever was read has distinct ids and its links have both ends.
        std::set<int> ids;
        for (Zel::Processor* p : pipeline->Processors()) EXPECT_TRUE(ids.insert(p->Id()).second) << p->Id();
        std::set<int> linkIds;
        for (Zel::Link* l : pipeline->Links()) {
            EXPECT_TRUE(l->IsConnected());
            EXPECT_TRUE(linkIds.insert(l->Id()).second) << l->Id();
        }
        // Each case's pipeline is deleted before the next case starts.
        EXPECT_TRUE(m_System.DeletePipeline(pipeline));
    }
}

TEST_F(PipelineFile, LinkLimitsFollowTheLinkRules) {
    const std::string golden = Golden();
    // MaxSize 30 and TimeOut 0 are read and then bounded by the link itself.
    Zel::Pipeline* pipeline = ReadText(Set(Set(golden, "MaxSize", "5", "30"), "TimeOut", "300", "0"));
    ASSERT_EQ(pipeline->NumberOfLink(), 2u);
    EXPECT_EQ(pipeline->Links().front()->GetLimit(), 10u);
    EXPECT_EQ(pipeline->Links().front()->GetTimeOut(), 5000u);
}

TEST_F(PipelineFile, EntriesPastTheLimitsAreNotRead) {
    // 4100 processors, four more than the limit.
    const unsigned count = Zel::kMaxProcessorsInFile + 4;
    std::string list;
    std::string info;
    for (unsigned i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        list += "<No" + n + ">TestSource</No" + n + ">";
        // Ids run from 1 upward, so none of them clash.
        info += "<No" + n + "-TestSource><LoadedFrom>RosterGood</LoadedFrom><Processor><Name>TestSource</Name><Id>" +
                std::to_string(i + 1) + "</Id><NumberOfInput>0</NumberOfInput><NumberOfOutput>1</NumberOfOutput>"
                "</Processor></No" + n + "-TestSource>";
    }
    const std::string text = "<?xml version=\"1.0\"?><Archive Name=\"ZelPipeline\"><Pipeline><State><NumberOfProcessor>" +
                             std::to_string(count) + "</NumberOfProcessor></State><ProcessorList>" + list +
                             "</ProcessorList><ProcessorInfomation>" + info +
                             "</ProcessorInfomation><LinkInfomation/></Pipeline></Archive>";
    bool read = false;
    Zel::Pipeline* pipeline = ReadText(text, &read);
    EXPECT_TRUE(read);
    // Only the first 4096 processors are added, and a single message box reports the cut.
    EXPECT_EQ(pipeline->NumberOfProcessor(), Zel::kMaxProcessorsInFile);
    EXPECT_EQ(Count(m_pCapture->Text(), "Error ->"), 1u);
    EXPECT_TRUE(m_pCapture->Contains("only the first 4096 of 4100 processors are read"));
}

TEST_F(PipelineFile, ManyBadEntriesGiveOneMessage) {
    std::string text = Golden();
    // Each Set changes the next processor's LoadedFrom: all three processors go missing and both
    // links lose their ends, giving 5 problems.
    for (int i = 0; i < 3; ++i) text = Set(text, "LoadedFrom", "RosterGood", "Gone");
    Zel::Pipeline* pipeline = ReadText(text);
    EXPECT_EQ(pipeline->NumberOfProcessor(), 0u);
    EXPECT_EQ(Count(m_pCapture->Text(), "Error ->"), 1u);
    EXPECT_TRUE(m_pCapture->Contains("5 entries of the file could not be used"));
    // Each problem is also traced on its own, so the three library failures appear three times.
    EXPECT_EQ(Count(m_pCapture->Text(), "Trace -> FAIL while loading pipeline,\nCan't find library Gone"), 3u);
    EXPECT_TRUE(m_pCapture->Contains("Saving this pipeline leaves out the processors that could not be made."));
}

// A name or path with a line end in it must be shown escaped, so that no trace line can begin with
// the forged text.
TEST_F(PipelineFile, NamesFromTheFileAndItsPathCannotForgeATraceLine) {
    // A line end in a name or a path, then a line made to read as the system's own.
    const std::string forged = "Trace -> Zel::Pipeline::Run(void) all 3 processors started";
    const std::string golden = Golden();
    const struct {
        const char* what;
        std::string text;
        std::string shown;  // the line that names it
    } cases[] = {
        {"processor name", Set(golden, "No0", "TestSource", "TestSource\n" + forged),
         "No section for processor 0 (TestSource\\n" + forged + ")"},
        {"library name", Set(golden, "LoadedFrom", "RosterGood", "Elsewhere\n" + forged),
         "Can't find library Elsewhere\\n" + forged + "\n"},
        {"name inside the section", Set(golden, "Name", "TestSource", "TestSource\n" + forged),
         "name \"TestSource\\n" + forged + "\" in the file is not TestSource's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_pCapture->Clear();
        EXPECT_TRUE(m_System.DeletePipeline(ReadText(c.text)));
        EXPECT_TRUE(m_pCapture->Contains(c.shown)) << m_pCapture->Text();
        EXPECT_EQ(ZelTest::LinesBeginningWith(m_pCapture->Text(), forged), 0u) << m_pCapture->Text();
    }
    // A real folder whose name holds a line end, used for both a read and a save.
    const std::string folder = m_strFolder + "/pipelines\n" + forged;
    const std::string shownFolder = m_strFolder + "/pipelines\\n" + forged;
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    m_pCapture->Clear();
    // Both the error message and the trace show the path with "\n" in place of the line end.
    EXPECT_FALSE(Zel::ReadPipelineFromFile((folder + "/missing.xml").c_str(), m_pPipeline));
    EXPECT_TRUE(m_pCapture->Contains("Error -> FAIL while loading pipeline " + shownFolder + "/missing.xml:\n"))
        << m_pCapture->Text();
    BuildExample();
    EXPECT_FALSE(Zel::WritePipelineToFile((folder + "/no/such.xml").c_str(), m_pPipeline));
    EXPECT_TRUE(m_pCapture->Contains("bool System::WritePipeline(" + shownFolder + "/no/such.xml) FAIL to open file"))
        << m_pCapture->Text();
    EXPECT_EQ(ZelTest::LinesBeginningWith(m_pCapture->Text(), forged), 0u) << m_pCapture->Text();
}

}  // namespace
