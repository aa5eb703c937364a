/*
 * Shows the parameters dialog and copies the edited Value back only after it is accepted and read
 * successfully, so every failure leaves text unchanged.
 */
#include "ParametersDialog.h"

#include "DialogBox.h"

namespace ProcessorShared {

bool AskParameters(const char* title, int id, const std::string& value, const char* info, std::string& text) {
    DialogBox::Client client;
    if (!client.Prepare("ParametersEnterDialog", title, id)) return false;
    client.WriteControl("Value", value);
    client.WriteControl("Info", info);
    if (client.ShowAndWait() != 1) return false;
    std::string edited;
    if (!client.ReadControl("Value", edited)) return false;
    text = edited;
    return true;
}

}  // namespace ProcessorShared
