// The test command's leak suppressions (scripts/lsan.supp) pass over what
// the toolkit and fontconfig keep, and over nothing of ours: a program that
// starts the toolkit as the editor does and then leaves one deliberate leak
// behind (TamsoLeakFaults) is checked under the file and the options the
// test command gives, on a private X server. Only the AddressSanitizer
// build checks leaks; other builds skip.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>

#include "PrivateXServer.h"
#include "ProcessLibrary.h"
#include "TemporaryHome.h"

namespace {

#ifdef __SANITIZE_ADDRESS__
constexpr bool kChecksLeaks = true;
#else
constexpr bool kChecksLeaks = false;
#endif

class LeakReports : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ZelTest::RequireForEveryTest(Server().Start(), "Xvfb did not start"); }
    static ZelTest::PrivateXServer& Server() {
        static ZelTest::PrivateXServer server;
        return server;
    }

    void SetUp() override {
        if (!kChecksLeaks) GTEST_SKIP() << "only the AddressSanitizer build checks leaks";
    }

    // What the leak check said of TamsoLeakFaults <fault> run under the
    // suppression file, as the test command runs the editor ("" for
    // nothing): the report goes to a folder of its own, not to the run's.
    std::string ReportOf(const std::string& fault) {
        ZelTest::TemporaryFolder folder("zel-leak-report");
        const std::string reports = "log_path=" + folder.File("report");
        const ProcessLibrary::RunResult run = ProcessLibrary::RunAndWait(
            {ZEL_LEAK_FAULTS_PATH, fault},
            {"ASAN_OPTIONS=detect_leaks=1 " + reports, "UBSAN_OPTIONS=" + reports,
             "LSAN_OPTIONS=suppressions=" ZEL_LSAN_SUPPRESSIONS " print_suppressions=0", "NO_AT_BRIDGE=1"});
        EXPECT_TRUE(run.bExited) << fault << ": signal " << run.nSignal;
        EXPECT_NE(run.nExitStatus, 2) << fault << ": the program could not run";
        std::string report;
        if (DIR* dir = opendir(folder.Path().c_str())) {
            while (dirent* entry = readdir(dir))
                if (entry->d_name[0] != '.') report += ZelTest::ReadFile(folder.File(entry->d_name));
            closedir(dir);
        }
        return report;
    }
};

// Whether the report has a leak ("Direct leak of ..." or "Indirect leak
// of ..." with its allocation stack) that begins with the heading and names
// the frame. The outside libraries have no frame pointers, so a stack
// through them stops at their first frame: a leak made through GLib names
// g_malloc and not the function of ours that called it, and is told by
// its size.
bool HasLeak(const std::string& report, const std::string& heading, const std::string& frame) {
    for (std::size_t at = report.find(heading); at != std::string::npos; at = report.find(heading, at + 1)) {
        const std::size_t end = report.find("\n\n", at);
        if (report.substr(at, end == std::string::npos ? end : end - at).find(frame) != std::string::npos) return true;
    }
    return false;
}

TEST_F(LeakReports, NothingIsReportedOfAProgramThatLosesNothing) {
    EXPECT_EQ(ReportOf("none"), "");
}

TEST_F(LeakReports, EveryLeakOfOursIsReported) {
    struct Case {
        const char* fault;
        const char* heading;
        const char* frame;  // in the leak's stack
    } const cases[] = {
        {"strdup", "Direct leak of 41 byte(s) in 1 object(s)", "in g_malloc"},
        {"glib-block", "Direct leak of 8 byte(s) in 1 object(s)", "in g_malloc"},
        {"glib-block", "Indirect leak of 48 byte(s) in 1 object(s)", "in operator new"},
        {"glib-block", "Indirect leak of 48 byte(s) in 1 object(s)", "LoseAnObjectHeldByAGLibBlock"},
    };
    std::string fault, report;
    for (const Case& c : cases) {
        if (fault != c.fault) report = ReportOf(fault = c.fault);
        EXPECT_TRUE(HasLeak(report, c.heading, c.frame))
            << c.fault << ": no \"" << c.heading << "\" naming " << c.frame << ":\n" << report;
    }
}

}  // namespace
