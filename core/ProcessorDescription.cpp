/*
 * Turns processors into text and back, and makes file-reader processors from lists of paths. A
 * description is a first line of two words, the library and the processor name, followed by the
 * processor's XML archive. Processors are made by finding that library in the system roster and
 * asking its factory for a copy of the named processor. The file readers are made the same way,
 * then configured by filling placeholders in a fixed XML template, which is read back through the
 * processor's ReadSelf.
 */
#include "ProcessorDescription.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "Debug.h"
#include "Processor.h"
#include "SimpleFileUtils.h"
#include "StorageLibrary.h"
#include "System.h"
#include "Tolvek.h"

namespace Zel {

namespace {

const char kImageFileTemplate[] =
    "<?xml version=\"1.0\"?><Archive Name=\"ZelProcessor\"><ImageFileCount>@@@FILE_COUNT@@@</ImageFileCount>"
    "@@@FILE_LIST@@@<Processor><Name>ImageFileReader</Name><Id>1884</Id><NumberOfInput>0</NumberOfInput>"
    "<NumberOfOutput>1</NumberOfOutput><VisualRepresentationOfProcessor><X_ViewLocation>54</X_ViewLocation>"
    "<Y_ViewLocation>45</Y_ViewLocation><Resizable>0</Resizable><FilpIoPort>0</FilpIoPort>"
    "</VisualRepresentationOfProcessor></Processor></Archive>\n";

const char kMovieFileTemplate[] =
    "<?xml version=\"1.0\"?><Archive Name=\"ZelProcessor\"><Processor><Name>FFMpegFileReader</Name><Id>1318</Id>"
    "<NumberOfInput>0</NumberOfInput><NumberOfOutput>1</NumberOfOutput><VisualRepresentationOfProcessor>"
    "<X_ViewLocation>122</X_ViewLocation><Y_ViewLocation>96</Y_ViewLocation><Resizable>0</Resizable>"
    "<FilpIoPort>0</FilpIoPort></VisualRepresentationOfProcessor></Processor><FileName>@@@FILE_NAME@@@</FileName>"
    "</Archive>\n";

const char* const kImageExtensions[] = {"jpg", "jpeg", "png", "tiff", "tif", "bmp", "gif"};
const char* const kMovieExtensions[] = {"mpg", "mpeg", "m4v", "avi", "mp4", "wmv"};

// The next word of text from *at on (blanks, tabs and line breaks separate
// words); false when the word is longer than kMaxDescriptionWord.
bool NextWord(const char*& at, std::string& word) {
    // Leading whitespace is skipped, so at the end of the text the word comes back empty with
    // true.
    word.clear();
    while (*at && std::isspace(static_cast<unsigned char>(*at))) ++at;
    const char* start = at;
    while (*at && !std::isspace(static_cast<unsigned char>(*at))) ++at;
    // On failure, *at is already past the long word, and the word stays cleared.
    if (static_cast<size_t>(at - start) > kMaxDescriptionWord) return false;
    word.assign(start, at);
    return true;
}

bool HasExtensionIn(const std::string& path, const char* const* list, size_t count) {
    SimpleFileUtils::FileName name;
    // A path that the file-name helper rejects matches no list.
    if (!name.Set(path.c_str())) return false;
    std::string extension = name.GetExtension();
    // Lower-cased first, so "Photo.JPG" matches "jpg".
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (size_t i = 0; i < count; ++i)
        if (extension == list[i]) return true;
    return false;
}

// Reads the filled template into the processor; a template that does not
// parse leaves it with its defaults.
void ApplyTemplate(Processor* processor, const std::string& filled) {
    StorageLibrary::ArchiveReader reader;
    // The archive is read in place from the string's bytes; if it fails to open, the processor is
    // left unchanged.
    if (!reader.Open(filled.data(), static_cast<unsigned>(filled.size()))) return;
    // Exceptions from ReadSelf are caught here so a bad template cannot escape to the caller;
    // ReadSelf's return value is ignored.
    try {
        processor->ReadSelf(reader);
    } catch (const Debug::ErrorReport& report) {
        report.Print();
    } catch (...) {
        Debug::Trace("Zel: %s threw while reading its file list", processor->Name().c_str());
    }
}

}  // namespace

// Replaces the five XML special characters, so a path can sit inside an element: "a&b<c" becomes
// "a&amp;b&lt;c".
std::string EscapeXmlText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c; break;
        }
    }
    return out;
}

std::string DescribeProcessorInXML(Processor* processor) {
    if (!processor) return std::string();
    std::ostringstream archive;
    {
        // The writer is closed inside this block, so the stream is complete before str() is taken.
        StorageLibrary::ArchiveWriter writer;
        writer.Open(archive, "noname");
        processor->WriteSelf(writer);
        writer.Close();
    }
    // Produces "library name", a line break and then the archive. The first line is the form that
    // NewProcessorFromDescription expects.
    return processor->LibraryName() + " " + processor->Name() + "\n" + archive.str();
}

Processor* NewProcessorFromDescription(const char* text) {
    // Null text is treated like empty text.
    const char* at = text ? text : "";
    std::string libraryName;
    std::string processorName;
    if (!NextWord(at, libraryName) || !NextWord(at, processorName)) {
        Debug::Trace("Zel::NewProcessorFromDescription(..) fail, a word is longer than %u characters",
                     static_cast<unsigned>(kMaxDescriptionWord));
        return nullptr;
    }
    // Both words are needed: a lone word names no library.
    if (processorName.empty()) libraryName.clear();
    RosterOfLibraryOfProcessor* roster = MainSystem()->LibraryRoster();
    LibraryOfProcessor* library = roster ? roster->Library(libraryName.c_str()) : nullptr;
    // The text may be pasted or dropped from anywhere.
    const std::string shown = Debug::Escaped(text);
    if (!library) {
        Debug::Trace("Zel::NewProcessorFromDescription(%s) fail, because there is NO library %s", shown.c_str(),
                     Debug::Escaped(libraryName).c_str());
        return nullptr;
    }
    // A factory with no processor of that name yields null, which is traced and returned.
    Processor* processor = library->Factory().MakeNewCopyOf(processorName.c_str());
    if (!processor) {
        Debug::Trace("Zel::NewProcessorFromDescription(%s) fail, because there is NO processor %s in library %s",
                     shown.c_str(), Debug::Escaped(processorName).c_str(), Debug::Escaped(libraryName).c_str());
    }
    return processor;
}

Processor* CloneProcessorFromDescriptionInXML(const char* description) {
    const std::string text = description ? description : "";
    // A pasted text may come from any program: its line ends are shown, so
    // no line of it reads as the system's own.
    Debug::Trace("---> %s", Debug::Escaped(text).c_str());
    // Splits at the first line break; text without one is taken whole as the first line.
    const size_t lineBreak = text.find('\n');
    const std::string firstLine = text.substr(0, lineBreak);
    const std::string rest = lineBreak == std::string::npos ? std::string() : text.substr(lineBreak + 1);
    Debug::Trace("***---> %s", Debug::Escaped(rest).c_str());
    // The processor is built from the first line's two words only; the remainder after the break
    // is traced.
    return NewProcessorFromDescription(firstLine.c_str());
}

Processor* NewImageFileReaderProcessor(std::vector<std::string>& paths) {
    Processor* processor = NewProcessorFromDescription("Nestova ImageFileReader");
    if (!processor) return nullptr;
    std::string list;
    // Paths are numbered from 0 in order: two paths give "<File_0>…</File_0><File_1>…</File_1>",
    // and the count placeholder becomes "2".
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string index = std::to_string(i);
        // Each path is escaped, so a name containing "<" or "&" cannot break the template's XML.
        list += "<File_" + index + ">" + EscapeXmlText(paths[i]) + "</File_" + index + ">";
    }
    std::string filled = kImageFileTemplate;
    Tolvek::SearchAndReplace(filled, std::string("@@@FILE_COUNT@@@"), std::to_string(paths.size()));
    Tolvek::SearchAndReplace(filled, std::string("@@@FILE_LIST@@@"), list);
    ApplyTemplate(processor, filled);
    return processor;
}

Processor* NewMovieFileReaderProcessor(const char* path) {
    Processor* processor = NewProcessorFromDescription("Nestova FFMpegFileReader");
    if (!processor) return nullptr;
    std::string filled = kMovieFileTemplate;
    // A null path fills the file name with an empty string.
    Tolvek::SearchAndReplace(filled, std::string("@@@FILE_NAME@@@"), EscapeXmlText(path ? path : ""));
    ApplyTemplate(processor, filled);
    return processor;
}

std::vector<Processor*>* CreateImageProducerFromReadableFileList(std::vector<std::string>& paths) {
    std::vector<std::string> images;
    std::vector<std::string> movies;
    for (const std::string& path : paths) {
        // Image extensions are tested first. A path with neither kind of extension is skipped.
        if (HasExtensionIn(path, kImageExtensions, std::size(kImageExtensions))) {
            images.push_back(path);
        } else if (HasExtensionIn(path, kMovieExtensions, std::size(kMovieExtensions))) {
            movies.push_back(path);
        }
    }
    // A new vector is returned even when no path matched or every reader failed. All images go to
    // one reader, and each movie gets a reader of its own.
    auto* processors = new std::vector<Processor*>;
    if (!images.empty()) {
        if (Processor* reader = NewImageFileReaderProcessor(images)) processors->push_back(reader);
    }
    for (const std::string& movie : movies) {
        if (Processor* reader = NewMovieFileReaderProcessor(movie.c_str())) processors->push_back(reader);
    }
    return processors;
}

}  // namespace Zel
