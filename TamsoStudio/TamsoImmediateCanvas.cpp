/*
 * Records drawing calls as immutable items in a capped list under one recursive lock, and replays
 * them with Composite. Each Draw call builds an item through NewItem, which copies the current pen
 * state and orders the corners. Add then drops items an opaque item covers, trims the list and
 * grows the dirty rectangle. Images go through BlockTarget, which scales their pixels into raster
 * items. The outermost EndDraw restores the previous draw target and fires the refresh request
 * once, and it does not fire again until TakeDirtyRectangle clears the pending flag.
 */
#include "TamsoImmediateCanvas.h"

#include <algorithm>
#include <cstdint>

#include "TamsoFontMetrics.h"

TamsoRasterSink::~TamsoRasterSink() = default;

namespace {

// Stored in Item::kind as an int; Composite switches on it to pick the replay call.
enum ItemKind {
    eLine,
    ePolyline,
    eFrameRectangle,
    eFrameRoundedRectangle,
    eSolidRectangle,
    eFrameEllipse,
    eSolidEllipse,
    eText,
    eRaster,
};

// Narrows a 64-bit sum to half the int range, so a right or bottom computed as coordinate plus
// width or margin cannot overflow, and a later margin or difference stays inside int; for example
// INT32_MAX + 1 becomes INT32_MAX / 2.
int Clamp(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

}  // namespace

// The list holds pointers to const items, which lets Composite replay a snapshot without the lock;
// the ordered left/top/right/bottom are the bounds used both for covering and for the dirty
// rectangle.
struct TamsoImmediateCanvas::Item {
    int kind = eLine;
    int left = 0, top = 0, right = 0, bottom = 0;  // what it covers
    Adt::Point<int> points[4];
    int radius = 0;
    Graphics2D::Color drawColor;
    unsigned lineWidth = 1;
    Graphics2D::Color fillColor;
    int fontHeight = 10;
    std::string text;
    std::vector<unsigned char> pixels;  // eRaster: top-down RGB, right-left by bottom-top
};

// m_target refers back to this canvas so its DrawRGB can add raster items here.
TamsoImmediateCanvas::TamsoImmediateCanvas() : m_target(*this) {}

TamsoImmediateCanvas::~TamsoImmediateCanvas() = default;

// Takes the lock and keeps it until the matching EndDraw, so a second thread blocks here for the
// whole bracket; the hint is ignored and the call always reports success.
bool TamsoImmediateCanvas::BeginDraw(bool) {
    m_lock.lock();
    // Only the outermost bracket swaps the draw target; nested brackets only count.
    if (m_nDepth++ == 0) {
        // Pictures drawn inside the bracket land in the layer.
        m_pPreviousTarget = OSX::SetCurrentDrawTarget(&m_target);
    }
    return true;
}

void TamsoImmediateCanvas::EndDraw() {
    if (m_nDepth <= 0) return;  // unbalanced: the lock is not ours
    if (--m_nDepth == 0) {
        OSX::SetCurrentDrawTarget(m_pPreviousTarget);
        m_pPreviousTarget = nullptr;
        // Fires only when something was drawn since the last TakeDirtyRectangle, a request is set,
        // and exchange finds no request pending; exchange also sets the flag, so later brackets
        // stay silent until TakeDirtyRectangle clears it.
        if (m_bDirty && m_request && !m_bRequestPending.exchange(true)) m_request();
    }
    // Releases the one lock count taken by the matching BeginDraw.
    m_lock.unlock();
}

// Pen state is only stored here; NewItem copies it into each item, so later changes never alter
// recorded items.
void TamsoImmediateCanvas::SetDrawColor(const Graphics2D::Color& color, unsigned lineWidth) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_drawColor = color;
    m_uLineWidth = lineWidth;
}

void TamsoImmediateCanvas::SetFillColor(const Graphics2D::Color& color) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_fillColor = color;
}

// Only the height is kept; the name, width and colour are dropped, and Composite replays text in
// black Arial at this height.
void TamsoImmediateCanvas::SetFont(const char*, unsigned short, unsigned short height, const Graphics2D::Color&) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_nFontHeight = height;
}

// Stores min/max ordered corners, so a rectangle given as (10, 60, 90, 10) becomes left 10, top
// 10, right 90, bottom 60; the pen fields are read without locking here, so every caller holds the
// lock.
std::shared_ptr<TamsoImmediateCanvas::Item> TamsoImmediateCanvas::NewItem(int kind, int left, int top, int right,
                                                                          int bottom) {
    auto item = std::make_shared<Item>();
    item->kind = kind;
    item->left = std::min(left, right);
    item->right = std::max(left, right);
    item->top = std::min(top, bottom);
    item->bottom = std::max(top, bottom);
    item->drawColor = m_drawColor;
    item->lineWidth = m_uLineWidth;
    item->fillColor = m_fillColor;
    item->fontHeight = m_nFontHeight;
    return item;
}

void TamsoImmediateCanvas::Add(std::shared_ptr<Item> item, bool opaque) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Only items wholly inside the new bounds are removed: a solid (10,10,90,60) drops text at
    // (20,20) but keeps an item reaching x 95.
    if (opaque) {
        // What lies wholly under an opaque item can never show again.
        m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                     [&](const std::shared_ptr<const Item>& old) {
                                         return old->left >= item->left && old->top >= item->top &&
                                                old->right <= item->right && old->bottom <= item->bottom;
                                     }),
                      m_items.end());
    }
    // At the cap the oldest half, 10000 items, goes in one erase, so trimming happens once per
    // 10000 adds rather than on each add.
    if (m_items.size() >= kMaxItems) m_items.erase(m_items.begin(), m_items.begin() + kMaxItems / 2);
    // Strokes and antialiasing reach a little beyond the geometry.
    const int margin = static_cast<int>(std::min<unsigned>(item->lineWidth, 64)) + 1;
    const int left = item->left - margin, top = item->top - margin;
    const int right = Clamp(int64_t(item->right) + margin), bottom = Clamp(int64_t(item->bottom) + margin);
    // The first item after TakeDirtyRectangle sets the rectangle; later ones grow it to the union.
    if (!m_bDirty) {
        m_dirty[0] = left, m_dirty[1] = top, m_dirty[2] = right, m_dirty[3] = bottom;
        m_bDirty = true;
    } else {
        m_dirty[0] = std::min(m_dirty[0], left), m_dirty[1] = std::min(m_dirty[1], top);
        m_dirty[2] = std::max(m_dirty[2], right), m_dirty[3] = std::max(m_dirty[3], bottom);
    }
    m_items.push_back(std::move(item));
}

// A pixel is a 1x1 solid rectangle, so it counts as opaque and drops earlier items lying wholly
// within that pixel.
void TamsoImmediateCanvas::DrawPixel(const Adt::Point<int>& point) {
    DrawSolidRectangle(Adt::Rectangle<int>(point.x, point.y, Clamp(int64_t(point.x) + 1), Clamp(int64_t(point.y) + 1)));
}

void TamsoImmediateCanvas::DrawLine(const Adt::Point<int>& from, const Adt::Point<int>& to) {
    // Add locks again, which the recursive mutex allows; holding the lock across NewItem keeps the
    // pen snapshot from mixing with another thread's settings.
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto item = NewItem(eLine, from.x, from.y, to.x, to.y);
    item->points[0] = from;
    item->points[1] = to;
    Add(std::move(item), false);
}

void TamsoImmediateCanvas::Draw4PointsSpline(const Adt::Point<int>& start, const Adt::Point<int>& inner1,
                                             const Adt::Point<int>& inner2, const Adt::Point<int>& end) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // The bounds are the box around all four points.
    auto item = NewItem(ePolyline, std::min({start.x, inner1.x, inner2.x, end.x}),
                        std::min({start.y, inner1.y, inner2.y, end.y}), std::max({start.x, inner1.x, inner2.x, end.x}),
                        std::max({start.y, inner1.y, inner2.y, end.y}));
    item->points[0] = start, item->points[1] = inner1, item->points[2] = inner2, item->points[3] = end;
    Add(std::move(item), false);
}

void TamsoImmediateCanvas::DrawFrameRectangle(const Adt::Rectangle<int>& rect) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Add(NewItem(eFrameRectangle, rect.TopLeft().x, rect.TopLeft().y, rect.BottomRight().x, rect.BottomRight().y),
        false);
}

void TamsoImmediateCanvas::DrawFrameRoundedRectangle(const Adt::Rectangle<int>& rect, int radius) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    auto item =
        NewItem(eFrameRoundedRectangle, rect.TopLeft().x, rect.TopLeft().y, rect.BottomRight().x, rect.BottomRight().y);
    item->radius = radius;
    Add(std::move(item), false);
}

void TamsoImmediateCanvas::DrawSolidRectangle(const Adt::Rectangle<int>& rect) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Solid rectangles are the shape that counts as opaque; frames, lines and text keep what lies
    // beneath.
    Add(NewItem(eSolidRectangle, rect.TopLeft().x, rect.TopLeft().y, rect.BottomRight().x, rect.BottomRight().y),
        true);
}

void TamsoImmediateCanvas::DrawFrameEllipse(const Adt::Rectangle<int>& box) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    Add(NewItem(eFrameEllipse, box.TopLeft().x, box.TopLeft().y, box.BottomRight().x, box.BottomRight().y), false);
}

void TamsoImmediateCanvas::DrawSolidEllipse(const Adt::Rectangle<int>& box) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Added as not opaque: an ellipse leaves its corners uncovered, so items beneath are kept.
    Add(NewItem(eSolidEllipse, box.TopLeft().x, box.TopLeft().y, box.BottomRight().x, box.BottomRight().y), false);
}

void TamsoImmediateCanvas::DrawTextString(const Adt::Point<int>& point, const char* text) {
    // Null text records nothing.
    if (!text) return;
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const Adt::Size<int> extent = TextSize(text);
    // The bounds are the measured extent plus 3 extra pixels of height.
    auto item = NewItem(eText, point.x, point.y, Clamp(int64_t(point.x) + extent.Width()),
                        Clamp(int64_t(point.y) + extent.Height() + 3));
    item->points[0] = point;
    item->text = text;
    Add(std::move(item), false);
}

void TamsoImmediateCanvas::DrawImage(const Adt::Rectangle<int>& rect, Graphics2D::Image& image, bool stretch) {
    // Through the current target, which is the layer inside a bracket.
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // The scoped target makes m_target current even outside a bracket, so the image's pixel output
    // reaches BlockTarget::DrawRGB and becomes a raster item.
    OSX::ScopedDrawTarget target(&m_target);
    image.Draw(rect, stretch);
}

void TamsoImmediateCanvas::BlockTarget::DrawRGB(const unsigned char* src, int srcWidth, int srcHeight, int x, int y,
                                                int width, int height) {
    // Missing or empty source or destination adds nothing.
    if (!src || srcWidth <= 0 || srcHeight <= 0 || width <= 0 || height <= 0) return;
    // The block is the destination rectangle, clipped to a sane size.
    const int left = x, top = y;
    // A side is cut at kMaxBlockSide from its start, so a stretch to (0,0,1<<20,1<<20) gives a
    // 4096 by 4096 block.
    const int right = Clamp(std::min<int64_t>(int64_t(x) + width, int64_t(x) + kMaxBlockSide));
    const int bottom = Clamp(std::min<int64_t>(int64_t(y) + height, int64_t(y) + kMaxBlockSide));
    const int blockWidth = right - left, blockHeight = bottom - top;
    if (blockWidth <= 0 || blockHeight <= 0) return;
    std::lock_guard<std::recursive_mutex> hold(m_owner.m_lock);
    auto item = m_owner.NewItem(eRaster, left, top, right, bottom);
    // Three bytes per pixel, rows blockWidth * 3 bytes apart, zero-filled before the raster target
    // draws the source into it at (0,0).
    item->pixels.assign(std::size_t(blockWidth) * std::size_t(blockHeight) * 3, 0);
    OSX::RasterDrawTarget raster(item->pixels.data(), blockWidth, blockHeight, std::size_t(blockWidth) * 3);
    raster.DrawRGB(src, srcWidth, srcHeight, 0, 0, width, height);
    // Added as opaque, so a picture painted again in the same place replaces the previous block.
    m_owner.Add(std::move(item), true);
}

// Reads the font height under the lock but measures outside it; null text is measured as empty.
Adt::Size<int> TamsoImmediateCanvas::TextSize(const char* text) {
    int height;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        height = m_nFontHeight;
    }
    return TamsoFontMetrics::Current().Measure(text ? text : "", height);
}

void TamsoImmediateCanvas::SetRefreshRequest(RefreshRequest request) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_request = std::move(request);
}

Adt::Rectangle<int> TamsoImmediateCanvas::TakeDirtyRectangle() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Clears the pending flag even when nothing is dirty, so the next dirty bracket requests
    // again; a clean canvas returns (0,0,0,0).
    m_bRequestPending = false;
    if (!m_bDirty) return Adt::Rectangle<int>(0, 0, 0, 0);
    m_bDirty = false;
    return Adt::Rectangle<int>(m_dirty[0], m_dirty[1], m_dirty[2], m_dirty[3]);
}

void TamsoImmediateCanvas::Clear() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Only the items go; the dirty rectangle and the pending flag are kept.
    m_items.clear();
}

std::size_t TamsoImmediateCanvas::NumberOfItems() const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_items.size();
}

void TamsoImmediateCanvas::Composite(Graphics2D::Canvas& target, TamsoRasterSink& rasters) {
    // Copies the shared pointers under the lock, then replays without it, so painters can keep
    // adding while the target draws.
    std::vector<std::shared_ptr<const Item>> items;
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        items = m_items;  // items never change once added
    }
    const Graphics2D::Color black(0, 0, 0);
    for (const std::shared_ptr<const Item>& shared : items) {
        const Item& item = *shared;
        const Adt::Rectangle<int> box(item.left, item.top, item.right, item.bottom);
        // Each item sets both colours before drawing, so pen state never carries over from one
        // item to the next.
        target.SetDrawColor(item.drawColor, item.lineWidth);
        target.SetFillColor(item.fillColor);
        switch (item.kind) {
            case eLine: target.DrawLine(item.points[0], item.points[1]); break;
            case ePolyline:
                target.Draw4PointsSpline(item.points[0], item.points[1], item.points[2], item.points[3]);
                break;
            case eFrameRectangle: target.DrawFrameRectangle(box); break;
            case eFrameRoundedRectangle: target.DrawFrameRoundedRectangle(box, item.radius); break;
            case eSolidRectangle: target.DrawSolidRectangle(box); break;
            case eFrameEllipse: target.DrawFrameEllipse(box); break;
            case eSolidEllipse: target.DrawSolidEllipse(box); break;
            case eText:
                // The stored height is used as both font width and height, cast to unsigned short.
                target.SetFont("Arial", static_cast<unsigned short>(item.fontHeight),
                               static_cast<unsigned short>(item.fontHeight), black);
                target.DrawTextString(item.points[0], item.text.c_str());
                break;
            case eRaster:
                // The size comes from the stored bounds, which match the block's width and height
                // in DrawRGB.
                rasters.DrawRaster(item.pixels.data(), item.right - item.left, item.bottom - item.top, item.left,
                                   item.top);
                break;
        }
    }
}
