#include "SimpleFileUtils.h"

#include <unistd.h>
#include <cstring>

namespace SimpleFileUtils {

FileName::FileName(const char* path) {
    if (path != nullptr) Set(path);
}

bool FileName::Set(const char* path) {
    Clear();
    return Parse(path);
}

void FileName::Clear() {
    m_strPath.clear();
    m_Folders.clear();
    m_strName.clear();
    m_strExtension.clear();
    m_strFileName.clear();
    m_strFolderPath.clear();
    m_strFullPath.clear();
}

bool FileName::Parse(const char* path) {
    if (path == nullptr) return false;
    const std::string text(path);
    const size_t lastSlash = text.rfind('/');
    if (lastSlash == std::string::npos) return false;
    const size_t lastDot = text.rfind('.');

    m_strPath = text;
    if (lastDot != std::string::npos && lastDot > lastSlash) {
        m_strName = text.substr(lastSlash + 1, lastDot - lastSlash - 1);
        m_strExtension = text.substr(lastDot + 1);
    } else {
        m_strName = text.substr(lastSlash + 1);  // the extension stays as it was
    }

    m_Folders.clear();
    const size_t firstSlash = text.find('/');
    size_t start = firstSlash + 1;
    while (start <= lastSlash) {
        size_t end = text.find('/', start);
        if (end > start) m_Folders.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    Refresh();
    return true;
}

void FileName::Refresh() {
    m_strFileName = m_strName + "." + m_strExtension;
    m_strFolderPath = "/";
    for (const std::string& folder : m_Folders) m_strFolderPath += folder + "/";
    m_strFullPath = m_strFolderPath + m_strFileName;
}

Directory::~Directory() { Close(); }

bool Directory::Open(const char* path) {
    Close();
    char cwd[1024];
    if (path == nullptr) {
        if (getcwd(cwd, sizeof cwd) == nullptr) return false;
        path = cwd;
    }
    m_pDir = opendir(path);
    return m_pDir != nullptr;
}

bool Directory::ReadEntry(std::string& name) {
    if (m_pDir == nullptr) return false;
    struct dirent* entry = readdir(m_pDir);
    if (entry == nullptr) return false;
    name = entry->d_name;
    return true;
}

void Directory::Close() {
    if (m_pDir != nullptr) {
        closedir(m_pDir);
        m_pDir = nullptr;
    }
}

File::~File() { Close(); }

bool File::Open(const char* path, const char* mode) {
    Close();
    if (path == nullptr || mode == nullptr) return false;
    m_pFile = fopen(path, mode);
    return m_pFile != nullptr;
}

void File::Close() {
    if (m_pFile != nullptr) {
        fclose(m_pFile);
        m_pFile = nullptr;
    }
}

}  // namespace SimpleFileUtils
