// What the editor's window tests share: a private X server per test
// program (so synthesized input and screenshots never meet another test's
// windows; children inherit its DISPLAY), wx started on it once, any wx
// assertion turned into a test failure, and waiting for the event loop.
//
// A test program that defines TAMSO_TEST_WINDOW_MANAGER as 1 before
// including this gets openbox on its server, as a user has: titles are
// cut, windows are placed and decorated, and a window moved over another
// leaves damage that only a repaint mends.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/image.h>
#include <wx/gdicmn.h>
#include <wx/log.h>

#include "Executable.h"
#include "GuiDriving.h"
#include "PrivateXServer.h"
#include "TamsoCanvas.h"
#include "TamsoFontMetrics.h"

extern char** environ;

#ifndef TAMSO_TEST_WINDOW_MANAGER
#define TAMSO_TEST_WINDOW_MANAGER 0
#endif

namespace TamsoTest {

// A number as a word of a command line (xdotool's coordinates).
inline std::string Text(int v) { return std::to_string(v); }

inline void FailOnAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                            const wxString& message) {
    ADD_FAILURE() << "wx assertion " << file << ":" << line << " " << function << ": " << condition << " "
                  << message;
}

using ZelTest::PrivateXServer;

class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ZelTest::RequireForEveryTest(m_server.Start(), "Xvfb did not start");
#if TAMSO_TEST_WINDOW_MANAGER
        ZelTest::RequireForEveryTest(m_server.StartWindowManager(), "openbox did not start");
#endif
        wxSetAssertHandler(FailOnAssertion);
        wxApp::SetInstance(new wxApp);
        static int argc = 1;
        static char name[] = "TamsoStudioTest";
        static char* argv[] = {name, nullptr};
        ZelTest::RequireForEveryTest(wxEntryStart(argc, argv), "no X display");
        wxLog::SetActiveTarget(new wxLogStderr);
        wxInitAllImageHandlers();
        TamsoFontMetrics::Install(&m_metrics);
    }
    void TearDown() override {
        TamsoFontMetrics::Install(nullptr);
        wxEntryCleanup();
    }

private:
    PrivateXServer m_server;
    TamsoFontMetrics m_metrics{TamsoArialSource()};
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

// Runs a program (an argument vector, looked up in PATH) while events keep
// running; what it wrote on standard output ("" when it failed).
inline std::string CommandOutput(const std::vector<std::string>& words, long ms = 10000) {
    int fds[2];
    if (pipe(fds) != 0) return std::string();
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string output;
    if (spawned == 0) {
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        int status = 0;
        bool ended = false;
        PumpUntil(
            [&] {
                char buffer[512];
                ssize_t n;
                while ((n = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, n);
                if (!ended) ended = waitpid(pid, &status, WNOHANG) == pid;
                return ended && n == 0;
            },
            ms);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) output.clear();
    }
    close(fds[0]);
    return output;
}

// The outer rectangle xdotool gives for the visible window whose name
// matches; empty when there is none.
inline wxRect WindowGeometry(const std::string& name) {
    const std::string text = CommandOutput(
        {"xdotool", "search", "--onlyvisible", "--limit", "1", "--name", name, "getwindowgeometry", "--shell"});
    auto value = [&](const char* key) {
        const std::size_t at = text.find(std::string("\n") + key + "=");
        return at == std::string::npos ? -1 : atoi(text.c_str() + at + strlen(key) + 2);
    };
    const int x = value("X"), y = value("Y"), width = value("WIDTH"), height = value("HEIGHT");
    return width > 0 && height > 0 ? wxRect(x, y, width, height) : wxRect();
}

// Starts a program (an argument vector) with its standard output and error
// appended to the log file, in the working folder given (else this one);
// its process id, or -1.
inline pid_t SpawnLogging(std::vector<std::string> words, const std::string& log,
                          const std::string& workingFolder = std::string()) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// xdotool words for a left-button drag between two screen points: press,
// twelve steps, release, with pauses GTK's drag and drop needs.
inline std::vector<std::string> DragWords(int fromX, int fromY, int toX, int toY) {
    std::vector<std::string> words = {"mousemove", std::to_string(fromX), std::to_string(fromY), "sleep", "0.2",
                                      "mousedown", "1"};
    for (int i = 1; i <= 12; ++i)
        words.insert(words.end(), {"sleep", "0.05", "mousemove", std::to_string(fromX + (toX - fromX) * i / 12),
                                   std::to_string(fromY + (toY - fromY) * i / 12)});
    words.insert(words.end(), {"sleep", "0.3", "mouseup", "1"});
    return words;
}

// A screenshot of the whole display, kept beside the test programs to
// look at; an empty image when it could not be taken. Tests of one program
// run at once in processes of their own and may take a shot of one name:
// each is taken under a name of its process and then renamed over the kept
// one, so none reads another's half-written file.
inline wxImage Screenshot(const std::string& name) {
    const std::string path = std::string(Executable::SelfPath()) + name;
    const std::string own = path + "." + std::to_string(::getpid()) + ".png";
    EXPECT_TRUE(ZelTest::Screenshot(own)) << own;
    wxImage image;
    EXPECT_TRUE(image.LoadFile(own, wxBITMAP_TYPE_PNG)) << own;
    if (std::rename(own.c_str(), path.c_str()) != 0) std::remove(own.c_str());
    return image;
}

}  // namespace TamsoTest

// One per test program: every window test program includes this once.
static ::testing::Environment* const g_tamsoWxEnvironment =
    ::testing::AddGlobalTestEnvironment(new TamsoTest::WxEnvironment);
