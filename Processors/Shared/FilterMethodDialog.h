// The "Select Filter Method" exchange shared by every processor library whose
// filters run in place or out of place: a "ListSelectorDialog" with the two
// modes, sent the current one's row (0 in place, 1 out of place) so that it
// opens on it and OK at once changes nothing.
//
// Runs on the calling thread (the editor's) and blocks until the dialog ends.
#pragma once

namespace ProcessorShared {

// Asks for the filter mode of processor number id. True when the dialog was
// accepted; inPlace is then true exactly when the returned "Value" is 0 (the
// list answers from 0, so this keeps what callers of the exchange rely on).
// False leaves inPlace as it was.
bool AskFilterMethod(int id, bool currentlyInPlace, bool& inPlace);

}  // namespace ProcessorShared
