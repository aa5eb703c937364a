// TamsoUserDefaultsConfig: the editor's configuration file as the
// application's wxConfig: the preferences and the windows' places (the
// inspector's, through wxPersistenceManager) are kept in it.
//
// Promises:
// - A write makes the file's folder first: a new user has none, and the
//   first write often comes at Quit (a window's place). A flush with
//   nothing changed writes nothing and makes no folder.
// - What wx says about the file, read or written, goes to the trace and
//   never into a box: at exit such a box held the Quit until answered. A
//   write that fails, a flush or the one at destruction, says so in the
//   trace ("... not kept"); what the one at destruction could not write
//   is dropped without a second try.
// - Without a file (no home folder) the values live in memory only.
//
// Threads: the main thread.
#pragma once

#include <string>

#include <wx/fileconf.h>
#include <wx/log.h>

// While routed, wx's messages of the main thread go to the trace instead
// of the application's log target.
class TamsoWxMessagesToTrace {
public:
    TamsoWxMessagesToTrace() { Route(); }
    ~TamsoWxMessagesToTrace() { Restore(); }
    TamsoWxMessagesToTrace(const TamsoWxMessagesToTrace&) = delete;
    TamsoWxMessagesToTrace& operator=(const TamsoWxMessagesToTrace&) = delete;

protected:
    void Route();
    void Restore();

private:
    class Target : public wxLog {
    protected:
        void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo& info) override;
    };
    Target m_target;
    wxLog* m_pPrevious = nullptr;
    bool m_bRouted = false;
};

// The routing is a base listed before wxFileConfig, so that it is made
// first: wxFileConfig's constructor reads the file and may complain (it
// keeps a file it could not read, never writing over it).
class TamsoUserDefaultsConfig : private TamsoWxMessagesToTrace, public wxFileConfig {
public:
    // file: absolute; empty for a configuration in memory only.
    explicit TamsoUserDefaultsConfig(const std::string& file);
    ~TamsoUserDefaultsConfig() override;

    bool Flush(bool currentOnly = false) override;
    const std::string& File() const { return m_strFile; }

private:
    std::string m_strFile;
};
