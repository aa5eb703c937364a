// The editor's entry point: the trace sink lives exactly as long as the
// application loop.
#include <wx/app.h>

#include "NSLogOutput.h"
#include "TamsoApp.h"

wxIMPLEMENT_APP_NO_MAIN(TamsoApp);

int main(int argc, char** argv) {
    NSLogOutput* output = new NSLogOutput;
    Debug::SetOutput(output);
    const int status = wxEntry(argc, argv);
    Debug::SetOutput(nullptr);
    delete output;
    return status;
}
