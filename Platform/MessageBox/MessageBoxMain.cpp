// MessageBox <mode> <headline> <text>
//   mode 0: a message with OK (exit 1)
//   mode 1: Yes (exit 1) / No (exit 2)
//   mode 2: Yes (exit 1) / No (exit 2) / Cancel (exit 3)
// Closing the window counts as No for mode 1, Cancel for mode 2.
// No box can be shown (no display): says why on standard error and exits
// with NixMessageBox::kCannotShowStatus, which is no answer at all.
#include <wx/wx.h>

#include <cstdlib>
#include <cstring>

#include "NixMessageBox.h"

class MessageBoxApp : public wxApp {
public:
    bool OnInit() override {
        m_nResult = 2;
        if (argc < 4) {
            fprintf(stderr, "usage: MessageBox <mode 0|1|2> <headline> <text>\n");
            m_nResult = 2;
            return false;
        }
        long mode = 0;
        wxString(argv[1]).ToLong(&mode);
        wxString headline = argv[2];
        wxString text = argv[3];
        long style = wxCENTRE;
        switch (mode) {
            case 1: style |= wxYES_NO | wxICON_QUESTION; break;
            case 2: style |= wxYES_NO | wxCANCEL | wxICON_QUESTION; break;
            default: style |= wxOK | wxICON_INFORMATION; break;
        }
        wxMessageDialog dialog(nullptr, text, headline.empty() ? wxString("MessageBox") : headline, style);
        int answer = dialog.ShowModal();
        switch (answer) {
            case wxID_OK:
            case wxID_YES: m_nResult = 1; break;
            case wxID_NO: m_nResult = 2; break;
            case wxID_CANCEL: m_nResult = mode == 2 ? 3 : (mode == 0 ? 1 : 2); break;
            default: m_nResult = 2; break;
        }
        return false;  // nothing else to run
    }
    int OnExit() override { return m_nResult; }
    int OnRun() override { return m_nResult; }

    int m_nResult = 2;
};

// Exit with the answer whatever wx does with the return value of OnInit.
int main(int argc, char** argv) {
    if (argc < 4) {  // a wrong command line is "no", display or not
        fprintf(stderr, "usage: MessageBox <mode 0|1|2> <headline> <text>\n");
        return 2;
    }
    wxDISABLE_DEBUG_SUPPORT();
    MessageBoxApp* app = new MessageBoxApp;
    wxApp::SetInstance(app);
    if (!wxEntryStart(argc, argv)) {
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
