// What the editor's window tests share: wx started once per test program
// (on the X display the tests run under), any wx assertion turned into a
// test failure, and waiting for the event loop to bring something about.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/image.h>
#include <wx/log.h>

#include "TamsoCanvas.h"
#include "TamsoFontMetrics.h"

extern char** environ;

namespace TamsoTest {

inline void FailOnAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                            const wxString& message) {
    ADD_FAILURE() << "wx assertion " << file << ":" << line << " " << function << ": " << condition << " "
                  << message;
}

class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        wxSetAssertHandler(FailOnAssertion);
        wxApp::SetInstance(new wxApp);
        static int argc = 1;
        static char name[] = "TamsoStudioTest";
        static char* argv[] = {name, nullptr};
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no X display";
        wxLog::SetActiveTarget(new wxLogStderr);
        wxInitAllImageHandlers();
        TamsoTableFontMetrics(m_metrics);
        TamsoFontMetrics::Install(&m_metrics);
    }
    void TearDown() override {
        TamsoFontMetrics::Install(nullptr);
        wxEntryCleanup();
    }

private:
    TamsoFontMetrics m_metrics;
};

// Runs pending events until condition holds (true) or ms have passed.
template <typename Condition>
bool PumpUntil(Condition condition, long ms = 10000) {
    const auto start = std::chrono::steady_clock::now();
    while (!condition()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms)) return false;
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline void Pump(long ms) {
    PumpUntil([] { return false; }, ms);
}

// Runs a program (an argument vector, looked up in PATH) and waits for it
// while events keep running; its exit status, or -1.
inline int RunCommand(const std::vector<std::string>& words, long ms = 10000) {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (!PumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, ms)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace TamsoTest

// One per test program: every window test program includes this once.
static ::testing::Environment* const g_tamsoWxEnvironment =
    ::testing::AddGlobalTestEnvironment(new TamsoTest::WxEnvironment);
