/*
 * Tests the plug-in listing, the bundle-root derivation and the opening of plug-ins into the
 * global roster. AddBundle builds a bundle tree with the given executable contents. BuiltPlugIn
 * reads a built test plug-in from a folder beside the test executable, so real shared objects can
 * be copied into a bundle. RosterNames lists the roster's libraries, which the last test compares
 * before and after opening.
 */
#include "TamsoPlugIns.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Executable.h"
#include "System.h"
#include "TamsoSDKExport.h"
#include "TemporaryHome.h"

namespace {

// A bundle whose executable is a copy of a built test plug-in, or a text.
void AddBundle(const std::string& plugIns, const std::string& name, const std::string& contents) {
    // The folders are made first, so that the write can create the executable file inside them.
    TamsoMakeFolders(plugIns + "/" + name + ".bundle/Contents/MacOS");
    ZelTest::WriteFile(plugIns + "/" + name + ".bundle/Contents/MacOS/" + name, contents);
}

std::string BuiltPlugIn(const std::string& folder, const std::string& name) {
    // The caller asserts that the result is non-empty before copying it into a bundle.
    return ZelTest::ReadFile(std::string(Executable::SelfPath()) + "../" + folder + "/" + name +
                             ".bundle/Contents/MacOS/" + name);
}

std::vector<std::string> RosterNames() {
    std::vector<std::string> names;
    Zel::RosterOfLibraryOfProcessor* roster = Zel::MainSystem()->LibraryRoster();
    // The names come in the roster's index order, from 0 to Size() - 1.
    for (int i = 0; i < roster->Size(); ++i) names.push_back(roster->LibraryName(i));
    return names;
}

}  // namespace

TEST(TamsoPlugIns, EachBundleByNameWhenItsExecutableIsARegularFile) {
    ZelTest::TemporaryFolder tree("tamso-plugins");
    const std::string plugIns = tree.Path() + "/Contents/PlugIns";
    TamsoMakeFolders(plugIns);
    // A missing folder and an empty folder both give an empty list.
    EXPECT_TRUE(TamsoPlugInExecutables(tree.Path() + "/missing").empty());
    EXPECT_TRUE(TamsoPlugInExecutables(plugIns).empty());

    // Zeta is added before Alpha, so the expectation checks the sorting and not the order of
    // creation.
    AddBundle(plugIns, "Zeta", "z");
    AddBundle(plugIns, "Alpha", "a");
    ZelTest::WriteFile(plugIns + "/stray.txt", "not a bundle");
    // This is a regular file ending in ".bundle": it has no Contents/MacOS inside, so the
    // regular-file check drops it.
    ZelTest::WriteFile(plugIns + "/File.bundle", "a file named like a bundle");
    TamsoMakeFolders(plugIns + "/Empty.bundle/Contents/MacOS");
    TamsoMakeFolders(plugIns + "/Other.bundle/Contents/MacOS/Other");  // a folder, not a file
    TamsoMakeFolders(plugIns + "/Renamed.bundle/Contents/MacOS");
    ZelTest::WriteFile(plugIns + "/Renamed.bundle/Contents/MacOS/SomethingElse", "x");
    // Only Alpha and Zeta remain. The others are dropped: a name without ".bundle", a file, a
    // bundle with no executable, a folder in the executable's place, and an executable under
    // another name.
    EXPECT_EQ(TamsoPlugInExecutables(plugIns),
              (std::vector<std::string>{plugIns + "/Alpha.bundle/Contents/MacOS/Alpha",
                                        plugIns + "/Zeta.bundle/Contents/MacOS/Zeta"}));
}

TEST(TamsoPlugIns, BundlePathIsTwoFoldersAboveTheProgramsFolder) {
    EXPECT_EQ(TamsoBundlePathOfProgram("/opt/x/TamsoStudio.app/Contents/MacOS/TamsoStudio"), "/opt/x/TamsoStudio.app");
    // Dropping three components from this absolute path leaves an empty string, which is returned
    // as "/".
    EXPECT_EQ(TamsoBundlePathOfProgram("/Contents/MacOS/TamsoStudio"), "/");
    // A path with no slash at all gives ".".
    EXPECT_EQ(TamsoBundlePathOfProgram("TamsoStudio"), ".");
}

TEST(TamsoPlugIns, OpensTheTreesPlugInsAfterTheSeedAndSkipsBrokenOnes) {
    // The global roster as the editor starts with it: the seed alone (an
    // earlier run of this test opened the same libraries).
    Zel::MainSystem()->LibraryRoster()->RemoveAll();
    // After RemoveAll the roster still holds the seed library, as the ASSERT below requires.
    const std::vector<std::string> before = RosterNames();
    ASSERT_EQ(before, std::vector<std::string>{"SeedProcessors"});

    // No PlugIns folder: nothing more.
    ZelTest::TemporaryFolder bare("tamso-bare");
    // A folder with no Contents/PlugIns opens nothing and leaves the roster as it was.
    EXPECT_EQ(TamsoOpenPlugIns(bare.Path()), 0);
    EXPECT_EQ(RosterNames(), before);

    ZelTest::TemporaryFolder tree("tamso-tree");
    const std::string plugIns = tree.Path() + "/Contents/PlugIns";
    TamsoMakeFolders(plugIns);
    const std::string good = BuiltPlugIn("testplugins", "RosterGood");
    const std::string sample = BuiltPlugIn("tamsoplugins", "TamsoSample");
    ASSERT_FALSE(good.empty());
    ASSERT_FALSE(sample.empty());
    AddBundle(plugIns, "TamsoSample", sample);
    AddBundle(plugIns, "RosterGood", good);
    // Broken is a regular file, so it is listed, but the roster fails to open it. Empty.bundle and
    // stray are not listed at all, which makes the count 2.
    AddBundle(plugIns, "Broken", "this is no shared object");
    ZelTest::WriteFile(plugIns + "/stray", "x");
    TamsoMakeFolders(plugIns + "/Empty.bundle/Contents/MacOS");
    EXPECT_EQ(TamsoOpenPlugIns(tree.Path()), 2);
    std::vector<std::string> expected = before;
    // Opening follows name order: Broken fails, then RosterGood and TamsoSample are appended after
    // the seed.
    expected.push_back("RosterGood");
    expected.push_back("TamsoSample");
    EXPECT_EQ(RosterNames(), expected);
    // Puts the roster back to the seed alone for later runs.
    Zel::MainSystem()->LibraryRoster()->RemoveAll();
}
