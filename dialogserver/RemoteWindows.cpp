/*
 * Builds the two remote-call settings windows and runs them as boxes 15 and 16. Each window lays
 * out labelled text fields that validators bind to its string members. Its box reads the exchange
 * file, sets those members after Create, runs the window modally and writes them back only on OK.
 * Box 16 also fills a tree of libraries and processors from a list file, and a pick copies a name
 * and its original bytes into a field.
 */
#include "RemoteWindows.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include <sys/stat.h>

#include "Debug.h"
#include "DialogBoxes.h"
#include "SimpleFileUtils.h"

using Formwell::AddLabelledRow;

namespace {

// The event table routes selection changes from this id; the processor window's text fields use
// 10002 to 10005.
constexpr wxWindowID ID_PROCESSOR_TREE = 10001;

// The field starts empty: its text comes from the bound string through its validator when the
// modal run starts.
wxTextCtrl* NewField(wxWindow* window, wxWindowID id) { return new wxTextCtrl(window, id, wxEmptyString); }

// The bytes of a tree item's name.
struct NameBytes : wxTreeItemData {
    explicit NameBytes(std::string name) : bytes(std::move(name)) {}
    // Raw bytes, because a name from the list file need not be UTF-8; the tree owns each one and
    // deletes it with its item.
    std::string bytes;
};

// "RpcClient.tmp" in the working directory, read only when it is a regular
// file: opening a named pipe for reading would wait for a writer for ever.
// False when there is nothing to read (the tree then stays without a root);
// a file that is there but refused is traced.
bool ReadListFile(std::vector<Formwell::RemoteLibrary>& libraries) {
    const char* const name = "RpcClient.tmp";
    std::vector<unsigned char> bytes;
    std::string why;
    if (!SimpleFileUtils::ReadRegularFile(name, Formwell::kMaxListFileBytes, bytes, &why)) {
        struct stat st;
        // lstat succeeds only when something has this name, so a missing file stays silent and
        // only a refused one is traced.
        if (lstat(name, &st) == 0) Debug::Trace("Formwell: %s is not read: %s", name, why.c_str());
        return false;
    }
    libraries = Formwell::RemoteLibrariesOfText(std::string(bytes.begin(), bytes.end()));
    return true;
}

}  // namespace

// ---------------------------------------------------------------- RemotePipelineExecutorConfigDialog

wxIMPLEMENT_DYNAMIC_CLASS(RemotePipelineExecutorConfigDialog, wxDialog);
wxBEGIN_EVENT_TABLE(RemotePipelineExecutorConfigDialog, wxDialog)
wxEND_EVENT_TABLE()
FORMWELL_DIALOG_DEFINITIONS(RemotePipelineExecutorConfigDialog, )

void RemotePipelineExecutorConfigDialog::CreateControls() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    wxTextCtrl* host = AddLabelledRow(*this, top, _("RpcServer's Host"), NewField(this, 10001), 0);
    wxTextCtrl* port = AddLabelledRow(*this, top, _("Host Port Number"), NewField(this, 10002), 0);
    wxTextCtrl* file = AddLabelledRow(*this, top, _("Pipeline FileName"), NewField(this, 10003), 0);
    Formwell::AddOkCancelRow(*this, top, wxALIGN_CENTER_HORIZONTAL | wxALL, wxALIGN_CENTER_VERTICAL | wxALL);

    // Each validator binds a field to a member. On OK, wx validates the fields and copies their
    // texts into the members before the modal run ends; on Cancel the members keep what the box
    // set.
    host->SetValidator(wxTextValidator(wxFILTER_NONE, &m_strHost));
    port->SetValidator(wxTextValidator(wxFILTER_NUMERIC, &m_strPort));
    file->SetValidator(wxTextValidator(wxFILTER_NONE, &m_strPipelineFile));
}

// ---------------------------------------------------------------- RemoteProcessorExecutorConfigDialog

wxIMPLEMENT_DYNAMIC_CLASS(RemoteProcessorExecutorConfigDialog, wxDialog);
wxBEGIN_EVENT_TABLE(RemoteProcessorExecutorConfigDialog, wxDialog)
    EVT_TREE_SEL_CHANGED(ID_PROCESSOR_TREE, RemoteProcessorExecutorConfigDialog::OnProcessorTreectrlChanged)
wxEND_EVENT_TABLE()
FORMWELL_DIALOG_DEFINITIONS(RemoteProcessorExecutorConfigDialog, m_pProcessorTree = nullptr,
                            m_pLibraryField = nullptr, m_pProcessorField = nullptr)

void RemoteProcessorExecutorConfigDialog::CreateControls() {
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    m_pProcessorTree = new wxTreeCtrl(this, ID_PROCESSOR_TREE, wxDefaultPosition, wxSize(100, 100),
                                      wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_TWIST_BUTTONS | wxTR_HIDE_ROOT);
    top->Add(m_pProcessorTree, 1, wxEXPAND | wxALL, 5);
    const int expand = wxEXPAND | wxALL, centred = wxALIGN_CENTER_VERTICAL | wxALL;
    m_pLibraryField = AddLabelledRow(*this, top, _("LibraryName     "), NewField(this, 10002), 1, 1, expand, expand);
    m_pProcessorField = AddLabelledRow(*this, top, _("ProcessorName"), NewField(this, 10003), 1, 1, expand, expand);
    wxTextCtrl* host = AddLabelledRow(*this, top, _("RpcServer HostName  "), NewField(this, 10004), 1, 1, expand, centred);
    wxTextCtrl* port = AddLabelledRow(*this, top, _("RpcServer PortNumber"), NewField(this, 10005), 1, 1, expand, centred);
    Formwell::AddOkCancelRow(*this, top, wxALIGN_RIGHT | wxALL, wxALIGN_CENTER_VERTICAL | wxALL);

    // The tree handler writes into these controls directly, so a pick reaches the members only
    // through these validators on OK.
    m_pLibraryField->SetValidator(wxTextValidator(wxFILTER_NONE, &m_strLibraryName));
    m_pProcessorField->SetValidator(wxTextValidator(wxFILTER_NONE, &m_strProcessorName));
    host->SetValidator(wxTextValidator(wxFILTER_NONE, &m_strHostName));
    port->SetValidator(wxTextValidator(wxFILTER_NUMERIC, &m_strPort));
}

void RemoteProcessorExecutorConfigDialog::FillTree(const std::vector<Formwell::RemoteLibrary>& libraries) {
    const wxTreeItemId root = m_pProcessorTree->AddRoot("Library", -1, -1, new NameBytes("Library"));
    for (const Formwell::RemoteLibrary& library : libraries) {
        const wxTreeItemId item = m_pProcessorTree->AppendItem(root, Formwell::TextOfBytes(library.strName), -1,
                                                               -1, new NameBytes(library.strName));
        for (const std::string& processor : library.processors)
            m_pProcessorTree->AppendItem(item, Formwell::TextOfBytes(processor), -1, -1, new NameBytes(processor));
    }
}

void RemoteProcessorExecutorConfigDialog::Give(wxTextCtrl* field, Formwell::InputText& given,
                                               const wxTreeItemId& item) {
    // The static cast relies on every item's data being a NameBytes, as FillTree makes them; an
    // item without data gives the UTF-8 of its shown text.
    const NameBytes* name = static_cast<const NameBytes*>(m_pProcessorTree->GetItemData(item));
    // Replacing given makes Written compare the field's later text with this pick. For example, a
    // library named by the lone byte 0xE9 shows as é and, if left alone, goes back as that one
    // byte rather than as UTF-8 0xC3 0xA9.
    given = Formwell::InputText(name ? name->bytes : Formwell::ToUtf8(m_pProcessorTree->GetItemText(item)));
    field->SetValue(given.shown);
}

void RemoteProcessorExecutorConfigDialog::OnProcessorTreectrlChanged(wxTreeEvent& event) {
    const wxTreeItemId item = event.GetItem();
    if (item.IsOk()) {
        // An item with children is a library: only the library field changes, and the processor
        // field keeps its text.
        if (m_pProcessorTree->ItemHasChildren(item)) {
            Give(m_pLibraryField, m_libraryGiven, item);
        } else {
            // A leaf fills both fields, from itself and from its parent. For a library without
            // processors the parent is the hidden root, so the library field gets Library and the
            // processor field gets the library's name.
            Give(m_pLibraryField, m_libraryGiven, m_pProcessorTree->GetItemParent(item));
            Give(m_pProcessorField, m_processorGiven, item);
        }
    }
    event.Skip();
}

// ---------------------------------------------------------------- boxes 15 and 16

namespace DialogBoxServer {

using namespace Formwell;

int RemotePipelineExecutorDialogBox::Show(StorageLibrary::ConfigFile* config, const char*, int,
                                          DialogBox::EShowMode) {
    config->EnterReadingMode();
    RemotePipelineExecutorConfigDialog window;
    // The caption is fixed and title is unused; the members are set after Create, because Create
    // runs InitFieldsAtCreate first.
    window.Create(nullptr, 10000, _("RemotePipelineExecutorConfigDialog"), wxDefaultPosition, RequestedSize(),
                  kStyleB);
    const InputText host = ReadInput(*config, "HostName", "localhost");
    const InputText port = ReadInput(*config, "IPPort", "3000");
    const InputText file = ReadInput(*config, "PipelineFilename", "");
    window.m_strHost = host.shown;
    window.m_strPort = port.shown;
    window.m_strPipelineFile = file.shown;
    // Each key goes back as the bytes that were read while its field still shows them, otherwise
    // as the field's text in UTF-8.
    return AcceptAndWrite(window, *config, [&](Answer& answer) {
        answer.Text("HostName", host.Written(window.m_strHost));
        answer.Text("IPPort", port.Written(window.m_strPort));
        answer.Text("PipelineFilename", file.Written(window.m_strPipelineFile));
    });
}

int RpcClientConfigDialogBox::Show(StorageLibrary::ConfigFile* config, const char*, int, DialogBox::EShowMode) {
    config->EnterReadingMode();
    RemoteProcessorExecutorConfigDialog window;
    window.Create(nullptr, 10000, _("RemoteProcessorExecutorConfigDialog"), wxDefaultPosition, RequestedSize(),
                  kStyleA);
    std::vector<RemoteLibrary> libraries;
    // The list is read after Create because FillTree needs the tree that CreateControls made;
    // without a readable list the tree stays empty.
    if (ReadListFile(libraries)) window.FillTree(libraries);
    const InputText host = ReadInput(*config, "HostName", "localhost");
    const InputText port = ReadInput(*config, "IPPort", "3000");
    window.m_processorGiven = ReadInput(*config, "ProcessorName", "");
    window.m_libraryGiven = ReadInput(*config, "LibraryName", "");
    window.m_strHostName = host.shown;
    window.m_strPort = port.shown;
    window.m_strProcessorName = window.m_processorGiven.shown;
    window.m_strLibraryName = window.m_libraryGiven.shown;
    return AcceptAndWrite(window, *config, [&](Answer& answer) {
        answer.Text("HostName", host.Written(window.m_strHostName));
        answer.Text("IPPort", port.Written(window.m_strPort));
        // Written compares with whichever text was given last, the file's value or a pick, so a
        // picked name that the user then edits goes back as UTF-8.
        answer.Text("ProcessorName", window.m_processorGiven.Written(window.m_strProcessorName));
        answer.Text("LibraryName", window.m_libraryGiven.Written(window.m_strLibraryName));
    });
}

}  // namespace DialogBoxServer
