/*
 * Runs the one box of a dialog-server run. main keeps the raw arguments, and OnInit marks wx as
 * started and passes them to ShowNamedBox. ShowNamedBox checks the count, fills the registry,
 * makes the named box and shows it against the exchange-file section for its name and number. The
 * box's result lands in GLOBALExeResult.
 */
#include "FormwellApp.h"

#include <memory>

#include "BoxRules.h"
#include "Debug.h"
#include "DialogBoxes.h"

// Stays 0 until OnInit stores ShowNamedBox's result here.
int GLOBALExeResult = 0;

namespace Formwell {

namespace {

std::vector<std::string>& KeptArguments() {
    static std::vector<std::string> s_args;
    return s_args;
}

bool s_bStarted = false;

}  // namespace

void KeepArguments(int argc, char** argv) {
    KeptArguments().assign(argv, argv + argc);
}

const std::vector<std::string>& Arguments() { return KeptArguments(); }

bool StartedWindowSystem() { return s_bStarted; }

int ShowNamedBox(const std::vector<std::string>& args, DynamicLoadLibrary::FactoryOfLoadableObject& registry) {
    // args[0] is the program, so name, number and title need four entries; with fewer nothing is
    // made or shown.
    if (args.size() < 4) {
        Debug::Trace("not enough argc");
        return 0;
    }
    const std::string& name = args[1];
    const int number = Atoi(args[2]);
    const std::string& title = args[3];
    const std::string path = SectionPath(name, number);

    // The box first: an unknown name must not touch the home folder.
    LibraryStart(registry);
    // Deleted by the unique_ptr on every return; an unknown name or a non-Server object returns 0
    // before any ConfigFile exists.
    std::unique_ptr<DynamicLoadLibrary::LoadableObject> object(registry.MakeNewCopyOf(name.c_str()));
    DialogBox::Server* box = dynamic_cast<DialogBox::Server*>(object.get());
    if (!box) return 0;

    StorageLibrary::ConfigFile config("DialogBoxesServer");
    config.UsePath(path.c_str());
    return box->ShowAndWait(&config, title.c_str(), number);
}

}  // namespace Formwell

bool FormwellApp::OnInit() {
    Formwell::s_bStarted = true;
    GLOBALExeResult = Formwell::ShowNamedBox(Formwell::Arguments(), m_registry);
    // Returning false keeps wx from entering its event loop, so the program ends after this single
    // run.
    return false;
}
