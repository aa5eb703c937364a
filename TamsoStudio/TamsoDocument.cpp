#include "TamsoDocument.h"

#include "Pipeline.h"
#include "PipelineFile.h"
#include "System.h"
#include "TamsoDocumentView.h"
#include "TamsoViewOfPipeline.h"

wxIMPLEMENT_DYNAMIC_CLASS(TamsoDocument, wxDocument);

TamsoDocument::TamsoDocument() {
    if (Zel::System* system = Zel::MainSystem()) myPipeline = system->NewPipeline();
}

TamsoDocument::~TamsoDocument() {
    if (!myPipeline) return;
    if (myPipeline->IsRunning()) myPipeline->Stop();
    if (Zel::System* system = Zel::MainSystem()) system->DeletePipeline(myPipeline);
    myPipeline = nullptr;
}

bool TamsoDocument::DoOpenDocument(const wxString& file) {
    if (!myPipeline) return false;
    const bool read = Zel::ReadPipelineFromFile(file.utf8_str(), myPipeline);
    // The boxes read have places: size the views to them.
    for (wxView* view : GetViewsVector())
        if (auto* documentView = dynamic_cast<TamsoDocumentView*>(view))
            if (documentView->Canvas()) documentView->Canvas()->UpdateContentSize();
    return read;
}

bool TamsoDocument::DoSaveDocument(const wxString& file) {
    return myPipeline && Zel::WritePipelineToFile(file.utf8_str(), myPipeline);
}
