// The "ParametersEnterDialog" exchange of the configurable processors: the
// current settings as one editable text ("Value") under a prompt ("Info").
//
// Runs on the calling thread (the editor's) and blocks until the dialog ends.
#pragma once

#include <string>

namespace ProcessorShared {

// Shows value under info, titled title, for processor number id. True, with
// the edited text in text, when the user accepted the dialog; false leaves
// text as it was.
bool AskParameters(const char* title, int id, const std::string& value, const char* info, std::string& text);

}  // namespace ProcessorShared
