// The pipeline file: an XML archive named "ZelPipeline" holding the CPU
// aggressiveness factor, every processor (library, settings, ports, box) and
// every link (id, limit, time-out, both ends).
//
// Promises:
// - Saving never touches the file when the pipeline runs or fails to write
//   itself; otherwise the text goes to a temporary file that
//   is flushed, checked and renamed over the old one, so a failed save
//   leaves the old file as it was.
// - Reading treats the file as outside input: counts are capped at the
//   entries present, numbers are range-checked, the reader's sections stay
//   balanced whatever a processor's ReadSelf does. Each bad entry is traced
//   and skipped; the user gets one summary error for the whole file.
//   Reading adds to what the pipeline holds.
//
// Threads: the editing thread, while the pipeline is stopped.
#pragma once

namespace StorageLibrary {
class ArchiveWriter;
class ArchiveReader;
}  // namespace StorageLibrary

namespace Zel {

class Pipeline;

// Limits of a read file: entries past them are not read. Reading grows
// linearly with the file, well under a second at the limits.
constexpr unsigned kMaxProcessorsInFile = 4096;
constexpr unsigned kMaxLinksInFile = 16384;

bool WritePipelineToFile(const char* path, Pipeline* pipeline);
bool ReadPipelineFromFile(const char* path, Pipeline* pipeline);

// What Pipeline::ReadSelf does once it has checked that the pipeline is
// stopped and owned by a system: rebuilds the file's processors and links.
bool ReadPipelineSections(Pipeline& pipeline, StorageLibrary::ArchiveReader& doc);

}  // namespace Zel
