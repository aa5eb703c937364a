/*
 * Builds the About dialog: a logo drawn at start-up onto a bitmap with the editor's own canvas,
 * the name, a build line filled in by windowDidLoad, and buttons for the licence message, the web
 * site and mail. The constructor routes the palette's menu keys to this dialog before adding any
 * children, then lays out the controls and binds each button to its method. OK hides the dialog
 * instead of destroying it, so the same dialog is reused the next time it is shown.
 */
#include "TamsoControllerOfAboutPanel.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "NSLogOutput.h"
#include "NixMessageBox.h"
#include "TamsoApplicationController.h"
#include "TamsoImageCanvas.h"
#include "TamsoWindowNumber.h"

namespace {

// Two boxes and a link, drawn with the editor's own canvas.
wxBitmap Logo() {
    // A 120x60 bitmap at 24 bits.
    wxBitmap bitmap(120, 60, 24);
    TamsoImageCanvas canvas(bitmap);
    // If no context can be opened, the bitmap is returned undrawn.
    if (!canvas.BeginDraw(false)) return bitmap;
    const Graphics2D::Color white(255, 255, 255), black(0, 0, 0), blue(90, 140, 220);
    canvas.SetFillColor(white);
    canvas.DrawSolidRectangle(Adt::Rectangle<int>(0, 0, 120, 60));
    // This pen only strokes the rounded outlines; the solid rectangles use the fill colour.
    canvas.SetDrawColor(black, 2);
    canvas.SetFillColor(blue);
    canvas.DrawSolidRectangle(Adt::Rectangle<int>(8, 15, 45, 45));
    canvas.DrawSolidRectangle(Adt::Rectangle<int>(75, 15, 112, 45));
    // The outlines are drawn after the fills so they sit on top.
    canvas.DrawFrameRoundedRectangle(Adt::Rectangle<int>(8, 15, 45, 45), 5);
    canvas.DrawFrameRoundedRectangle(Adt::Rectangle<int>(75, 15, 112, 45), 5);
    canvas.Draw4PointsSpline(Adt::Point<int>(45, 30), Adt::Point<int>(75, 30));
    canvas.EndDraw();
    return bitmap;
}

}  // namespace

TamsoControllerOfAboutPanel::TamsoControllerOfAboutPanel(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "About TamsoStudio", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, "AboutPanel") {
    myWindow = this;
    TamsoApplicationController::ServeMenuKeysOfPalette(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    myImageView = new wxStaticBitmap(this, wxID_ANY, Logo());
    sizer->Add(myImageView, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 8);
    sizer->Add(new wxStaticText(this, wxID_ANY, "TamsoStudio"), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 4);
    myBuildInfo = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    sizer->Add(myBuildInfo, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 4);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* licence = new wxButton(this, wxID_ANY, "Licence");
    auto* web = new wxButton(this, wxID_ANY, "Web Site");
    auto* mail = new wxButton(this, wxID_ANY, "Mail");
    row->Add(licence, 0, wxALL, 4);
    row->Add(web, 0, wxALL, 4);
    row->Add(mail, 0, wxALL, 4);
    sizer->Add(row, 0, wxALIGN_CENTER_HORIZONTAL);
    sizer->Add(CreateButtonSizer(wxOK), 0, wxEXPAND | wxALL, 8);
    licence->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { openLicense(); });
    web->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { openWebSiteLink(); });
    mail->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { openEmailLink(); });
    // OK only hides the dialog, so it stays alive for the next show.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Hide(); }, wxID_OK);
    // The build label is set before SetSizerAndFit, so the fit includes its two lines.
    windowDidLoad();
    SetSizerAndFit(sizer);
    Centre();
}

void TamsoControllerOfAboutPanel::windowDidLoad() {
    NSLog("AboutPanel.nib is loaded");
    // __DATE__ and __TIME__ are those of the compilation of this file.
    myBuildInfo->SetLabel(wxString::Format("Build On (%s)(%s)\nby the Zel developers", __DATE__, __TIME__));
}

void TamsoControllerOfAboutPanel::openLicense() {
    // The message box is tied to this dialog's window number before it is shown.
    NixMessageBox::SetDocumentWindowNumber(TamsoWindowNumber(this));
    NixMessageBox::ShowMessage("TamsoStudio Licence",
                               "TamsoStudio and the Zel libraries may be used, copied and changed freely, "
                               "without any warranty.");
}

void TamsoControllerOfAboutPanel::openWebSiteLink() {
    wxLaunchDefaultBrowser(kWebSite);
}

void TamsoControllerOfAboutPanel::openEmailLink() {
    wxLaunchDefaultBrowser(kMailAddress);
}
