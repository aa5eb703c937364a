// StorageLibrary: the XML archive dialect of every file and document the
// system writes (pipelines, library lists, images, dialog exchange files,
// remote-call documents), and configuration files built on it.
//
// ArchiveWriter writes the dialect line by line: a header, the root
// "<Archive Name=...>", value elements and nested sections, "</Archive>".
// Element text escapes "&", "<", ">" and the archive name "&", "<" and the
// double quote, so any value reads back as written; texts without those
// characters come out unchanged. Numbers are written and read in the classic
// "C" notation whatever the process locale is. A file is written to a
// temporary file in the same folder and renamed over the target by Close, so
// a failed save never leaves a truncated file.
//
// ArchiveReader loads a whole document and reads values by element name
// within the current section; a missing value reads as 0 or "".
//
// ConfigFile keeps named values in archive files under a hidden folder of
// the user's home folder (the dialog exchange files).
//
// Threads: a writer or a reader is used by one thread at a time. Every
// public operation of ConfigFile but UsePath holds the object's own mutex.
#pragma once

#include <atomic>
#include <charconv>
#include <list>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "ThreadLibrary.h"
#include "XmlLibrary.h"

namespace StorageLibrary {

class ArchiveWriter;
class ArchiveReader;

// Base of every object that saves itself.
class ArchivableObject {
public:
    ArchivableObject() : m_nVersion(0) {}
    virtual ~ArchivableObject();

    int Version() const { return m_nVersion; }
    void SetVersion(int version) { m_nVersion = version; }

    // Writes and reads the value "Version".
    virtual bool WriteSelf(ArchiveWriter& writer);
    virtual bool ReadSelf(ArchiveReader& reader);

private:
    int m_nVersion;
};

class ArchiveWriter {
public:
    ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;
    ~ArchiveWriter();

    // Starts an archive in a file (false when it cannot be created, without
    // a trace) or in a stream the caller keeps alive.
    bool Open(const char* path, const char* name);
    bool Open(std::ostream& stream, const char* name);
    // Writes "</Archive>" and, for a file, renames it into place. False when
    // the file could not be written completely (the old file then stays).
    bool Close();
    bool IsOpen() const { return m_pStream != nullptr; }
    // Why the last Open or Close of a file failed, in the system's words
    // ("Permission denied", "Not a directory"); empty after a successful Open.
    const std::string& LastError() const { return m_strLastError; }

    void SetFormatting(bool on) { m_bFormatting = on; }
    void Formatting();  // indentation for the current depth
    std::ostream* Stream() { return m_pStream; }

    void BeginSection(const char* name);
    void EndSection();

    // One value element "<name>text</name>".
    template <typename T>
    bool Write(const char* name, const T& value);
    bool Write(unsigned index, const std::string& value);                 // element "n<index>"
    bool Write(const char* name, const std::vector<std::string>& list);   // list section
    bool Write(const char* name, const unsigned char* data, unsigned length);  // binary block

private:
    bool Begin(std::ostream& stream, const char* name);  // header and root start
    void AbandonOwnFile();  // an unclosed file of Open(path, name): removed, its target untouched
    bool WriteElement(const char* name, const char* text, std::size_t length, bool escape);
    void Indent(unsigned depth);

    class OwnStream;  // the temporary file of Open(path, name)

    bool m_bFormatting;
    std::ostream* m_pStream;
    std::unique_ptr<OwnStream> m_pOwnStream;
    unsigned m_nDepth;
    std::list<std::string> m_sections;
    std::string m_strTarget;  // file renamed into place by Close
    std::string m_strTemporary;
    std::string m_strLastError;
};

class ArchiveReader {
public:
    ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;
    ~ArchiveReader();

    static constexpr unsigned long kMaxFileSize = 1UL << 30;

    // Only a regular file of at most kMaxFileSize bytes is read (a named
    // pipe never blocks the open).
    bool Open(const char* path);
    bool Open(const char* buffer, unsigned length);
    // Why the last Open failed, e.g. "the document ends early at line 3,
    // column 7"; empty after a successful one.
    const std::string& LastError() const { return m_strLastError; }
    void Close() {}
    bool IsLoaded() const { return m_pCurrent != nullptr; }

    bool EnterSection(const char* name);
    bool LeaveSection();
    // The element whose children are read now; null before the first Open.
    const XmlLibrary::Element* GetCurrentElement() const { return m_pCurrent; }

    bool Read(const char* name, int& value);
    bool Read(const char* name, unsigned& value);
    bool Read(const char* name, double& value);
    bool Read(const char* name, float& value);
    bool Read(const char* name, bool& value);  // true exactly when the integer is 1
    bool Read(const char* name, const char*& value);  // points into the document
    bool Read(const char* name, std::string& value);
    template <typename E, typename = std::enable_if_t<std::is_enum<E>::value>>
    bool Read(const char* name, E& value) {
        int v = 0;
        if (!Read(name, v)) return false;
        value = static_cast<E>(v);
        return true;
    }
    bool Read(unsigned index, std::string& value);  // element "n<index>"
    bool Read(const char* name, std::vector<std::string>& list);
    // A binary block into buffer (capacity bytes). False when the decoded
    // length differs from "ActualLength" or does not fit.
    bool Read(const char* name, unsigned char* buffer, unsigned capacity);

private:
    const XmlLibrary::Value* Find(const char* name) const;

    std::list<const XmlLibrary::Element*> m_stack;
    XmlLibrary::Parser m_parser;
    const XmlLibrary::Element* m_pCurrent;
    std::string m_strLastError;
};

// Enters a section on construction and leaves it on destruction. The reader
// form throws Debug::ErrorReport when the section does not exist.
class AutoArchiveSection {
public:
    AutoArchiveSection(ArchiveReader* reader, const char* name);
    AutoArchiveSection(ArchiveWriter* writer, const char* name);
    AutoArchiveSection(const AutoArchiveSection&) = delete;
    AutoArchiveSection& operator=(const AutoArchiveSection&) = delete;
    ~AutoArchiveSection();

private:
    ArchiveReader* m_pReader;
    ArchiveWriter* m_pWriter;
};

// ---------------------------------------------------------------- Value texts

namespace detail {

// Formats numbers as the standard stream does by default ("%g", 6 digits),
// always with a decimal point, never a locale's comma.
std::size_t FormatDouble(double value, char* out, std::size_t size);

template <typename T>
struct ValueText {
    char buffer[48];
    const char* text = buffer;
    std::size_t length = 0;
    bool escape = false;

    explicit ValueText(const T& value) {
        if constexpr (std::is_same<T, bool>::value) {
            buffer[0] = value ? '1' : '0';
            length = 1;
        } else if constexpr (std::is_enum<T>::value) {
            auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
            length = static_cast<std::size_t>(r.ptr - buffer);
        } else if constexpr (std::is_same<T, char>::value || std::is_same<T, signed char>::value ||
                             std::is_same<T, unsigned char>::value) {
            auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<int>(value));
            length = static_cast<std::size_t>(r.ptr - buffer);
        } else if constexpr (std::is_integral<T>::value) {
            auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
            length = static_cast<std::size_t>(r.ptr - buffer);
        } else if constexpr (std::is_floating_point<T>::value) {
            length = FormatDouble(static_cast<double>(value), buffer, sizeof buffer);
        } else if constexpr (std::is_same<T, std::string>::value) {
            text = value.c_str();
            length = value.size();
            escape = true;
        } else if constexpr (std::is_array<T>::value) {
            // character arrays: up to the terminator, never past the array
            static_assert(std::is_same<std::remove_cv_t<std::remove_extent_t<T>>, char>::value,
                          "only character arrays are written as text");
            text = value;
            length = 0;
            while (length < std::extent<T>::value && value[length]) ++length;
            escape = true;
        } else {
            static_assert(std::is_convertible<T, const char*>::value, "no archive text for this type");
            text = value ? static_cast<const char*>(value) : "";
            length = std::char_traits<char>::length(text);
            escape = true;
        }
    }
};

}  // namespace detail

template <typename T>
bool ArchiveWriter::Write(const char* name, const T& value) {
    detail::ValueText<T> text(value);
    return WriteElement(name, text.text, text.length, text.escape);
}

// ---------------------------------------------------------------- Configuration files

// Named values in "<HOME>/.<name>/<file of path>". Values are written into
// a fresh archive in writing mode and read from the loaded file in reading
// mode. The folder is private to the user (mode 0700). Without HOME the
// home folder comes from the password database.
class ConfigFile : public ThreadLibrary::Mutex {
public:
    explicit ConfigFile(const char* name);
    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;
    ~ConfigFile();

    void UsePath(const char* path);
    // True when the file of the path in use was opened (written afresh or
    // loaded); a failure is traced.
    bool EnterWritingMode();
    bool EnterReadingMode();
    void SetPath(const char* path, bool reading);
    bool OpenPath(const char* path);
    // False when a file being written could not be written completely: it
    // is then left as it was.
    bool FlushAndClose();
    // Why the last file could not be opened or written: "<path>: <reason>",
    // the file's path (or its folder's, when the folder could not be made)
    // and the system's reason. Empty after a successful open.
    std::string LastError();

    // int, double, const char* and std::string (every byte, NUL included);
    // false when no file is open for writing.
    template <typename T>
    bool WriteValue(const char* name, T value);
    // int, double and std::string; the default comes back (and the read
    // failure flag is set) when no document is loaded.
    template <typename T>
    T ReadValue(const char* name, T defaultValue);

    bool ReadFailed() const { return m_bReadFailed; }
    const std::string& SinkFolder() const { return m_strSinkFolder; }  // fixed at construction
    std::string PathInUse();
    // The file that holds the values of path.
    std::string FileOfPath(const char* path) const;
    // "<home>/.<name>/"; empty when there is no home folder.
    static std::string SinkFolderOf(const char* name);

private:
    bool OpenPathLocked(const char* path);
    bool CloseLocked();
    bool EnterModeLocked(bool reading, const char* traceWhenEmpty);

    std::string m_strName;
    std::string m_strSinkFolder;
    std::string m_strUsingPath;
    ArchiveReader m_reader;
    ArchiveWriter m_writer;
    bool m_bReadingMode;
    int m_nSinkError;  // why the folder could not be made (errno), else 0
    std::string m_strWriting;  // the file the writer has open
    std::string m_strLastError;
    std::atomic<bool> m_bReadFailed;
    bool m_bReaderLoaded;  // the reader holds the document of the current path
};

extern template bool ConfigFile::WriteValue<int>(const char*, int);
extern template bool ConfigFile::WriteValue<double>(const char*, double);
extern template bool ConfigFile::WriteValue<const char*>(const char*, const char*);
extern template bool ConfigFile::WriteValue<std::string>(const char*, std::string);
extern template int ConfigFile::ReadValue<int>(const char*, int);
extern template double ConfigFile::ReadValue<double>(const char*, double);
extern template std::string ConfigFile::ReadValue<std::string>(const char*, std::string);

}  // namespace StorageLibrary
