/*
 * Shows a named dialog, either through a Server object made by a loaded dialog library or by
 * running a separate program, and carries its inputs and answers through a ConfigFile section.
 * Client::Prepare, or the throwing constructor, must come first: it checks the name, builds the
 * section path, creates the server in library mode and opens the section for writing. WriteControl
 * stores inputs, ShowAndWait flushes them, shows the dialog and switches the section to reading,
 * and ReadControl then returns the answers. UseDialogBoxLibrary picks the mode for the whole
 * process, and thread-local counters record every attempt for ShowCount.
 */
#include "DialogBox.h"

#include <atomic>
#include <cstdio>

#include "Debug.h"
#include "Executable.h"
#include "ProcessLibrary.h"
#include "Tolvek.h"

namespace DialogBox {

namespace {

// Set only by UseDialogBoxLibrary with a null path and never cleared in this file, so external
// mode lasts for the rest of the process.
std::atomic<bool> global_bUseExternalProcess{false};

// This thread's dialogs so far, for ShowCount.
thread_local unsigned t_nShown = 0;
// Per thread, so a ShowCount sees only dialogs shown on the thread that created it.
thread_local unsigned t_nNotShown = 0;

// The name becomes a file name in the exchange folder: nothing that could
// step out of it or alias another dialog's file.
bool IsSafeDialogName(const std::string& name) {
    // Empty names, slashes, backslashes and ".." are refused, so the name can only name a single
    // file in that folder.
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

}  // namespace

bool UsesExternalProcess() { return global_bUseExternalProcess; }

DynamicLoadLibrary::LibraryOfLoadableObject& DialogBoxLibrary() {
    static DynamicLoadLibrary::LibraryOfLoadableObject g_DialogBoxLibrary;
    return g_DialogBoxLibrary;
}

Server::~Server() = default;

// ---------------------------------------------------------------- Client

Client::Client()
    : m_nNumber(-1),
      m_pConfig(new StorageLibrary::ConfigFile("DialogBoxesServer")),
      m_bReadyToShow(false),
      m_bInputsOpen(false) {}

// Delegates to the default constructor first so the config exists before Prepare uses it.
Client::Client(const char* dialog, const char* title, int number) : Client() {
    if (!Prepare(dialog, title, number)) {
        throw Debug::ErrorReport("Common/DialogBox", 71, "DialogBox::Client::Client(%s, %s, %d) fail to create dialog",
                                 dialog ? dialog : "(null)", title ? title : "(null)", number);
    }
}

Client::~Client() {
    m_pConfig.reset();
    m_pServer.reset();
}

std::string Client::ServerProgram() const {
    if (!m_strServerProgram.empty()) return m_strServerProgram;
    // The default program path is the running program's path followed by a fixed relative path
    // into the bundled server program.
    return std::string(Executable::SelfPath()) + "../Resources/Formwell.app/Contents/MacOS/Formwell";
}

bool Client::Prepare(const char* dialog, const char* title, int number) {
    // Cleared first so a failed Prepare leaves the client unable to write, read or show.
    m_bReadyToShow = false;
    std::string name = dialog ? dialog : "";
    if (!IsSafeDialogName(name)) {
        Debug::Trace("DialogBox::Client::Prepare refuses dialog name \"%s\"", name.c_str());
        return false;
    }
    // Example: dialog "Export" with number 3 gives "/Export/3"; number -1 gives "/Export".
    std::string path = number != -1 ? Tolvek::FormatString("/%s/%d", name.c_str(), number)
                                    : Tolvek::FormatString("/%s", name.c_str());
    if (path.size() > kMaxSectionPath) {
        Debug::Trace("DialogBox::Client::Prepare dialog name of %u characters is too long",
                     static_cast<unsigned>(name.size()));
        return false;
    }

    if (!global_bUseExternalProcess) {
        DynamicLoadLibrary::LibraryOfLoadableObject& library = DialogBoxLibrary();
        if (!library.IsOpened()) {
            Debug::Trace("DialogBox::Client::Prepare: DialogBox Library has not been loaded");
            return false;
        }
        // The old server is released before the factory makes a new one, so a re-Prepare never
        // holds two.
        m_pServer.reset();
        m_pServer.reset(library.Factory().New<Server>(name.c_str()));
        if (!m_pServer) {
            Debug::Trace("DialogBox::Client::Prepare can't find dialog %s", name.c_str());
            return false;
        }
    }
    if (title) m_strTitle = title;
    m_nNumber = number;
    m_strDialogName = name;

    m_pConfig->UsePath(path.c_str());
    // A failure is told when the dialog is to be shown.
    m_bInputsOpen = m_pConfig->EnterWritingMode();
    m_strSectionPath = path;
    m_bReadyToShow = true;
    return true;
}

// ---------------------------------------------------------------- Controls

bool Client::WriteControl(const char* tag, const char* value) {
    if (!m_bReadyToShow) {
        Debug::Trace("DialogBox::Client::WriteControl m_bReadyToShow == false");
        return false;
    }
    // A null value is written as an empty string.
    return m_pConfig->WriteValue<const char*>(tag, value ? value : "");
}

bool Client::WriteControl(const char* tag, const std::string& value) { return WriteControl(tag, value.c_str()); }

// Bools are stored as 1 or 0 through the int overload.
bool Client::WriteControl(const char* tag, bool value) { return WriteControl(tag, value ? 1 : 0); }

bool Client::WriteControl(const char* tag, int value) {
    if (!m_bReadyToShow) {
        Debug::Trace("DialogBox::Client::WriteControl m_bReadyToShow == false");
        return false;
    }
    return m_pConfig->WriteValue<int>(tag, value);
}

bool Client::WriteControl(const char* tag, double value) {
    if (!m_bReadyToShow) {
        Debug::Trace("DialogBox::Client::WriteControl m_bReadyToShow == false");
        return false;
    }
    return m_pConfig->WriteValue<double>(tag, value);
}

bool Client::ReadControl(const char* tag, std::string& value) {
    if (!m_bReadyToShow) {
        Debug::Trace("DialogBox::Client::ReadControl m_bReadyToShow == false");
        return false;
    }
    // The current value is passed as the default, so on a failed read it keeps what the caller put
    // in.
    value = m_pConfig->ReadValue<std::string>(tag, value);
    return !m_pConfig->ReadFailed();
}

bool Client::ReadControl(const char*, std::vector<std::string>&) { return false; }

bool Client::ReadControl(const char* tag, bool& value) {
    int number = value ? 1 : 0;
    // Read as an int so a bool uses the same stored form as WriteControl; the caller's value is
    // kept if the read fails.
    if (!ReadControl(tag, number)) return false;
    value = number != 0;
    return true;
}

bool Client::ReadControl(const char* tag, int& value) {
    if (!m_bReadyToShow) {
        Debug::Trace("DialogBox::Client::ReadControl m_bReadyToShow == false");
        return false;
    }
    value = m_pConfig->ReadValue<int>(tag, value);
    return !m_pConfig->ReadFailed();
}

bool Client::ReadControl(const char* tag, double& value) {
    if (!m_bReadyToShow) {
        Debug::Trace("DialogBox::Client::ReadControl m_bReadyToShow == false");
        return false;
    }
    value = m_pConfig->ReadValue<double>(tag, value);
    return !m_pConfig->ReadFailed();
}

// ---------------------------------------------------------------- Showing

ShowCount::ShowCount() : m_nShownBefore(t_nShown), m_nNotShownBefore(t_nNotShown) {}

// Unsigned subtraction from the snapshot gives the count since construction.
unsigned ShowCount::Shown() const { return t_nShown - m_nShownBefore; }

unsigned ShowCount::NotShown() const { return t_nNotShown - m_nNotShownBefore; }

int Client::ShowAndWait() {
    if (!m_bReadyToShow) {
        Debug::Trace("DialogBox::Client::ShowAndWait m_bReadyToShow == false");
        ++t_nNotShown;
        return 0;
    }
    // A dialog shown without its inputs would show nonsense (an empty list)
    // and its answer could not come back: the user is told why instead.
    if (!m_pConfig->FlushAndClose() || !m_bInputsOpen) {
        Debug::Error("The dialog %s is not shown: its settings cannot be written to %s",
                     m_strDialogName.c_str(), Debug::Escaped(m_pConfig->LastError()).c_str());
        ++t_nNotShown;
        return 0;
    }
    const int result = global_bUseExternalProcess ? ShowOutOfProcess() : ShowInProcess();
    // Negative results count as not shown and are returned as 0, so callers cannot tell a failed
    // show from a zero answer.
    ++(result < 0 ? t_nNotShown : t_nShown);
    return result < 0 ? 0 : result;
}

// Negative when the box could not be shown.
int Client::ShowInProcess() {
    if (!m_pServer) {
        Debug::Error("Fail to start DialogBoxesServer");
        return -1;
    }
    // eWait makes the call wait until the dialog is closed; afterwards the section is switched to
    // reading for ReadControl.
    int result = m_pServer->Show(m_pConfig.get(), m_strTitle.c_str(), m_nNumber, eWait);
    if (result < 0) {
        Debug::Error("Fail to start DialogBoxesServer");
        return -1;
    }
    m_pConfig->EnterReadingMode();
    return result;
}

int Client::ShowOutOfProcess() {
    const std::string program = ServerProgram();
    const std::string number = Tolvek::IntegerToString(m_nNumber);
    // The console line shows the call as a command would read; the program
    // itself gets the values as separate arguments, untouched by any shell.
    printf("====>%s\n", Tolvek::FormatString("\"%s\" %s %s \"%s\"", Debug::Escaped(program).c_str(),
                                               m_strDialogName.c_str(), number.c_str(), m_strTitle.c_str())
                           .c_str());
    fflush(stdout);

    // Each value is a separate argument, so no shell reads the name, number or title.
    ProcessLibrary::RunResult run = ProcessLibrary::RunAndWait({program, m_strDialogName, number, m_strTitle});
    int status = 0;
    if (!run.bStarted) {
        Debug::Error("Fail to start DialogBoxesServer");
    } else if (run.bExited) {
        // Only the low byte of the exit status counts; a process that started but did not exit
        // normally gives status 0.
        status = run.nExitStatus & 0xFF;
    }
    printf("=====>%d\n", status);
    fflush(stdout);

    m_pConfig->EnterReadingMode();
    // Only a failed start is negative; once the program ran, the section is in reading mode
    // whatever its status.
    return run.bStarted ? status : -1;
}

// ---------------------------------------------------------------- Mode

UseDialogBoxLibrary::UseDialogBoxLibrary(const char* path) : m_bOpened(false) {
    if (!path) {
        // A null path selects the external program and opens no library.
        global_bUseExternalProcess = true;
        return;
    }
    if (!DialogBoxLibrary().Open(path)) {
        // The path is escaped before it goes into the error text.
        throw Debug::ErrorReport("Common/DialogBox", 27, "Fail to load Library %s", Debug::Escaped(path).c_str());
    }
    m_bOpened = true;
}

UseDialogBoxLibrary::~UseDialogBoxLibrary() {
    // The library is closed only if this object opened it and the process is still in library
    // mode.
    if (m_bOpened && !global_bUseExternalProcess) DialogBoxLibrary().Close();
}

}  // namespace DialogBox
