/*
 * Builds the controls of five dialogs and five frames, binds dialog fields to controls through
 * validators, and gives a few windows behaviour beyond layout. The frames use wx's two-step
 * creation: a default constructor that creates nothing, then Create, which makes the native window
 * and calls CreateControls to add sizers and children. Dialog fields and controls exchange values
 * only through the validators set at the end of CreateControls. ExeutePipelineDialog reads a
 * library list through its own Zel::System when created, and makes and runs a pipeline each time
 * Load is clicked. RpcServerMonitorDialog and RpcServerMonitor refill their list controls whenever
 * their update methods are called.
 */
#include "WindowsWithoutCaller.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/scrolwin.h>
#include <wx/spinctrl.h>
#include <wx/splitter.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>
#include <wx/toolbar.h>
#include <wx/valgen.h>

#include "Pipeline.h"
#include "PipelineFile.h"
#include "RpcLibrary.h"
#include "System.h"

using Formwell::AddLabelledRow;
using Formwell::AddRow;

namespace {

// wxMessageBox's message, through the modal seam.
void ShowMessage(const wxString& text) {
    // With a null parent the box belongs to no window, so it can appear before any other window is
    // open, as it does during ExeutePipelineDialog::Create.
    wxMessageDialog message(nullptr, text, "Message", wxOK | wxCENTRE);
    Formwell::ShowModal(message);
}

// Separator between TamsoPreferencesDialog's groups; the sizer adds it with wxEXPAND so the line
// spans the whole row.
wxStaticLine* NewLine(wxWindow* window) {
    return new wxStaticLine(window, wxID_STATIC, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
}

}  // namespace

// Defines each frame's creation. The default constructor leaves the window uncreated for two-step
// use, and the full constructor forwards to Create. Create first runs the field assignments passed
// as extra arguments, then makes the native frame, adds the controls and centres it. It always
// answers true, and unlike PictavoMainFrame it never fits the frame to a sizer, so the frame keeps
// the size it was given.
#define FORMWELL_FRAME_DEFINITIONS(Class, ...)                                                                 \
    Class::Class() {}                                                                                         \
    Class::Class(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,                \
                 const wxSize& size, long style) {                                                            \
        Create(parent, id, caption, pos, size, style);                                                        \
    }                                                                                                         \
    bool Class::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,          \
                       const wxSize& size, long style) {                                                      \
        __VA_ARGS__;                                                                                          \
        wxFrame::Create(parent, id, caption, pos, size, style);                                               \
        CreateControls();                                                                                     \
        Centre();                                                                                             \
        return true;                                                                                          \
    }                                                                                                         \
    bool Class::ShowToolTips() { return true; }

// Any frame that uses this answers every name with the null bitmap and the null icon, so callers
// must check IsOk before use.
#define FORMWELL_FRAME_RESOURCES(Class)                                                                        \
    wxBitmap Class::GetBitmapResource(const wxString&) { return wxNullBitmap; }                               \
    wxIcon Class::GetIconResource(const wxString&) { return wxNullIcon; }

// ---------------------------------------------------------------- DxmVdoCaptureDialog

wxIMPLEMENT_DYNAMIC_CLASS(DxmVdoCaptureDialog, wxDialog);
// No handlers of its own: the OK and Cancel buttons rely on wxDialog's default handling of wxID_OK
// and wxID_CANCEL, which validates and transfers the data back only on OK.
wxBEGIN_EVENT_TABLE(DxmVdoCaptureDialog, wxDialog)
wxEND_EVENT_TABLE()
FORMWELL_DIALOG_DEFINITIONS(DxmVdoCaptureDialog, m_pDeviceList = nullptr, m_nDevIdx = 0, m_nFrameWidth = 80,
                            m_nFrameHeight = 60)

void DxmVdoCaptureDialog::CreateControls() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    // Single-selection list with no items yet; proportion 1 gives it whatever vertical space the
    // fixed rows and buttons leave.
    m_pDeviceList = new wxListBox(this, 10001, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
    top->Add(m_pDeviceList, 1, wxEXPAND | wxALL, 5);
    const int centred = wxALIGN_CENTER_HORIZONTAL | wxALL;
    wxTextCtrl* width = AddLabelledRow(*this, top, _("FrameWidth "), new wxTextCtrl(this, 10051, wxEmptyString), 0, 0, centred);
    wxTextCtrl* height = AddLabelledRow(*this, top, _("FrameHeight"), new wxTextCtrl(this, 10052, wxEmptyString), 0, 0, centred);
    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxTOP, 5);
    buttons->Add(new wxButton(this, wxID_OK, _("&OK")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, _("&Cancel")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    // Bound after the controls exist. The validators copy m_nFrameWidth and m_nFrameHeight (80 and
    // 60 by default) into the fields when data goes to the window, and read them back on OK.
    width->SetValidator(Formwell::IntegerValidator(&m_nFrameWidth));
    height->SetValidator(Formwell::IntegerValidator(&m_nFrameHeight));
    // Sizes the dialog to the sizer's minimum, so it opens just large enough for the list, both
    // rows and the buttons.
    top->Fit(this);
}

// ---------------------------------------------------------------- ExeutePipelineDialog

wxIMPLEMENT_DYNAMIC_CLASS(ExeutePipelineDialog, wxDialog);
// Ids 10046 to 10048 are the Load, Run and Stop buttons made in CreateControls; each has a click
// handler and an update-UI handler.
wxBEGIN_EVENT_TABLE(ExeutePipelineDialog, wxDialog)
    EVT_BUTTON(10046, ExeutePipelineDialog::OnLoadButtonClick)
    EVT_UPDATE_UI(10046, ExeutePipelineDialog::OnLoadButtonUpdate)
    EVT_BUTTON(10047, ExeutePipelineDialog::OnRunButtonClick)
    EVT_UPDATE_UI(10047, ExeutePipelineDialog::OnRunButtonUpdate)
    EVT_BUTTON(10048, ExeutePipelineDialog::OnStopButtonClick)
    EVT_UPDATE_UI(10048, ExeutePipelineDialog::OnStopButtonUpdate)
wxEND_EVENT_TABLE()

FORMWELL_DIALOG_DEFINITIONS(ExeutePipelineDialog, )

ExeutePipelineDialog::~ExeutePipelineDialog() = default;

bool ExeutePipelineDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                                  const wxSize& size, long style) {
    // Made only once, so a second Create keeps the existing system and anything already loaded
    // into it.
    if (!m_pSystem) m_pSystem = std::make_unique<Zel::System>();
    Formwell::Dialog::Create(parent, id, caption, pos, size, style);
    // The roster opens only libraries named by absolute paths.
    if (!m_pSystem->ReadLibraryConfigFile("Tamso.Library.Config.xml")) {
        ShowMessage("Fail to load Tamso.Library.Config.xml");
        return false;
    }
    // Create shows the dialog modelessly itself, so control returns to the caller at once.
    Show(true);
    return true;
}

void ExeutePipelineDialog::CreateControls() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    const int centred = wxALIGN_CENTER_HORIZONTAL | wxALL;
    // The path field (10045) sits beside Load in one row; the Load handler does not read it and
    // uses a fixed file name instead.
    wxBoxSizer* fileRow = AddRow(*this, top, _("Pipline File Path"), 0, centred);
    fileRow->Add(new wxTextCtrl(this, 10045, wxEmptyString), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    fileRow->Add(new wxButton(this, 10046, _("Load"), wxDefaultPosition, wxSize(40, -1)), 0,
                 wxALIGN_CENTER_VERTICAL | wxALL, 5);
    wxBoxSizer* runRow = new wxBoxSizer(wxHORIZONTAL);
    top->Add(runRow, 0, centred, 5);
    runRow->Add(new wxButton(this, 10047, _("Run")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    runRow->Add(new wxButton(this, 10048, _("Stop")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}

void ExeutePipelineDialog::OnLoadButtonClick(wxCommandEvent& event) {
    // Skip only marks the event for further handlers after this one returns; the load below still
    // runs.
    event.Skip();
    // The pipeline comes from the dialog's own system; if none can be made, the click does
    // nothing.
    Zel::Pipeline* pipeline = m_pSystem->NewPipeline();
    if (!pipeline) return;
    if (!Zel::ReadPipelineFromFile("test.pipeline.xml", pipeline)) {
        m_pSystem->DeletePipeline(pipeline);  // half read: nothing to keep
        ShowMessage("fail to open pipeline test.pipeline.xml\n");
        return;
    }
    pipeline->SetRunSlient(true);
    // The dialog keeps no pointer to the running pipeline, so each further click makes and runs
    // another pipeline from the same file.
    pipeline->Run(false);
}

// Placeholders: each passes its event on unchanged, so Run and Stop do nothing and the update
// handlers leave the buttons' state as wx sets it.
void ExeutePipelineDialog::OnRunButtonClick(wxCommandEvent& event) { event.Skip(); }
void ExeutePipelineDialog::OnStopButtonClick(wxCommandEvent& event) { event.Skip(); }
void ExeutePipelineDialog::OnLoadButtonUpdate(wxUpdateUIEvent& event) { event.Skip(); }
void ExeutePipelineDialog::OnRunButtonUpdate(wxUpdateUIEvent& event) { event.Skip(); }
void ExeutePipelineDialog::OnStopButtonUpdate(wxUpdateUIEvent& event) { event.Skip(); }

// ---------------------------------------------------------------- ImageCaptureConfigDialog

wxIMPLEMENT_DYNAMIC_CLASS(ImageCaptureConfigDialog, wxDialog);
wxBEGIN_EVENT_TABLE(ImageCaptureConfigDialog, wxDialog)
wxEND_EVENT_TABLE()
FORMWELL_DIALOG_DEFINITIONS(ImageCaptureConfigDialog, )

void ImageCaptureConfigDialog::CreateControls() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    wxListBox* devices = new wxListBox(this, 10041, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
    top->Add(devices, 1, wxEXPAND | wxALL, 5);
    wxTextCtrl* width = AddLabelledRow(*this, top, _("Capture Image Width"), new wxTextCtrl(this, 10042, wxEmptyString), 0, 1);
    wxTextCtrl* height = AddLabelledRow(*this, top, _("Capture Image Height"), new wxTextCtrl(this, 10043, wxEmptyString), 0, 1);

    // The list's selection index goes to m_nDevIdx and the width passes through the integer
    // validator; the height is kept as unconverted text in m_strImageHeight.
    devices->SetValidator(wxGenericValidator(&m_nDevIdx));
    width->SetValidator(Formwell::IntegerValidator(&m_nImageWidth));
    height->SetValidator(wxGenericValidator(&m_strImageHeight));
}

// ---------------------------------------------------------------- RpcServerMonitorDialog

wxIMPLEMENT_CLASS(RpcServerMonitorDialog, wxDialog);
wxBEGIN_EVENT_TABLE(RpcServerMonitorDialog, wxDialog)
wxEND_EVENT_TABLE()
FORMWELL_DIALOG_DEFINITIONS(RpcServerMonitorDialog, m_pConnectionList = nullptr)

void RpcServerMonitorDialog::CreateControls() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    // Report mode gives the six titled columns below; 400 by 100 is only the starting size before
    // the sizer stretches it.
    m_pConnectionList = new wxListCtrl(this, 10001, wxDefaultPosition, wxSize(400, 100), wxLC_REPORT);
    top->Add(m_pConnectionList, 1, wxEXPAND | wxALL, 5);
    // Titles and pixel widths in the order UpdateInfo fills them: piece 0 goes under ID, piece 5
    // under Status.
    const struct {
        const char* title;
        int width;
    } columns[] = {{"ID", 30}, {"Name", 100}, {"Client", 100}, {"->IP Port", 100}, {"<-IP Port", 100}, {"Status", 100}};
    int column = 0;
    for (const auto& each : columns) m_pConnectionList->InsertColumn(column++, each.title, wxLIST_FORMAT_LEFT, each.width);
}

void RpcServerMonitorDialog::UpdateInfo(wxString& info) {
    wxArrayString pieces;
    wxStringTokenizer tokens(info, "|");
    while (tokens.HasMoreTokens()) pieces.Add(tokens.GetNextToken());
    // Pieces after the sixth are ignored.
    if (pieces.GetCount() < 6) return;
    // Searching from -1 checks every row's first-column text for an exact match, so a repeated id
    // rewrites its row instead of adding one. Example: for "3|cam|host|a:1|b:2|ok" with no row
    // labelled 3 and one row present, the new row goes at min(3, 1) = 1.
    long row = m_pConnectionList->FindItem(-1, pieces[0]);
    if (row == wxNOT_FOUND) {
        row = Formwell::IntegerOfText(pieces[0]);
        if (row < 0) return;
        // A row numbered past the end goes at the end.
        row = m_pConnectionList->InsertItem(std::min<long>(row, m_pConnectionList->GetItemCount()), "HelloWorld");
        // InsertItem answers -1 when the list does not add the row.
        if (row < 0) return;
    }
    for (int column = 0; column < 6; ++column) m_pConnectionList->SetItem(row, column, pieces[column]);
}

// ---------------------------------------------------------------- TamsoPreferencesDialog

wxIMPLEMENT_CLASS(TamsoPreferencesDialog, wxDialog);
wxBEGIN_EVENT_TABLE(TamsoPreferencesDialog, wxDialog)
wxEND_EVENT_TABLE()
FORMWELL_DIALOG_DEFINITIONS(TamsoPreferencesDialog, m_nCpuFactor = 90, m_nLinkSize = 10, m_nLinkTimeOut = 5000,
                            m_nRpcPort = 3000, m_nRpcIoPort = 30000, m_bSaveBeforeRun = true)

void TamsoPreferencesDialog::CreateControls() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    wxCheckBox* save = new wxCheckBox(this, 10001, _("Save modified pipeline before running"), wxDefaultPosition,
                                      wxSize(200, -1), 0);
    // The validator replaces this with m_bSaveBeforeRun (true by default) when data goes to the
    // window.
    save->SetValue(false);
    top->Add(save, 0, wxALIGN_LEFT | wxALL, 5);
    top->Add(NewLine(this), 0, wxEXPAND | wxALL, 5);
    const wxSize narrow(50, -1);
    // Range 0 to 100, starting at 90 to match m_nCpuFactor's default.
    wxSpinCtrl* cpu = AddLabelledRow(*this, top, _("CPU Used Aggressiveness Factor(0 to 100)"),
                                     new wxSpinCtrl(this, 10006, "90", wxDefaultPosition, narrow, wxSP_ARROW_KEYS, 0, 100, 90), 1, 1);
    top->Add(NewLine(this), 0, wxEXPAND | wxALL, 5);
    wxBoxSizer* sizeRow = AddRow(*this, top, _("Maximum Link(Queue) Size(5 to 50)"), 1, wxEXPAND | wxALL);
    // Gives the row proportion 1 in the top sizer, so it shares spare height with the other
    // stretching rows.
    top->GetItem(sizeRow)->SetProportion(1);
    // Range 5 to 50, starting at 10 to match m_nLinkSize's default.
    wxSpinCtrl* size = new wxSpinCtrl(this, 10007, "10", wxDefaultPosition, narrow, wxSP_ARROW_KEYS, 5, 50, 10);
    sizeRow->Add(size, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    top->Add(NewLine(this), 0, wxEXPAND | wxALL, 5);
    // Range 100 to 10000 milliseconds, starting at 5000 to match m_nLinkTimeOut's default.
    wxSpinCtrl* timeOut = AddLabelledRow(*this, top, _("Link(Queue) I/O Timeout(Millisec 100 to 10000)"),
                                         new wxSpinCtrl(this, 10008, "5000", wxDefaultPosition, narrow, wxSP_ARROW_KEYS, 100, 10000, 5000), 1, 1);
    top->Add(NewLine(this), 0, wxEXPAND | wxALL, 5);
    Formwell::AddOkCancelRow(*this, top, wxALIGN_CENTER_HORIZONTAL | wxALL, wxALIGN_CENTER_VERTICAL | wxALL);

    // Four fields are bound here; m_nRpcPort and m_nRpcIoPort have no control in this dialog and
    // keep their values (3000 and 30000 by default).
    save->SetValidator(wxGenericValidator(&m_bSaveBeforeRun));
    cpu->SetValidator(wxGenericValidator(&m_nCpuFactor));
    size->SetValidator(wxGenericValidator(&m_nLinkSize));
    timeOut->SetValidator(wxGenericValidator(&m_nLinkTimeOut));
}

// ---------------------------------------------------------------- ImageFileProvider

wxIMPLEMENT_DYNAMIC_CLASS(ImageFileProvider, wxFrame);
wxBEGIN_EVENT_TABLE(ImageFileProvider, wxFrame)
    EVT_SIZE(ImageFileProvider::OnSize)
    EVT_PAINT(ImageFileProvider::OnPaint)
    EVT_LEFT_DOWN(ImageFileProvider::OnLeftDown)
    EVT_LEFT_UP(ImageFileProvider::OnLeftUp)
    EVT_MOTION(ImageFileProvider::OnMotion)
wxEND_EVENT_TABLE()
FORMWELL_FRAME_DEFINITIONS(ImageFileProvider, )
FORMWELL_FRAME_RESOURCES(ImageFileProvider)

void ImageFileProvider::CreateControls() {
    // A toolbar with no tools, realized so that it lays out; the two menus below have no items.
    wxToolBar* tools = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL, 10015);
    tools->Realize();
    wxMenuBar* menus = new wxMenuBar;
    menus->Append(new wxMenu, _("File"));
    menus->Append(new wxMenu, _("Menu"));
    SetMenuBar(menus);
}

// Skipping lets wxFrame's own size handling still lay out the children.
void ImageFileProvider::OnSize(wxSizeEvent& event) { event.Skip(); }
// A paint handler must create a wxPaintDC even when it draws nothing, or the platform keeps
// sending paint events for the same area.
void ImageFileProvider::OnPaint(wxPaintEvent&) { wxPaintDC dc(this); }
void ImageFileProvider::OnLeftDown(wxMouseEvent& event) { event.Skip(); }
void ImageFileProvider::OnLeftUp(wxMouseEvent& event) { event.Skip(); }
void ImageFileProvider::OnMotion(wxMouseEvent& event) { event.Skip(); }

// ---------------------------------------------------------------- RpcServerMonitor

wxIMPLEMENT_CLASS(RpcServerMonitor, wxFrame);
wxBEGIN_EVENT_TABLE(RpcServerMonitor, wxFrame)
wxEND_EVENT_TABLE()
FORMWELL_FRAME_DEFINITIONS(RpcServerMonitor, m_pPortField = nullptr, m_pStatusField = nullptr,
                           m_pServiceList = nullptr)
FORMWELL_FRAME_RESOURCES(RpcServerMonitor)

void RpcServerMonitor::CreateControls() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    wxBoxSizer* row = AddRow(*this, top, _("Listening on Port Number"), 0, wxEXPAND | wxALL);
    m_pPortField = new wxTextCtrl(this, 10055, wxEmptyString);
    // Disabled so the user cannot type in it; SetPortNumber fills it.
    m_pPortField->Enable(false);
    row->Add(m_pPortField, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(new wxStaticText(this, wxID_STATIC, _("Status::")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pStatusField = new wxTextCtrl(this, 10058, wxEmptyString);
    // Disabled like the port field; Update writes Running or Sleeping here.
    m_pStatusField->Enable(false);
    row->Add(m_pStatusField, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Three centred columns: service name, Active or Dead, and peer address, in the order Update
    // writes them.
    m_pServiceList = new wxListCtrl(this, 10057, wxDefaultPosition, wxSize(100, 100), wxLC_REPORT);
    top->Add(m_pServiceList, 1, wxEXPAND | wxALL, 5);
    m_pServiceList->InsertColumn(0, _("Service Class"), wxLIST_FORMAT_CENTRE, 150);
    m_pServiceList->InsertColumn(1, _("Status"), wxLIST_FORMAT_CENTRE, 50);
    m_pServiceList->InsertColumn(2, _("Connect From"), wxLIST_FORMAT_CENTRE, 190);
}

// A null pointer shows as an empty field.
void RpcServerMonitor::SetPortNumber(const char* text) { m_pPortField->SetValue(Formwell::TextOfBytes(text ? text : "")); }

void RpcServerMonitor::SetPortNumber(int port) { m_pPortField->SetValue(Formwell::TextOfInteger(port)); }

void RpcServerMonitor::Update(RpcLibrary::Server& server) {
    m_pStatusField->SetValue(server.IsRunning() ? "Running" : "Sleeping");
    // Cleared first, so each call rebuilds the table from the server's current workers and rows of
    // services that are gone disappear.
    m_pServiceList->DeleteAllItems();
    server.ForEachConnectionWorker([this](size_t i, RpcLibrary::Service& service) {
        // Placed at the index the server gives; the placeholder label is overwritten by column 0
        // on the next line.
        const long row = m_pServiceList->InsertItem(static_cast<long>(i), "HelloWorld");
        m_pServiceList->SetItem(row, 0, Formwell::TextOfBytes(service.Name() ? service.Name() : ""));
        m_pServiceList->SetItem(row, 1, service.IsAlive() ? "Active" : "Dead");
        m_pServiceList->SetItem(row, 2, Formwell::TextOfBytes(service.PeerAddress()));
    });
}

// ---------------------------------------------------------------- SampleGeneratorGuiControl

wxIMPLEMENT_DYNAMIC_CLASS(SampleGeneratorGuiControl, wxFrame);
wxBEGIN_EVENT_TABLE(SampleGeneratorGuiControl, wxFrame)
    EVT_PAINT(SampleGeneratorGuiControl::OnPaint)
    EVT_MENU(10033, SampleGeneratorGuiControl::OnLoadSample)
    EVT_MENU(10034, SampleGeneratorGuiControl::OnSave)
    EVT_MENU(10035, SampleGeneratorGuiControl::OnQuit)
    EVT_MENU(10036, SampleGeneratorGuiControl::OnAdd)
wxEND_EVENT_TABLE()
FORMWELL_FRAME_DEFINITIONS(SampleGeneratorGuiControl, m_pSampleList = nullptr, m_pSampleView = nullptr,
                           m_pToolBarText = nullptr)
FORMWELL_FRAME_RESOURCES(SampleGeneratorGuiControl)

void SampleGeneratorGuiControl::CreateControls() {
    wxSplitterWindow* splitter =
        new wxSplitterWindow(this, 10029, wxDefaultPosition, wxSize(100, 100), wxSP_3D | wxNO_BORDER);
    m_pSampleList = new wxListBox(splitter, 10030, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
    m_pSampleView = new wxScrolledWindow(splitter, 10031, wxDefaultPosition, wxDefaultSize,
                                         wxSUNKEN_BORDER | wxHSCROLL | wxVSCROLL);
    // One-pixel scroll steps and a zero virtual size: the view does not scroll until a larger
    // virtual size is set.
    m_pSampleView->SetScrollbars(1, 1, 0, 0);
    // The list takes the left pane and the view the right, with the sash 100 pixels from the left.
    splitter->SplitVertically(m_pSampleList, m_pSampleView, 100);

    wxToolBar* tools = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL, 10037);
    // wx 3.2 refuses a tool without a picture: a blank one stands in.
    wxBitmap picture = GetBitmapResource(wxEmptyString);
    // GetBitmapResource here always answers wxNullBitmap, so the tool gets the blank 16 by 16
    // bitmap.
    if (!picture.IsOk()) picture = wxBitmap(16, 16);
    tools->AddTool(10038, wxEmptyString, picture, wxEmptyString);
    // The text control is made a child of the toolbar, as AddControl needs.
    m_pToolBarText = new wxTextCtrl(tools, 10039, wxEmptyString);
    tools->AddControl(m_pToolBarText);
    // Realize must follow every AddTool and AddControl, or the toolbar does not show them.
    tools->Realize();

    wxMenuBar* menus = new wxMenuBar;
    wxMenu* file = new wxMenu;
    // Ids 10033 to 10036 match the EVT_MENU entries in the event table.
    file->Append(10033, _("Load Sample"));
    file->Append(10034, _("Save"));
    file->AppendSeparator();
    file->Append(10035, _("Quit"));
    menus->Append(file, _("File"));
    wxMenu* sample = new wxMenu;
    sample->Append(10036, _("Add"));
    menus->Append(sample, _("Sample"));
    SetMenuBar(menus);
}

void SampleGeneratorGuiControl::OnPaint(wxPaintEvent&) { wxPaintDC dc(this); }
// Placeholders: each passes its menu event on, and none of the four commands acts here.
void SampleGeneratorGuiControl::OnLoadSample(wxCommandEvent& event) { event.Skip(); }
void SampleGeneratorGuiControl::OnSave(wxCommandEvent& event) { event.Skip(); }
void SampleGeneratorGuiControl::OnQuit(wxCommandEvent& event) { event.Skip(); }
void SampleGeneratorGuiControl::OnAdd(wxCommandEvent& event) { event.Skip(); }

// ---------------------------------------------------------------- TextOutputWindow

wxIMPLEMENT_CLASS(TextOutputWindow, wxFrame);
wxBEGIN_EVENT_TABLE(TextOutputWindow, wxFrame)
wxEND_EVENT_TABLE()
FORMWELL_FRAME_DEFINITIONS(TextOutputWindow, m_pText = nullptr)

void TextOutputWindow::CreateControls() {
    // A frame whose only child is this control sizes it to fill the client area, so no sizer is
    // needed.
    m_pText = new wxTextCtrl(this, 10001, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
}

// ---------------------------------------------------------------- PictavoMainFrame

wxIMPLEMENT_CLASS(PictavoMainFrame, wxFrame);
wxBEGIN_EVENT_TABLE(PictavoMainFrame, wxFrame)
wxEND_EVENT_TABLE()
FORMWELL_FRAME_RESOURCES(PictavoMainFrame)

PictavoMainFrame::PictavoMainFrame() {}

PictavoMainFrame::PictavoMainFrame(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                                   const wxSize& size, long style) {
    Create(parent, id, caption, pos, size, style);
}

bool PictavoMainFrame::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                              const wxSize& size, long style) {
    // Cleared before the window exists; CreateControls sets both.
    m_pPortField = nullptr;
    m_pConnectionList = nullptr;
    wxFrame::Create(parent, id, caption, pos, size, style);
    CreateControls();
    // Needs the sizer that CreateControls sets, since GetSizer() is null before that. Fit sizes
    // the frame to its controls, and SetSizeHints stops it from shrinking below that size.
    GetSizer()->Fit(this);
    GetSizer()->SetSizeHints(this);
    Centre();
    return true;
}

void PictavoMainFrame::CreateControls() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    wxBoxSizer* row = AddRow(*this, top, _("Listening On Port"), 0, wxEXPAND | wxALL);
    m_pPortField = new wxTextCtrl(this, 10053, wxEmptyString);
    // Disabled because the field only displays the port.
    m_pPortField->Enable(false);
    row->Add(m_pPortField, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pConnectionList = new wxListCtrl(this, 10056, wxDefaultPosition, wxSize(100, 100), wxLC_REPORT);
    top->Add(m_pConnectionList, 1, wxEXPAND | wxALL, 5);
}

bool PictavoMainFrame::ShowToolTips() { return true; }
