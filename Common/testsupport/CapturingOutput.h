// A Debug::Output that keeps everything written to it, for tests.
// Install it with the CaptureTrace guard; it restores the previous sink and
// the trace switches when the guard goes away.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "Debug.h"

namespace ZelTest {

// How often part occurs in text (a trace line a test expects once, twice...).
inline size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// How many lines of text begin with start (a line a peer's text must not forge).
inline size_t LinesBeginningWith(const std::string& text, const std::string& start) {
    size_t n = 0;
    for (size_t at = 0; at < text.size();) {
        if (text.compare(at, start.size(), start) == 0) ++n;
        const size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return n;
}

class CapturingOutput : public Debug::Output {
public:
    void PrintString(const char* text) override;
    void PrintErrorString(const char* text) override;
    std::string Text() const;       // everything through PrintString
    std::string ErrorText() const;  // everything through PrintErrorString
    bool Contains(const std::string& part) const { return Text().find(part) != std::string::npos; }
    void Clear();

private:
    mutable std::mutex m_lock;
    std::string m_text;
    std::string m_errorText;
};

// Installs a CapturingOutput, turns message boxes off (tests never show a
// window unless they ask), and restores everything on destruction.
class CaptureTrace {
public:
    CaptureTrace();
    ~CaptureTrace();
    CapturingOutput& Output() { return m_output; }
    std::string Text() const { return m_output.Text(); }
    bool Contains(const std::string& part) const { return m_output.Contains(part); }
    void Clear() { m_output.Clear(); }

private:
    CapturingOutput m_output;
    Debug::Output* m_pPrevious;
    bool m_bShowGui;
    bool m_bTrace;
    bool m_bOutput;
};

}  // namespace ZelTest
