/*
 * Wraps POSIX file-system calls for the rest of the program. It provides a path parser that splits
 * a slash-separated path into folders, name and extension, then rebuilds the derived strings from
 * those parts. It also provides holders for a directory stream and a stdio file that close what
 * they hold on reopen and on destruction. Whole-file reads share one routine that opens without
 * blocking, checks the open descriptor is a regular file and reads up to a byte limit. Replacement
 * writes a uniquely named sibling, flushes and closes it, then renames it over the target,
 * deleting the sibling on any failure; errors come back as text through an optional string.
 */
#include "SimpleFileUtils.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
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

// Fails only on null or when there is no '/'. Called through Set, the fields then stay cleared. A
// dot before the last slash is ignored, so "/a.b/c" gives name "c". Only segments after the first
// slash become folders: "/a/b/c.txt" gives folders a and b, name c and extension txt, while
// "x/y/z" keeps only folder y. Empty segments from "//" are skipped by the end > start test.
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

// The dot is added even with an empty extension, so "/a/b" rebuilds as "/a/b.". The folder path
// always starts and ends with "/", and is just "/" with no folders.
void FileName::Refresh() {
    m_strFileName = m_strName + "." + m_strExtension;
    m_strFolderPath = "/";
    for (const std::string& folder : m_Folders) m_strFolderPath += folder + "/";
    m_strFullPath = m_strFolderPath + m_strFileName;
}

Directory::~Directory() { Close(); }

// A null path means the working directory. cwd keeps that string alive until opendir has used it.
// The old stream is closed first, so a failed open leaves nothing open.
bool Directory::Open(const char* path) {
    Close();
    std::string cwd;
    if (path == nullptr) {
        cwd = WorkingDirectory();
        if (cwd.empty()) return false;
        path = cwd.c_str();
    }
    m_pDir = opendir(path);
    return m_pDir != nullptr;
}

// Names come in readdir's order. End of stream and a read error both return false and cannot be
// told apart here.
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

// Closes any earlier file first, so a failed open leaves the object empty.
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

// ------------------------------------------------------------- whole files

namespace {

void SetWhy(std::string* why, const std::string& text) {
    if (why) *why = text;
}

std::string ErrnoText(const char* what) { return std::string(what) + ": " + strerror(errno); }

// Owns one descriptor and closes it on destruction. Copying is deleted so that two owners never
// close the same number.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }
    // Closes now; false when closing reports a failed write.
    bool Close() {
        const int fd = m_fd;
        // Marked closed before closing, so the destructor never closes it again even when close
        // fails.
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

// The file a replacement goes to: the target of a symbolic link, so the
// link itself survives the rename.
std::string ReplacedFile(const char* path) {
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        // realpath resolves the whole link chain. If it cannot, as with a dangling link, the path
        // itself is used and the rename replaces the link.
        if (char* real = realpath(path, nullptr)) {
            std::string resolved(real);
            free(real);
            return resolved;
        }
    }
    return path;
}

}  // namespace

bool IsRegularFile(const char* path) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file counts.
    return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

// The whole file (refused when over maxBytes), or only its start.
bool ReadRegular(const char* path, std::size_t maxBytes, bool whole, std::vector<unsigned char>& bytes,
                 std::string* why, std::uint64_t* fileSize) {
    bytes.clear();
    if (!path || !*path) {
        SetWhy(why, "no path");
        return false;
    }
    // Without O_NONBLOCK opening a named pipe waits for a writer for ever.
    Descriptor fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0) {
        SetWhy(why, ErrnoText("cannot open"));
        return false;
    }
    struct stat st;
    // Checked on the opened descriptor, so the type cannot change between the check and the reads.
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        SetWhy(why, "not a regular file");
        return false;
    }
    // Reported before the size check, so a caller sees the size even when the file is refused.
    if (fileSize) *fileSize = static_cast<std::uint64_t>(st.st_size);
    // With maxBytes 100 and a 150-byte file, a whole read is refused, while a start read sizes the
    // buffer to 100.
    if (whole && static_cast<unsigned long long>(st.st_size) > maxBytes) {
        SetWhy(why, "larger than " + std::to_string(maxBytes) + " bytes");
        return false;
    }
    try {
        bytes.resize(std::min(static_cast<std::size_t>(st.st_size), maxBytes));
    } catch (const std::bad_alloc&) {
        SetWhy(why, "no memory for the file");
        return false;
    }
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SetWhy(why, ErrnoText("cannot read"));
            bytes.clear();
            return false;
        }
        if (n == 0) break;  // shrank meanwhile: read as it is now
        got += static_cast<std::size_t>(n);
    }
    // Trims the buffer to what was actually read. Bytes appended after fstat are not read.
    bytes.resize(got);
    return true;
}

}  // namespace

bool ReadRegularFile(const char* path, std::size_t maxBytes, std::vector<unsigned char>& bytes, std::string* why) {
    return ReadRegular(path, maxBytes, true, bytes, why, nullptr);
}

bool ReadStartOfRegularFile(const char* path, std::size_t maxBytes, std::vector<unsigned char>& bytes,
                            std::string* why, std::uint64_t* fileSize) {
    return ReadRegular(path, maxBytes, false, bytes, why, fileSize);
}

bool ReplaceFile(const char* path, const void* data, std::size_t size, std::string* why) {
    if (!path || !*path) {
        SetWhy(why, "no path");
        return false;
    }
    const std::string target = ReplacedFile(path);
    struct stat st;
    // An existing target's type and write permission are checked here. A missing target is simply
    // created by the rename.
    const bool exists = stat(target.c_str(), &st) == 0;
    // Refuse what writing the file itself would refuse.
    if (exists && (!S_ISREG(st.st_mode) || access(target.c_str(), W_OK) != 0)) {
        SetWhy(why, "not a regular file that may be written");
        return false;
    }
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int created = -1;
    // Names look like target.tmp<pid>.<n>. O_EXCL never reuses an existing file, and only a name
    // clash (EEXIST) leads to another try, up to 100.
    for (int attempt = 0; attempt < 100 && created < 0; ++attempt) {
        temporary = target + ".tmp" + std::to_string(getpid()) + "." + std::to_string(counter++);
        created = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (created < 0 && errno != EEXIST) break;
    }
    if (created < 0) {
        SetWhy(why, ErrnoText("cannot create a file beside it"));
        return false;
    }
    Descriptor fd(created);
    // Carries the old permission bits over. Without this, the new file gets 0666 less the umask.
    if (exists) fchmod(fd.Get(), st.st_mode & 07777);
    const char* bytes = static_cast<const char*>(data);
    std::size_t written = 0;
    bool ok = true;
    while (ok && written < size) {
        const ssize_t n = ::write(fd.Get(), bytes + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            SetWhy(why, n < 0 ? ErrnoText("cannot write") : "cannot write");
            ok = false;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so the name never points at data not yet on disk.
    if (ok && fsync(fd.Get()) != 0) {
        SetWhy(why, ErrnoText("cannot flush"));
        ok = false;
    }
    if (!fd.Close() && ok) {
        SetWhy(why, ErrnoText("cannot close"));
        ok = false;
    }
    // The temporary sits in the same directory, hence on the same file system, so rename swaps the
    // file in one step.
    if (ok && rename(temporary.c_str(), target.c_str()) != 0) {
        SetWhy(why, ErrnoText("cannot put it in place"));
        ok = false;
    }
    if (!ok) unlink(temporary.c_str());
    return ok;
}

std::string WorkingDirectory() {
    // The buffer doubles from 4096 while getcwd reports ERANGE, giving up at 1 MiB; any other
    // error gives an empty string.
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() >= (1u << 20)) return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

}  // namespace SimpleFileUtils
