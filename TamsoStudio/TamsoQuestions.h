// TamsoQuestions: every question a document puts to the user (message
// boxes, saving changes, choosing a file to save to) goes through one of
// these, so tests can answer them. The program's default asks through
// NixMessageBox (the MessageBox helper) and wx's file chooser, which it
// makes a child of the document's window: it stands over that window, a
// click on another of the editor's windows while it is open gives the
// keyboard back to it, and the document's window has the keyboard again
// when it closes.
//
// Threads: the main thread.
#pragma once

#include <string>

class wxWindow;

class TamsoQuestions {
public:
    virtual ~TamsoQuestions() = default;
    virtual void ShowMessage(const std::string& headline, const std::string& explanation) = 0;
    virtual bool AskYesNo(const std::string& headline, const std::string& explanation) = 0;
    // 1 yes, 0 no, 2 cancel.
    virtual int AskYesNoWithCancel(const std::string& headline, const std::string& explanation) = 0;
    // A path to save to, empty when the user declined. suggested: a file
    // name, or a path whose folder the chooser opens in. window: the
    // document's, null when it has none.
    virtual std::string ChooseFileToSave(const std::string& suggested, wxWindow* window) = 0;
};
