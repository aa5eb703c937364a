// A private X server for one test program: Xvfb on a free display number,
// made the process's DISPLAY (children inherit it), so synthesized input and
// screenshots never meet another test's windows. Optionally openbox on it,
// as a user has: titles are cut to the frame, windows are placed and
// decorated.
#pragma once

#include <sys/types.h>

namespace ZelTest {

class PrivateXServer {
public:
    PrivateXServer() = default;
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Xvfb at 1280x1024x24; false when it did not start.
    bool Start();
    // openbox on this server; true once it manages the screen.
    bool StartWindowManager();

private:
    bool StartWindowManagerOnce(bool tellWhy);

    pid_t m_pid = -1;
    pid_t m_wmPid = -1;
};

// For a test program's environment: a failure there would leave every test
// skipped and the program passing, so the program fails at once instead.
void RequireForEveryTest(bool ok, const char* what);

}  // namespace ZelTest
