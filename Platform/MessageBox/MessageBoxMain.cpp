// MessageBox <mode> <explanation> <headline>
//   (the core's command line: its second text, then its first)
//   ZEL_MESSAGEBOX_WINDOW in the environment: the X window id (decimal) of
//   the window that asks; the box stays over it. Empty or absent: no window.
//   One that is no window shown on the display is said on standard error
//   and the box is shown as for none: above all, centred on the work area.
//   mode 0: a message with OK (exit 1)
//   mode 1: Yes (exit 1) / No (exit 2)
//   mode 2: Yes (exit 1) / No (exit 2) / Cancel (exit 3)
// Closing the window counts as No for mode 1, Cancel for mode 2.
// The box (MessageBoxDialog) is titled with the name of the program that
// asked. The core's own messages pass "MessageBox" as their explanation, a
// placeholder that says nothing: it is not shown.
// No box can be shown (no display): says why on standard error and exits
// with NixMessageBox::kCannotShowStatus, which is no answer at all.
// The toolkit is given none of the arguments: GTK would take a text that
// reads as its option ("--gtk-module=..." loads a library), and wx drops,
// after a box of its own, one that is not in the locale's encoding.
#include <wx/wx.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "MessageBoxDialog.h"
#include "NixMessageBox.h"

namespace {

// main's arguments, as they came.
char** g_arguments = nullptr;

// The file name of the parent's program, or "MessageBox" when it cannot be read.
wxString AskingProgramName() {
    const std::string proc = "/proc/" + std::to_string(getppid());
    char path[PATH_MAX];
    const ssize_t n = readlink((proc + "/exe").c_str(), path, sizeof path - 1);
    std::string name;
    if (n > 0) {
        name.assign(path, static_cast<size_t>(n));
        const std::string deleted = " (deleted)";
        if (name.size() > deleted.size() && name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0)
            name.resize(name.size() - deleted.size());
        name = name.substr(name.rfind('/') + 1);
    } else {
        std::ifstream(proc + "/comm") >> name;
    }
    return name.empty() || getppid() == 1 ? wxString("MessageBox") : wxString::FromUTF8(name.c_str());
}

}  // namespace

class MessageBoxApp : public wxApp {
public:
    bool OnInit() override {
        long mode = 0;
        MessageBoxArgumentText(g_arguments[1]).ToLong(&mode);
        wxString explanation = MessageBoxArgumentText(g_arguments[2]);
        const wxString headline = MessageBoxArgumentText(g_arguments[3]);
        if (explanation == "MessageBox") explanation.clear();
        MessageBoxDialog dialog(static_cast<int>(mode), AskingProgramName(), headline, explanation);
        const char* asking = getenv("ZEL_MESSAGEBOX_WINDOW");
        const unsigned long window = MessageBoxAskingWindow(asking);
        if (window) {
            if (!dialog.AskedFrom(window))
                fprintf(stderr, "MessageBox: the asking window %lu is not shown on this display\n", window);
        } else if (asking && *asking) {
            fprintf(stderr, "MessageBox: ZEL_MESSAGEBOX_WINDOW is no window id\n");
        }
        m_nResult = MessageBoxDialog::ExitStatus(static_cast<int>(mode), dialog.ShowModal());
        return false;  // nothing else to run
    }
    int OnExit() override { return m_nResult; }
    int OnRun() override { return m_nResult; }

    int m_nResult = 2;
};

// Exit with the answer whatever wx does with the return value of OnInit.
int main(int argc, char** argv) {
    if (argc < 4) {  // a wrong command line is "no", display or not
        fprintf(stderr, "usage: MessageBox <mode 0|1|2> <explanation> <headline>\n");
        return 2;
    }
    wxDISABLE_DEBUG_SUPPORT();
    g_arguments = argv;
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    MessageBoxApp* app = new MessageBoxApp;
    wxApp::SetInstance(app);
    if (!wxEntryStart(toolkitArgc, toolkitArgv)) {
        const char* display = getenv("DISPLAY");
        fprintf(stderr, "MessageBox: cannot show the box: the display \"%s\" cannot be opened\n",
                display ? display : "");
        return NixMessageBox::kCannotShowStatus;
    }
    app->CallOnInit();
    int result = app->m_nResult;
    wxEntryCleanup();
    return result;
}
