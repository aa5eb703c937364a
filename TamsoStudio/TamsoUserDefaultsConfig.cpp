#include "TamsoUserDefaultsConfig.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <wx/mstream.h>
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
    // wx's messages quote file names.
    NSLog("%s", Debug::Escaped(static_cast<const char*>(text.utf8_str())).c_str());
}

namespace {

// Long enough for another editor's write, short enough for a Quit.
constexpr std::chrono::milliseconds kLockWait{1000};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The file a write replaces: path with its links followed (a link that
// leads nowhere yet leads to the file to make); empty, with why, when the
// links go round.
std::string FollowLinks(std::string path, std::string& why) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        char target[4096];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || length == ssize_t(sizeof target)) {
            why = length < 0 ? std::strerror(errno) : "a link that cannot be followed";
            return "";
        }
        const std::string to(target, std::size_t(length));
        path = to[0] == '/' ? to : FolderOf(path) + "/" + to;
    }
    why = std::strerror(ELOOP);
    return "";
}

// The whole file; a missing one reads as empty. False, with why, when it
// cannot be read: it is then never written over.
bool ReadWhole(const std::string& path, std::string& text, std::string& why) {
    text.clear();
    // Non-blocking: a named pipe put there cannot hold the editor.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        why = std::strerror(errno);
        return false;
    }
    struct stat info;
    bool read = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!read) why = "not a regular file";
    char buffer[16384];
    while (read) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got > 0) {
            text.append(buffer, std::size_t(got));
        } else if (errno != EINTR) {
            why = std::strerror(errno);
            read = false;
        }
    }
    close(fd);
    return read;
}

bool WriteAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += std::size_t(wrote);
    }
    return true;
}

// Replaces the file whole: the text goes to a new file beside it, on the
// disk before it is renamed over the old one, with the old one's
// permissions. False, with why, leaving the old file as it was.
bool ReplaceFile(const std::string& path, const std::string& text, std::string& why) {
    static unsigned s_counter = 0;
    const std::string folder = FolderOf(path);
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = folder + "/." + name + "." + std::to_string(getpid()) + "-" + std::to_string(++s_counter);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) fchmod(fd, info.st_mode & 07777);
    bool done = WriteAll(fd, text) && fsync(fd) == 0;
    if (!done) why = std::strerror(errno);
    if (close(fd) != 0 && done) {
        why = std::strerror(errno);
        done = false;
    }
    if (done && rename(temporary.c_str(), path.c_str()) != 0) {
        why = std::strerror(errno);
        done = false;
    }
    if (!done) unlink(temporary.c_str());
    return done;
}

// Waits in line for a lock on fd (the kernel wakes the waiters as it
// frees), on a thread of its own so that the wait can end: a waiter that
// was given up on takes the lock when it comes and lets it go at once.
struct LockWaiter {
    std::mutex mutex;
    std::condition_variable finished;
    int fd = -1;
    bool done = false;
    bool givenUp = false;
};

// An advisory lock on the configuration file's folder while it lives: the
// editors writing the file take turns at reading, merging and replacing it.
// A folder, not a lock file, so nothing is left beside the configuration.
class FolderLock {
public:
    FolderLock(const std::string& folder, const std::string& file) {
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;  // no folder: the write fails on its own
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) {
            // Taken, or a file system without locks: written as before.
            m_fd = fd;
            return;
        }
        auto waiter = std::make_shared<LockWaiter>();
        waiter->fd = fd;
        try {
            std::thread([waiter] {
                while (flock(waiter->fd, LOCK_EX) != 0 && errno == EINTR) {
                }
                std::lock_guard<std::mutex> hold(waiter->mutex);
                waiter->done = true;
                if (waiter->givenUp) close(waiter->fd);
                else waiter->finished.notify_one();
            }).detach();
        } catch (const std::system_error&) {
            m_fd = fd;
            NSLog("The configuration file %s is written without waiting for another editor: no thread to wait on",
                  Debug::Escaped(file).c_str());
            return;
        }
        std::unique_lock<std::mutex> hold(waiter->mutex);
        if (waiter->finished.wait_for(hold, kLockWait, [&] { return waiter->done; })) {
            m_fd = fd;
            return;
        }
        waiter->givenUp = true;
        NSLog("The configuration file %s stays locked by another program: written without waiting for it",
              Debug::Escaped(file).c_str());
    }
    ~FolderLock() {
        if (m_fd >= 0) close(m_fd);  // and the lock with it
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

// The absolute paths of a group's subgroups and entries.
void Children(wxConfigBase& config, const wxString& group, std::vector<wxString>& groups,
              std::vector<wxString>& entries) {
    const wxString old = config.GetPath();
    config.SetPath(group);
    wxString at = config.GetPath();
    if (!at.EndsWith("/")) at += "/";
    wxString name;
    long index = 0;
    for (bool more = config.GetFirstGroup(name, index); more; more = config.GetNextGroup(name, index))
        groups.push_back(at + name);
    for (bool more = config.GetFirstEntry(name, index); more; more = config.GetNextEntry(name, index))
        entries.push_back(at + name);
    config.SetPath(old);
}

void EntriesUnder(wxConfigBase& config, const wxString& group, std::vector<wxString>& entries) {
    std::vector<wxString> groups;
    Children(config, group, groups, entries);
    for (const wxString& inner : groups) EntriesUnder(config, inner, entries);
}

}  // namespace

TamsoUserDefaultsConfig::TamsoUserDefaultsConfig(const std::string& file)
    : wxFileConfig("TamsoStudio", "", wxString::FromUTF8(file), "", file.empty() ? 0 : wxCONFIG_USE_LOCAL_FILE),
      m_strFile(file) {
    Restore();
    if (file.empty()) NSLog("No home folder: the preferences and window places are not kept");
}

TamsoUserDefaultsConfig::~TamsoUserDefaultsConfig() {
    Flush();
    // wxFileConfig's own flush, next, would write this object's whole
    // contents over what others wrote: it is left nothing to write (saved
    // to nowhere), whether the changes were written or could not be.
    wxCountingOutputStream nowhere;
    Save(nowhere);
}

bool TamsoUserDefaultsConfig::Flush(bool) {
    if (m_changes.empty()) return true;
    if (m_strFile.empty()) {
        m_changes.clear();
        return true;
    }
    TamsoWxMessagesToTrace toTrace;
    std::string why;
    if (!WriteChanges(why)) {
        NSLog("The configuration file %s cannot be written: the preferences and window places are not kept (%s)",
              Debug::Escaped(m_strFile).c_str(), why.c_str());
        return false;
    }
    m_changes.clear();
    return true;
}

bool TamsoUserDefaultsConfig::WriteChanges(std::string& why) {
    const std::string target = FollowLinks(m_strFile, why);
    if (target.empty()) return false;
    const std::string folder = FolderOf(target);
    if (!IsFolder(folder)) {
        // No folder, so no file: changes that leave nothing make none.
        if (Merged("").empty()) return true;
        TamsoMakeFolders(folder);  // what fails shows below
    }
    FolderLock lock(folder, m_strFile);
    std::string current;
    if (!ReadWhole(target, current, why)) return false;
    const std::string merged = Merged(current);
    return merged == current || ReplaceFile(target, merged, why);
}

std::string TamsoUserDefaultsConfig::Merged(const std::string& current) {
    wxMemoryInputStream in(current.data(), current.size());
    wxFileConfig merged(in);
    for (const Change& change : m_changes) {
        switch (change.kind) {
            case Change::eSet: {
                wxString value;  // as stored: wx escapes it again
                if (wxFileConfig::DoReadString(change.path, &value)) merged.Write(change.path, value);
                break;
            }
            case Change::eEntryGone: merged.DeleteEntry(change.path, change.groupIfEmptyAlso); break;
            case Change::eGroupGone: merged.DeleteGroup(change.path); break;
            case Change::eGroupIsOurs: {
                std::vector<wxString> groups, entries;
                if (change.path == "/") Children(merged, "/", groups, entries);
                else groups.push_back(change.path);
                for (const wxString& group : groups) merged.DeleteGroup(group);
                for (const wxString& entry : entries) merged.DeleteEntry(entry, false);
                entries.clear();
                EntriesUnder(*this, change.path, entries);
                wxString value;
                for (const wxString& entry : entries)
                    if (wxFileConfig::DoReadString(entry, &value)) merged.Write(entry, value);
                break;
            }
        }
    }
    wxMemoryOutputStream out;
    merged.Save(out);
    std::string text(out.GetLength(), '\0');
    if (!text.empty()) out.CopyTo(&text[0], text.size());
    return text;
}

wxString TamsoUserDefaultsConfig::Absolute(const wxString& key) const {
    wxArrayString parts;
    wxSplitPath(parts, key.StartsWith("/") ? key : GetPath() + "/" + key);
    wxString path;
    for (const wxString& part : parts) path << "/" << part;
    return path.empty() ? wxString("/") : path;
}

void TamsoUserDefaultsConfig::Changed(Change::Kind kind, const wxString& key, bool groupIfEmptyAlso) {
    const Change change{kind, Absolute(key), groupIfEmptyAlso};
    // Values are taken at the write, so an earlier same change says nothing more.
    m_changes.erase(std::remove(m_changes.begin(), m_changes.end(), change), m_changes.end());
    m_changes.push_back(change);
}

bool TamsoUserDefaultsConfig::DoWriteString(const wxString& key, const wxString& value) {
    if (!wxFileConfig::DoWriteString(key, value)) return false;
    Changed(Change::eSet, key);
    return true;
}

bool TamsoUserDefaultsConfig::DoWriteLong(const wxString& key, long value) {
    if (!wxFileConfig::DoWriteLong(key, value)) return false;
    Changed(Change::eSet, key);
    return true;
}

bool TamsoUserDefaultsConfig::DoWriteBinary(const wxString& key, const wxMemoryBuffer& value) {
    if (!wxFileConfig::DoWriteBinary(key, value)) return false;
    Changed(Change::eSet, key);
    return true;
}

bool TamsoUserDefaultsConfig::RenameEntry(const wxString& oldName, const wxString& newName) {
    if (!wxFileConfig::RenameEntry(oldName, newName)) return false;
    Changed(Change::eEntryGone, oldName);
    Changed(Change::eSet, newName);
    return true;
}

bool TamsoUserDefaultsConfig::RenameGroup(const wxString& oldName, const wxString& newName) {
    if (!wxFileConfig::RenameGroup(oldName, newName)) return false;
    Changed(Change::eGroupGone, oldName);
    Changed(Change::eGroupIsOurs, newName);
    return true;
}

bool TamsoUserDefaultsConfig::DeleteEntry(const wxString& key, bool groupIfEmptyAlso) {
    const wxString path = Absolute(key);  // before the group may go
    if (!wxFileConfig::DeleteEntry(key, groupIfEmptyAlso)) return false;
    Changed(Change::eEntryGone, path, groupIfEmptyAlso);
    return true;
}

bool TamsoUserDefaultsConfig::DeleteGroup(const wxString& key) {
    const wxString path = Absolute(key);
    if (!wxFileConfig::DeleteGroup(key)) return false;
    Changed(Change::eGroupGone, path);
    return true;
}

bool TamsoUserDefaultsConfig::DeleteAll() {
    std::vector<wxString> groups, entries;
    Children(*this, "/", groups, entries);
    for (const wxString& group : groups) wxFileConfig::DeleteGroup(group);
    for (const wxString& entry : entries) wxFileConfig::DeleteEntry(entry, false);
    SetPath("/");
    Changed(Change::eGroupIsOurs, "/");
    return true;
}
