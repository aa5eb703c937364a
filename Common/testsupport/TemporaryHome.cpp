#include "TemporaryHome.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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
    if (mkdtemp(name.data())) m_path = name.data();
}

TemporaryFolder::~TemporaryFolder() {
    if (!m_path.empty()) RemoveTree(m_path);
}

TemporaryHome::TemporaryHome(const char* prefix) : m_folder(prefix) {
    const char* old = getenv("HOME");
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

}  // namespace ZelTest
