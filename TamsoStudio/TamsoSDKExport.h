// TamsoSDKExport: makes the application's copy of the core framework
// reachable as "$HOME/Library/Frameworks/libZelCore.framework".
//
// Only a symbolic link already standing there is replaced: a real file or
// folder of that name is somebody's own and is kept (the export fails).
//
// Threads: the main thread (it touches the user's home folder).
#pragma once

#include <string>

enum class TamsoSDKExportResult {
    eDone,
    eNoFolder,  // "<home>/Library/Frameworks" could not be made
    eNoLink,    // the link could not be made (or a real entry is in the way)
};

// Links "<home>/Library/Frameworks/libZelCore.framework" to
// "<frameworksFolder>/libZelCore.framework".
TamsoSDKExportResult TamsoExportSDK(const std::string& home, const std::string& frameworksFolder);

// Makes a folder and its missing parents; true when it exists afterwards.
bool TamsoMakeFolders(const std::string& path);
