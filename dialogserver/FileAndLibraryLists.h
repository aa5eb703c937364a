// FileAndLibraryLists: the list texts of the file and remote-processor
// boxes, without wx (a build without the GUI tests them).
//
// "Files" joins file paths with ">"; "RpcClient.tmp" lists remote processor
// libraries and their processors as white-space-separated tokens:
//   L            libraries
//   name P       per library: its name and number of processors
//   name x P     the processor names
// The list file is outside input: every read is checked, names longer than
// kMaxListName (or holding a NUL) end the reading, counts are capped at kMaxListCount and a
// negative count counts as none. Reading stops at the first bad token and
// keeps what was read before it.
//
// Threads: plain functions over values; any thread.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace Formwell {

// The non-empty pieces between ">" separators, in order.
std::vector<std::string> FilesOf(const std::string& files);
// The paths joined by ">", nothing after the last (empty for none).
std::string JoinedFiles(const std::vector<std::string>& paths);

constexpr std::size_t kMaxListName = 49;
constexpr int kMaxListCount = 10000;
constexpr std::size_t kMaxListFileBytes = 16u << 20;  // a larger list file is not read

struct RemoteLibrary {
    std::string strName;
    std::vector<std::string> processors;
};

// The libraries of an open "RpcClient.tmp" stream, read from its position.
std::vector<RemoteLibrary> ReadRemoteLibraries(std::FILE* stream);
// The same over a text (tests, fuzzing).
std::vector<RemoteLibrary> RemoteLibrariesOfText(const std::string& text);

}  // namespace Formwell
