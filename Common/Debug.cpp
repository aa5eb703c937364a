/*
 * Implements the Debug reporting channel. Each report is formatted into a buffer of its own call,
 * given its kind prefix by WriteLine, and passed under one recursive lock to the current Output
 * sink, which keeps the text as the last message. Three atomic switches act on this path: the
 * output switch stops the sink writes made by PrintFormatString, the trace switch stops only
 * Trace, and the GUI switch decides whether messages, errors and asserts also open a blocking box.
 * Printf and ErrorPrintf skip the prefix, the output switch and the last message, and write
 * straight to the sink.
 */
#include "Debug.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "NixMessageBox.h"

// Every text of the trace channel is cut at 4999 characters on purpose.
#pragma GCC diagnostic ignored "-Wformat-truncation"

namespace Debug {

namespace {

// Atomic so any thread may flip it. It is checked only in VPrintFormatString, so every prefixed
// line is gated but Printf and ErrorPrintf are not.
std::atomic<bool> bEnableOutput{true};
// Read only by the two Trace overloads; Warn, Error, Assert and ShowMessage ignore it.
std::atomic<bool> g_bEnableTrace{true};
// Decides the box of ShowMessage, Error and Assert only; ErrorReport::PopMessage and
// MessageBoxAskYesNo show their box regardless.
std::atomic<bool> m_bShowErrorGUI{true};

// One lock for the sink pointer, the writes through it and szLastMessage:
// many threads trace at once and their lines must not interleave.
std::recursive_mutex& SinkLock() {
    // Recursive because the same thread locks it twice: WriteLine holds it while PrintFormatString
    // locks it again, and a thread holding HoldOutput must still be able to trace.
    static std::recursive_mutex lock;
    return lock;
}

// Written only by VPrintFormatString under SinkLock and read only by GetLastMessage under it.
char szLastMessage[kTextSize] = "";

Output& StdioOutput() {
    // A function-local static is built on first use, so tracing from other static constructors
    // finds it ready.
    static Output g_StdioOutput;
    return g_StdioOutput;
}

// Not owned here; the installer must keep the sink alive until it is replaced.
Output* g_pOutput = nullptr;  // null means the standard output sink

Output& CurrentOutput() {
    return g_pOutput ? *g_pOutput : StdioOutput();
}

// Formats into a per-call buffer, cut at kTextSize - 1 characters.
void FormatInto(char* buffer, size_t size, const char* format, va_list args) {
    // Leaves a valid empty string even if vsnprintf writes nothing.
    buffer[0] = '\0';
    vsnprintf(buffer, size, format, args);
}

// A line of the trace channel, cut at kTextSize - 1 characters like every
// text: a cut line still ends its line, so the next is not glued to it.
void WriteLine(const char* lineFormat, ...) {
    char line[kTextSize];
    va_list args;
    va_start(args, lineFormat);
    FormatInto(line, sizeof line, lineFormat, args);
    va_end(args);
    const size_t length = strlen(line);
    // A line of exactly 4999 characters is taken as cut, and its last character becomes the
    // newline. Example: a 6000-character trace is cut to 4999, "Trace -> " plus it is cut again to
    // 4999, and the result is 4998 characters and '\n'.
    if (length == sizeof line - 1) line[length - 1] = '\n';
    std::lock_guard<std::recursive_mutex> guard(SinkLock());
    // Passed as "%s" so a '%' inside the traced text is not read as a format directive a second
    // time.
    CurrentOutput().PrintFormatString("%s", line);
}

}  // namespace

Output::Output() { m_szBuffer[0] = '\0'; }
Output::~Output() = default;

void Output::PrintString(const char* text) {
    fputs(text, stdout);
    fflush(stdout);
}

void Output::PrintErrorString(const char* text) {
    fputs(text, stderr);
    fflush(stderr);
}

void Output::PrintFormatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VPrintFormatString(format, args);
    va_end(args);
}

void Output::VPrintFormatString(const char* format, va_list args) {
    if (!bEnableOutput) return;
    char buffer[kTextSize];
    FormatInto(buffer, sizeof buffer, format, args);
    // Formatting ran before the lock, so only the write and the copy are serialised.
    std::lock_guard<std::recursive_mutex> guard(SinkLock());
    PrintString(buffer);
    // The whole buffer is copied; the terminator lies inside it, so the copy reads as the same
    // string.
    memcpy(szLastMessage, buffer, sizeof szLastMessage);
}

void NullOutput::PrintString(const char*) {}

// Mode "wt" truncates any file left by an earlier run; the name is relative to the current
// directory at construction.
FileOutput::FileOutput() : m_pFile(fopen("DebugOutput.txt", "wt")) {
    if (!m_pFile) fputs("Debug::FileOutput cannot open DebugOutput.txt; trace output is discarded\n", stderr);
}

FileOutput::~FileOutput() {
    if (m_pFile) fclose(m_pFile);
}

void FileOutput::PrintString(const char* text) {
    if (!m_pFile) return;
    fputs(text, m_pFile);
    fflush(m_pFile);
}

ErrorReport::ErrorReport(const char* message, const char* file, int line) : m_nCode(0) {
    m_szScratch[0] = '\0';
    // A null message or file prints as empty, never as a crash.
    snprintf(m_szText, sizeof m_szText, "[%s][File-%s][Line-%d]", message ? message : "", file ? file : "", line);
}

ErrorReport::ErrorReport(int code, const char* format, ...) : m_nCode(code) {
    m_szScratch[0] = '\0';
    va_list args;
    va_start(args, format);
    // This form holds only the formatted text, without the file and line wrapper.
    FormatInto(m_szText, sizeof m_szText, format, args);
    va_end(args);
}

ErrorReport::ErrorReport(const char* file, int line, const char* format, ...) : m_nCode(0) {
    va_list args;
    va_start(args, format);
    // The formatted text is built in scratch first, so it can be wrapped in the same bracketed
    // form as the first constructor.
    FormatInto(m_szScratch, sizeof m_szScratch, format, args);
    va_end(args);
    snprintf(m_szText, sizeof m_szText, "[%s][File-%s][Line-%d]", m_szScratch, file ? file : "", line);
}

// Goes through WriteLine, so the output switch hides it but the trace switch does not.
void ErrorReport::Print() const { WriteLine("ErrorReport -> %s\n", m_szText); }

void ErrorReport::PopMessage() const { NixMessageBox::ShowMessage(m_szText, "MessageBox"); }

// Holds the lock for the object's whole life; the recursive mutex must be unlocked by the thread
// that locked it, so the object must die on its creating thread.
HoldOutput::HoldOutput() { SinkLock().lock(); }
HoldOutput::~HoldOutput() { SinkLock().unlock(); }

void SetOutput(Output* output) {
    std::lock_guard<std::recursive_mutex> guard(SinkLock());
    g_pOutput = output;
}

Output* GetOutput() {
    std::lock_guard<std::recursive_mutex> guard(SinkLock());
    // Never null: with no installed sink the standard output sink's address is returned.
    return &CurrentOutput();
}

void EnableOutput() { bEnableOutput = true; }
void DisableOutput() { bEnableOutput = false; }
bool IsOutputEnabled() { return bEnableOutput; }
void EnableTrace(bool enable) { g_bEnableTrace = enable; }
bool IsTraceEnabled() { return g_bEnableTrace; }
void SetShowGuiOnError(bool show) { m_bShowErrorGUI = show; }
bool GetShowGuiOnError() { return m_bShowErrorGUI; }

std::string GetLastMessage() {
    std::lock_guard<std::recursive_mutex> guard(SinkLock());
    return szLastMessage;
}

// Declares the buffer in the calling function's scope and reads that function's variadic
// arguments, so it works only in a variadic function whose last named parameter is the format.
#define ZEL_FORMAT_ARGS(buffer, format)            \
    char buffer[kTextSize];                        \
    do {                                           \
        va_list args;                              \
        va_start(args, format);                    \
        FormatInto(buffer, sizeof buffer, format, args); \
        va_end(args);                              \
    } while (0)

void Trace(const char* format, ...) {
    if (!g_bEnableTrace) return;
    ZEL_FORMAT_ARGS(text, format);
    // Cut twice: the text at 4999, then the prefixed line at 4999.
    WriteLine("Trace -> %s\n", text);
}

void Trace(const char* file, int line, const char* format, ...) {
    if (!g_bEnableTrace) return;
    ZEL_FORMAT_ARGS(text, format);
    WriteLine("Trace(%s,%d) -> %s\n", file ? file : "", line, text);
}

void Warn(bool condition, const char* format, ...) {
    if (!condition) return;
    ZEL_FORMAT_ARGS(text, format);
    WriteLine("Warn -> %s\n", text);
}

void ShowMessage(const char* format, ...) {
    ZEL_FORMAT_ARGS(text, format);
    WriteLine("Message -> %s\n", text);
    // The box is shown even when output is disabled, and it blocks until closed.
    if (m_bShowErrorGUI) NixMessageBox::ShowMessage(text, "MessageBox");
}

void Error(const char* format, ...) {
    ZEL_FORMAT_ARGS(text, format);
    WriteLine("Error -> %s\n", text);
    if (m_bShowErrorGUI) NixMessageBox::ShowMessage(text, "MessageBox");
}

void Assert(bool failed, const char* format, ...) {
    if (!failed) return;
    ZEL_FORMAT_ARGS(text, format);
    WriteLine("Assert -> %s\n", text);
    if (m_bShowErrorGUI) NixMessageBox::ShowMessage(text, "MessageBox");
}

void Printf(const char* format, ...) {
    ZEL_FORMAT_ARGS(text, format);
    std::lock_guard<std::recursive_mutex> guard(SinkLock());
    // No prefix, no newline added, and no last message; the output switch does not apply.
    CurrentOutput().PrintString(text);
}

void ErrorPrintf(const char* format, ...) {
    ZEL_FORMAT_ARGS(text, format);
    std::lock_guard<std::recursive_mutex> guard(SinkLock());
    CurrentOutput().PrintErrorString(text);
}

bool MessageBoxAskYesNo(const char* format, ...) {
    // Its own 1024-byte buffer, so the question is cut at 1023 characters, and it never reaches
    // the trace.
    char text[1024];
    va_list args;
    va_start(args, format);
    FormatInto(text, sizeof text, format, args);
    va_end(args);
    return NixMessageBox::AskYesNo(text, "MessageBox");
}

#undef ZEL_FORMAT_ARGS

std::string Escaped(const char* text) {
    std::string out;
    if (!text) return out;
    // No line holds more, and a huge text must not cost four times its size.
    constexpr size_t kLimit = kTextSize - 1;
    for (const char* c = text; *c; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        // Bytes of 0x80 and above count as plain, so UTF-8 passes unchanged.
        const bool plain = byte >= 0x20 && byte != 0x7f;
        const bool shortEscape = byte == '\n' || byte == '\r' || byte == '\t';
        // Each character's full cost is checked before it is added. Example: for a megabyte of
        // 0x01, 1249 escapes give 4996 characters; the next would reach 5000, above 4999, so the
        // loop stops.
        if (out.size() + (plain ? 1 : shortEscape ? 2 : 4) > kLimit) break;  // an escape is never cut in two
        if (plain) {
            out += *c;
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else {
            static const char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

template <typename T>
void CheckUpperBoundRange(T upperBound, T valueToCheck, const char* where) {
    if (valueToCheck > upperBound) {
        // Both values are cast to int for %d.
        Trace("Range Check fail valueToCheck(%d) > upperBound(%d) at %s", static_cast<int>(valueToCheck),
              static_cast<int>(upperBound), where ? where : "");
        throw -1;
    }
}

// The template body lives only here, so other translation units can use only this unsigned int
// instantiation.
template void CheckUpperBoundRange<unsigned int>(unsigned int, unsigned int, const char*);

}  // namespace Debug
