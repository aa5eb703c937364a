// Visual representations of processors, links and pipelines on a canvas.
//
// Promises: for now only the bindings the engine needs: which processor,
// link or pipeline a representation belongs to, its immediate canvas and the
// box's view location. Layout, drawing and hit testing come later.
//
// Ownership: a representation owns nothing it points to.
//
// Threads: the editing thread binds and moves; processor threads only read
// the immediate canvas.
#pragma once

#include "Graphics2D.h"

namespace StorageLibrary {
class ArchiveWriter;
class ArchiveReader;
}  // namespace StorageLibrary

namespace Zel {

class Processor;
class Link;
class Pipeline;

class VisualRepresentationHandler {
public:
    virtual ~VisualRepresentationHandler() = default;
    void SetImmediateCanvas(Graphics2D::Canvas* canvas) { m_pImmediateCanvas = canvas; }
    Graphics2D::Canvas* ImmediateCanvas() const { return m_pImmediateCanvas; }

protected:
    Graphics2D::Canvas* m_pImmediateCanvas = nullptr;
};

class VisualRepresentationOfProcessor : public VisualRepresentationHandler {
public:
    // Binds the box to its processor (called on creation and on every port
    // change); callers then MoveTo(-1, -1) to keep the box where it was.
    void Setup(Processor* processor, bool resizable);
    // (-1, anything) or (anything, -1) re-applies the stored location.
    void MoveTo(int x, int y);
    Processor* AssociatedProcessor() const { return m_pAssocProcessor; }
    bool IsViewResizable() const { return m_bResizable; }
    int LocationX() const { return m_iLocationX; }
    int LocationY() const { return m_iLocationY; }
    // The section "VisualRepresentationOfProcessor".
    bool WriteSelf(StorageLibrary::ArchiveWriter& doc);
    bool ReadSelf(StorageLibrary::ArchiveReader& doc);

private:
    Processor* m_pAssocProcessor = nullptr;
    bool m_bResizable = false;
    int m_iLocationX = 0;
    int m_iLocationY = 0;
};

class VisualRepresentationOfLink : public VisualRepresentationHandler {
public:
    void Setup(Link* link) { m_pLink = link; }
    Link* AssociatedLink() const { return m_pLink; }

private:
    Link* m_pLink = nullptr;
};

class VisualRepresentationOfPipeline : public VisualRepresentationHandler {
public:
    // A null canvas selects the stand-by canvas, which draws nothing.
    void Setup(Pipeline* pipeline, Graphics2D::Canvas* canvas) {
        m_pPipeline = pipeline;
        m_pMyCanvas = canvas ? canvas : &m_myDummyCanvas;
    }
    Graphics2D::Canvas* ProcessorCanvas() const { return m_pMyCanvas; }
    Pipeline* AssociatedPipeline() const { return m_pPipeline; }

private:
    Graphics2D::Canvas* m_pMyCanvas = nullptr;
    Graphics2D::DummyCanvas m_myDummyCanvas;
    Pipeline* m_pPipeline = nullptr;
};

}  // namespace Zel
