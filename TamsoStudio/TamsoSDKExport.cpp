/*
 * Creates chains of folders and points a link in the user's home at the application's core
 * framework. TamsoExportSDK makes the Frameworks folder with TamsoMakeFolders, removes an existing
 * entry only when it is a symbolic link, then makes the link.
 */
#include "TamsoSDKExport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool TamsoMakeFolders(const std::string& path) {
    if (path.empty()) return false;
    // Each prefix is made in turn ("/a", then "/a/b", then "/a/b/c" for "/a/b/c"), and the npos
    // pass makes the whole path last. The search starts at index 1, so a leading slash gives no
    // empty prefix.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        // EEXIST is accepted even for a file; the stat at the end decides.
        if (!prefix.empty() && mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TamsoSDKExportResult TamsoExportSDK(const std::string& home, const std::string& frameworksFolder) {
    const std::string folder = home + "/Library/Frameworks";
    if (!TamsoMakeFolders(folder)) return TamsoSDKExportResult::eNoFolder;
    const std::string link = folder + "/libZelCore.framework";
    struct stat info;
    // lstat looks at the link itself, so a link that leads nowhere is still found and replaced.
    if (lstat(link.c_str(), &info) == 0) {
        if (!S_ISLNK(info.st_mode)) return TamsoSDKExportResult::eNoLink;
        unlink(link.c_str());
    }
    const std::string target = frameworksFolder + "/libZelCore.framework";
    // The target is not checked, so the link is made even when the target does not exist.
    if (symlink(target.c_str(), link.c_str()) != 0) return TamsoSDKExportResult::eNoLink;
    return TamsoSDKExportResult::eDone;
}
