// Scripted dialogs for the processor libraries' tests: a dialog library whose
// boxes carry the real dialog names ("ListSelectorDialog", ...), record the
// controls each call sent and answer as the test scripted, without a window.
//
// Use() selects the library for the whole test process (the dialog client's
// in-process mode, chosen once per process) and returns its script. The
// script is shared by the test's thread and the dialog calls it makes; every
// access goes through its mutex (Push, Take, Records, Clear do).
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ScriptedDialogs {

// What the next box shows answers: its result (1 accepted) and the controls
// it writes back, as texts.
struct Answer {
    int result = 1;
    std::vector<std::pair<std::string, std::string>> outputs;
};

// One call of a box: its name, title, number and the exchange file's text as
// the caller wrote it.
struct Record {
    std::string dialog;
    std::string title;
    int number = 0;
    std::string text;
    // The text of the control named tag ("" when absent), entities decoded.
    std::string Control(const char* tag) const;
    bool Has(const char* tag) const;
};

class Script {
public:
    void Push(Answer answer);
    void Accept(std::vector<std::pair<std::string, std::string>> outputs) { Push(Answer{1, std::move(outputs)}); }
    void Cancel() { Push(Answer{0, {}}); }
    std::vector<Record> Records();
    void Clear();  // answers and records

    // Used by the boxes: the next answer (cancel when none is scripted).
    Answer Take(Record record);

private:
    std::mutex m_mutex;
    std::deque<Answer> m_answers;
    std::vector<Record> m_records;
};

// The script of the scripted dialog library, selected for this process on
// the first call. Throws Debug::ErrorReport when the library cannot be had.
Script& Use();

}  // namespace ScriptedDialogs
