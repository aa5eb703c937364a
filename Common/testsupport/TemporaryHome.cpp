/*
 * Provides test helpers for whole-file reads and writes, recursive removal, and scoped folders
 * under /tmp that are removed with everything in them. TemporaryHome and UnwritableFolder each own
 * a TemporaryFolder and build on its path. UnwritableFolder either mounts a read-only tmpfs over
 * its folder or drops write permission, then proves the result with a probe. Each object's
 * destructor undoes what its constructor changed.
 */
#include "TemporaryHome.h"

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace ZelTest {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

void RemoveTree(const std::string& path) {
    // A symbolic link goes, never what it points at.
    struct stat info;
    // lstat, not stat, so a link to a folder counts as a file and is unlinked, not followed.
    if (lstat(path.c_str(), &info) != 0) return;
    DIR* dir = S_ISDIR(info.st_mode) ? opendir(path.c_str()) : nullptr;
    if (!dir) {
        unlink(path.c_str());
        return;
    }
    while (dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") RemoveTree(path + "/" + n);
    }
    closedir(dir);
    rmdir(path.c_str());
}

TemporaryFolder::TemporaryFolder(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp fills in the XXXXXX in place; on failure m_path stays empty.
    if (mkdtemp(name.data())) m_path = name.data();
}

TemporaryFolder::~TemporaryFolder() {
    if (!m_path.empty()) RemoveTree(m_path);
}

TemporaryHome::TemporaryHome(const char* prefix) : m_folder(prefix) {
    const char* old = getenv("HOME");
    // Kept apart from m_oldHome so an unset HOME is unset again, not set to empty.
    m_hadHome = old != nullptr;
    if (old) m_oldHome = old;
    setenv("HOME", Path().c_str(), 1);
}

TemporaryHome::~TemporaryHome() {
    if (m_hadHome)
        setenv("HOME", m_oldHome.c_str(), 1);
    else
        unsetenv("HOME");
}

UnwritableFolder::UnwritableFolder(const char* prefix) : m_folder(prefix) {
    const std::string& folder = m_folder.Path();
    if (folder.empty()) return;
    // The mount only succeeds for a privileged process; otherwise removing write permission is the
    // fallback.
    m_bMounted = mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC,
                       "size=16k,mode=0755") == 0;
    if (!m_bMounted) chmod(folder.c_str(), 0555);
    // What an attempt meets, if anything stops it.
    const std::string probe = folder + "/probe";
    // A successful mkdir means neither step stops writing (root ignores permissions), so
    // everything is undone and Path() stays empty.
    if (mkdir(probe.c_str(), 0700) == 0) {
        rmdir(probe.c_str());
        Undo();
        return;
    }
    m_reason = strerror(errno);
    m_path = folder;
}

// Runs before m_folder's destructor, so the folder is unmounted or writable again before its tree
// is removed.
UnwritableFolder::~UnwritableFolder() { Undo(); }

void UnwritableFolder::Undo() {
    if (m_folder.Path().empty()) return;
    if (m_bMounted) umount2(m_folder.Path().c_str(), MNT_DETACH);
    else chmod(m_folder.Path().c_str(), 0700);
    m_bMounted = false;
}

}  // namespace ZelTest
