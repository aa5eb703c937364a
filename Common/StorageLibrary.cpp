/*
 * Saves objects as a small XML archive, loads them back, and keeps per-user configuration files
 * built on both. ArchiveWriter writes either to a caller's stream or, for a path, to a new file
 * beside the target that Close flushes, syncs and renames over it, so the target is either left as
 * it was or replaced whole. ArchiveReader reads a whole regular file, parses it with XmlLibrary
 * and walks sections with a stack of parent elements; AutoArchiveSection pairs entering and
 * leaving (or beginning and ending) a section with a scope. ConfigFile maps a path to a file in a
 * hidden folder under the home folder, takes its own lock in every public method, and switches
 * between reading and writing by reopening.
 */
#include "StorageLibrary.h"

#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Base64.h"
#include "Debug.h"
#include "MemoryLibrary.h"
#include "Tolvek.h"

namespace StorageLibrary {

// ---------------------------------------------------------------- ArchivableObject

ArchivableObject::~ArchivableObject() = default;

// The base stores only its version under "Version" and always reports success.
bool ArchivableObject::WriteSelf(ArchiveWriter& writer) {
    writer.Write("Version", m_nVersion);
    return true;
}

// Read fails only when no document is open; see Find.
bool ArchivableObject::ReadSelf(ArchiveReader& reader) { return reader.Read("Version", m_nVersion); }

// ---------------------------------------------------------------- Value texts

namespace detail {

// Formats like printf's "%g" with 6 significant digits and no terminating NUL: 0.1 gives "0.1"
// (3), 1234567.0 gives "1.23457e+06" (11); 0 when the text does not fit in size bytes.
std::size_t FormatDouble(double value, char* out, std::size_t size) {
    auto r = std::to_chars(out, out + size, value, std::chars_format::general, 6);
    if (r.ec != std::errc()) return 0;
    return static_cast<std::size_t>(r.ptr - out);
}

}  // namespace detail

namespace {

// Writes text with "&", "<", ">" (element text) or "&", "<", '"' (attribute
// values) as references, and a NUL byte, which the parser refuses raw, as
// "&#0;"; the runs between them go out in one write each.
void WriteEscaped(std::ostream& out, const char* text, std::size_t length, bool attribute) {
    // runStart is the first byte not yet written.
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const char* entity = nullptr;
        switch (text[i]) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            // '>' stays raw inside attribute values and '"' stays raw in element text.
            case '>': entity = attribute ? nullptr : "&gt;"; break;
            case '"': entity = attribute ? "&quot;" : nullptr; break;
            case '\0': entity = "&#0;"; break;
            default: break;
        }
        if (!entity) continue;
        // For "a<b": "a" is written, then "&lt;", and the "b" goes out after the loop.
        out.write(text + runStart, static_cast<std::streamsize>(i - runStart));
        out << entity;
        runStart = i + 1;
    }
    // The tail after the last replaced byte, or the whole text when nothing was replaced.
    out.write(text + runStart, static_cast<std::streamsize>(length - runStart));
}

// A file descriptor that the temporary output owns until it is handed over.
class OwnedFile {
public:
    explicit OwnedFile(int fd) : m_fd(fd) {}
    ~OwnedFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // After Release the destructor no longer closes the descriptor; the caller owns it.
    int Release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// The file that a save must replace: the target of a symbolic link, so the
// link itself survives the rename.
std::string ResolveTarget(const char* path) {
    struct stat st;
    // lstat looks at the path itself; stat would follow the link and never report one.
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        // realpath with a null buffer returns a malloc'd string, freed below; when it fails the
        // path is used as given.
        char* real = realpath(path, nullptr);
        if (real) {
            std::string resolved(real);
            free(real);
            return resolved;
        }
    }
    return path;
}

// Creates a new file next to target that only we hold; -1 when the folder
// does not allow it (errno says why). The file gets the mode of an existing
// target, else the process's default mode for new files.
int CreateTemporaryBeside(const std::string& target, std::string& temporary) {
    // Shared by all saves of the process and atomic, so concurrent saves pick different names; the
    // process id keeps processes apart.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[64];
        // A target "/h/.x/a" in process 42 with counter 3 gives "/h/.x/a.tmp42.3".
        snprintf(suffix, sizeof suffix, ".tmp%ld.%u", static_cast<long>(getpid()), counter++);
        temporary = target + suffix;
        // O_EXCL makes the open fail on an existing name, so no file already there is ever reused;
        // 0666 is reduced by the process's umask.
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            struct stat st;
            // All permission bits, setuid, setgid and sticky included, are copied only from a
            // regular target.
            if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, st.st_mode & 07777);
            return fd;
        }
        // Only a name clash tries again; any other failure, such as a missing folder, stops at
        // once with errno kept for the caller.
        if (errno != EEXIST) break;
    }
    temporary.clear();
    return -1;
}

}  // namespace

// ---------------------------------------------------------------- ArchiveWriter

class ArchiveWriter::OwnStream : public std::ostream {
public:
    // The ostream base is built before the member buffer, so it starts with none and is pointed at
    // m_buffer in the body; the buffer takes the descriptor and holds 64 KiB.
    explicit OwnStream(int fd) : std::ostream(nullptr), m_buffer(fd, std::ios::out, 1 << 16) { rdbuf(&m_buffer); }
    // Flushes and closes the descriptor: 0, else the system's error number of
    // the first step that failed (EIO for a write that failed earlier).
    int Finish() {
        // Cleared so that a nonzero errno after the flush belongs to it.
        errno = 0;
        flush();
        // The stream's state also records write failures from earlier calls, which may leave no
        // usable errno; those count as EIO.
        int error = good() ? 0 : (errno ? errno : EIO);
        // fsync puts the data on disk before the rename in Close makes it visible under the
        // target's name.
        if (!error && fsync(m_buffer.fd()) != 0) error = errno;
        errno = 0;
        // A close failure is kept only when no earlier step failed: the first error wins.
        if (!m_buffer.close() && !error) error = errno ? errno : EIO;
        return error;
    }

private:
    __gnu_cxx::stdio_filebuf<char> m_buffer;
};

// Depth 1 because everything inside the root Archive element is indented one level.
ArchiveWriter::ArchiveWriter() : m_bFormatting(true), m_pStream(nullptr), m_nDepth(1) {}

ArchiveWriter::~ArchiveWriter() { Close(); }

// Finish's result is ignored: the temporary file is removed whatever it held.
void ArchiveWriter::AbandonOwnFile() {
    if (!m_pOwnStream) return;
    // An archive that was never closed is abandoned; its target stays.
    m_pOwnStream->Finish();
    m_pOwnStream.reset();
    unlink(m_strTemporary.c_str());
    m_strTarget.clear();
    m_strTemporary.clear();
}

bool ArchiveWriter::Open(const char* path, const char* name) {
    // A file from an earlier Open that was never closed is dropped, not renamed.
    AbandonOwnFile();
    m_pStream = nullptr;
    m_nDepth = 1;
    m_strLastError.clear();
    auto fail = [this](const char* why) {
        m_strLastError = why;
        return false;
    };
    if (!path || !*path) return fail("No file name");

    // Writing to a link's resolved target keeps the link, since the rename then replaces the file
    // it points at.
    std::string target = ResolveTarget(path);
    // Refuse what opening the file itself for writing would refuse: a
    // folder or a file we may not write.
    struct stat st;
    // When stat fails, as for a file not yet made, these checks are skipped and creating the
    // temporary file decides.
    if (stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return fail(strerror(EISDIR));
        if (!S_ISREG(st.st_mode)) return fail("Not a regular file");
        if (access(target.c_str(), W_OK) != 0) return fail(strerror(errno));
    }
    std::string temporary;
    OwnedFile fd(CreateTemporaryBeside(target, temporary));
    // errno still holds the reason from the failed create.
    if (fd.Get() < 0) return fail(strerror(errno));
    m_pOwnStream.reset(new OwnStream(fd.Release()));
    m_strTarget = target;
    m_strTemporary = temporary;
    // The header goes to the temporary file; the target is untouched until Close.
    return Begin(*m_pOwnStream, name);
}

// A caller's stream is not owned: Close writes the closing tag but neither closes nor renames
// anything.
bool ArchiveWriter::Open(std::ostream& stream, const char* name) {
    AbandonOwnFile();
    return Begin(stream, name);
}

bool ArchiveWriter::Begin(std::ostream& stream, const char* name) {
    m_nDepth = 1;
    m_sections.clear();
    m_pStream = &stream;
    // Only the Name attribute is escaped; section and element names are written as given.
    stream << "<?xml version=\"1.0\"?>\n<Archive Name=\"";
    if (name) WriteEscaped(stream, name, strlen(name), true);
    stream << "\">\n";
    return true;
}

// Also run by the destructor; with nothing open it reports true.
bool ArchiveWriter::Close() {
    bool ok = true;
    if (m_pStream) {
        *m_pStream << "</Archive>\n";
        ok = m_pStream->good();
    }
    m_pStream = nullptr;
    if (m_pOwnStream) {
        int error = m_pOwnStream->Finish();
        // The stream failed but every system step succeeded: reported as EIO.
        if (!error && !ok) error = EIO;
        m_pOwnStream.reset();
        // rename runs only after a clean flush, sync and close; the temporary file sits in the
        // target's folder, so the rename replaces the target in one step.
        if (!error && rename(m_strTemporary.c_str(), m_strTarget.c_str()) != 0) error = errno;
        ok = error == 0;
        if (!ok) {
            m_strLastError = strerror(error);
            Debug::Trace("StorageLibrary::ArchiveWriter::Close fail to write %s (%s), the file is left as it was",
                         Debug::Escaped(m_strTarget).c_str(), m_strLastError.c_str());
            // On failure the temporary file is removed and the target keeps its old content.
            unlink(m_strTemporary.c_str());
        }
        m_strTarget.clear();
        m_strTemporary.clear();
    }
    return ok;
}

void ArchiveWriter::Indent(unsigned depth) {
    if (!m_bFormatting || !m_pStream) return;
    static const char spaces[] = "                                ";
    while (depth > 0) {
        // sizeof spaces - 1 leaves out the terminating NUL; deeper indents are written in chunks
        // of the whole string.
        unsigned n = depth < sizeof spaces - 1 ? depth : static_cast<unsigned>(sizeof spaces - 1);
        m_pStream->write(spaces, n);
        depth -= n;
    }
}

// Indents a leaf element at the current depth.
void ArchiveWriter::Formatting() { Indent(m_nDepth); }

void ArchiveWriter::BeginSection(const char* name) {
    if (!m_pStream) return;
    if (!name) name = "";
    Indent(m_nDepth);
    *m_pStream << '<' << name << ">\n";
    // The name is kept so EndSection can write the matching closing tag.
    ++m_nDepth;
    m_sections.push_back(name);
}

void ArchiveWriter::EndSection() {
    // The root is never closed here: an EndSection without a matching BeginSection does nothing.
    if (m_nDepth <= 1 || m_sections.empty()) return;
    --m_nDepth;
    if (m_pStream) {
        Indent(m_nDepth);
        *m_pStream << "</" << m_sections.back() << ">\n";
    }
    m_sections.pop_back();
}

// With escape false the bytes go out exactly as given, markup included.
bool ArchiveWriter::WriteElement(const char* name, const char* text, std::size_t length, bool escape) {
    if (!m_pStream) return false;
    if (!name) name = "";
    Formatting();
    *m_pStream << '<' << name << '>';
    if (escape) {
        WriteEscaped(*m_pStream, text, length, false);
    } else {
        m_pStream->write(text, static_cast<std::streamsize>(length));
    }
    *m_pStream << "</" << name << ">\n";
    return true;
}

bool ArchiveWriter::Write(unsigned index, const std::string& value) {
    char name[16];
    // Indexed entries are named "n0", "n1", ...; the reader's Read by index and ListIndexOf use
    // the same form. 16 bytes hold "n" and the ten digits of any 32-bit unsigned value.
    snprintf(name, sizeof name, "n%u", index);
    return Write(name, value);
}

bool ArchiveWriter::Write(const char* name, const std::vector<std::string>& list) {
    if (!m_pStream) return false;
    BeginSection(name);
    // Count comes first so the reader can size the list.
    Write("Count", static_cast<unsigned>(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) Write(static_cast<unsigned>(i), list[i]);
    EndSection();
    return true;
}

bool ArchiveWriter::Write(const char* name, const unsigned char* data, unsigned length) {
    if (!m_pStream) return false;
    // Encode counts in int; larger blocks cannot be described.
    if (length > static_cast<unsigned>(INT_MAX / 4) * 3) {
        Debug::Trace("StorageLibrary::ArchiveWriter::Write(%s) block of %u bytes is too large", name ? name : "",
                     length);
        return false;
    }
    // Null data is written as an empty block with both lengths 0.
    if (!data) length = 0;
    int n = static_cast<int>(length);
    BeginSection(name);
    Write("ActualLength", length);
    // EncodedLength lets the reader bound how much of the Data text it decodes.
    Write("EncodedLength", Base64::EncodeGetRequiredLength(n, Base64::kNoLineBreaks));
    Formatting();
    *m_pStream << "<Data>";
    Base64::Encode(data, n, m_pStream, Base64::kNoLineBreaks);
    *m_pStream << "</Data>\n";
    EndSection();
    return true;
}

// ---------------------------------------------------------------- ArchiveReader

ArchiveReader::ArchiveReader() : m_pCurrent(nullptr) {}

ArchiveReader::~ArchiveReader() = default;

namespace {

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

bool ArchiveReader::Open(const char* path) {
    // Non-blocking, so a named pipe or a device cannot hold the open; only a
    // regular file, checked on the descriptor itself, is read.
    Descriptor file(path ? open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) : -1);
    if (file.Get() < 0) {
        m_strLastError = path ? Tolvek::FormatString("cannot open it: %s", strerror(errno)) : "no file name";
        Debug::Trace("StorageLibrary::ArchiveReader::Open(...) fail to open file %s",
                     path ? Debug::Escaped(path).c_str() : "(null)");
        return false;
    }
    struct stat st;
    // fstat checks the very file that was opened, not whatever the path names by then;
    // kMaxFileSize bounds the block allocated below.
    if (fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<unsigned long long>(st.st_size) > kMaxFileSize) {
        m_strLastError = Tolvek::FormatString("not a regular file of at most %lu bytes", kMaxFileSize);
        Debug::Trace("StorageLibrary::ArchiveReader::Open(...) fail to open file %s (not a regular file of at most "
                     "%lu bytes)",
                     Debug::Escaped(path).c_str(), kMaxFileSize);
        return false;
    }
    // Read into a block that is not cleared first (every byte kept is
    // read), from the recycling allocator: files of one size read one after
    // another reuse the block instead of faulting in fresh pages each time.
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    MemoryLibrary::DynamicBuffer block;
    // At least one byte, so an empty file still has a block and parses as an empty document.
    if (!block.Allocate(size > 0 ? size : 1, &MemoryLibrary::SharedRecyclingAllocator())) {
        m_strLastError = "no memory for its contents";
        Debug::Trace("StorageLibrary::ArchiveReader::Open(...) no memory for file %s", Debug::Escaped(path).c_str());
        return false;
    }
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = read(file.Get(), static_cast<char*>(block.Data()) + got, size - got);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            m_strLastError = Tolvek::FormatString("cannot read it: %s", strerror(errno));
            Debug::Trace("StorageLibrary::ArchiveReader::Open(...) fail to read file %s", Debug::Escaped(path).c_str());
            return false;
        }
        // End of file before size bytes: the file shrank, and only the bytes read count.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // A file that shrank meanwhile is read as it is now.
    return Open(static_cast<const char*>(block.Data()), static_cast<unsigned>(got));
}

bool ArchiveReader::Open(const char* buffer, unsigned length) {
    try {
        // The stack and current element are reset only after the parse succeeds.
        const XmlLibrary::Element* root = m_parser.Parse(buffer, length);
        m_stack.clear();
        m_pCurrent = root;
        m_strLastError.clear();
        return true;
    } catch (const XmlLibrary::SyntaxError& e) {
        // The reason carries the parser's message with its line and column.
        m_strLastError = Tolvek::FormatString("%s at line %d, column %d", e.What(), e.GetLine(), e.GetColumn());
        Debug::Trace("StorageLibrary::ArchiveReader::Open(...)buffer has syntax error at Col(%d)Row(%d)",
                     e.GetColumn(), e.GetLine());
    } catch (const std::bad_alloc&) {
        m_strLastError = "no memory for the document";
        Debug::Trace("StorageLibrary::ArchiveReader::Open(...) no memory for a document of %u bytes", length);
    }
    return false;
}

bool ArchiveReader::EnterSection(const char* name) {
    if (!m_pCurrent) return false;
    if (!name) name = "";
    const XmlLibrary::Element* child = m_pCurrent->GetChild(name, 0);
    // GetChild hands back a null element, not a null pointer, when no child of that name exists; 0
    // asks for the first child of that name.
    if (child->IsNull()) {
        // A section's name may be made of a file's text.
        const std::string shown = Debug::Escaped(name);
        Debug::Trace("bool Storage::ArchiveReader::EnterSection(%s) %s does not exist", shown.c_str(), shown.c_str());
        return false;
    }
    // The parent is kept so LeaveSection can return to it.
    m_stack.push_back(m_pCurrent);
    m_pCurrent = child;
    return true;
}

bool ArchiveReader::LeaveSection() {
    // At the top level there is nothing to leave.
    if (m_stack.empty()) return false;
    m_pCurrent = m_stack.back();
    m_stack.pop_back();
    return true;
}

const XmlLibrary::Value* ArchiveReader::Find(const char* name) const {
    if (!m_pCurrent) return nullptr;
    // A missing child still yields a value, that of the null element, so every Read below succeeds
    // whenever a document is open.
    return &m_pCurrent->GetChild(name ? name : "", 0)->GetValue();
}

bool ArchiveReader::Read(const char* name, int& value) {
    const XmlLibrary::Value* v = Find(name);
    if (!v) return false;
    value = static_cast<int>(*v);
    return true;
}

bool ArchiveReader::Read(const char* name, unsigned& value) {
    const XmlLibrary::Value* v = Find(name);
    if (!v) return false;
    value = static_cast<unsigned>(*v);
    return true;
}

bool ArchiveReader::Read(const char* name, double& value) {
    const XmlLibrary::Value* v = Find(name);
    if (!v) return false;
    value = static_cast<double>(*v);
    return true;
}

bool ArchiveReader::Read(const char* name, float& value) {
    const XmlLibrary::Value* v = Find(name);
    if (!v) return false;
    value = static_cast<float>(*v);
    return true;
}

bool ArchiveReader::Read(const char* name, bool& value) {
    const XmlLibrary::Value* v = Find(name);
    if (!v) return false;
    // Only the value 1 reads as true; 2 or 0 read as false.
    value = static_cast<int>(*v) == 1;
    return true;
}

bool ArchiveReader::Read(const char* name, const char*& value) {
    const XmlLibrary::Value* v = Find(name);
    if (!v) return false;
    value = v->c_str();
    return true;
}

bool ArchiveReader::Read(const char* name, std::string& value) {
    const XmlLibrary::Value* v = Find(name);
    if (!v) return false;
    value = *v;
    return true;
}

bool ArchiveReader::Read(unsigned index, std::string& value) {
    char name[16];
    snprintf(name, sizeof name, "n%u", index);
    return Read(name, value);
}

namespace {

// The index of an element named "n<decimal>", or -1.
long ListIndexOf(const std::string& name) {
    // Only "n" followed by 1 to 10 digits is a list entry: "n12" gives 12, "n007" gives 7, "n",
    // "n1a" and "x3" give -1.
    if (name.size() < 2 || name.size() > 11 || name[0] != 'n') return -1;
    long index = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        index = index * 10 + (name[i] - '0');
    }
    return index;
}

}  // namespace

bool ArchiveReader::Read(const char* name, std::vector<std::string>& list) {
    if (!m_pCurrent) return false;
    // Throws when the section is missing, and leaves the section when the scope ends.
    AutoArchiveSection section(this, name);
    unsigned count = 0;
    Read("Count", count);
    // The count is clamped to the elements present, so a damaged "Count"
    // cannot ask for gigabytes.
    const std::vector<XmlLibrary::Element*>* children = m_pCurrent->GetChilds();
    std::size_t present = 0;
    if (children) {
        for (const XmlLibrary::Element* e : *children) {
            if (ListIndexOf(e->GetName()) >= 0) ++present;
        }
    }
    // A damaged Count of 1000000 with 3 entries present gives a list of 3.
    if (count > present) count = static_cast<unsigned>(present);
    list.assign(count, std::string());
    std::vector<bool> seen(count, false);  // the first element of a name wins
    if (children) {
        for (const XmlLibrary::Element* e : *children) {
            long index = ListIndexOf(e->GetName());
            // Entries past the count are skipped, and a second entry of the same index is ignored.
            // Count 3 with n0, n2 and n5 gives {n0's text, "", n2's text}.
            if (index < 0 || static_cast<unsigned long>(index) >= count || seen[static_cast<std::size_t>(index)]) {
                continue;
            }
            seen[static_cast<std::size_t>(index)] = true;
            list[static_cast<std::size_t>(index)] = e->GetValue();
        }
    }
    return true;
}

bool ArchiveReader::Read(const char* name, unsigned char* buffer, unsigned capacity) {
    if (!m_pCurrent) return false;
    // Throws when the section is missing.
    AutoArchiveSection section(this, name);
    unsigned actualLength = 0;
    unsigned encodedLength = 0;
    Read("ActualLength", actualLength);
    Read("EncodedLength", encodedLength);
    const XmlLibrary::Value& data = m_pCurrent->GetChild("Data", 0)->GetValue();
    std::size_t n = encodedLength;
    // Decoding stops at EncodedLength or at the end of the Data text, whichever comes first.
    if (n > data.size()) n = data.size();
    if (n > static_cast<std::size_t>(INT_MAX)) n = INT_MAX;
    // decoded goes in as the capacity, capped at INT_MAX, and is read afterwards as the number of
    // bytes decoded.
    int decoded = capacity > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<int>(capacity);
    bool fits = Base64::Decode(data.c_str(), static_cast<int>(n), buffer, &decoded);
    if (decoded == 0) fits = true;  // nothing needed storing
    if (!fits) {
        Debug::Trace("StorageLibrary::ArchiveReader::Read(%s) block of %d bytes does not fit in %u", name, decoded,
                     capacity);
        return false;
    }
    // A block whose decoded length differs from ActualLength is refused even though it fitted.
    if (static_cast<unsigned>(decoded) != actualLength) {
        Debug::Trace("StorageLibrary::ArchiveReader::Read(%s) block holds %d bytes, ActualLength says %u", name,
                     decoded, actualLength);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- AutoArchiveSection

AutoArchiveSection::AutoArchiveSection(ArchiveReader* reader, const char* name)
    : m_pReader(nullptr), m_pWriter(nullptr) {
    // m_pReader is set only after a successful enter, so the destructor leaves only what was
    // entered.
    if (!reader || !reader->EnterSection(name)) {
        throw Debug::ErrorReport("Common/StorageLibrary", 219,
                                 "StorageLibrary::AutoArchiveSection EnterSection fail, %s does not exist",
                                 name ? name : "(null)");
    }
    m_pReader = reader;
}

AutoArchiveSection::AutoArchiveSection(ArchiveWriter* writer, const char* name)
    : m_pReader(nullptr), m_pWriter(writer) {
    // Without an open stream BeginSection does nothing, and neither does the matching EndSection.
    if (m_pWriter) m_pWriter->BeginSection(name);
}

AutoArchiveSection::~AutoArchiveSection() {
    if (m_pReader) m_pReader->LeaveSection();
    if (m_pWriter) m_pWriter->EndSection();
}

}  // namespace StorageLibrary

// ---------------------------------------------------------------- ConfigFile

namespace StorageLibrary {

namespace {

// HOME, else the password database entry of the user.
std::string HomeFolder() {
    // HOME wins even over the password entry; an empty HOME counts as unset.
    const char* home = getenv("HOME");
    if (home && *home) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system suggests no size; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    // getpwuid_r reports success with found left null when the user has no entry.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir) {
        return found->pw_dir;
    }
    return std::string();
}

}  // namespace

std::string ConfigFile::SinkFolderOf(const char* name) {
    std::string home = HomeFolder();
    if (home.empty()) return std::string();
    // Home "/h" and name "app" give "/h/.app/".
    return Tolvek::FormatString("%s/.%s/", home.c_str(), name ? name : "");
}

ConfigFile::ConfigFile(const char* name)
    : m_strName(name ? name : ""),
      m_bReadingMode(false),
      m_nSinkError(0),
      m_bReadFailed(false),
      m_bReaderLoaded(false) {
    // With no home folder every open fails with a "no home folder" reason.
    m_strSinkFolder = SinkFolderOf(m_strName.c_str());
    if (m_strSinkFolder.empty()) {
        Debug::Trace("StorageLibrary::ConfigFile(%s) has no home folder: HOME is not set and the user has no "
                     "password entry",
                     m_strName.c_str());
        return;
    }
    // The exchange files may carry what the user typed: keep them private.
    if (mkdir(m_strSinkFolder.c_str(), 0700) != 0 && errno != EEXIST) m_nSinkError = errno;
    Debug::Trace("Sink dir is -> %s", Debug::Escaped(m_strSinkFolder).c_str());
}

ConfigFile::~ConfigFile() { FlushAndClose(); }

std::string ConfigFile::FileOfPath(const char* path) const {
    std::string p = path ? path : "";
    // "/" would map to ".", which names the folder itself, so it gets its own file. Other paths
    // turn each separator into a dot: "/net/port" becomes ".net.port".
    if (p == "/" || p == "\\") return m_strSinkFolder + "root";
    for (char& c : p) {
        if (c == '/' || c == '\\') c = '.';
    }
    return m_strSinkFolder + p;
}

void ConfigFile::UsePath(const char* path) {
    // Every public method takes the object's lock; the methods named ...Locked expect it to be
    // held already.
    ThreadLibrary::Locker lock(*this);
    m_strUsingPath = path ? path : "";
}

std::string ConfigFile::PathInUse() {
    ThreadLibrary::Locker lock(*this);
    return m_strUsingPath;
}

bool ConfigFile::EnterModeLocked(bool reading, const char* traceWhenEmpty) {
    if (m_strUsingPath.empty()) {
        Debug::Trace("%s", traceWhenEmpty);
        return false;
    }
    m_bReadingMode = reading;
    std::string path = m_strUsingPath;
    return OpenPathLocked(path.c_str());
}

bool ConfigFile::EnterWritingMode() {
    ThreadLibrary::Locker lock(*this);
    return EnterModeLocked(false, "XmlConfig::UseWriteMode m_strUsingPath is empty");
}

bool ConfigFile::EnterReadingMode() {
    ThreadLibrary::Locker lock(*this);
    return EnterModeLocked(true, "XmlConfig::UseReadMode m_strUsingPath is empty");
}

void ConfigFile::SetPath(const char* path, bool reading) {
    ThreadLibrary::Locker lock(*this);
    // The open's result is dropped here; LastError gives the reason.
    m_bReadingMode = reading;
    OpenPathLocked(path);
}

bool ConfigFile::OpenPath(const char* path) {
    ThreadLibrary::Locker lock(*this);
    return OpenPathLocked(path);
}

std::string ConfigFile::LastError() {
    ThreadLibrary::Locker lock(*this);
    return m_strLastError;
}

bool ConfigFile::CloseLocked() {
    m_reader.Close();
    // Moved out so a failed close can name the file; cleared because a moved-from string has no
    // specified value.
    const std::string written = std::move(m_strWriting);
    m_strWriting.clear();
    // Only the writer's outcome is reported; with no writer open it is true.
    if (m_writer.Close()) return true;
    m_strLastError = written + ": " + m_writer.LastError();
    return false;
}

bool ConfigFile::OpenPathLocked(const char* path) {
    CloseLocked();
    // Cleared before anything can fail.
    m_bReaderLoaded = false;  // a failed open must not leave older values readable
    std::string file = FileOfPath(path);
    const char* mode = m_bReadingMode ? "reading" : "writing";
    // The leaf is what follows the folder: "" when the path is empty, "." for ".", ".." for "//".
    std::string leaf = file.substr(m_strSinkFolder.size());
    struct stat folder;
    if (m_strSinkFolder.empty()) {
        m_strLastError = Tolvek::FormatString("~/.%s/: there is no home folder", m_strName.c_str());
    } else if (leaf.empty() || leaf == "." || leaf == "..") {
        m_strLastError = file + ": " + strerror(EISDIR);
    } else if (m_bReadingMode ? m_reader.Open(file.c_str()) : m_writer.Open(file.c_str(), "XmlConfig")) {
        m_strLastError.clear();
        // Only a successful open for reading makes values readable.
        m_bReaderLoaded = m_bReadingMode;
        // Remembered so that a failed close can name the file.
        if (!m_bReadingMode) m_strWriting = file;
        return true;
    } else if (m_nSinkError && stat(m_strSinkFolder.c_str(), &folder) != 0) {
        // The file could not be made because its folder could not be.
        m_strLastError = m_strSinkFolder + ": " + strerror(m_nSinkError);
    } else {
        m_strLastError = file + ": " + (m_bReadingMode ? m_reader.LastError() : m_writer.LastError());
    }
    Debug::Trace("StorageLibrary::ConfigFile::OpenPath(%s) fail in %s mode: %s", Debug::Escaped(file).c_str(), mode,
                 Debug::Escaped(m_strLastError).c_str());
    return false;
}

bool ConfigFile::FlushAndClose() {
    ThreadLibrary::Locker lock(*this);
    return CloseLocked();
}

template <typename T>
bool ConfigFile::WriteValue(const char* name, T value) {
    ThreadLibrary::Locker lock(*this);
    if (!m_writer.IsOpen()) return false;
    return m_writer.Write(name, value);
}

template <typename T>
T ConfigFile::ReadValue(const char* name, T defaultValue) {
    ThreadLibrary::Locker lock(*this);
    // m_bReadFailed says whether the last read had a loaded document to read from.
    if (!m_bReaderLoaded) {
        m_bReadFailed = true;
        return defaultValue;
    }
    T value = defaultValue;
    m_reader.Read(name, value);
    m_bReadFailed = false;
    return value;
}

// The templates are defined only in this file, so other files can use just the types instantiated
// here.
template bool ConfigFile::WriteValue<int>(const char*, int);
template bool ConfigFile::WriteValue<double>(const char*, double);
template bool ConfigFile::WriteValue<const char*>(const char*, const char*);
template bool ConfigFile::WriteValue<std::string>(const char*, std::string);
template int ConfigFile::ReadValue<int>(const char*, int);
template double ConfigFile::ReadValue<double>(const char*, double);
template std::string ConfigFile::ReadValue<std::string>(const char*, std::string);

}  // namespace StorageLibrary
