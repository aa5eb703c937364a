// DialogBox: asking the user for settings through a named dialog.
//
// A Client names a dialog ("ParametersEnterDialog", ...), writes the current
// values as controls into the dialog exchange file (a ConfigFile
// "DialogBoxesServer" under the home folder), shows the dialog, and after a
// result of 1 reads the new values back from the same file.
//
// The dialog runs out of process (the dialog server program Formwell,
// started with an argument vector, never through a shell, and waited for) or
// in process (boxes cloned from a dialog library opened by path). The mode
// is chosen once per process with UseDialogBoxLibrary; out of process wins
// once chosen.
//
// A Client owns its ConfigFile and its in-process box. Dialog names may not
// hold "/", "\" or "..": the name becomes part of a file name.
//
// Threads: ShowAndWait blocks the calling thread until the dialog ends. A
// client is used by one thread at a time; two clients with the same dialog
// name and number share one exchange file and must not overlap. A
// ShowCount counts the calling thread's dialogs only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DynamicLoadLibrary.h"
#include "StorageLibrary.h"

namespace DialogBox {

enum EShowMode { eWait = 0, eFloat = 1 };

// Base of every dialog box; its name is the dialog's lookup name.
class Server : public DynamicLoadLibrary::LoadableObject {
public:
    ~Server() override;
    // Shows the dialog for the exchange file config (closed when called).
    // 1 means accepted, 0 cancelled, negative a failure.
    virtual int Show(StorageLibrary::ConfigFile* config, const char* title, int number, EShowMode mode) = 0;

    int ShowAndWait(StorageLibrary::ConfigFile* config, const char* title, int number) {
        return Show(config, title, number, eWait);
    }
    int ShowAndFloat(StorageLibrary::ConfigFile* config, const char* title, int number) {
        return Show(config, title, number, eFloat);
    }
};

class Client {
public:
    static constexpr std::size_t kMaxSectionPath = 511;

    Client();
    // Prepare(dialog, title, number); throws Debug::ErrorReport when it fails.
    Client(const char* dialog, const char* title, int number);
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    virtual ~Client();

    // Selects the dialog and opens its exchange file for the inputs.
    bool Prepare(const char* dialog, const char* title, int number);

    // The dialog's result; only 1 means accepted. A dialog whose inputs
    // could not be written into the exchange file is not shown: the user is
    // told which file and why (Debug::Error), and the result is 0.
    virtual int ShowAndWait();
    virtual bool ShowAndFloat() { return true; }
    virtual bool Update(const char*) { return true; }

    virtual bool WriteControl(const char* tag, const char* value);
    virtual bool WriteControl(const char* tag, const std::string& value);
    virtual bool WriteControl(const char* tag, bool value);
    virtual bool WriteControl(const char* tag, int value);
    virtual bool WriteControl(const char* tag, double value);
    // True when the exchange file held a document; a missing tag then reads
    // as 0 or "". False leaves the variable as it was.
    virtual bool ReadControl(const char* tag, std::string& value);
    virtual bool ReadControl(const char* tag, std::vector<std::string>& value);  // always false
    virtual bool ReadControl(const char* tag, bool& value);
    virtual bool ReadControl(const char* tag, int& value);
    virtual bool ReadControl(const char* tag, double& value);

    void Close() {}

    bool IsReadyToShow() const { return m_bReadyToShow; }
    int Number() const { return m_nNumber; }
    const std::string& Title() const { return m_strTitle; }
    const std::string& DialogName() const { return m_strDialogName; }
    const std::string& SectionPath() const { return m_strSectionPath; }
    StorageLibrary::ConfigFile* Config() { return m_pConfig.get(); }
    // "<own folder>../Resources/Formwell.app/Contents/MacOS/Formwell".
    std::string ServerProgram() const;

protected:
    // Another program in place of Formwell (tests).
    void SetServerProgram(const std::string& path) { m_strServerProgram = path; }

private:
    int ShowOutOfProcess();
    int ShowInProcess();

    int m_nNumber;
    std::string m_strTitle;
    std::string m_strDialogName;
    std::string m_strSectionPath;
    std::unique_ptr<StorageLibrary::ConfigFile> m_pConfig;
    std::unique_ptr<Server> m_pServer;
    bool m_bReadyToShow;
    bool m_bInputsOpen;  // the exchange file was opened for the inputs
    std::string m_strServerProgram;
};

// What became of the dialogs the calling thread asked to show while one of
// these lives: those shown (whatever the answer) and those that could not
// be (their inputs could not be written, the dialog could not start).
// Each thread counts its own; scopes may nest.
class ShowCount {
public:
    ShowCount();
    unsigned Shown() const;
    unsigned NotShown() const;
    // Dialogs were asked for and none of them showed: nothing can have
    // been chosen.
    bool NoneShown() const { return NotShown() > 0 && Shown() == 0; }

private:
    unsigned m_nShownBefore;
    unsigned m_nNotShownBefore;
};

// Selects the dialog mode for the process: a null path selects the dialog
// server program for good; a path opens that dialog library (throws
// Debug::ErrorReport when it cannot be opened), closed again on destruction
// unless the server program has been selected meanwhile.
class UseDialogBoxLibrary {
public:
    explicit UseDialogBoxLibrary(const char* path);
    ~UseDialogBoxLibrary();
    UseDialogBoxLibrary(const UseDialogBoxLibrary&) = delete;
    UseDialogBoxLibrary& operator=(const UseDialogBoxLibrary&) = delete;

private:
    bool m_bOpened;
};

bool UsesExternalProcess();
DynamicLoadLibrary::LibraryOfLoadableObject& DialogBoxLibrary();

}  // namespace DialogBox
