// TamsoDocumentRules: what a pipeline document decides without a window:
// which toolbar and menu items are enabled, its fixed texts, the processor
// clipboard's contents, and which stop requests of the core it honours.
//
// Promises:
// - Toolbar items follow the pipeline's processor count, running flag and
//   completeness; an unknown identifier is never enabled. While a pipeline
//   runs only Stop is enabled among the document's own menu items; when it
//   is stopped Stop is disabled and the rest get the default validation.
// - The clipboard holds a processor's XML description as UTF-8 bytes;
//   reading makes a fresh processor (the caller owns it) or nothing.
// - GUIController::RequestStop (the pipeline's monitor thread) posts one
//   call tagged with the number of the run it belongs to. On the main
//   thread a call from an earlier run, or a second one for the same run, or
//   one for a run the user has stopped already, is dropped.
//
// Threads: RequestStop and RequestRun on any thread; everything else on
// the main thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

#include "Pipeline.h"

namespace Zel {
class Processor;
}

namespace TamsoDocumentRules {

extern const char* const kRunFailHeadline;
extern const char* const kNotCompletedText;
extern const char* const kRefusedText;
extern const char* const kStepRefusedText;
extern const char* const kClearHeadline;
extern const char* const kClearText;

extern const char* const kStatusRunning;
extern const char* const kStatusStepRunning;
extern const char* const kStatusNotRunning;
extern const char* const kStatusWaitingForStop;
extern const char* const kStatusStopped;
extern const char* const kStatusPurged;
extern const char* const kStatusReset;

// The clipboard format of a copied processor.
extern const char* const kClipboardFormat;

// Toolbar identifiers, in the toolbar's order ("Step Run Pipeline ID" is
// reached from the menu only).
extern const char* const kRunItem;
extern const char* const kStepRunItem;
extern const char* const kStopItem;
extern const char* const kClearItem;
extern const char* const kZoomInItem;
extern const char* const kZoomOutItem;
extern const char* const kZoomToActualItem;
extern const char* const kZoomToFitItem;

bool ToolbarItemEnabled(const std::string& identifier, unsigned processors, bool running, bool complete);

// A document's own menu item: is it the Stop action, and what would the
// default validation say.
bool MenuItemEnabled(bool isStopItem, bool running, bool defaultEnabled);

// The processor's description for the clipboard (empty for none).
std::string ClipboardText(Zel::Processor* processor);
// A new processor from clipboard bytes, or null when they make none.
Zel::Processor* ProcessorFromClipboard(const void* bytes, std::size_t size);

}  // namespace TamsoDocumentRules

// Which of the core's stop requests the document acts on.
class TamsoStopRequests {
public:
    // Main thread, when a run starts: the run's number.
    unsigned BeginRun() {
        m_handled = m_run.load();
        return ++m_run;
    }
    // Any thread: the run a request made now belongs to.
    unsigned CurrentRun() const { return m_run.load(); }
    // Main thread: the current run has been stopped by other means.
    void Stopped() { m_handled = m_run.load(); }
    // Main thread: true once for the current run's request.
    bool Accept(unsigned run) {
        if (run != m_run.load() || run == m_handled) return false;
        m_handled = run;
        return true;
    }

private:
    std::atomic<unsigned> m_run{0};
    unsigned m_handled = 0;  // main thread only
};

// What the core may ask of the document it serves.
class TamsoDocumentActions {
public:
    virtual ~TamsoDocumentActions() = default;
    virtual void runPipeline() = 0;
    virtual void stopPipeline() = 0;
};

// The document's call-back object for the core. Post hands a call to the
// main thread (the document's CallAfter in the program).
class GUIController : public Zel::GuiControlOfPipeline {
public:
    using Post = std::function<void(std::function<void()>)>;

    GUIController(TamsoDocumentActions& document, Post post) : m_document(document), m_post(std::move(post)) {}

    void RequestRun() override {
        m_post([this] { m_document.runPipeline(); });
    }
    void RequestStop() override {
        const unsigned run = m_stops.CurrentRun();
        m_post([this, run] {
            if (m_stops.Accept(run)) m_document.stopPipeline();
        });
    }
    // Never yields: the waiting status is painted before Stop is called.
    void RunMessageLoop() override {}

    TamsoStopRequests& Stops() { return m_stops; }

private:
    TamsoDocumentActions& m_document;
    Post m_post;
    TamsoStopRequests m_stops;
};
