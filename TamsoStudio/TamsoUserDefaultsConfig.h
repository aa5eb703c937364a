// TamsoUserDefaultsConfig: the editor's configuration file as the
// application's wxConfig: the preferences and the windows' places (the
// inspector's, through wxPersistenceManager) are kept in it.
//
// Promises:
// - A write (a flush, or the one at destruction) changes in the file only
//   the keys this object changed since it read the file or last wrote it,
//   over what the file holds now: another editor on the same file keeps
//   what it wrote in between. The file is read, merged and replaced whole
//   (a temporary file beside it, on the disk before it is renamed over
//   it) under an advisory lock on its folder, so two editors writing at
//   once lose nothing and no reader ever sees half a file. The lock is
//   waited for in line with the other waiters, one second at most (a
//   stuck holder never holds the Quit); past that the write goes on
//   without it and says so in the trace.
// - A file that is a symbolic link stays that link: the file it leads to
//   is replaced, with the permissions it had.
// - A write makes the file's folder first: a new user has none, and the
//   first write often comes at Quit (a window's place). A flush with
//   nothing changed writes nothing and makes no folder; one whose changes
//   leave the file as it is does not replace it.
// - What wx says about the file, read or written, goes to the trace and
//   never into a box: at exit such a box held the Quit until answered. A
//   write that fails, a flush or the one at destruction, says so in the
//   trace ("... not kept"), and a file that cannot be read is never
//   written over; what the one at destruction could not write is dropped
//   without a second try.
// - Without a file (no home folder) the values live in memory only.
//
// Values another editor wrote after this one read the file reach this one
// at its next start.
//
// Threads: the main thread. A write that finds the lock taken waits for
// it on a detached thread, which ends when it gets the lock.
#pragma once

#include <string>
#include <vector>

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

    // What changes the file at the next write, besides the writes.
    bool RenameEntry(const wxString& oldName, const wxString& newName) override;
    bool RenameGroup(const wxString& oldName, const wxString& newName) override;
    bool DeleteEntry(const wxString& key, bool groupIfEmptyAlso = true) override;
    bool DeleteGroup(const wxString& key) override;
    // Empties this configuration; the file loses its keys at the next
    // write (wx's own would remove the file at once, another's keys too).
    bool DeleteAll() override;

protected:
    bool DoWriteString(const wxString& key, const wxString& value) override;
    bool DoWriteLong(const wxString& key, long value) override;
    bool DoWriteBinary(const wxString& key, const wxMemoryBuffer& value) override;

private:
    // One change since the last write, by absolute path; values are taken
    // at the write.
    struct Change {
        enum Kind { eSet, eEntryGone, eGroupGone, eGroupIsOurs } kind;
        wxString path;
        bool groupIfEmptyAlso;  // eEntryGone
        bool operator==(const Change& other) const {
            return kind == other.kind && path == other.path && groupIfEmptyAlso == other.groupIfEmptyAlso;
        }
    };
    void Changed(Change::Kind kind, const wxString& key, bool groupIfEmptyAlso = false);
    wxString Absolute(const wxString& key) const;
    // The file's text with this object's changes over it.
    std::string Merged(const std::string& current);
    // Reads, merges and replaces under the folder's lock; false with why.
    bool WriteChanges(std::string& why);

    std::vector<Change> m_changes;
    std::string m_strFile;
};
