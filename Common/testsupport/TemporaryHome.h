// Files and folders for tests: a fresh folder, a fresh folder as HOME, a
// fresh folder nothing can be made in, a whole file as a string, removing a
// folder tree.
#pragma once

#include <string>

namespace ZelTest {

std::string ReadFile(const std::string& path);  // empty when it cannot be read
void WriteFile(const std::string& path, const std::string& text);  // replaces the file
void RemoveTree(const std::string& path);       // a file or link (never its target), or a folder and all in it

// Makes a fresh folder /tmp/<prefix>-XXXXXX and removes it, with all in it,
// when it goes. Path() is empty when the folder could not be made.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const char* prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A TemporaryFolder with HOME pointed at it; puts HOME back when it goes.
class TemporaryHome {
public:
    explicit TemporaryHome(const char* prefix);
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::string& Path() const { return m_folder.Path(); }

private:
    TemporaryFolder m_folder;
    std::string m_oldHome;
    bool m_hadHome;
};

// A TemporaryFolder in which this process can make nothing, as a home the
// user cannot write: a read-only file system mounted on it (root, whom
// permissions do not stop), else its write permission taken away. Reason()
// is the system's word for an attempt ("Read-only file system", "Permission
// denied"). Path() is empty when neither works here. Undone when it goes.
class UnwritableFolder {
public:
    explicit UnwritableFolder(const char* prefix);
    ~UnwritableFolder();
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    const std::string& Path() const { return m_path; }
    const std::string& Reason() const { return m_reason; }

private:
    void Undo();

    TemporaryFolder m_folder;
    std::string m_path, m_reason;
    bool m_bMounted = false;
};

}  // namespace ZelTest
