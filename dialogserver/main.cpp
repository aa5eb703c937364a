// Formwell's entry: wx gets only the program name (GTK must not take a
// dialog name or title for one of its options); the arguments wait for
// FormwellApp::OnInit. The exit status is the shown box's result.
#include <wx/app.h>

#include <csignal>
#include <cstdio>

#include "FormwellApp.h"
#include "WindowSupport.h"

wxIMPLEMENT_APP_NO_MAIN(FormwellApp);

int main(int argc, char** argv) {
    // Past a file-size limit (a full quota, ulimit -f) a write then fails
    // instead of ending the program unheard: the answer it could not write
    // is reported and counts as cancelled.
    signal(SIGXFSZ, SIG_IGN);
    Formwell::KeepArguments(argc, argv);
    wxSetAssertHandler(Formwell::ReportAssertion);
    static char* s_wxArgv[] = {argv[0], nullptr};
    int wxArgc = 1;
    wxEntry(wxArgc, s_wxArgv);
    if (!Formwell::StartedWindowSystem()) {
        fprintf(stderr, "Formwell: cannot open a window (is DISPLAY set?); no dialog shown\n");
    }
    return GLOBALExeResult;
}
