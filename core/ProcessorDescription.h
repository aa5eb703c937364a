// Processors named in text, and file readers for dropped files.
//
// A processor description is "<library> <processor>\n" followed by an XML
// archive named "noname" holding what the processor writes of itself; the
// palette drags only its first line. Dropped image and movie files become
// processors of the library "Nestova" ("ImageFileReader" for all pictures,
// one "FFMpegFileReader" per movie), set up by reading a filled template.
//
// Promises: words of a description are at most 254 characters (longer ones
// are refused); paths are XML-escaped before they enter a template, so a
// file name cannot add settings of its own. Every processor returned is new
// and belongs to the caller, in no pipeline.
//
// Threads: the editing thread; the roster is that of Zel::MainSystem().
#pragma once

#include <string>
#include <vector>

namespace Zel {

class Processor;

constexpr size_t kMaxDescriptionWord = 254;

std::string DescribeProcessorInXML(Processor* processor);
// From the first two words (library, processor); null with a trace when the
// library or the processor is missing or a word is too long.
Processor* NewProcessorFromDescription(const char* text);
// From the first line of a description; the settings that follow are not
// applied, the clone has its class's defaults.
Processor* CloneProcessorFromDescriptionInXML(const char* description);

Processor* NewImageFileReaderProcessor(std::vector<std::string>& paths);
Processor* NewMovieFileReaderProcessor(const char* path);
// A new list of new readers (both the caller's): one image reader for all
// picture files, then one movie reader per movie file, in drop order; other
// files are ignored.
std::vector<Processor*>* CreateImageProducerFromReadableFileList(std::vector<std::string>& paths);

// Placed into the reader templates: the text with &, <, >, " and ' as
// character references.
std::string EscapeXmlText(const std::string& text);

}  // namespace Zel
