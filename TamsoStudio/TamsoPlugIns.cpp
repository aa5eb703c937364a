/*
 * Finds an application bundle's plug-in executables and opens them through the global library
 * roster. TamsoPlugInExecutables lists a folder's ".bundle" entries in name order and keeps each
 * whose Contents/MacOS/<Name> is a regular file. TamsoOpenPlugIns hands that list, in order, to
 * the roster. TamsoBundlePathOfProgram turns a program path into the bundle root that
 * TamsoOpenPlugIns expects.
 */
#include "TamsoPlugIns.h"

#include <dirent.h>

#include <algorithm>

#include "SimpleFileUtils.h"
#include "System.h"

namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
    // The text must be strictly longer than the tail, so an entry named just ".bundle" is not
    // taken.
    return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::vector<std::string> TamsoPlugInExecutables(const std::string& plugInsFolder) {
    std::vector<std::string> bundles;
    DIR* dir = opendir(plugInsFolder.c_str());
    if (!dir) return {};
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (EndsWith(name, ".bundle")) bundles.push_back(name);
    }
    closedir(dir);
    // Sorting makes the open order byte-wise name order, whatever order readdir returns.
    std::sort(bundles.begin(), bundles.end());

    std::vector<std::string> executables;
    for (const std::string& bundle : bundles) {
        // 7 is the length of ".bundle", so "Alpha.bundle" gives "Alpha".
        const std::string name = bundle.substr(0, bundle.size() - 7);
        const std::string path = plugInsFolder + "/" + bundle + "/Contents/MacOS/" + name;
        if (SimpleFileUtils::IsRegularFile(path.c_str())) executables.push_back(path);
    }
    return executables;
}

std::string TamsoBundlePathOfProgram(const std::string& programPath) {
    // <root>/Contents/MacOS/<program>: drop three components.
    std::string path = programPath;
    for (int i = 0; i < 3; ++i) {
        const std::size_t slash = path.find_last_of('/');
        // With fewer than three slashes the result is ".", so "TamsoStudio" gives ".".
        if (slash == std::string::npos) return ".";
        path.erase(slash);
    }
    // "/Contents/MacOS/TamsoStudio" erases down to "", which is returned as "/".
    return path.empty() ? "/" : path;
}

int TamsoOpenPlugIns(const std::string& bundlePath) {
    Zel::System* system = Zel::MainSystem();
    // With no system or no roster, nothing is opened and the count is 0.
    if (!system || !system->LibraryRoster()) return 0;
    int opened = 0;
    for (const std::string& path : TamsoPlugInExecutables(bundlePath + "/Contents/PlugIns"))
        if (system->LibraryRoster()->OpenLibrary(path.c_str())) ++opened;
    return opened;
}
