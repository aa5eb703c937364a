// NSLogOutput: the trace sink of the editor. Every text goes to the system
// log with the format "%s" (and, like the Mac's log call, to standard error
// as well, where a terminal or a test sees it); error texts keep the base's
// standard error.
//
// Threads: any thread (syslog serialises its callers).
#pragma once

#include "Debug.h"

class NSLogOutput : public Debug::Output {
public:
    NSLogOutput();
    ~NSLogOutput() override;
    void PrintString(const char* text) override;
};

// The editor's own log lines (no "Trace -> " prefix), to the same log.
void NSLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
