// The list texts of the file and remote-processor boxes, without windows:
// the "Files" split and join, and the reading of "RpcClient.tmp".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileAndLibraryLists.h"

namespace {

using Formwell::RemoteLibrary;
using Strings = std::vector<std::string>;

// Each text is split by FilesOf and the pieces joined back by JoinedFiles: "/a>>/b>" gives {"/a",
// "/b"} and then "/a>/b", so empty pieces vanish, one ">" goes between paths, none at the ends,
// and duplicates and spaces stay.
TEST(FormwellFiles, SplitDropsEmptyPiecesAndJoinUsesOneSeparator) {
    const struct {
        const char* text;
        Strings paths;
        const char* joined;
    } cases[] = {
        {"/a>>/b>", {"/a", "/b"}, "/a>/b"},
        {"", {}, ""},
        {">>>", {}, ""},
        {"/one", {"/one"}, "/one"},
        {">/x y>/x y", {"/x y", "/x y"}, "/x y>/x y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Formwell::FilesOf(c.text), c.paths) << c.text;
        EXPECT_EQ(Formwell::JoinedFiles(c.paths), c.joined) << c.text;
    }
}

struct Library {
    std::string name;
    Strings processors;
    // The expected library equals a read one when the name matches and the processors match in the
    // same order.
    bool operator==(const RemoteLibrary& other) const {
        return name == other.strName && processors == other.processors;
    }
};

// Reading keeps each library completed before a bad token, and a library cut short keeps the
// processors read so far. A 60-character name stops the read, while 49 characters pass. A negative
// processor count reads on as no processors. The NUL case builds its string with an explicit
// length of 20, so the NUL stays inside "Bl\0ur".
TEST(FormwellRemoteLibraries, ReadingKeepsWhatCameBeforeTheFirstBadToken) {
    const std::string sixty(60, 'n'), fortyNine(49, 'm');
    const struct {
        const char* what;
        std::string text;
        std::vector<Library> libraries;
    } cases[] = {
        {"the example", "2\nLibA 2\nBlur\nSharpen\nLibB 0\n", {{"LibA", {"Blur", "Sharpen"}}, {"LibB", {}}}},
        {"line breaks do not matter", "  2 LibA\t2 Blur Sharpen\n\nLibB 0", {{"LibA", {"Blur", "Sharpen"}}, {"LibB", {}}}},
        {"no libraries", "0\n", {}},
        {"empty file", "", {}},
        {"ends before the processors", "2\nLibA 3\nBlur\n", {{"LibA", {"Blur"}}}},
        {"ends before the second library", "2\nLibA 1\nBlur\n", {{"LibA", {"Blur"}}}},
        {"a name of 60 characters", "2\nLibA 2\n" + sixty + "\nSharpen\nLibB 0\n", {{"LibA", {}}}},
        {"a library name of 60 characters", "1\n" + sixty + " 1\nBlur\n", {}},
        {"a name of 49 characters", "1\n" + fortyNine + " 1\n" + fortyNine + "\n", {{fortyNine, {fortyNine}}}},
        {"a count that is no number", "2\nLibA x\nBlur\n", {{"LibA", {}}}},
        {"a count with trailing text", "1x\nLibA 0\n", {}},
        {"a first count that is no number", "two\nLibA 0\n", {}},
        {"a negative library count", "-3\nLibA 0\n", {}},
        {"a negative processor count", "2\nLibA -5\nLibB 1\nBlur\n", {{"LibA", {}}, {"LibB", {"Blur"}}}},
        {"a huge count", "99999999999999999999\nLibA 0\n", {{"LibA", {}}}},
        {"a NUL inside a name", std::string("2\nLibA 1\nBl\0ur\nLibB 0\n", 20), {{"LibA", {}}}},
    };
    for (const auto& c : cases) {
        const std::vector<RemoteLibrary> read = Formwell::RemoteLibrariesOfText(c.text);
        // The size is asserted first so that the loop below never indexes past the expected list.
        ASSERT_EQ(read.size(), c.libraries.size()) << c.what;
        for (size_t i = 0; i < read.size(); ++i) EXPECT_TRUE(c.libraries[i] == read[i]) << c.what << " " << i;
    }
}

TEST(FormwellRemoteLibraries, CountsAreCapped) {
    // The header asks for 50000 processors but only kMaxListCount + 5 names follow, and exactly
    // kMaxListCount of them are kept.
    std::string text = "1\nLib 50000\n";
    for (int i = 0; i < Formwell::kMaxListCount + 5; ++i) text += "p\n";
    const std::vector<RemoteLibrary> read = Formwell::RemoteLibrariesOfText(text);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].processors.size(), static_cast<size_t>(Formwell::kMaxListCount));
}

}  // namespace
