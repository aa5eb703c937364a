/*
 * Defines the fixed texts and identifiers a pipeline document shows and matches, and the decisions
 * it makes without a window. ToolbarItemEnabled and MenuItemEnabled turn the pipeline's processor
 * count, running flag and completeness into enabled states. ClipboardText and
 * ProcessorFromClipboard carry a processor through the clipboard as its XML description. None of
 * these functions keeps state, so the document may call them on each validation or paste in any
 * order.
 */
#include "TamsoDocumentRules.h"

#include "ProcessorDescription.h"

namespace TamsoDocumentRules {

const char* const kRunFailHeadline = "This pipeline fail to start running !!";
const char* const kNotCompletedText =
    "because this Pipeline is NOT completed. A Pipeline is said to be \"Completed\" when all in and output ports of "
    "all Processors in the Pipeline is connected.";
// Linux has no Console.app: the trace goes to the system log.
const char* const kRefusedText =
    "because one or more Processor(s) have refused to start. The reason could be, eg VideoFileReader fail to open "
    "file. To see more details info please open the system log";
// Step Run's refusal text differs from kRefusedText only in "refuse" against "refused"; the tests
// hold both wordings as they stand.
const char* const kStepRefusedText =
    "because one or more Processor(s) have refuse to start. The reason could be, eg VideoFileReader fail to open "
    "file. To see more details info please open the system log";
const char* const kClearHeadline = "Are you sure?";
const char* const kClearText = "To delete all Processors in this Pipeline";

const char* const kStatusRunning = "Pipeline is Running";
const char* const kStatusStepRunning = "Pipeline is StepRunning";
const char* const kStatusNotRunning = "Pipeline is NOT Running";
const char* const kStatusWaitingForStop = "waiting for pipeline to stop, please wait...";
const char* const kStatusStopped = "Pipeline has stopped";
const char* const kStatusPurged = "images in All links is purged";
const char* const kStatusReset = "All link properties to default value";

const char* const kClipboardFormat = "ZelProcessor";

// ToolbarItemEnabled matches these identifiers by exact string, so changing one of these texts
// changes which toolbar item it enables.
const char* const kRunItem = "Run Pipeline ID";
const char* const kStepRunItem = "Step Run Pipeline ID";
const char* const kStopItem = "Stop Pipeline ID";
const char* const kClearItem = "Clear Pipeline ID";
const char* const kZoomInItem = "Zoom In";
const char* const kZoomOutItem = "Zoom Out";
const char* const kZoomToActualItem = "Zoom to Actual";
const char* const kZoomToFitItem = "Zoom to Fit";

// For example, 1 processor, not running and not complete gives Run and Clear true, Step Run false,
// Stop false and the zooms true: only Step Run also needs every port connected.
bool ToolbarItemEnabled(const std::string& identifier, unsigned processors, bool running, bool complete) {
    const bool some = processors > 0;
    if (identifier == kRunItem || identifier == kClearItem) return some && !running;
    if (identifier == kStepRunItem) return some && !running && complete;
    if (identifier == kStopItem) return running;
    if (identifier == kZoomInItem || identifier == kZoomOutItem || identifier == kZoomToActualItem ||
        identifier == kZoomToFitItem)
        return some;
    return false;  // "Inspector" and anything else
}

bool MenuItemEnabled(bool isStopItem, bool running, bool defaultEnabled) {
    // While running, Stop is the only item enabled, whatever the default validation says.
    if (running) return isStopItem;
    return !isStopItem && defaultEnabled;
}

std::string ClipboardText(Zel::Processor* processor) {
    return processor ? Zel::DescribeProcessorInXML(processor) : std::string();
}

Zel::Processor* ProcessorFromClipboard(const void* bytes, std::size_t size) {
    // A null pointer or a zero size gives null before any text is built or parsed.
    if (!bytes || size == 0) return nullptr;
    // Another program may have put anything there: the text ends where the
    // bytes do, whatever they hold.
    const std::string text(static_cast<const char*>(bytes), size);
    // An embedded NUL would make c_str() end the text early, so only a prefix would be parsed;
    // such bytes are refused instead.
    if (text.find('\0') != std::string::npos) return nullptr;
    return Zel::CloneProcessorFromDescriptionInXML(text.c_str());
}

}  // namespace TamsoDocumentRules
