// RemoteWindows: work for a remote-call server. The pipeline window names
// the server (host, port) and a pipeline file to run there; the processor
// window names the server and one processor of one library, typed or picked
// from a tree that box 16 fills from "RpcClient.tmp" (FileAndLibraryLists),
// read whole at once and only when it is a regular file.
// Picking a library fills the library field; picking a processor (or a
// library without processors) fills both. What the tree puts in the fields
// is taken only on OK. Each item keeps the bytes of its name, and a field
// the bytes of what it was last given (by the box or by a pick): names need
// not be UTF-8, and two may show alike.
//
// Fields are plain data the owning box sets after Create and reads after OK.
// Controls are owned by wx. GUI thread only.
#pragma once

#include <wx/treectrl.h>

#include <vector>

#include "FileAndLibraryLists.h"
#include "WindowParts.h"

class wxTextCtrl;

class RemotePipelineExecutorConfigDialog : public Formwell::Dialog {
    wxDECLARE_DYNAMIC_CLASS(RemotePipelineExecutorConfigDialog);
    wxDECLARE_EVENT_TABLE();
    FORMWELL_WINDOW_MEMBERS(RemotePipelineExecutorConfigDialog);

    wxString m_strHost;
    wxString m_strPort;
    wxString m_strPipelineFile;
};

class RemoteProcessorExecutorConfigDialog : public Formwell::Dialog {
    wxDECLARE_DYNAMIC_CLASS(RemoteProcessorExecutorConfigDialog);
    wxDECLARE_EVENT_TABLE();
    FORMWELL_WINDOW_MEMBERS(RemoteProcessorExecutorConfigDialog);

    void OnProcessorTreectrlChanged(wxTreeEvent& event);
    // The item's name into field, given its bytes.
    void Give(wxTextCtrl* field, Formwell::InputText& given, const wxTreeItemId& item);
    // The root "Library", the libraries under it, their processors under them.
    void FillTree(const std::vector<Formwell::RemoteLibrary>& libraries);

    wxTreeCtrl* m_pProcessorTree = nullptr;
    wxTextCtrl* m_pLibraryField = nullptr;
    wxTextCtrl* m_pProcessorField = nullptr;
    wxString m_strLibraryName;
    wxString m_strProcessorName;
    // What the two fields were last given, with its bytes; the box sets
    // them with the texts above, a pick in the tree replaces them.
    Formwell::InputText m_libraryGiven;
    Formwell::InputText m_processorGiven;
    wxString m_strHostName;
    wxString m_strPort;
};
