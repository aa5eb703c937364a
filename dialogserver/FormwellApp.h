// FormwellApp: the dialog server. One run shows one named dialog box on
// behalf of another process and ends.
//
//   Formwell <dialog name> <number> <title> [ignored...]
//
// The box reads its inputs from the exchange file (the ConfigFile
// "DialogBoxesServer", section "/<name>/<number>", or "/<name>" for -1),
// writes its outputs back when accepted, and its result becomes the exit
// status (GLOBALExeResult): 1 accepted and written, else 0 (an answer that
// could not be written is said on standard error and in the trace). An
// unknown name or fewer than three arguments show nothing, leave the home
// folder alone and give 0.
//
// wx parses no argument of ours: main hands wx only the program name and
// keeps the arguments for OnInit, which does the whole run and returns false,
// so wx's event loop never starts. GUI thread only.
#pragma once

#include <wx/app.h>

#include <string>
#include <vector>

#include "DynamicLoadLibrary.h"

extern int GLOBALExeResult;

class FormwellApp : public wxApp {
public:
    // Always false: the one dialog is over when it returns.
    bool OnInit() override;

private:
    DynamicLoadLibrary::FactoryOfLoadableObject m_registry;
};

namespace Formwell {

// The program's arguments, kept by main for OnInit.
void KeepArguments(int argc, char** argv);
const std::vector<std::string>& Arguments();
// True once OnInit has run (wx started).
bool StartedWindowSystem();

// The whole run over args (args[0] the program): the shown box's result.
// Fills registry with LibraryStart.
int ShowNamedBox(const std::vector<std::string>& args, DynamicLoadLibrary::FactoryOfLoadableObject& registry);

}  // namespace Formwell
