// TamsoPipelineEditor: what the pipeline view does with the mouse, its
// context menus, drops and hover texts, free of any toolkit. The window
// (TamsoViewOfPipeline) turns its events into pipeline coordinates and
// calls in here; everything the editor needs from a window goes through a
// TamsoEditorHost.
//
// Promises:
// - The current answer is the selection and the drag state: its
//   ActionAtPoint is the drag action (eMove 0, eLink 1, eResize 2, eNone 3),
//   its LocationCoord the grab offset. Mouse down on a box moves it, on a
//   free port draws a link, on a resize handle resizes; anything else
//   starts nothing.
// - Every edit (mouse down, drag, up, menus, drops, delete) is refused
//   while the pipeline runs; hover texts still work.
// - A change is counted for a move, a resize, a made link, a removal, a
//   configuration, a mirror and a drop that made a processor; never for a
//   refused link, an empty drop or a configuration none of whose dialogs
//   could be shown.
// - Box geometry changes clear the immediate canvas (what threads painted
//   there would be left at the old place). The editor itself never draws
//   there: boxes are drawn by the host's redraw, so they always show the
//   pipeline as it is (linked ports, new ports and captions).
// - A selection whose processor or link has left the pipeline is forgotten
//   before it is used.
// - Boxes are never moved left of or above the origin: a box there could
//   not be reached in the scrolled view.
//
// Ownership: the editor owns its answer; it points at the pipeline, the
// immediate canvas and the host, owning none. Processors handed to
// addProcessor belong to the pipeline once added, else are deleted.
//
// Threads: the editing (main) thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Graphics2D.h"
#include "PipelineView.h"

namespace Zel {
class Pipeline;
class Processor;
class Link;
}  // namespace Zel

class TamsoImmediateCanvas;

enum class TamsoCursor { eOpenHand, eClosedHand, eCrosshair, eResizeLeftRight, ePointingHand };

// The context menu entries; the titles are TamsoContextMenuTitle's.
enum TamsoContextMenuId {
    idMenuSeparator = 0,
    idMenuShowProcessorConfigDialog = 7100,
    idMenuFlipProcessorIoPort,
    idMenuShowProcessorInfoDialog,
    idMenuRemoveProcessor,
    idMenuRemoveAllLinks,
    idMenuConfigLinkOnInputPort,
    idMenuRemoveLinkOnInputPort,
    idMenuRemoveLinkOnOutputPort,
    idMenuShowLinkConfigDialog,
    idMenuRemoveLink,
    idMenuPipelineRun,
    idMenuPipelineStop,
};

// The entry's title ("" for an unknown id).
const char* TamsoContextMenuTitle(int id);

struct TamsoContextMenu {
    bool useViewMenu = true;  // no entries: the view's own menu
    std::string title;
    std::vector<int> entries;  // idMenuSeparator for a separator
};

class TamsoEditorHost {
public:
    virtual ~TamsoEditorHost();
    virtual void ChangeDone() = 0;
    virtual void Redraw() = 0;
    // Scrolls when the pointer left the visible area during a drag.
    virtual void Autoscroll() {}
    virtual void PushCursor(TamsoCursor cursor) = 0;
    virtual void PopCursor() = 0;
    virtual void ShowStatus(const std::string& text) = 0;
    // The inspector: show it with this processor; forget one that goes.
    virtual void InspectProcessor(Zel::Processor* processor) = 0;
    virtual void ProcessorGoing(Zel::Processor* processor) = 0;
    // The configuration's dialogs (TamsoConfigure); false when it can have
    // changed nothing.
    virtual bool ConfigureProcessor(Zel::Processor* processor);
    virtual bool ConfigureLink(Zel::Link* link);
};

// A processor's or link's configuration through its dialogs. False when it
// asked for dialogs and none could be shown (the user was told why): then
// nothing was changed, and no change is counted.
bool TamsoConfigure(Zel::Processor* processor);
bool TamsoConfigure(Zel::Link* link);

class TamsoPipelineEditor {
public:
    enum Action { eMove = 0, eLink = 1, eResize = 2, eNone = 3 };

    explicit TamsoPipelineEditor(TamsoEditorHost& host);

    // Forgets the selection; canvas is the view's immediate canvas.
    void setPipeline(Zel::Pipeline* pipeline, TamsoImmediateCanvas* canvas);
    Zel::Pipeline* Pipeline() const { return myPipeline; }
    bool IsRunning() const;

    Zel::PointQueryAnswer& currentPointQueryAnswer() { return *m_pqaCurrent; }
    // The selected processor, null when none (or it left the pipeline).
    Zel::Processor* SelectedProcessor();
    void ResetSelection();

    void MouseDown(int x, int y);
    void MouseDragged(int x, int y);
    void MouseUp(int x, int y);
    // inside: the point lies within the view's bounds.
    void MouseMoved(int x, int y, bool inside);
    // The text the status line shows for a point ("" for none).
    std::string HoverText(int x, int y);

    TamsoContextMenu MenuForPoint(int x, int y);
    void handleContextMenu(int id);

    bool deleteCurrentlySelectedProcessor();
    // The processor's configuration (menu or inspector): counted as a
    // change (unless no dialog could be shown) and redrawn; false while
    // running or when it is not ours.
    bool configureProcessor(Zel::Processor* processor);
    // Lays the box out centred on (x, y) and adds it; false (and the
    // processor deleted) when the pipeline refused it.
    bool addProcessor(Zel::Processor* processor, int x, int y);
    // A palette text ("<library> <processor>"); the number of processors made.
    int DropDescription(const std::string& text, int x, int y);
    // Dropped files: readers 20 right and 40 down of each other.
    int DropFiles(const std::vector<std::string>& paths, int x, int y);

    bool IsDrawingLink() const;
    // The link being drawn and the selection's focus ring, over the boxes.
    void DrawOverlay(Graphics2D::Canvas* canvas);

    static constexpr int kFocusRingInset = 6;
    static constexpr int kFocusRingRadius = 5;
    static constexpr int kFocusRingWidth = 3;
    static constexpr int kNextDropDx = 20;
    static constexpr int kNextDropDy = 40;

private:
    bool SelectionIsAlive();
    void Geometry();  // the boxes changed: drop what threads painted
    void ChangeDone() { m_host.ChangeDone(); }

    TamsoEditorHost& m_host;
    Zel::Pipeline* myPipeline = nullptr;
    TamsoImmediateCanvas* m_imCanvas = nullptr;
    std::unique_ptr<Zel::PointQueryAnswer> m_pqaCurrent;
    Adt::Point<int> m_linkConnectingPoint0;
    Adt::Point<int> m_linkConnectingPoint1;
    bool m_bLinkCursorPushed = false;
};
