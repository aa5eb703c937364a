// Debug: the one channel through which every part of the system reports.
//
// Trace, warning, message and error lines go to a replaceable sink (a
// Debug::Output, standard output by default). Messages, errors and failed
// asserts may also show a message box (NixMessageBox), which blocks the
// calling thread until the user closes it.
//
// Threads: every function here may be called from any thread. Each call
// formats into its own buffer; writes to the sink and to the last-message
// text are serialised by one process-wide lock, so lines never interleave.
#pragma once

#include <cstdarg>
#include <string>

namespace Debug {

constexpr int kTextSize = 5000;  // every text is cut at kTextSize - 1 characters

// A sink of trace and error text. Sinks are owned by whoever installs them.
class Output {
public:
    Output();
    virtual ~Output();
    virtual void PrintString(const char* text);       // standard output, unchanged
    virtual void PrintErrorString(const char* text);  // standard error, unchanged
    // When output is enabled: format (cut at 4999 characters), pass the text
    // to PrintString and keep it as the last message.
    void PrintFormatString(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void VPrintFormatString(const char* format, va_list args);

private:
    char m_szBuffer[kTextSize];  // kept for layout; formatting uses per-call buffers
};

// Discards every text.
class NullOutput : public Output {
public:
    void PrintString(const char* text) override;
};

// Writes to "DebugOutput.txt" in the current directory, truncated at
// construction, flushed after every text. When the file cannot be opened it
// says so on standard error once and discards.
class FileOutput : public Output {
public:
    FileOutput();
    ~FileOutput() override;
    void PrintString(const char* text) override;
    bool IsOpen() const { return m_pFile != nullptr; }

private:
    FILE* m_pFile;
};

// The exception for fatal set-up errors, thrown by value.
class ErrorReport {
public:
    ErrorReport(const char* message, const char* file, int line);
    ErrorReport(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    ErrorReport(const char* file, int line, const char* format, ...) __attribute__((format(printf, 4, 5)));
    virtual ~ErrorReport() = default;

    int Code() const { return m_nCode; }
    const char* Text() const { return m_szText; }
    void Print() const;       // "ErrorReport -> %s\n" through the current sink
    void PopMessage() const;  // message box with the text

private:
    char m_szText[kTextSize];
    char m_szScratch[kTextSize];
    int m_nCode;
};

// While it lives no other thread writes to the sink: their lines wait,
// this thread's own go out. Every other thread's trace call waits for it,
// so hold it for moments only, never around work of unknown length such as
// a decode.
class HoldOutput {
public:
    HoldOutput();
    ~HoldOutput();
    HoldOutput(const HoldOutput&) = delete;
    HoldOutput& operator=(const HoldOutput&) = delete;
};

void SetOutput(Output* output);  // null restores standard output
Output* GetOutput();
void EnableOutput();
void DisableOutput();
bool IsOutputEnabled();
void EnableTrace(bool enable);
bool IsTraceEnabled();
void SetShowGuiOnError(bool show);
bool GetShowGuiOnError();
std::string GetLastMessage();

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Warn(bool condition, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ShowMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Assert(bool failed, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ErrorPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool MessageBoxAskYesNo(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text that came from a peer or a file name, made fit for a trace line: a
// control character is shown escaped ("\n", "\r", "\t", else "\xNN"), so
// the text cannot end the line and start one that reads as the system's own.
// Every other byte, UTF-8 included, is kept. The result holds at most
// kTextSize - 1 characters, as a line does, and no escape cut in two.
std::string Escaped(const char* text);
inline std::string Escaped(const std::string& text) { return Escaped(text.c_str()); }

// Traces and throws the int -1 when valueToCheck > upperBound. Callers pass
// size - 1 as the bound.
template <typename T>
void CheckUpperBoundRange(T upperBound, T valueToCheck, const char* where);

extern template void CheckUpperBoundRange<unsigned int>(unsigned int, unsigned int, const char*);

}  // namespace Debug
