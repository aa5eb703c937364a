/*
 * Reads and writes pipeline files. The two file functions check their pipeline, open an archive
 * and hand over to the pipeline's WriteSelf or ReadSelf, while ReadPipelineSections rebuilds
 * processors and links from the "Pipeline" section. Reading goes State first, then ReadProcessors,
 * then ReadLinks, because links find their ends by the ids of processors already added. Every
 * problem met lands in one Problems object: it is traced as it comes and shown as one error at the
 * end. Unusable entries are skipped, while a structural fault throws MalformedFile out of the
 * reading and makes it return false; Section keeps the reader's enter and leave calls paired
 * across every return and throw.
 */
#include "PipelineFile.h"

#include <charconv>
#include <climits>
#include <exception>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Debug.h"
#include "Pipeline.h"
#include "Port.h"
#include "Processor.h"
#include "StorageLibrary.h"
#include "System.h"
#include "Tolvek.h"

namespace Zel {

namespace {

// Ids and link counters stay far from INT_MAX, so counting up cannot overflow.
constexpr long long kMaxLinkId = 1LL << 30;
// The summary lists at most this many problem lines; the rest are only counted, as "... and N
// more".
constexpr size_t kProblemsShown = 10;
// Appended once when any processor could not be made (AddMissing), but never to the malformed-file
// message.
const char* const kSavingLosesThem = "\nSaving this pipeline leaves out the processors that could not be made.";

// Traced when a save is refused because the pipeline runs or stops; the running test looks for
// this exact text.
const char kWriteWhileRunning[] =
    "bool Pipeline::WriteSelf(StorageLibrary::ArchiveWriter& doc) FAIL, because pipeline is running";
// Heads the summary when the reading stopped on a structural fault.
const char kMalformed[] = "File while loading pipeline\nThe XML file is malformed";

// An integer value in [lo, hi]; a missing value reads as 0 (the archive's
// rule). False for text that is no such number; value is then untouched.
bool ReadChecked(StorageLibrary::ArchiveReader& doc, const char* name, long long lo, long long hi,
                 long long& value) {
    // The value is read as text so that a bad number can be told from a missing one. Example: "
    // +42\n" is trimmed to "+42", the plus is skipped and from_chars gives 42; "4O" fails because
    // parsing stops at 'O'.
    std::string text;
    doc.Read(name, text);
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\r' || *begin == '\n')) ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) --end;
    long long parsed = 0;
    // Empty text leaves parsed at 0, which is then range-checked like any number: with the
    // factor's range [1, 100] an empty value fails.
    if (begin < end) {
        // from_chars takes a leading '-' but not a '+', so only the plus is skipped; "-7" parses
        // as -7 and then fails a lower bound of 0 or 1.
        if (*begin == '+') ++begin;
        auto r = std::from_chars(begin, end, parsed);
        // A range error means the text does not fit a long long; r.ptr short of end rejects
        // trailing junk such as "5x".
        if (r.ec != std::errc() || r.ptr != end) return false;
    }
    // Values that parse but lie outside [lo, hi] fail the same way, e.g. 99999999999 against
    // INT_MAX.
    if (parsed < lo || parsed > hi) return false;
    value = parsed;
    return true;
}


// Enters a section for a scope; leaves it only when it was entered.
class Section {
public:
    // The result of EnterSection is kept so that the destructor leaves only a section that was
    // really entered; a throw of MalformedFile thus still unwinds every entered section.
    Section(StorageLibrary::ArchiveReader& doc, const char* name) : m_doc(doc), m_bEntered(doc.EnterSection(name)) {}
    ~Section() {
        if (m_bEntered) m_doc.LeaveSection();
    }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;
    // Lets callers write if (!list) to test whether the section was found.
    explicit operator bool() const { return m_bEntered; }

private:
    StorageLibrary::ArchiveReader& m_doc;
    bool m_bEntered;
};

// The problems of one reading: each traced as it is met, shown once at the end.
class Problems {
public:
    // Each problem is traced at once, so the trace keeps every problem in order even when the
    // summary cuts the list short.
    void Add(const std::string& text) {
        Debug::Trace("%s", text.c_str());
        m_Lines.push_back(text);
    }
    // A processor whose library or class is not there: the user is told
    // once that saving drops it.
    void AddMissing(const std::string& text) {
        // Any missing library or class sets the flag that adds the note about saving.
        Add(text);
        m_bMissing = true;
    }
    // One message box for the whole file.
    void Report(bool malformed) const {
        // A clean reading shows nothing.
        if (!malformed && m_Lines.empty()) return;
        const char* const lost = m_bMissing ? kSavingLosesThem : "";
        // A single problem is shown as it is, line ends kept, with the saving note when it
        // applies.
        if (!malformed && m_Lines.size() == 1) {
            Debug::Error("%s%s", m_Lines[0].c_str(), lost);
            return;
        }
        // Otherwise a header: the malformed text, or a count such as "5 entries of the file could
        // not be used:".
        std::string text = malformed ? kMalformed
                                     : Tolvek::FormatString("While loading pipeline, %u entries of the file could not be used:",
                                                            static_cast<unsigned>(m_Lines.size()));
        for (size_t i = 0; i < m_Lines.size() && i < kProblemsShown; ++i) {
            std::string line = m_Lines[i];
            // Line ends become spaces so that each problem stays on its own "- " line.
            for (char& c : line)
                if (c == '\n') c = ' ';
            text += "\n- " + line;
        }
        // Example: 14 problems give 10 listed lines plus "... and 4 more".
        if (m_Lines.size() > kProblemsShown)
            text += Tolvek::FormatString("\n... and %u more", static_cast<unsigned>(m_Lines.size() - kProblemsShown));
        // The saving note is left out of a malformed-file message.
        Debug::Error("%s%s", text.c_str(), malformed ? "" : lost);
    }

private:
    std::vector<std::string> m_Lines;
    bool m_bMissing = false;
};

// How many entries of the current section to read: the stated count (-1:
// all), never more than the section holds, nor more than limit.
long long EntriesToRead(const StorageLibrary::ArchiveReader& doc, long long count, unsigned limit, const char* what,
                        Problems& problems) {
    // Counts the children of the reader's current element; no element or no children gives 0.
    const XmlLibrary::Element* here = doc.GetCurrentElement();
    const auto* children = here ? here->GetChilds() : nullptr;
    const long long present = children ? static_cast<long long>(children->size()) : 0;
    // A count of -1, or one larger than the section holds, becomes the number of children present.
    // Example: NumberOfProcessor 2000000000 with three entries reads three and adds no problem.
    if (count < 0 || count > present) count = present;
    // Only going over the limit is a problem: 100002 link children give "only the first 16384 of
    // 100002 links are read".
    if (count > limit) {
        problems.Add(Tolvek::FormatString("While loading pipeline, only the first %u of %lld %s are read", limit, count,
                                          what));
        count = limit;
    }
    return count;
}

// Thrown inside the reading for a link whose port number its processor lacks.
struct MalformedFile {};

// Brings the reader back to `here`, inside "Pipeline"/`list`, whatever a
// processor's ReadSelf entered or left.
void Rebalance(StorageLibrary::ArchiveReader& doc, const XmlLibrary::Element* here, const char* list) {
    // Leaves sections until the reader is back at here or LeaveSection fails.
    while (doc.GetCurrentElement() != here && doc.LeaveSection()) {
    }
    // This is the case when a ReadSelf stayed inside one of its own sections.
    if (doc.GetCurrentElement() == here) return;
    // Otherwise the reader went above the list. It enters "Pipeline" and the list again from
    // there, and if either is missing the file counts as malformed.
    Debug::Trace("Zel::ReadPipelineSections(..) a processor left the file's sections unbalanced");
    if (!doc.EnterSection("Pipeline") || !doc.EnterSection(list)) throw MalformedFile();
}

void ReadProcessors(Pipeline& pipeline, RosterOfLibraryOfProcessor& roster, StorageLibrary::ArchiveReader& doc,
                    long long count, Problems& problems) {
    // Two passes: the class names from ProcessorList first, then each processor's own section in
    // ProcessorInfomation, named "No<i>-<name>".
    std::vector<std::string> names;
    {
        // The list section is left at the end of this block, before the sibling
        // ProcessorInfomation is entered.
        Section list(doc, "ProcessorList");
        if (!list) throw MalformedFile();
        count = EntriesToRead(doc, count, kMaxProcessorsInFile, "processors", problems);
        names.resize(static_cast<size_t>(count));
        for (long long i = 0; i < count; ++i)
            doc.Read(Tolvek::FormatString("No%lld", i).c_str(), names[static_cast<size_t>(i)]);
    }

    Section info(doc, "ProcessorInfomation");
    if (!info) throw MalformedFile();
    // The list element that Rebalance brings the reader back to after each processor.
    const XmlLibrary::Element* here = doc.GetCurrentElement();
    // Seeded with the processors already present, because reading adds to the pipeline.
    std::unordered_set<int> ids;  // of the pipeline's processors, those read so far included
    for (const Processor* processor : pipeline.Processors()) ids.insert(processor->Id());
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        // The names are the file's: shown escaped, they cannot start a trace line.
        const std::string shown = Debug::Escaped(name);
        // The section's tag must carry the same index and name as the list entry; a name changed
        // in only one of the two finds no section, so that processor is skipped.
        if (!doc.EnterSection(Tolvek::FormatString("No%u-%s", static_cast<unsigned>(i), name.c_str()).c_str())) {
            problems.Add(Tolvek::FormatString("FAIL while loading pipeline,\nNo section for processor %u (%s)",
                                              static_cast<unsigned>(i), shown.c_str()));
            continue;
        }
        std::string libraryName;
        // The library is found by the LoadedFrom name, and the class is then looked up in its
        // factory.
        doc.Read("LoadedFrom", libraryName);
        LibraryOfProcessor* library = roster.Library(libraryName.c_str());
        Processor* clone = nullptr;
        if (!library) {
            problems.AddMissing(Tolvek::FormatString("FAIL while loading pipeline,\nCan't find library %s",
                                                     Debug::Escaped(libraryName).c_str()));
        } else if (library->Factory().IndexOfPrototype(name.c_str()) < 0 ||
                   !(clone = library->Factory().MakeNewCopyOf(name.c_str()))) {
            // Both a missing library and a missing class count as missing, so the summary warns
            // that saving drops them.
            problems.AddMissing(
                Tolvek::FormatString("FAIL while loading pipeline,\nCan't find Processor %s", shown.c_str()));
        }
        // A processor the pipeline refuses is deleted here, since nothing else holds it.
        if (clone && !pipeline.AddProcessor(clone, false)) {
            delete clone;
            clone = nullptr;
            problems.Add(Tolvek::FormatString("FAIL while loading pipeline,\nCan't add Processor %s", shown.c_str()));
        }
        if (clone) {
            // The clone gets the pipeline's canvas before it reads its settings, the same order
            // the tests' Add uses.
            clone->VisualRepresentation().SetImmediateCanvas(pipeline.VisualRepresentation().ProcessorCanvas());
            // A processor whose settings fail to read is still kept in the pipeline.
            if (!clone->ReadSelf(doc))
                problems.Add(
                    Tolvek::FormatString("While loading pipeline,\n%s could not read its settings", shown.c_str()));
            // The name is the class's: a file cannot rename a processor.
            if (clone->Name() != name) {
                // Whatever name ReadSelf read is replaced by the list's name, and the mismatch is
                // only traced.
                Debug::Trace("Zel::ReadPipelineSections(..) name \"%s\" in the file is not %s's, ignored",
                             Debug::Escaped(clone->Name()).c_str(), shown.c_str());
                clone->Name() = name;
            }
        }
        // Back to the list, whatever sections a ReadSelf entered or left.
        Rebalance(doc, here, "ProcessorInfomation");
        // Rebalance has also left the entered section of a processor that was not made; only now
        // is it skipped.
        if (!clone) continue;
        // Links find their ends by id: two processors may not share one.
        if (!ids.insert(clone->Id()).second) {
            const int oldId = clone->Id();
            clone->Id() = pipeline.GenerateProcessorId();
            ids.insert(clone->Id());
            problems.Add(Tolvek::FormatString("While loading pipeline,\nprocessor %s has the id %d twice; it gets %d",
                                              shown.c_str(), oldId, clone->Id()));
        }
    }
}

// One link end: the processor's id and its port number.
bool ReadLinkEnd(StorageLibrary::ArchiveReader& doc, const char* section, const char* portKey, long long& id,
                 long long& port) {
    // The Section leaves the end's section on every return. The id must lie in [0, INT_MAX] and
    // the port in [0, UINT_MAX], so a port number of -1 fails.
    Section end(doc, section);
    return end && ReadChecked(doc, "ProcessorId", 0, INT_MAX, id) && ReadChecked(doc, portKey, 0, UINT_MAX, port);
}

void ReadLinks(Pipeline& pipeline, StorageLibrary::ArchiveReader& doc, long long count, Problems& problems) {
    // A missing LinkInfomation is malformed, but the processors already added stay in the
    // pipeline.
    Section info(doc, "LinkInfomation");
    if (!info) throw MalformedFile();
    count = EntriesToRead(doc, count, kMaxLinksInFile, "links", problems);
    // -1 leaves the link counter alone when no link is read.
    long long largestId = -1;
    std::set<int> ids;
    // Duplicate ids are renumbered only after the counter has been raised past every id read, so a
    // new id cannot collide with one met later.
    std::vector<Link*> renumber;
    // The first processor of the pipeline with an id is the end of that id.
    std::unordered_map<int, Processor*> byId;
    // emplace keeps the first processor with a given id.
    for (Processor* processor : pipeline.Processors()) byId.emplace(processor->Id(), processor);
    auto find = [&byId](long long id) -> Processor* {
        auto at = byId.find(static_cast<int>(id));
        return at == byId.end() ? nullptr : at->second;
    };
    for (long long j = 0; j < count; ++j) {
        Section entry(doc, Tolvek::FormatString("LinkNo%lld", j).c_str());
        if (!entry) {
            problems.Add(Tolvek::FormatString("FAIL while loading pipeline\nNo section for link %lld", j));
            continue;
        }
        long long id = 0, maxSize = 0, timeOut = 0, sourceId = 0, outputNo = 0, sinkId = 0, inputNo = 0;
        // Every number is checked before anything is built, so one bad field skips the whole link;
        // a MaxSize of "5x" drops that link.
        if (!ReadChecked(doc, "Id", 0, kMaxLinkId, id) || !ReadChecked(doc, "MaxSize", 0, UINT_MAX, maxSize) ||
            !ReadChecked(doc, "TimeOut", 0, UINT_MAX, timeOut) ||
            !ReadLinkEnd(doc, "Source", "ProcessorOutputPortNo", sourceId, outputNo) ||
            !ReadLinkEnd(doc, "Sink", "ProcessorInputPortNo", sinkId, inputNo)) {
            problems.Add(Tolvek::FormatString("FAIL while loading pipeline\nLink %lld has a missing or bad number", j));
            continue;
        }
        Processor* source = find(sourceId);
        Processor* sink = find(sinkId);
        // An end whose processor is not there, for instance one skipped earlier, drops only this
        // link.
        if (!source || !sink) {
            problems.Add("FAIL while loading pipeline\nFail to Find Processor");
            continue;
        }
        // A port number the processor lacks is a structural fault: it throws and ends the reading,
        // and links added before it stay.
        if (outputNo >= source->NumberOfOutput() || inputNo >= sink->NumberOfInput()) {
            Debug::Trace("Zel::ReadPipelineSections(..) link %lld: %s has no output port %lld or %s no input port %lld",
                         j, source->Name().c_str(), outputNo, sink->Name().c_str(), inputNo);
            throw MalformedFile();
        }
        Link* link = pipeline.AddLink(source->OutputPortNumber(static_cast<unsigned>(outputNo)),
                                      sink->InputPortNumber(static_cast<unsigned>(inputNo)), false);
        // AddLink may refuse the pair; the link is then skipped.
        if (!link) {
            problems.Add(Tolvek::FormatString(
                "While loading pipeline,\nFail to create link between\n%s's output port no %d and %s's input port no %d",
                source->Name().c_str(), static_cast<int>(outputNo), sink->Name().c_str(), static_cast<int>(inputNo)));
            continue;
        }
        // The link applies its own bounds: the tests read MaxSize 30 as 10 and TimeOut 0 as 5000.
        link->SetLimit(static_cast<unsigned>(maxSize));
        link->SetTimeOut(static_cast<unsigned long>(timeOut));
        // The file's id replaces the one AddLink gave, since generateId was false.
        link->Id() = static_cast<int>(id);
        if (!ids.insert(link->Id()).second) renumber.push_back(link);
        if (id > largestId) largestId = id;
    }
    // New links must not reuse an id that was read.
    if (pipeline.LinkIdCounter() < largestId) pipeline.LinkIdCounter() = static_cast<int>(largestId);
    for (Link* link : renumber) {
        const int oldId = link->Id();
        link->Id() = pipeline.GenerateLinkId();
        problems.Add(
            Tolvek::FormatString("While loading pipeline,\nthe link id %d appears twice; one link gets %d", oldId, link->Id()));
    }
}

}  // namespace

bool ReadPipelineSections(Pipeline& pipeline, StorageLibrary::ArchiveReader& doc) {
    // Libraries are found through the owning system, so a pipeline without one cannot be read.
    System* owner = pipeline.GetOwner();
    RosterOfLibraryOfProcessor* roster = owner ? owner->LibraryRoster() : nullptr;
    if (!roster) {
        Debug::Trace("bool Pipeline::ReadSelf(StorageLibrary::ArchiveReader& doc) FAIL, because Pipe was not created in "
                     "Zel::System env");
        return false;
    }
    // Without a "Pipeline" section the error is shown at once and no summary follows.
    Section top(doc, "Pipeline");
    if (!top) {
        Debug::Error("Fail while loading Pipeline\nThe file is not ZelPipeline");
        return false;
    }
    Problems problems;
    // Stays -1 when State or the counts are missing or bad.
    long long processors = -1;  // -1: as many as the file holds
    long long links = -1;
    {
        // A missing State is only a problem: the factor and both id counters keep their values.
        Section state(doc, "State");
        if (!state) {
            problems.Add("While loading pipeline,\nthe section State is missing");
        } else {
            long long factor = 0;
            // Anything but a number from 1 to 100 becomes 100: "0", "250", "-7", "4O" and an empty
            // value all do.
            if (!ReadChecked(doc, "CpuUsedAggressivenessFactor", 1, 100, factor)) factor = 100;
            SetCpuUsedAggressivenessFactor(static_cast<unsigned long>(factor));
            // If either count fails, both fall back to -1 and every entry present is read.
            if (!ReadChecked(doc, "NumberOfProcessor", 0, INT_MAX, processors) ||
                !ReadChecked(doc, "NumberOfLink", 0, INT_MAX, links)) {
                problems.Add("While loading pipeline,\nthe counts of processors and links are not numbers");
                processors = links = -1;
            }
            // A failed read leaves these at 0 (a bad IdOfNextProcessor also leaves IdOfNextLink
            // unread) and the counters are set anyway; ReadLinks later raises the link counter to
            // the largest link id read.
            long long nextProcessor = 0;
            long long nextLink = 0;
            if (!ReadChecked(doc, "IdOfNextProcessor", 0, INT_MAX, nextProcessor) ||
                !ReadChecked(doc, "IdOfNextLink", 0, kMaxLinkId, nextLink)) {
                problems.Add("While loading pipeline,\nthe id counters are not numbers in range");
            }
            pipeline.ProcessorIdCounter() = static_cast<int>(nextProcessor);
            pipeline.LinkIdCounter() = static_cast<int>(nextLink);
        }
    }
    bool malformed = false;
    // Besides MalformedFile, any exception from a processor's ReadSelf or from the reader also
    // ends the reading as malformed.
    try {
        ReadProcessors(pipeline, *roster, doc, processors, problems);
        ReadLinks(pipeline, doc, links, problems);
    } catch (const MalformedFile&) {
        malformed = true;
    } catch (const Debug::ErrorReport& report) {
        report.Print();
        malformed = true;
    } catch (const std::exception& e) {
        Debug::Trace("Zel::ReadPipelineSections(..) %s", Debug::Escaped(e.what()).c_str());
        malformed = true;
    } catch (...) {
        malformed = true;
    }
    // One summary for the whole file, whichever way the reading ended.
    problems.Report(malformed);
    // Skipped entries still give true; only a structural fault gives false.
    return !malformed;
}

// ---------------------------------------------------------------- Files

bool WritePipelineToFile(const char* path, Pipeline* pipeline) {
    if (!pipeline) return false;
    // Checked before the file is touched: a refused save keeps the old file.
    if (pipeline->IsRunning() || pipeline->IsStopping()) {
        // The old file has not been opened at this point.
        Debug::Trace("%s", kWriteWhileRunning);
        return false;
    }
    StorageLibrary::ArchiveWriter writer;
    // Failing to open, for example in a folder that does not exist, is traced with the escaped
    // path.
    if (!writer.Open(path, "ZelPipeline")) {
        Debug::Trace("bool System::WritePipeline(%s) FAIL to open file", Debug::Escaped(path).c_str());
        return false;
    }
    if (!pipeline->WriteSelf(writer)) {
        writer.Open(static_cast<const char*>(nullptr), nullptr);  // drops the temporary file unrenamed
        return false;
    }
    // The save's result is Close's: under a 100-byte file size limit it fails, the old file stays
    // and no temporary file is left behind.
    return writer.Close();
}

bool ReadPipelineFromFile(const char* path, Pipeline* pipeline) {
    if (!pipeline) return false;
    StorageLibrary::ArchiveReader reader;
    if (!reader.Open(path)) {
        const std::string shown = Debug::Escaped(path);
        Debug::Trace("bool System::ReadPipeline(%s) FAIL to open file", shown.c_str());
        // The user learns what is wrong and where, not only that it failed.
        Debug::Error("FAIL while loading pipeline %s:\n%s", shown.c_str(), reader.LastError().c_str());
        return false;
    }
    // ReadSelf does the running and owner checks before it hands over to ReadPipelineSections.
    return pipeline->ReadSelf(reader);
}

}  // namespace Zel
