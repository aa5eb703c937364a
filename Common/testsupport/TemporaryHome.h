// Files and folders for tests: a fresh folder as HOME, a whole file as a
// string, removing a folder tree.
#pragma once

#include <string>

namespace ZelTest {

std::string ReadFile(const std::string& path);  // empty when it cannot be read
void RemoveTree(const std::string& path);       // a file, or a folder and all in it

// Makes a fresh folder /tmp/<prefix>-XXXXXX and points HOME at it; puts HOME
// back and removes the folder when it goes.
class TemporaryHome {
public:
    explicit TemporaryHome(const char* prefix);
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::string m_oldHome;
    bool m_hadHome;
};

}  // namespace ZelTest
