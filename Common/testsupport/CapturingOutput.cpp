/*
 * The sink appends standard and error text to two strings under one mutex, and its readers return
 * copies taken under that lock. The guard's constructor saves the Debug output, message-box, trace
 * and output switches before replacing them, and its destructor puts each one back.
 */
#include "CapturingOutput.h"

namespace ZelTest {

void CapturingOutput::PrintString(const char* text) {
    std::lock_guard<std::mutex> g(m_lock);
    m_text += text;
}

void CapturingOutput::PrintErrorString(const char* text) {
    std::lock_guard<std::mutex> g(m_lock);
    m_errorText += text;
}

std::string CapturingOutput::Text() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_text;
}

std::string CapturingOutput::ErrorText() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_errorText;
}

void CapturingOutput::Clear() {
    std::lock_guard<std::mutex> g(m_lock);
    m_text.clear();
    m_errorText.clear();
}

// The previous settings are read in the initializer list, before the body changes them.
CaptureTrace::CaptureTrace()
    : m_pPrevious(Debug::GetOutput()),
      m_bShowGui(Debug::GetShowGuiOnError()),
      m_bTrace(Debug::IsTraceEnabled()),
      m_bOutput(Debug::IsOutputEnabled()) {
    Debug::SetOutput(&m_output);
    Debug::SetShowGuiOnError(false);
    Debug::EnableTrace(true);
    Debug::EnableOutput();
}

CaptureTrace::~CaptureTrace() {
    Debug::SetOutput(m_pPrevious);
    Debug::SetShowGuiOnError(m_bShowGui);
    Debug::EnableTrace(m_bTrace);
    // The output switch has no setter taking a flag, so the saved state picks which of the two
    // calls to make.
    if (m_bOutput) Debug::EnableOutput(); else Debug::DisableOutput();
}

}  // namespace ZelTest
