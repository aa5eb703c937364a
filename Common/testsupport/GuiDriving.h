// Driving real windows from tests: starting a program and waiting for it,
// synthesized keys (xdotool), screenshots (ImageMagick's import), and the
// input turn that keeps parallel test processes from typing into each
// other's windows.
//
// Needs an X display; the test command runs under a virtual one.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ZelTest {

// Synthesized keys go to whichever window has the focus, and a window that
// maps takes it: tests that show windows take turns across processes (ctest
// runs them in parallel). Held for the object's life.
class InputTurn {
public:
    InputTurn();
    ~InputTurn();
    InputTurn(const InputTurn&) = delete;
    InputTurn& operator=(const InputTurn&) = delete;

private:
    int m_fd;
};

// Starts argv[0] with argv[1..]; its standard output and error go to the
// files named, when given. -1 when it could not start.
pid_t StartProgram(const std::vector<std::string>& argv, const std::string& outputFile = std::string(),
                   const std::string& errorFile = std::string());
// The exit status when the program ends within ms milliseconds (-2 when a
// signal ended it), else -1 and it is left running.
int ExitStatusWithin(pid_t pid, int ms);
void KillProgram(pid_t pid);

bool HasDisplayAndXdotool();
// xdotool with args, bounded to 10 s; true when it succeeded.
bool Xdotool(const std::vector<std::string>& args);
// Waits for the visible window whose whole name is title to map and gives
// it the focus; false when it did not show.
bool FocusWindow(const std::string& title);
// Finds the visible window whose whole name is title (waiting for it to
// map), focuses it and sends keys, one xdotool key argument each. False when
// xdotool failed: most often before any key went (the window was replaced
// as it mapped), but keys that are not idempotent are better not resent
// while the program is still taking them.
bool SendKeysTo(const std::string& title, const std::vector<std::string>& keys);
// Runs pid's window named title through keys: sends them (again only when
// xdotool failed) and waits for the program to end. Its exit status, or -1
// when it did not end (it is then killed).
int AnswerWithKeys(pid_t pid, const std::string& title, const std::vector<std::string>& keys);
// The whole screen into a PNG file.
bool Screenshot(const std::string& pngFile);

}  // namespace ZelTest
