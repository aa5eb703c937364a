/*
 * Shows the filter-method list dialog for one processor and turns its reply into the in-place
 * flag; any ErrorReport the dialog raises is printed and reported as false.
 */
#include "FilterMethodDialog.h"

#include "Debug.h"
#include "DialogBox.h"

namespace ProcessorShared {

bool AskFilterMethod(int id, bool currentlyInPlace, bool& inPlace) {
    try {
        DialogBox::Client client("ListSelectorDialog", "Select Filter Method", id);
        client.WriteControl("Value", currentlyInPlace ? 0 : 1);
        client.WriteControl("Info", "Select Filter Method");
        client.WriteControl("TheList", "In Place Filter|Out Of Place Filter");
        if (client.ShowAndWait() != 1) return false;
        int value = 0;
        if (!client.ReadControl("Value", value)) return false;
        // Row 0 is "In Place Filter", as TheList lists it above; every other row means out of
        // place.
        inPlace = (value == 0);
        return true;
    } catch (Debug::ErrorReport& report) {
        report.Print();
        return false;
    }
}

}  // namespace ProcessorShared
