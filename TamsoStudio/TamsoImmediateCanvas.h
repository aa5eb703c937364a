// TamsoImmediateCanvas: the memory layer of one pipeline view, the canvas
// processor threads paint their boxes on.
//
// Promises:
// - Everything drawn lands in the layer, in pipeline coordinates: pixels
//   (Graphics2D::Image::Draw, through OSX::RasterDrawTarget) as ready-scaled
//   RGB blocks, shapes and text as recorded items with the pen state of the
//   moment. An opaque item (solid rectangle, pixel block) drops the earlier
//   items it covers, so a box painted over and over keeps one picture.
// - BeginDraw/EndDraw nest on one thread (the lock is re-entrant). The
//   outermost EndDraw grows the dirty rectangle by what was drawn and, when
//   something is dirty and no request is pending, calls the refresh request
//   once; TakeDirtyRectangle ends the pending request.
// - TextSize reads TamsoFontMetrics::Current(), never the toolkit.
// - Composite replays the layer, oldest first, onto a canvas the caller has
//   bracketed; the lock is held only to take a snapshot.
//
// Ownership: the canvas owns its items; the refresh request is the view's
// and is called with the canvas locked, so it must only post.
//
// Threads: any number of painting threads and the main thread, serialised
// by the lock from BeginDraw to EndDraw. Drawing outside a bracket is
// allowed on one thread only (it is not locked).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Graphics2D.h"
#include "OSX.h"

// Where a composited layer puts its pixel blocks (top-down RGB rows).
class TamsoRasterSink {
public:
    virtual ~TamsoRasterSink();
    virtual void DrawRaster(const unsigned char* rgb, int width, int height, int x, int y) = 0;
};

class TamsoImmediateCanvas : public Graphics2D::Canvas {
public:
    // Largest side of one pixel block; larger pictures are clipped.
    static constexpr int kMaxBlockSide = 4096;
    // Items kept at most; the oldest go first.
    static constexpr std::size_t kMaxItems = 20000;

    using RefreshRequest = std::function<void()>;

    TamsoImmediateCanvas();
    ~TamsoImmediateCanvas() override;
    TamsoImmediateCanvas(const TamsoImmediateCanvas&) = delete;
    TamsoImmediateCanvas& operator=(const TamsoImmediateCanvas&) = delete;

    using Graphics2D::Canvas::Draw4PointsSpline;
    using Graphics2D::Canvas::DrawCrossHair;

    bool BeginDraw(bool hint) override;
    void EndDraw() override;
    void SetDrawColor(const Graphics2D::Color& color, unsigned lineWidth) override;
    void SetFillColor(const Graphics2D::Color& color) override;
    void SetFont(const char* name, unsigned short width, unsigned short height,
                 const Graphics2D::Color& color) override;
    void SetClipping(const Adt::Rectangle<int>&) override {}
    void ResetClipping() override {}
    void DrawPixel(const Adt::Point<int>& point) override;
    void DrawLine(const Adt::Point<int>& from, const Adt::Point<int>& to) override;
    void Draw4PointsSpline(const Adt::Point<int>& start, const Adt::Point<int>& inner1,
                           const Adt::Point<int>& inner2, const Adt::Point<int>& end) override;
    void DrawFrameRectangle(const Adt::Rectangle<int>& rect) override;
    void DrawFrameRoundedRectangle(const Adt::Rectangle<int>& rect, int radius) override;
    void DrawSolidRectangle(const Adt::Rectangle<int>& rect) override;
    void DrawFrameEllipse(const Adt::Rectangle<int>& boundingBox) override;
    void DrawSolidEllipse(const Adt::Rectangle<int>& boundingBox) override;
    void DrawTextString(const Adt::Point<int>& point, const char* text) override;
    void DrawImage(const Adt::Rectangle<int>& rect, Graphics2D::Image& image, bool stretch) override;
    void DrawSelf(Graphics2D::Canvas*) override {}
    Adt::Size<int> TextSize(const char* text) override;
    void* ContainerHandle() override { return nullptr; }

    // Null stops requests (the view calls it before it goes).
    void SetRefreshRequest(RefreshRequest request);
    // The area drawn since the last call (empty: width or height 0); allows
    // the next request.
    Adt::Rectangle<int> TakeDirtyRectangle();
    void Composite(Graphics2D::Canvas& target, TamsoRasterSink& rasters);
    // Forgets every item (the view's geometry changed).
    void Clear();
    std::size_t NumberOfItems() const;

private:
    struct Item;
    class BlockTarget : public OSX::DrawTarget {
    public:
        explicit BlockTarget(TamsoImmediateCanvas& owner) : m_owner(owner) {}
        void DrawRGB(const unsigned char* src, int srcWidth, int srcHeight, int x, int y, int width,
                     int height) override;

    private:
        TamsoImmediateCanvas& m_owner;
    };

    std::shared_ptr<Item> NewItem(int kind, int left, int top, int right, int bottom);
    void Add(std::shared_ptr<Item> item, bool opaque);

    mutable std::recursive_mutex m_lock;
    int m_nDepth = 0;                          // bracket depth of the holder
    OSX::DrawTarget* m_pPreviousTarget = nullptr;
    BlockTarget m_target;
    Graphics2D::Color m_drawColor{255, 255, 255};
    unsigned m_uLineWidth = 1;
    Graphics2D::Color m_fillColor;
    int m_nFontHeight = 10;
    std::vector<std::shared_ptr<const Item>> m_items;
    bool m_bDirty = false;
    int m_dirty[4] = {0, 0, 0, 0};  // left, top, right, bottom
    std::atomic<bool> m_bRequestPending{false};
    RefreshRequest m_request;
};
