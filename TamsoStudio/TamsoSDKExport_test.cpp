/*
 * Tests the framework-link export. The first test exports twice, showing that an existing link is
 * replaced and that files are reached through it. The second shows that a real folder in the way
 * gives eNoLink and is left untouched, and that a file in Library's place gives eNoFolder.
 * LinkTarget reads a link's target and is empty when the path is not a link.
 */
#include "TamsoSDKExport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "TemporaryHome.h"

namespace {

std::string LinkTarget(const std::string& path) {
    char target[PATH_MAX];
    // readlink adds no terminator, so the returned length n builds the string; one byte is left
    // spare.
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    return n < 0 ? std::string() : std::string(target, std::size_t(n));
}

}  // namespace

TEST(TamsoSDKExport, MakesTheFolderAndReplacesItsOwnLink) {
    ZelTest::TemporaryFolder application("tamso-sdk-app");
    ASSERT_TRUE(TamsoMakeFolders(application.Path() + "/Frameworks/libZelCore.framework"));
    ZelTest::WriteFile(application.Path() + "/Frameworks/libZelCore.framework/Header.h", "kept");
    {
        ZelTest::TemporaryHome home("tamso-sdk");
        const std::string link = home.Path() + "/Library/Frameworks/libZelCore.framework";
        // This target does not exist, and the link is made anyway.
        EXPECT_EQ(TamsoExportSDK(home.Path(), "/first/Contents/Frameworks"), TamsoSDKExportResult::eDone);
        EXPECT_EQ(LinkTarget(link), "/first/Contents/Frameworks/libZelCore.framework");
        // The second export replaces the first link.
        EXPECT_EQ(TamsoExportSDK(home.Path(), application.Path() + "/Frameworks"), TamsoSDKExportResult::eDone);
        EXPECT_EQ(LinkTarget(link), application.Path() + "/Frameworks/libZelCore.framework");
        // Reading through the link reaches the application's real file.
        EXPECT_EQ(ZelTest::ReadFile(link + "/Header.h"), "kept");
    }
    // Removing the home folder removed the link, not what it points at.
    EXPECT_EQ(ZelTest::ReadFile(application.Path() + "/Frameworks/libZelCore.framework/Header.h"), "kept");
}

TEST(TamsoSDKExport, KeepsARealFolderOrFileAndReportsFailure) {
    ZelTest::TemporaryHome home("tamso-sdk");
    const std::string frameworks = home.Path() + "/Library/Frameworks";
    ASSERT_TRUE(TamsoMakeFolders(frameworks + "/libZelCore.framework"));
    ZelTest::WriteFile(frameworks + "/libZelCore.framework/mine", "keep me");
    // The existing folder is not a link, so it is not unlinked and the export fails.
    EXPECT_EQ(TamsoExportSDK(home.Path(), "/app/Contents/Frameworks"), TamsoSDKExportResult::eNoLink);
    EXPECT_EQ(ZelTest::ReadFile(frameworks + "/libZelCore.framework/mine"), "keep me");

    ZelTest::TemporaryHome other("tamso-sdk");
    ZelTest::WriteFile(other.Path() + "/Library", "a file where the folder goes");
    // mkdir of Library/Frameworks under a file fails with an error other than EEXIST, so
    // TamsoMakeFolders returns false.
    EXPECT_EQ(TamsoExportSDK(other.Path(), "/app/Contents/Frameworks"), TamsoSDKExportResult::eNoFolder);
}
