/*
 * Tests the SimpleFileUtils helpers with gtest: table-driven checks of how FileName splits a path,
 * File and Directory used over a fresh temporary folder, whole-file reads that refuse anything but
 * a regular file, replacement that keeps the old content on failure, and listing of the working
 * folder. It also checks the Executable self-path helpers and the text form of OsAPI::Uuid. The
 * TempFolder fixture hands each test its folder path in m_strDir and stops the test in SetUp when
 * that path is empty.
 */
#include "SimpleFileUtils.h"

#include "Executable.h"
#include "OsAPI.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using Folders = std::vector<std::string>;

// Each row gives a path and every part Set should leave; failing rows expect every part empty. For
// "/a//b/c.tar.gz" the empty folder between the two slashes is dropped and only the text after the
// last dot is the extension, so the name is "c.tar" and the extension is "gz".
TEST(FileName, ParseTable) {
    struct Case {
        const char* path;
        bool ok;
        Folders folders;
        const char* name;
        const char* extension;
        const char* folderPath;
        const char* fullPath;
    } cases[] = {
        {"/a//b/c.tar.gz", true, {"a", "b"}, "c.tar", "gz", "/a/b/", "/a/b/c.tar.gz"},
        {"/a/b.d/file", true, {"a", "b.d"}, "file", "", "/a/b.d/", "/a/b.d/file."},
        {"file.txt", false, {}, "", "", "", ""},
        {"/x.png", true, {}, "x", "png", "/", "/x.png"},
        {"rel/dir/f.c", true, {"dir"}, "f", "c", "/dir/", "/dir/f.c"},  // text before the first "/" unused
        {"/usr/lib/", true, {"usr", "lib"}, "", "", "/usr/lib/", "/usr/lib/."},
        {"/a/.hidden", true, {"a"}, "", "hidden", "/a/", "/a/.hidden"},
        {"", false, {}, "", "", "", ""},
    };
    for (const Case& c : cases) {
        SimpleFileUtils::FileName name;
        EXPECT_EQ(c.ok, name.Set(c.path)) << c.path;
        EXPECT_EQ(c.folders, name.GetFolders()) << c.path;
        EXPECT_EQ(c.name, name.GetName()) << c.path;
        EXPECT_EQ(c.extension, name.GetExtension()) << c.path;
        EXPECT_EQ(c.folderPath, name.GetFolderPath()) << c.path;
        EXPECT_EQ(c.fullPath, name.GetFullPath()) << c.path;
        // GetPath keeps the input only when the parse succeeded.
        EXPECT_EQ(c.ok ? std::string(c.path) : std::string(), name.GetPath()) << c.path;
    }
}

// Parse does not clear, so a part that the new path lacks keeps its old value; Set clears first.
TEST(FileName, ParseWithoutExtensionKeepsThePreviousOne) {
    SimpleFileUtils::FileName name("/a/b.txt");
    EXPECT_EQ("b.txt", name.GetFileName());
    EXPECT_TRUE(name.Parse("/c/d"));  // Parse, unlike Set, does not clear
    EXPECT_EQ("d", name.GetName());
    EXPECT_EQ("txt", name.GetExtension());
    EXPECT_TRUE(name.Set("/c/d"));
    EXPECT_EQ("", name.GetExtension());
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // ASSERT in SetUp ends the test before any path is built on an empty folder name.
        ASSERT_FALSE(m_temp.Path().empty());
        m_strDir = m_temp.Path();
    }
    ZelTest::TemporaryFolder m_temp{"zel-sfu"};
    std::string m_strDir;
};

TEST_F(TempFolder, FileWritesAndDirectoryLists) {
    SimpleFileUtils::File file;
    // The folder does not exist, so the open fails and no stream is held.
    EXPECT_FALSE(file.Open((m_strDir + "/missing/x").c_str(), "rt"));
    ASSERT_TRUE(file.Open((m_strDir + "/one.txt").c_str(), "wt"));
    fputs("hello", file.Stream());
    // The second Open closes the write stream first, which flushes "hello" so that the read sees
    // it.
    ASSERT_TRUE(file.Open((m_strDir + "/one.txt").c_str(), "rt"));  // closes the first
    char text[16] = {};
    ASSERT_NE(nullptr, fgets(text, sizeof text, file.Stream()));
    EXPECT_STREQ("hello", text);
    file.Close();
    EXPECT_FALSE(file.IsOpen());

    SimpleFileUtils::Directory dir;
    std::string entry;
    // ReadEntry before any Open reports false rather than failing.
    EXPECT_FALSE(dir.ReadEntry(entry));
    EXPECT_FALSE(dir.Open((m_strDir + "/missing").c_str()));
    ASSERT_TRUE(dir.Open(m_strDir.c_str()));
    std::set<std::string> names;
    while (dir.ReadEntry(entry)) names.insert(entry);
    // The set ignores listing order; "." and ".." are listed too.
    EXPECT_EQ((std::set<std::string>{".", "..", "one.txt"}), names);
    EXPECT_FALSE(dir.ReadEntry(entry));
}

TEST(WholeFiles, OnlyRegularFilesAreReadAndNothingWaits) {
    ZelTest::TemporaryFolder folder("zel-wholefiles");
    ZelTest::WriteFile(folder.File("five"), "12345");
    // A plain blocking open of this pipe would wait for a writer, so the read must refuse it
    // without opening it that way.
    mkfifo(folder.File("pipe").c_str(), 0600);  // opening it for reading would wait for a writer
    mkdir(folder.File("folder").c_str(), 0700);
    struct Case {
        std::string path;
        std::size_t limit;
        bool ok;
        const char* why;
    } cases[] = {
        {folder.File("five"), 5, true, ""},
        {folder.File("five"), 4, false, "larger than 4 bytes"},
        {folder.File("pipe"), 100, false, "not a regular file"},
        {folder.File("folder"), 100, false, "not a regular file"},
        {"/dev/zero", 100, false, "not a regular file"},
        {folder.File("missing"), 100, false, "cannot open: No such file or directory"},
        {"", 100, false, "no path"},
    };
    for (const Case& c : cases) {
        // bytes starts non-empty to show that a failed read empties it and a successful one
        // replaces it.
        std::vector<unsigned char> bytes{1};
        std::string why;
        EXPECT_EQ(SimpleFileUtils::ReadRegularFile(c.path.c_str(), c.limit, bytes, &why), c.ok) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.ok ? "12345" : "") << c.path;
    }
}

TEST(WholeFiles, AReplacementIsWholeOrNothing) {
    ZelTest::TemporaryFolder folder("zel-wholefiles");
    const std::string target = folder.File("target");
    ZelTest::WriteFile(target, "old");
    // An unusual mode, so the check below shows that the replacement took the old file's mode.
    chmod(target.c_str(), 0604);
    ASSERT_TRUE(SimpleFileUtils::ReplaceFile(target.c_str(), "new text", 8));
    EXPECT_EQ(ZelTest::ReadFile(target), "new text");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    // Refused: a folder in its place, a folder that does not exist.
    mkdir(folder.File("folder").c_str(), 0700);
    std::string why;
    EXPECT_FALSE(SimpleFileUtils::ReplaceFile(folder.File("folder").c_str(), "x", 1, &why));
    EXPECT_EQ(why, "not a regular file that may be written");
    EXPECT_FALSE(SimpleFileUtils::ReplaceFile(folder.File("none/target").c_str(), "x", 1, &why));
    // rfind with position 0 tests only that the reason starts with this text; the system's error
    // text follows it.
    EXPECT_EQ(why.rfind("cannot create a file beside it", 0), 0u) << why;
    // Nothing but the target and the folder is left.
    SimpleFileUtils::Directory listing;
    ASSERT_TRUE(listing.Open(folder.Path().c_str()));
    std::set<std::string> names;
    for (std::string name; listing.ReadEntry(name);) names.insert(name);
    // No temporary file is left by the successful or the failed replacements.
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "folder", "target"}));
}

TEST(Directory, NullPathListsTheWorkingFolder) {
    SimpleFileUtils::Directory dir;
    // A null path opens the working folder.
    ASSERT_TRUE(dir.Open(nullptr));
    std::string entry;
    bool sawDot = false;
    while (dir.ReadEntry(entry)) sawDot |= entry == ".";
    EXPECT_TRUE(sawDot);
}

TEST(Executable, SelfPathIsTheFolderOfTheProgram) {
    std::string withName = Executable::SelfPathWithName();
    ASSERT_FALSE(withName.empty());
    EXPECT_EQ(0, access(withName.c_str(), X_OK));
    EXPECT_NE(std::string::npos, withName.find("SimpleFileUtils_test"));
    SimpleFileUtils::FileName name(withName.c_str());
    // SelfPath is the folder part of the full path, with its trailing "/".
    EXPECT_EQ(name.GetFolderPath(), Executable::SelfPath());
    EXPECT_EQ(nullptr, Executable::SelfPathToBundleRoot());
}

TEST(Uuid, GeneratesDistinctUpperCaseTexts) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        OsAPI::Uuid uuid;
        ASSERT_TRUE(uuid.Generate());
        std::string text = uuid.Text();
        ASSERT_EQ(36u, text.size());
        for (size_t k = 0; k < text.size(); ++k) {
            // The hyphens split the 36 characters into groups of 8, 4, 4, 4 and 12; every other
            // character must be an upper-case hex digit.
            if (k == 8 || k == 13 || k == 18 || k == 23)
                EXPECT_EQ('-', text[k]);
            else
                EXPECT_TRUE(isxdigit(static_cast<unsigned char>(text[k])) && !islower(static_cast<unsigned char>(text[k])))
                    << text;
        }
        seen.insert(text);
    }
    // 100 generations give 100 distinct texts.
    EXPECT_EQ(100u, seen.size());
}

}  // namespace
