// Formwell's entry: wx gets only the program name (GTK must not take a
// dialog name or title for one of its options); the arguments wait for
// FormwellApp::OnInit. The exit status is the shown box's result.
#include <wx/app.h>

#include <cstdio>

#include "FormwellApp.h"
#include "WindowSupport.h"

wxIMPLEMENT_APP_NO_MAIN(FormwellApp);

int main(int argc, char** argv) {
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
