// Files and folders for tests: a fresh folder, a fresh folder as HOME, a
// whole file as a string, removing a folder tree.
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

}  // namespace ZelTest
