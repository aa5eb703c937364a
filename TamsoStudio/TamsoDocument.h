// TamsoDocument: one pipeline file, holding one pipeline of the global
// system for its whole life.
//
// Promises:
// - The pipeline comes from Zel::MainSystem()->NewPipeline() and goes back
//   with DeletePipeline when the document goes, stopped first if it runs.
// - Opening reads the file into the pipeline (Zel::ReadPipelineFromFile);
//   saving writes it (Zel::WritePipelineToFile). Both report failure.
//
// Threads: the main thread.
#pragma once

#include <wx/docview.h>

namespace Zel {
class Pipeline;
}

class TamsoDocument : public wxDocument {
public:
    TamsoDocument();
    ~TamsoDocument() override;

    Zel::Pipeline* Pipeline() const { return myPipeline; }

protected:
    bool DoOpenDocument(const wxString& file) override;
    bool DoSaveDocument(const wxString& file) override;

private:
    Zel::Pipeline* myPipeline = nullptr;

    wxDECLARE_DYNAMIC_CLASS(TamsoDocument);
};
