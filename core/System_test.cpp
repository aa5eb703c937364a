/*
 * Tests how the system keeps its plug-in libraries and pipelines. A FactoryOfProcessor holds one
 * prototype per class and hands out checked clones. A LibraryOfProcessor loads a plug-in module
 * whose start function fills that factory; on close, the prototypes are deleted before the stop
 * function runs. A RosterOfLibraryOfProcessor keeps a built-in seed library first and refuses
 * relative paths and library names already loaded, while System ties a roster to pipelines it owns
 * and reads and writes the list of library paths as an XML archive. Traces are caught with
 * CaptureTrace and matched as text, and several tests put a line end followed by kForged into
 * paths to check that traces show it escaped as backslash and n.
 */
#include "System.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CapturingOutput.h"
#include "FreshProcess.h"
#include "TemporaryHome.h"
#include "Executable.h"
#include "Image.h"
#include "Pipeline.h"
#include "Processor.h"
#include "StorageLibrary.h"
#include "testsupport/RosterTestKit.h"

namespace {

using RosterTest::PluginPath;
using RosterTest::ReadFile;
using RosterTest::Count;

using ZelTest::CaptureTrace;

// A line made to read as the system's own, which a line end in a path or a
// name from a file must not start.
const std::string kForged = "Trace -> Zel::RosterOfLibraryOfProcessor opened Forged.bundle";

// In-process prototypes for the factory on its own.
template <int Tag>
class Local : public Zel::Processor {
public:
    explicit Local(const char* name) { Name() = name; }
    // Bumps a counter kept per instantiation, so a test can see exactly which prototypes the
    // factory deletes.
    ~Local() override { ++Deleted(); }
    // Returns the same class under the same name, which the factory accepts as a correct clone.
    Zel::Processor* New() override { return new Local(Name().c_str()); }
    bool ProcessCode() override { return true; }
    // The function-local static gives one counter per Tag, shared by every instance and every test
    // in the process, so tests compare before and after values rather than absolute counts.
    static int& Deleted() {
        static int deleted = 0;
        return deleted;
    }
};
using Red = Local<1>;
using Green = Local<2>;

// New returns a Red, not a Liar, so the factory must refuse the clone and trace it as a wrong
// object pointer.
class Liar : public Zel::Processor {
public:
    Liar() { Name() = "Liar"; }
    Zel::Processor* New() override { return new Red("Liar"); }
    bool ProcessCode() override { return true; }
};

// New returns null, which MakeNewCopyOf passes on as a null result.
class Nothing : public Zel::Processor {
public:
    Nothing() { Name() = "Nothing"; }
    Zel::Processor* New() override { return nullptr; }
    bool ProcessCode() override { return true; }
};

TEST(FactoryOfProcessor, OnePrototypePerClassAndCheckedClones) {
    CaptureTrace capture;
    Zel::FactoryOfProcessor factory;
    // 36 is the length of a UUID in text form: 32 hex digits and 4 hyphens.
    EXPECT_EQ(strlen(factory.Name()), 36u) << "a new factory is named by a UUID";
    factory.SetName("Lib");

    Red* red = new Red("Red");
    factory.AddPrototype(red);
    factory.AddPrototype(red);  // already registered: nothing changes
    const int deletedBefore = Red::Deleted();
    factory.AddPrototype(new Red("SecondRed"));  // same class: the newcomer goes
    EXPECT_EQ(Red::Deleted(), deletedBefore + 1);
    factory.AddPrototype(new Green("Green"));
    // Null is ignored, so with the second Red already dropped the factory keeps four prototypes:
    // Red, Green, Liar and Nothing, in the order added.
    factory.AddPrototype(nullptr);
    factory.AddPrototype(new Liar);
    factory.AddPrototype(new Nothing);
    ASSERT_EQ(factory.NumberOfProcessor(), 4u);
    EXPECT_EQ(factory.ProtoTypeVectorAtIndex(0), red);
    // Index 4 is one past the end; the accessor answers null rather than failing.
    EXPECT_EQ(factory.ProtoTypeVectorAtIndex(4), nullptr);

    // The stale entry shows that CopyAllProcessorNameTo replaces the vector's contents, in
    // registration order, and returns the count.
    std::vector<std::string> names{"stale"};
    EXPECT_EQ(factory.CopyAllProcessorNameTo(names), 4u);
    EXPECT_EQ(names, (std::vector<std::string>{"Red", "Green", "Liar", "Nothing"}));

    Zel::Processor* clone = factory.MakeNewCopyOf("Green");
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(dynamic_cast<Green*>(clone), nullptr);
    // A clone carries the name the factory was given with SetName.
    EXPECT_EQ(clone->LibraryName(), "Lib");
    delete clone;
    clone = factory.MakeNewCopyAtIndex(0);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->Name(), "Red");
    delete clone;

    EXPECT_EQ(factory.MakeNewCopyOf("green"), nullptr) << "names compare exactly";
    EXPECT_TRUE(capture.Contains("Error -> Zel::FactoryOfProcessor::MakeNewCopyOf(green) can't find processor green"));
    EXPECT_EQ(factory.MakeNewCopyAtIndex(4), nullptr);
    EXPECT_TRUE(capture.Contains("Error -> Zel::FactoryOfProcessor::MakeNewCopyAtIndex(4) idx -> 4 is out of range"));
    // The wrong-class clone is refused, and its trace runs over three lines.
    EXPECT_EQ(factory.MakeNewCopyOf("Liar"), nullptr);
    EXPECT_TRUE(
        capture.Contains("Error -> FATAL ERROR!!\nmethod Zel::Processor* New(void) of Processor Liar\nreturns wrong object ptr"));
    EXPECT_EQ(factory.MakeNewCopyOf("Nothing"), nullptr);

    // Only the first Red is still registered (SecondRed went when it was added), so clearing the
    // factory deletes exactly one more Red.
    const int deletedNow = Red::Deleted();
    factory.RemoveAllPrototype();
    EXPECT_EQ(factory.NumberOfProcessor(), 0u);
    EXPECT_EQ(Red::Deleted(), deletedNow + 1);
}

// Open loads the module and runs its start function, which fills the library's factory; Path
// reports the path exactly as given.
TEST(LibraryOfProcessor, OpensAndClosesAPlugIn) {
    CaptureTrace capture;
    Zel::LibraryOfProcessor library;
    const std::string path = PluginPath("RosterGood");
    ASSERT_TRUE(library.Open(path.c_str())) << capture.Text();
    EXPECT_TRUE(library.IsOpened());
    EXPECT_STREQ(library.Name(), "RosterGood");
    EXPECT_EQ(library.Path(), path);
    std::vector<std::string> names;
    library.Factory().CopyAllProcessorNameTo(names);
    EXPECT_EQ(names, (std::vector<std::string>{"TestSource", "TestFilter", "TestSink"}));
    // The plug-in registers a second prototype of one class, SecondFilter, and the factory deletes
    // it on add.
    EXPECT_TRUE(capture.Contains("deleted SecondFilter")) << "a second prototype of a class is deleted";

    capture.Clear();
    library.Close();
    EXPECT_FALSE(library.IsOpened());
    EXPECT_EQ(library.Factory().NumberOfProcessor(), 0u);
    const std::string text = capture.Text();
    ASSERT_NE(text.find("deleted TestSink"), std::string::npos);
    // Close deletes the prototypes first and calls the stop function after, so the plug-in's code
    // is still loaded while its objects are destroyed.
    EXPECT_LT(text.find("deleted TestSink"), text.find("RosterGood stopped")) << "prototypes go before the stop function";
    library.Close();  // closing twice is harmless
    // The second Close finds nothing open, so the stop function ran once.
    EXPECT_EQ(Count(capture.Text(), "RosterGood stopped"), 1u);
}

// Every refusal must leave the library unopened, with an empty factory and an empty path.
TEST(LibraryOfProcessor, RefusedPlugInsAreClosed) {
    struct Case {
        const char* plugin;
        const char* trace;
    };
    // RosterNoStop lacks the start and stop pair, RosterRefusing starts but refuses (so its stop
    // still runs), RosterThrowing throws from its start function, and NoSuchPlugIn cannot be
    // loaded at all.
    const Case cases[] = {
        {"RosterNoStop", "module has not symbol ZelLibraryStart and/or ZelLibraryStop"},
        {"RosterRefusing", "RosterRefusing stopped"},
        {"RosterThrowing", "ZelLibraryStart threw: no start today"},
        {"NoSuchPlugIn", "fail to load Library"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugin);
        CaptureTrace capture;
        Zel::LibraryOfProcessor library;
        EXPECT_FALSE(library.Open(PluginPath(c.plugin).c_str()));
        EXPECT_FALSE(library.IsOpened());
        EXPECT_EQ(library.Factory().NumberOfProcessor(), 0u);
        EXPECT_STREQ(library.Path(), "");
        EXPECT_TRUE(capture.Contains(c.trace)) << capture.Text();
    }
    // A refusing plug-in has already registered RefusedSource; that prototype is deleted before
    // the stop function runs, the same order Close keeps.
    CaptureTrace capture;
    Zel::LibraryOfProcessor library;
    library.Open(PluginPath("RosterRefusing").c_str());
    const std::string text = capture.Text();
    EXPECT_LT(text.find("deleted RefusedSource"), text.find("RosterRefusing stopped"));
}

// A new roster already holds one built-in library whose path is a fixed in-memory name rather than
// a file.
TEST(Roster, SeedLibraryComesFirst) {
    CaptureTrace capture;
    Zel::RosterOfLibraryOfProcessor roster;
    ASSERT_EQ(roster.Size(), 1);
    Zel::LibraryOfProcessor* seed = roster.Library(0);
    ASSERT_NE(seed, nullptr);
    EXPECT_STREQ(seed->Name(), "SeedProcessors");
    EXPECT_STREQ(seed->Path(), "/memory/stack/dummy.dll");
    EXPECT_EQ(roster.Library("SeedProcessors"), seed);
    EXPECT_EQ(roster.LibraryName(0), "SeedProcessors");
    std::vector<std::string> names;
    seed->Factory().CopyAllProcessorNameTo(names);
    EXPECT_EQ(names, (std::vector<std::string>{"CalibrateImage", "BaboonImage", "PortraitImage", "KiteImage", "ClownImage", "TV0TestImage", "TV1TestImage", "TV2TestImage",
                                               "GarbageCollector", "TerminalCounter", "PassThruCounter", "TerminalDisplay",
                                               "PassThruDisplay", "ImageClassIdentifier", "ImageCopier", "Interleaver",
                                               "DeInterleaver", "FramePerSecondMeter"}));
    Zel::Processor* copier = seed->Factory().MakeNewCopyOf("ImageCopier");
    ASSERT_NE(copier, nullptr);
    EXPECT_EQ(copier->LibraryName(), "SeedProcessors");
    delete copier;
    // The seed library accepts any path on Open and stays at index 0 after Close.
    EXPECT_TRUE(seed->Open("anything"));
    seed->Close();
    EXPECT_EQ(roster.Library(0), seed);

    // Opening the seed's own path succeeds without adding an entry or marking the roster modified.
    EXPECT_TRUE(roster.OpenLibrary("/memory/stack/dummy.dll"));
    EXPECT_EQ(roster.Size(), 1);
    EXPECT_FALSE(roster.IsModified());

    EXPECT_EQ(roster.Library(-1), nullptr);
    EXPECT_EQ(roster.Library(roster.Size()), nullptr);
    // Both the negative index and the one just past the end trace the same out-of-range message.
    EXPECT_EQ(Count(capture.Text(), "Zel::RosterOfProcessor::Library(iIdx) iIdx is out of range"), 2u);
    EXPECT_EQ(roster.LibraryName(5), "");
    EXPECT_EQ(roster.Library("Nope"), nullptr);
}

TEST(Roster, OpensEachLibraryNameOnce) {
    CaptureTrace capture;
    Zel::RosterOfLibraryOfProcessor roster;
    // The plug-in is added after the seed and marks the roster modified, a flag that
    // WriteLibraryConfigFile later clears.
    ASSERT_TRUE(roster.OpenLibrary(PluginPath("RosterGood").c_str())) << capture.Text();
    EXPECT_EQ(roster.Size(), 2);
    EXPECT_TRUE(roster.IsModified());

    // RosterDuplicate is a different module that reports the library name RosterGood; the roster
    // refuses it by name and closes it, so its stop function runs.
    EXPECT_FALSE(roster.OpenLibrary(PluginPath("RosterDuplicate").c_str()));
    EXPECT_TRUE(capture.Contains("bool RosterOfLibraryOfProcessor::OpenLibrary(..) Name RosterGood already been loaded"));
    EXPECT_TRUE(capture.Contains("RosterDuplicate stopped")) << "the refused library is closed";
    EXPECT_FALSE(roster.OpenLibrary(PluginPath("RosterGood").c_str())) << "the same library twice";
    EXPECT_EQ(roster.Size(), 2);

    // The first stays usable.
    Zel::Processor* clone = roster.Library("RosterGood")->Factory().MakeNewCopyOf("TestFilter");
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->NumberOfInput(), 1u);
    delete clone;

    // An empty path, a bare name and a relative path are all refused as not absolute before any
    // load is tried.
    for (const char* bad : {"", "RosterGood", "testplugins/RosterGood.bundle/Contents/MacOS/RosterGood"}) {
        capture.Clear();
        EXPECT_FALSE(roster.OpenLibrary(bad)) << bad;
        EXPECT_TRUE(capture.Contains("is not absolute")) << bad;
    }
    EXPECT_FALSE(roster.OpenLibrary(nullptr));
    // The library's own load failure is followed by the roster's trace quoting the path it was
    // given.
    EXPECT_FALSE(roster.OpenLibrary(PluginPath("RosterNoStop").c_str()));
    EXPECT_TRUE(capture.Contains("Zel::RosterOfProcessor::OpenLibrary(" + PluginPath("RosterNoStop") + ") fail"));
    EXPECT_EQ(roster.Size(), 2);

    // RemoveAll drops every plug-in but keeps the seed library.
    roster.RemoveAll();
    EXPECT_EQ(roster.Size(), 1);
    EXPECT_STREQ(roster.Library(0)->Name(), "SeedProcessors");
}

// A plug-in with a wrong-class New still opens; only that prototype's clones are refused, and its
// other prototypes clone normally with the plug-in's library name.
TEST(Roster, WrongClassFromNewIsRefused) {
    CaptureTrace capture;
    Zel::RosterOfLibraryOfProcessor roster;
    ASSERT_TRUE(roster.OpenLibrary(PluginPath("RosterWrongNew").c_str()));
    Zel::FactoryOfProcessor& factory = roster.Library("RosterWrongNew")->Factory();
    EXPECT_EQ(factory.MakeNewCopyOf("WrongNew"), nullptr);
    EXPECT_TRUE(capture.Contains("of Processor WrongNew\nreturns wrong object ptr"));
    Zel::Processor* fine = factory.MakeNewCopyOf("TestSink");
    ASSERT_NE(fine, nullptr);
    EXPECT_EQ(fine->LibraryName(), "RosterWrongNew");
    delete fine;
}

TEST(Roster, ScansAFolderOfBundles) {
    CaptureTrace capture;
    Zel::RosterOfLibraryOfProcessor roster;
    // Plug-ins are found in a folder beside the test executable's own folder.
    const std::string folder = std::string(Executable::SelfPath()) + "../testplugins/";
    // RosterGood or RosterDuplicate (same name, whichever comes first) and
    // RosterWrongNew; the others refuse.
    EXPECT_EQ(roster.ScanDirectoryAndLoad(folder.c_str()), 2);
    // Three entries: the seed plus the two libraries loaded by the scan.
    EXPECT_EQ(roster.Size(), 3);
    EXPECT_NE(roster.Library("RosterGood"), nullptr);
    EXPECT_NE(roster.Library("RosterWrongNew"), nullptr);
    // A folder that does not exist loads nothing and returns 0.
    EXPECT_EQ(roster.ScanDirectoryAndLoad("/no/such/folder/"), 0);
}

// The folder name holds a line end followed by kForged, so any trace that printed the path raw
// would start a line reading as the system's own.
TEST(Roster, APlugInPathCannotForgeATraceLine) {
    ZelTest::TemporaryFolder temp("zel-roster");
    ASSERT_FALSE(temp.Path().empty());
    const std::string folder = temp.Path() + "/plug-ins\n" + kForged;
    // How traces must show the folder: the line end written as a backslash and n.
    const std::string shownFolder = temp.Path() + "/plug-ins\\n" + kForged;
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const struct {
        const char* name;
        bool linked;        // to the test plug-in of that name; else nothing is there
        const char* trace;  // the refusal's own words
    } cases[] = {
        {"RosterNoStop", true, "module has not symbol ZelLibraryStart and/or ZelLibraryStop"},
        {"RosterThrowing", true, "ZelLibraryStart threw: no start today"},
        {"Missing", false, "fail to load Library"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        if (c.linked) {
            // Missing gets no link, so its load fails with nothing at the path.
            ASSERT_EQ(symlink(PluginPath(c.name).c_str(), path.c_str()), 0);
        }
        CaptureTrace capture;
        Zel::RosterOfLibraryOfProcessor roster;
        EXPECT_FALSE(roster.OpenLibrary(path.c_str()));
        EXPECT_TRUE(capture.Contains(c.trace)) << capture.Text();
        // The roster's failure line quotes the escaped path and ends in a real line end.
        EXPECT_TRUE(capture.Contains("Zel::RosterOfProcessor::OpenLibrary(" + shownFolder + "/" + c.name + ") fail\n"))
            << capture.Text();
        EXPECT_EQ(ZelTest::LinesBeginningWith(capture.Text(), kForged), 0u) << capture.Text();
    }
    CaptureTrace capture;
    Zel::RosterOfLibraryOfProcessor roster;
    // A relative path holding a line end is refused, and its quote is escaped as well.
    EXPECT_FALSE(roster.OpenLibrary(("plug-ins\n" + kForged).c_str()));
    EXPECT_TRUE(capture.Contains("(plug-ins\\n" + kForged + ") fail, the path is not absolute")) << capture.Text();
    // A library that opens there keeps its path as it is.
    const std::string good = folder + "/Good";
    ASSERT_EQ(symlink(PluginPath("RosterGood").c_str(), good.c_str()), 0);
    // Through a link named Good, RosterGood opens; the library keeps the raw path it was given,
    // while its name comes out as RosterGood.
    ASSERT_TRUE(roster.OpenLibrary(good.c_str())) << capture.Text();
    EXPECT_STREQ(roster.Library("RosterGood")->Path(), good.c_str());
    EXPECT_EQ(ZelTest::LinesBeginningWith(capture.Text(), kForged), 0u) << capture.Text();
}

// Each test gets a fresh temporary folder with a Libraries.xml path in it; WriteText writes in
// binary mode so the bytes land exactly as given.
class LibraryListFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_temp.Path().empty());
        m_folder = m_temp.Path();
        m_path = m_folder + "/Libraries.xml";
    }
    void WriteText(const std::string& text) {
        std::ofstream out(m_path, std::ios::binary);
        out << text;
    }
    ZelTest::TemporaryFolder m_temp{"zel-roster"};
    std::string m_folder;
    std::string m_path;
};

// Writing records every library path in roster order, seed first, after a count, and clears the
// modified flag.
TEST_F(LibraryListFile, GoldenFileAndReadBack) {
    CaptureTrace capture;
    Zel::System system;
    Zel::RosterOfLibraryOfProcessor* roster = system.LibraryRoster();
    ASSERT_TRUE(roster->OpenLibrary(PluginPath("RosterGood").c_str()));
    ASSERT_TRUE(roster->OpenLibrary(PluginPath("RosterWrongNew").c_str()));
    ASSERT_TRUE(system.WriteLibraryConfigFile(m_path.c_str()));
    EXPECT_FALSE(roster->IsModified());
    const std::string golden =
        "<?xml version=\"1.0\"?>\n"
        "<Archive Name=\"ZelProcessorLibrary\">\n"
        " <RosterOfLibraryOfProcessor>\n"
        "  <LibraryCount>3</LibraryCount>\n"
        "  <LibraryList>\n"
        "   <Path0>/memory/stack/dummy.dll</Path0>\n"
        "   <Path1>" + PluginPath("RosterGood") + "</Path1>\n"
        "   <Path2>" + PluginPath("RosterWrongNew") + "</Path2>\n"
        "  </LibraryList>\n"
        " </RosterOfLibraryOfProcessor>\n"
        "</Archive>\n";
    EXPECT_EQ(ReadFile(m_path), golden);

    // A second System reading the file opens both plug-ins again; the seed's path raises no error
    // and adds no entry.
    Zel::System other;
    EXPECT_TRUE(other.ReadLibraryConfigFile(m_path.c_str()));
    ASSERT_EQ(other.LibraryRoster()->Size(), 3);
    EXPECT_EQ(other.LibraryRoster()->LibraryName(1), "RosterGood");
    EXPECT_EQ(other.LibraryRoster()->LibraryName(2), "RosterWrongNew");
    EXPECT_FALSE(capture.Contains("Error ->"));

    // Read again: both are open already, and each says so.
    EXPECT_TRUE(other.ReadLibraryConfigFile(m_path.c_str()));
    // Only the two plug-ins report errors; the seed entry stays silent.
    EXPECT_EQ(Count(capture.Text(), "Error -> Fail to open DLL "), 2u);
    EXPECT_EQ(other.LibraryRoster()->Size(), 3);

    // A missing list and an unwritable target both make the call return false with a FAIL to open
    // file trace.
    EXPECT_FALSE(other.ReadLibraryConfigFile((m_folder + "/missing.xml").c_str()));
    EXPECT_TRUE(capture.Contains("bool System::ReadLibrary(" + m_folder + "/missing.xml) FAIL to open file"));
    EXPECT_FALSE(other.WriteLibraryConfigFile((m_folder + "/no/such/folder.xml").c_str()));
    EXPECT_TRUE(capture.Contains("FAIL to open file"));
}

// Every odd list still reads as a success; only the roster size and the count of Error lines
// differ between cases.
TEST_F(LibraryListFile, HostileListsOpenNothingBad) {
    struct Case {
        const char* name;
        std::string text;
        int libraries;  // roster size after reading
        size_t errors;
    };
    const std::string good = PluginPath("RosterGood");
    // A huge count reads only the entries present (Path0 opens, size 2); a negative count opens
    // nothing; relative and empty paths are skipped without an Error line; a missing absolute file
    // gives one error; no list or no roster section opens nothing.
    const Case cases[] = {
        {"huge count", "<Archive><RosterOfLibraryOfProcessor><LibraryCount>2000000000</LibraryCount><LibraryList><Path0>" +
                           good + "</Path0></LibraryList></RosterOfLibraryOfProcessor></Archive>",
         2, 0},
        {"negative count", "<Archive><RosterOfLibraryOfProcessor><LibraryCount>-3</LibraryCount><LibraryList><Path0>" +
                               good + "</Path0></LibraryList></RosterOfLibraryOfProcessor></Archive>",
         1, 0},
        {"relative and empty paths",
         "<Archive><RosterOfLibraryOfProcessor><LibraryCount>3</LibraryCount><LibraryList><Path0>libc.so.6</Path0>"
         "<Path1></Path1><Path2>../x</Path2></LibraryList></RosterOfLibraryOfProcessor></Archive>",
         1, 0},
        {"missing file", "<Archive><RosterOfLibraryOfProcessor><LibraryCount>1</LibraryCount><LibraryList>"
                         "<Path0>/no/such/Lib</Path0></LibraryList></RosterOfLibraryOfProcessor></Archive>",
         1, 1},
        {"no list", "<Archive><RosterOfLibraryOfProcessor><LibraryCount>4</LibraryCount></RosterOfLibraryOfProcessor>"
                    "</Archive>",
         1, 0},
        {"no roster", "<Archive><Other/></Archive>", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureTrace capture;
        WriteText(c.text);
        Zel::System system;
        EXPECT_TRUE(system.ReadLibraryConfigFile(m_path.c_str()));
        EXPECT_EQ(system.LibraryRoster()->Size(), c.libraries);
        EXPECT_EQ(Count(capture.Text(), "Error ->"), c.errors) << capture.Text();
    }
}

// Paths inside the list and the list's own path must both be quoted escaped in every trace.
TEST_F(LibraryListFile, PathsCannotForgeATraceLine) {
    const std::string folder = m_folder + "/lists\n" + kForged;
    const std::string shownFolder = m_folder + "/lists\\n" + kForged;
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    CaptureTrace capture;
    // Path0 is absolute but missing, so its load fails; Path1 is relative, so it is skipped.
    WriteText("<Archive><RosterOfLibraryOfProcessor><LibraryCount>2</LibraryCount><LibraryList><Path0>" + folder +
              "/Missing</Path0><Path1>lists\n" + kForged +
              "</Path1></LibraryList></RosterOfLibraryOfProcessor></Archive>");
    Zel::System system;
    EXPECT_TRUE(system.ReadLibraryConfigFile(m_path.c_str()));
    EXPECT_EQ(system.LibraryRoster()->Size(), 1);
    EXPECT_TRUE(capture.Contains("Error -> Fail to open DLL " + shownFolder + "/Missing\n")) << capture.Text();
    EXPECT_TRUE(capture.Contains("Path1 \"lists\\n" + kForged + "\" is not an absolute path, skipped"))
        << capture.Text();
    // The list's own path: a list that is not there, and one that cannot be written.
    EXPECT_FALSE(system.ReadLibraryConfigFile((folder + "/missing.xml").c_str()));
    EXPECT_TRUE(capture.Contains("bool System::ReadLibrary(" + shownFolder + "/missing.xml) FAIL to open file\n"))
        << capture.Text();
    EXPECT_FALSE(system.WriteLibraryConfigFile((folder + "/no/list.xml").c_str()));
    EXPECT_TRUE(capture.Contains("bool System::WriteLibrary(" + shownFolder + "/no/list.xml) FAIL to open file\n"))
        << capture.Text();
    EXPECT_EQ(ZelTest::LinesBeginningWith(capture.Text(), kForged), 0u) << capture.Text();
}

// Pipelines made by the system record it as their owner; DeletePipeline returns true only for one
// of its own that has not yet been deleted.
TEST(System, OwnsItsPipelines) {
    CaptureTrace capture;
    Zel::System system;
    Zel::Pipeline* first = system.NewPipeline();
    Zel::Pipeline* second = system.NewPipeline();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetOwner(), &system);
    EXPECT_TRUE(system.DeletePipeline(first));
    EXPECT_FALSE(system.DeletePipeline(first));
    Zel::Pipeline stranger;
    EXPECT_FALSE(system.DeletePipeline(&stranger));
    EXPECT_FALSE(system.DeletePipeline(nullptr));
    Zel::Pipeline* third = system.NewPipeline();  // takes the freed place
    EXPECT_NE(third, nullptr);

    system.ApplicationName() = "TamsoStudio.app";
    EXPECT_EQ(system.ApplicationName(), "TamsoStudio.app");

    // Destroy drops the roster and refuses new pipelines, but a System other than the main one
    // leaves the global image factory working.
    system.Destroy();
    EXPECT_TRUE(system.IsDestroyed());
    std::unique_ptr<Zel::Image> image(Zel::GlobalFactoryOfImage().Create("Zel.RgbColorImage"));
    EXPECT_NE(image, nullptr) << "a second system leaves the global factories alone";
    EXPECT_EQ(system.LibraryRoster(), nullptr);
    EXPECT_EQ(system.NewPipeline(), nullptr);
    // A second Destroy does nothing more, so the destruct trace appears once.
    system.Destroy();
    EXPECT_EQ(Count(capture.Text(), "Trace -> Zel::System destructed.."), 1u);
    // After Destroy there is no roster, so writing the list fails.
    EXPECT_FALSE(system.WriteLibraryConfigFile("/tmp/never.xml"));
}

TEST(System, MainSystemIsOne) {
    // MainSystem returns the same object on every call, already holding a roster with the seed
    // library first.
    Zel::System* main = Zel::MainSystem();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(Zel::MainSystem(), main);
    ASSERT_NE(main->LibraryRoster(), nullptr);
    EXPECT_STREQ(main->LibraryRoster()->Library(0)->Name(), "SeedProcessors");
}

// The global system goes for good, and the global factories with it: in a
// fresh process, so the tests after it (and a repeated run) keep theirs.
TEST(System, DestroyingTheMainSystemEmptiesTheGlobalFactories) {
    // The lambda runs in a child process and returns an empty string on success, or a message
    // naming the check that failed.
    ZelTest::ExpectInFreshProcess([]() -> std::string {
        CaptureTrace capture;
        Zel::System* main = Zel::MainSystem();
        if (!main->LibraryRoster()->OpenLibrary(PluginPath("RosterGood").c_str())) return "RosterGood did not open";
        if (!main->NewPipeline()) return "no pipeline";
        // Destroying the main system stops the plug-ins and empties the global image factory; the
        // object itself can still be queried afterwards.
        Zel::DestroyMainSystem();
        if (!main->IsDestroyed() || main->LibraryRoster()) return "the system stays";
        if (std::unique_ptr<Zel::Image>(Zel::GlobalFactoryOfImage().Create("Zel.RgbColorImage")))
            return "the image factory still makes images";
        if (!capture.Contains("RosterGood stopped")) return "RosterGood was not stopped: " + capture.Text();
        Zel::DestroyMainSystem();
        if (Count(capture.Text(), "Zel::System destructed..") != 1u) return "not destroyed once: " + capture.Text();
        return "";
    });
}

}  // namespace
