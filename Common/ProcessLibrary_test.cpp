// zel-test-labels: threads
#include "ProcessLibrary.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.h"
#include "TemporaryHome.h"

namespace {

using ProcessLibrary::RunAndWait;
using ProcessLibrary::RunResult;

// Records what the waiting thread did, in order.
class RecordingHook : public ProcessLibrary::WaitHook {
public:
    void WaitBegins(pid_t started) override {
        steps.push_back("begins");
        program = started;
    }
    void WhileWaiting() override {
        ++polls;
        steps.push_back("poll");
        if (onPoll) onPoll(polls);
    }
    void WaitEnds() override { steps.push_back("ends"); }

    std::vector<std::string> steps;
    pid_t program = 0;
    int polls = 0;
    std::function<void(int)> onPoll;
};

// A shell that ends with status once the file exists.
std::vector<std::string> WaitForFile(const std::string& file, int status, const std::string& first = "true") {
    return {"/bin/sh", "-c", first + "; while [ ! -e \"$1\" ]; do sleep 0.01; done; exit " + std::to_string(status),
            "sh", file};
}

class HookedWait : public ::testing::Test {
protected:
    void SetUp() override { ProcessLibrary::SetWaitHook(&hook); }
    void TearDown() override { ProcessLibrary::SetWaitHook(nullptr); }

    RecordingHook hook;
    ZelTest::TemporaryFolder folder{"process-library"};
};

TEST_F(HookedWait, TheHookRunsWhileTheChildRunsAndTheResultIsUnchanged) {
    // The child cannot end before the third poll has made its file.
    const std::string go = folder.File("go");
    hook.onPoll = [&](int n) {
        if (n == 3) ZelTest::WriteFile(go, "");
    };
    const RunResult r = RunAndWait(WaitForFile(go, 3, "echo $$ > \"$1.pid\""));
    // The hook is told which program it waits for.
    EXPECT_EQ(ZelTest::ReadFile(go + ".pid"), std::to_string(hook.program) + "\n");
    EXPECT_TRUE(r.bStarted);
    EXPECT_TRUE(r.bExited);
    EXPECT_EQ(r.nExitStatus, 3);
    ASSERT_GE(hook.polls, 3);
    EXPECT_EQ(hook.steps.front(), "begins");
    EXPECT_EQ(hook.steps.back(), "ends");
    EXPECT_EQ(std::count(hook.steps.begin(), hook.steps.end(), "begins"), 1);
    EXPECT_EQ(std::count(hook.steps.begin(), hook.steps.end(), "ends"), 1);
}

TEST_F(HookedWait, OutcomesAreTheSameWithAndWithoutTheHook) {
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        bool started, exited;
        int status, signal;
    };
    const Case cases[] = {
        {"exit", {"/bin/sh", "-c", "sleep 0.05; exit 7"}, true, true, 7, 0},
        {"signal", {"/bin/sh", "-c", "kill -TERM $$"}, true, false, -1, 15},
        {"missing", {folder.File("no-such-program")}, false, false, -1, 0},
        {"empty", {""}, false, false, -1, 0},
    };
    for (const Case& c : cases) {
        for (bool hooked : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (hooked ? " hooked" : " blocking"));
            ProcessLibrary::SetWaitHook(hooked ? &hook : nullptr);
            hook.steps.clear();
            const RunResult r = RunAndWait(c.argv);
            EXPECT_EQ(r.bStarted, c.started);
            EXPECT_EQ(r.bExited, c.exited);
            EXPECT_EQ(r.nExitStatus, c.status);
            EXPECT_EQ(r.nSignal, c.signal);
            // Only a started program is waited for, and only a hooked wait is bracketed.
            if (hooked && c.started) {
                ASSERT_FALSE(hook.steps.empty());
                EXPECT_EQ(hook.steps.front(), "begins");
                EXPECT_EQ(hook.steps.back(), "ends");
            } else {
                EXPECT_TRUE(hook.steps.empty());
            }
        }
    }
}

TEST_F(HookedWait, AnotherThreadBlocksWithoutTheHook) {
    const std::string go = folder.File("go");
    RunResult r;
    std::thread other([&] { r = RunAndWait(WaitForFile(go, 4, "touch \"$1.started\"")); });
    // The other thread's child runs; only then may it end.
    const std::string marker = go + ".started";
    EXPECT_TRUE(ZelTest::Eventually([&] { return access(marker.c_str(), F_OK) == 0; }));
    ZelTest::WriteFile(go, "");
    other.join();
    EXPECT_TRUE(r.bExited);
    EXPECT_EQ(r.nExitStatus, 4);
    EXPECT_TRUE(hook.steps.empty());
}

TEST_F(HookedWait, AWaitInsideTheHookBlocksAndTheHookIsNotReentered) {
    const std::string go = folder.File("go");
    RunResult inner;
    hook.onPoll = [&](int n) {
        if (n != 1) return;
        inner = RunAndWait({"/bin/sh", "-c", "sleep 0.05; exit 5"});
        ZelTest::WriteFile(go, "");
    };
    const RunResult outer = RunAndWait(WaitForFile(go, 6));
    EXPECT_EQ(inner.nExitStatus, 5);
    EXPECT_EQ(outer.nExitStatus, 6);
    EXPECT_EQ(std::count(hook.steps.begin(), hook.steps.end(), "begins"), 1);
    EXPECT_EQ(std::count(hook.steps.begin(), hook.steps.end(), "ends"), 1);
    // The hook keeps working for the next wait.
    hook.steps.clear();
    EXPECT_EQ(RunAndWait({"/bin/sh", "-c", "sleep 0.05; exit 8"}).nExitStatus, 8);
    EXPECT_EQ(hook.steps.front(), "begins");
}

TEST_F(HookedWait, AHookThatThrowsIsLeftAndTheWaitEndsAsBefore) {
    const std::string go = folder.File("go");
    hook.onPoll = [&](int) {
        // The child may end only once the hook has failed.
        ZelTest::WriteFile(go, "");
        throw 1;
    };
    const RunResult r = RunAndWait(WaitForFile(go, 9));
    EXPECT_TRUE(r.bExited);
    EXPECT_EQ(r.nExitStatus, 9);
    EXPECT_EQ(hook.polls, 1);
    EXPECT_EQ(hook.steps.back(), "ends");
}

// An entry given for the child replaces an inherited one of its name: the
// child is started with the one given only (getenv takes the first of two).
TEST(ChildEnvironment, AGivenEntryReplacesTheInheritedOne) {
    setenv("ZEL_PROCESS_TEST_VALUE", "inherited", 1);
    auto startedWith = [](const char* entry) {
        return RunAndWait({"/usr/bin/grep", "-zqx", entry, "/proc/self/environ"}, {"ZEL_PROCESS_TEST_VALUE=given"})
                   .nExitStatus == 0;
    };
    EXPECT_TRUE(startedWith("ZEL_PROCESS_TEST_VALUE=given"));
    EXPECT_FALSE(startedWith("ZEL_PROCESS_TEST_VALUE=inherited"));
    unsetenv("ZEL_PROCESS_TEST_VALUE");
    // Only the child's: the caller's environment is as it was.
    EXPECT_EQ(getenv("ZEL_PROCESS_TEST_VALUE"), nullptr);
}

}  // namespace

// A started program writes into the descriptor given, sees none of the
// caller's others, and is the caller's to wait for; one that cannot start
// says why.
TEST(StartedProgram, WritesToItsOutputAndHoldsNoneOfTheCallersDescriptors) {
    int out[2], kept[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(kept), 0);  // inheritable, as most are
    int error = 0;
    const int pid = ProcessLibrary::Start(
        {"/bin/sh", "-c", "printf started; for fd in /proc/self/fd/*; do printf ' %s' \"${fd##*/}\"; done"}, out[1],
        error);
    close(out[1]);
    ASSERT_GT(pid, 0) << error;
    std::string written;
    char block[256];
    for (ssize_t got; (got = read(out[0], block, sizeof block)) > 0;) written.append(block, std::size_t(got));
    close(out[0]);
    int status = -1;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(written.rfind("started", 0), 0u) << written;
    for (int fd : {kept[0], kept[1]})
        EXPECT_EQ((written + " ").find(" " + std::to_string(fd) + " "), std::string::npos) << written;
    close(kept[0]);
    close(kept[1]);

    EXPECT_EQ(ProcessLibrary::Start({"/nonexistent/program"}, STDOUT_FILENO, error), -1);
    EXPECT_EQ(error, ENOENT);
}

// A started program leads a process group of its own: one signal to the
// group ends it and whatever it started, which holds its output open.
TEST(StartedProgram, LeadsAProcessGroupOfItsOwn) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    int error = 0;
    const int pid = ProcessLibrary::Start({"/bin/sh", "-c", "sleep 30 & echo $!; wait"}, out[1], error);
    close(out[1]);
    ASSERT_GT(pid, 0) << error;
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    const pid_t started = static_cast<pid_t>(std::atoi(line.c_str()));
    ASSERT_GT(started, 0) << line;
    EXPECT_EQ(getpgid(pid), pid);
    EXPECT_EQ(getpgid(started), pid);
    const bool inItsGroup = getpgid(pid) == pid;
    if (inItsGroup) {
        EXPECT_EQ(kill(-pid, SIGKILL), 0);
    } else {  // not the caller's group to signal
        kill(started, SIGKILL);
        kill(pid, SIGKILL);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    pollfd end{out[0], POLLIN, 0};
    EXPECT_EQ(poll(&end, 1, 2000), 1) << "what it started still holds its output";
    EXPECT_EQ(read(out[0], &c, 1), 0);
    close(out[0]);
}
