/*
 * Converts the ">"-joined "Files" text to a list of paths and back. It also parses the
 * remote-library list from a stdio stream. ReadToken reads one bounded white-space-separated
 * token, ReadCount builds on it, and ReadRemoteLibraries consumes both in the order the list
 * format sets. RemoteLibrariesOfText wraps a string in a memory stream so the same parser runs
 * over text.
 */
#include "FileAndLibraryLists.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "BoxRules.h"

namespace Formwell {

// Unlike SplitAtEvery, this drops every empty piece. "a>>b>" gives ["a", "b"], so a join of the
// result gives "a>b".
std::vector<std::string> FilesOf(const std::string& files) {
    std::vector<std::string> paths;
    for (std::string& piece : SplitAtEvery(files, '>')) {
        if (!piece.empty()) paths.push_back(std::move(piece));
    }
    return paths;
}

std::string JoinedFiles(const std::vector<std::string>& paths) {
    std::string text;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i) text += '>';
        text += paths[i];
    }
    return text;
}

namespace {

// One token of at most kMaxListName characters after any white space;
// false at the end of the stream, for a longer token or one holding a NUL.
bool ReadToken(std::FILE* stream, std::string& token) {
    int c = std::fgetc(stream);
    while (c != EOF && std::isspace(c)) c = std::fgetc(stream);
    std::string read;
    for (; c != EOF && !std::isspace(c); c = std::fgetc(stream)) {
        // A 49-character token is accepted; the 50th character fails the whole read.
        if (c == '\0' || read.size() == kMaxListName) return false;
        read += static_cast<char>(c);
    }
    if (read.empty()) return false;
    token = std::move(read);
    return true;
}

// A whole decimal token, capped at kMaxListCount; negative gives 0.
bool ReadCount(std::FILE* stream, int& count) {
    std::string token;
    if (!ReadToken(stream, token)) return false;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(token.c_str(), &end, 10);
    // The whole token must be a number; "12x" fails. strtol still accepts a leading sign, which is
    // why negative values reach the cap below.
    if (end == token.c_str() || *end != '\0') return false;
    if (errno == ERANGE || value > kMaxListCount) {
        // Examples: "20000" gives 10000. "-5", or a negative overflow with ERANGE, gives 0.
        count = value < 0 ? 0 : kMaxListCount;
    } else {
        count = value < 0 ? 0 : static_cast<int>(value);
    }
    return true;
}

}  // namespace

std::vector<RemoteLibrary> ReadRemoteLibraries(std::FILE* stream) {
    std::vector<RemoteLibrary> libraries;
    int numberOfLibraries = 0;
    // A null stream, or no readable library count, gives no libraries.
    if (!stream || !ReadCount(stream, numberOfLibraries)) return libraries;
    for (int l = 0; l < numberOfLibraries; ++l) {
        RemoteLibrary library;
        int numberOfProcessors = 0;
        // A library whose name cannot be read is not kept. A bad processor count keeps it without
        // processors, and a missing processor name keeps those read so far.
        if (!ReadToken(stream, library.strName)) return libraries;
        if (!ReadCount(stream, numberOfProcessors)) {
            libraries.push_back(std::move(library));
            return libraries;
        }
        for (int p = 0; p < numberOfProcessors; ++p) {
            std::string processor;
            if (!ReadToken(stream, processor)) {
                libraries.push_back(std::move(library));
                return libraries;
            }
            library.processors.push_back(std::move(processor));
        }
        libraries.push_back(std::move(library));
    }
    return libraries;
}

std::vector<RemoteLibrary> RemoteLibrariesOfText(const std::string& text) {
    // Works on a copy because fmemopen takes a non-const buffer. Empty text returns before any
    // zero-size stream is asked for.
    std::string copy = text;
    if (copy.empty()) return {};
    std::FILE* stream = fmemopen(&copy[0], copy.size(), "r");
    if (!stream) return {};
    std::vector<RemoteLibrary> libraries = ReadRemoteLibraries(stream);
    // The libraries own their strings, so the stream and the copy can go before returning.
    std::fclose(stream);
    return libraries;
}

}  // namespace Formwell
