// The peer of the editor's start-up figure: a wx program that shows one
// frame and does nothing else.
#include <wx/app.h>
#include <wx/frame.h>

class MinimalWxWindow : public wxApp {
public:
    bool OnInit() override {
        (new wxFrame(nullptr, wxID_ANY, "MinimalWxWindow"))->Show();
        return true;
    }
};

wxIMPLEMENT_APP(MinimalWxWindow);
