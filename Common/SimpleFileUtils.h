// SimpleFileUtils: splitting a path into folders, name and extension;
// listing a folder; opening a C stream; reading a whole regular file and
// replacing a file's content all at once; the working directory.
//
// FileName is a plain value. Directory and File own the handle they opened
// and close it on the next Open, on Close and on destruction; they are not
// copyable. None of them locks: one thread at a time per object.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <dirent.h>

namespace SimpleFileUtils {

class FileName {
public:
    explicit FileName(const char* path = nullptr);
    virtual ~FileName() = default;

    // Clear() then Parse(path).
    bool Set(const char* path);
    void Clear();
    // Splits an absolute-style path (it must hold a "/"): folders between
    // the first and the last "/", name and extension after the last "/".
    // Without a "/" nothing is set and the result is false.
    virtual bool Parse(const char* path);
    // Rebuilds file name, folder path and full path from the parts.
    void Refresh();

    const std::string& GetPath() const { return m_strPath; }
    const std::vector<std::string>& GetFolders() const { return m_Folders; }
    const std::string& GetName() const { return m_strName; }
    const std::string& GetExtension() const { return m_strExtension; }
    const std::string& GetFileName() const { return m_strFileName; }      // name "." extension
    const std::string& GetFolderPath() const { return m_strFolderPath; }  // "/" folder "/" ...
    const std::string& GetFullPath() const { return m_strFullPath; }      // folder path + file name

private:
    std::string m_strPath;
    std::vector<std::string> m_Folders;
    std::string m_strName;
    std::string m_strExtension;
    std::string m_strFileName;
    std::string m_strFolderPath;
    std::string m_strFullPath;
};

class Directory {
public:
    Directory() = default;
    ~Directory();
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    // Opens the folder for listing; null means the current working folder.
    bool Open(const char* path);
    // Next entry name ("." and ".." included); false when none is left or
    // no folder is open.
    bool ReadEntry(std::string& name);
    void Close();
    bool IsOpen() const { return m_pDir != nullptr; }

private:
    DIR* m_pDir = nullptr;
};

class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // fopen with the given mode text; closes a stream already open first.
    bool Open(const char* path, const char* mode);
    void Close();
    FILE* Stream() const { return m_pFile; }
    bool IsOpen() const { return m_pFile != nullptr; }

private:
    FILE* m_pFile = nullptr;
};

// True when path names a regular file (links followed), not a folder, a
// device or a named pipe.
bool IsRegularFile(const char* path);

// Reads the whole of a regular file of at most maxBytes bytes. Anything else
// (a folder, a device, a named pipe) is refused without waiting for it: the
// file is opened without blocking and checked before it is read. False with
// the reason in *why (when given).
bool ReadRegularFile(const char* path, std::size_t maxBytes, std::vector<unsigned char>& bytes,
                     std::string* why = nullptr);

// The same for the start of a regular file: a longer file is not refused,
// its first maxBytes bytes are read; *fileSize (when given) says how long
// the file was when opened.
bool ReadStartOfRegularFile(const char* path, std::size_t maxBytes, std::vector<unsigned char>& bytes,
                            std::string* why = nullptr, std::uint64_t* fileSize = nullptr);

// Gives path exactly the given bytes, or leaves it as it was: they go to a
// new file beside it (with the mode of the file it replaces), which then
// takes its place by rename. A symbolic link keeps pointing at its file.
// Every short write is a failure. False with the reason in *why.
bool ReplaceFile(const char* path, const void* data, std::size_t size, std::string* why = nullptr);

// The process's working directory as its bytes, however long; empty when
// it has none (removed, or not readable).
std::string WorkingDirectory();

}  // namespace SimpleFileUtils
