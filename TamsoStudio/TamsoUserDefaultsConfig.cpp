#include "TamsoUserDefaultsConfig.h"

#include <sys/stat.h>

#include <wx/stream.h>

#include "NSLogOutput.h"
#include "TamsoSDKExport.h"

void TamsoWxMessagesToTrace::Route() {
    if (m_bRouted) return;
    m_pPrevious = wxLog::SetActiveTarget(&m_target);
    m_bRouted = true;
}

void TamsoWxMessagesToTrace::Restore() {
    if (!m_bRouted) return;
    wxLog::SetActiveTarget(m_pPrevious);
    m_bRouted = false;
}

void TamsoWxMessagesToTrace::Target::DoLogRecord(wxLogLevel, const wxString& text, const wxLogRecordInfo&) {
    NSLog("%s", static_cast<const char*>(text.utf8_str()));
}

TamsoUserDefaultsConfig::TamsoUserDefaultsConfig(const std::string& file)
    : wxFileConfig("TamsoStudio", "", wxString::FromUTF8(file), "", file.empty() ? 0 : wxCONFIG_USE_LOCAL_FILE),
      m_strFile(file) {
    Restore();
    if (file.empty()) NSLog("No home folder: the preferences and window places are not kept");
}

TamsoUserDefaultsConfig::~TamsoUserDefaultsConfig() {
    // What could not be written is dropped (saved to nowhere), so that
    // wxFileConfig's own flush, next, has nothing to write: its failure
    // would reach the application's log, a box the exit waits on.
    if (!Flush()) {
        wxCountingOutputStream nowhere;
        Save(nowhere);
    }
}

bool TamsoUserDefaultsConfig::Flush(bool currentOnly) {
    if (m_strFile.empty()) return true;
    const std::string folder = m_strFile.substr(0, m_strFile.find_last_of('/'));
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        {
            // Nothing changed: nothing written, and no folder made for it.
            // Anything else fails here before it touches the disk.
            wxLogNull noFolderYet;
            if (wxFileConfig::Flush(currentOnly)) return true;
        }
        TamsoMakeFolders(folder);
    }
    // Never onto a folder: wx would leave its temporary file beside it.
    const bool ontoFolder = stat(m_strFile.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    TamsoWxMessagesToTrace toTrace;
    if (!ontoFolder && wxFileConfig::Flush(currentOnly)) return true;
    NSLog("The configuration file %s cannot be written: the preferences and window places are not kept",
          m_strFile.c_str());
    return false;
}
