/*
 * Test side of the scripted dialogs: reading controls out of a recorded exchange text, a
 * mutex-guarded queue of answers with a log of calls, and Use, which loads the scripted dialog
 * bundle once and finds its script by symbol. The boxes call Take, and the test calls Push,
 * Records and Clear.
 */
#include "ScriptedDialogs.h"

#include <dlfcn.h>

#include <memory>


#include "Debug.h"
#include "DialogBox.h"
#include "Executable.h"

namespace ScriptedDialogs {

namespace {

// &amp; is replaced last, so "&amp;lt;" becomes "&lt;" rather than "<". Searching again from at +
// 1 moves past each replacement.
std::string Decode(std::string text) {
    static const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& e : entities) {
        const std::string from = e.first;
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
            text.replace(at, from.size(), e.second);
    }
    return text;
}

}  // namespace

// A self-closing tag counts as present, even though Control returns "" for it.
bool Record::Has(const char* tag) const {
    const std::string open = std::string("<") + tag + ">";
    const std::string empty = std::string("<") + tag + "/>";
    return text.find(open) != std::string::npos || text.find(empty) != std::string::npos;
}

std::string Record::Control(const char* tag) const {
    const std::string open = std::string("<") + tag + ">";
    const std::string close = std::string("</") + tag + ">";
    const size_t from = text.find(open);
    if (from == std::string::npos) return std::string();
    const size_t start = from + open.size();
    const size_t end = text.find(close, start);
    if (end == std::string::npos) return std::string();
    return Decode(text.substr(start, end - start));
}

void Script::Push(Answer answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back(std::move(answer));
}

std::vector<Record> Script::Records() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

void Script::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.clear();
    m_records.clear();
}

Answer Script::Take(Record record) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.push_back(std::move(record));
    // The call is logged even when nothing is queued, and is then answered as cancelled (result
    // 0).
    if (m_answers.empty()) return Answer{0, {}};
    Answer answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer;
}

// The script pointer is cached only after a successful lookup; if the lookup throws, it stays null
// and the next call loads the bundle again.
Script& Use() {
    static Script* script = nullptr;
    if (script) return *script;
    const std::string path = std::string(Executable::SelfPath()) +
                             "../testmodules/ScriptedProcessorDialogs.bundle/Contents/MacOS/ScriptedProcessorDialogs";
    // The dialog library object is made first, so it is destroyed after the
    // selection that closes it.
    DialogBox::DialogBoxLibrary();
    static std::unique_ptr<DialogBox::UseDialogBoxLibrary> library;
    library = std::make_unique<DialogBox::UseDialogBoxLibrary>(path.c_str());
    using ScriptFunction = Script* (*)();
    // The script is found by the bundle's exported function name, searched in the default global
    // scope.
    auto get = reinterpret_cast<ScriptFunction>(dlsym(RTLD_DEFAULT, "ZelScriptedDialogsScript"));
    if (!get) throw Debug::ErrorReport("the scripted dialog library has no script", __FILE__, __LINE__);
    script = get();
    return *script;
}

}  // namespace ScriptedDialogs
