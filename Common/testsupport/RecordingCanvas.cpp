/*
 * Turns each Canvas call into one text line and appends it, under m_lock, to a list that tests
 * read back. Record is the single path into the list. The queries copy or count it under the same
 * lock, so drawing threads and the reading test never see a half-written list. The refuse flag
 * changes only what BeginDraw returns and shares the same lock.
 */
#include "RecordingCanvas.h"

#include <cstring>

namespace ZelTest {

namespace {

// Each numeric argument widens to long long, so unsigned, short and bool values all print in
// decimal. A bool prints as 0 or 1.
std::string Num(long long v) {
    return std::to_string(v);
}

std::string Pt(const Adt::Point<int>& p) {
    return Num(p.x) + " " + Num(p.y);
}

// Prints the corners as left top right bottom, not as a width and height.
std::string Rect(const Adt::Rectangle<int>& r) {
    return Pt(r.TopLeft()) + " " + Pt(r.BottomRight());
}

std::string Col(const Graphics2D::Color& c) {
    return Num(c.Red()) + " " + Num(c.Green()) + " " + Num(c.Blue());
}

// A null text logs as empty instead of being used to build a string.
std::string Text(const char* text) {
    return text ? text : "";
}

}  // namespace

void RecordingCanvas::Record(std::string line) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back(std::move(line));
}

// Record releases the lock before this takes it again. std::mutex is not recursive, so holding it
// across both would deadlock.
bool RecordingCanvas::BeginDraw(bool hint) {
    Record("BeginDraw " + Num(hint));
    std::lock_guard<std::mutex> guard(m_lock);
    return !m_bRefuse;
}

void RecordingCanvas::EndDraw() {
    Record("EndDraw");
}

void RecordingCanvas::SetDrawColor(const Graphics2D::Color& color, unsigned lineWidth) {
    Record("SetDrawColor " + Col(color) + " " + Num(lineWidth));
}

void RecordingCanvas::SetFillColor(const Graphics2D::Color& color) {
    Record("SetFillColor " + Col(color));
}

void RecordingCanvas::SetFont(const char* name, unsigned short width, unsigned short height,
                              const Graphics2D::Color& color) {
    Record("SetFont " + Num(width) + " " + Num(height) + " " + Col(color) + " " + Text(name));
}

void RecordingCanvas::SetClipping(const Adt::Rectangle<int>& rect) {
    Record("SetClipping " + Rect(rect));
}

void RecordingCanvas::ResetClipping() {
    Record("ResetClipping");
}

void RecordingCanvas::DrawPixel(const Adt::Point<int>& point) {
    Record("DrawPixel " + Pt(point));
}

void RecordingCanvas::DrawLine(const Adt::Point<int>& from, const Adt::Point<int>& to) {
    Record("DrawLine " + Pt(from) + " " + Pt(to));
}

void RecordingCanvas::Draw4PointsSpline(const Adt::Point<int>& start, const Adt::Point<int>& inner1,
                                        const Adt::Point<int>& inner2, const Adt::Point<int>& end) {
    Record("Draw4PointsSpline " + Pt(start) + " " + Pt(inner1) + " " + Pt(inner2) + " " + Pt(end));
}

void RecordingCanvas::DrawFrameRectangle(const Adt::Rectangle<int>& rect) {
    Record("DrawFrameRectangle " + Rect(rect));
}

void RecordingCanvas::DrawFrameRoundedRectangle(const Adt::Rectangle<int>& rect, int radius) {
    Record("DrawFrameRoundedRectangle " + Rect(rect) + " " + Num(radius));
}

void RecordingCanvas::DrawSolidRectangle(const Adt::Rectangle<int>& rect) {
    Record("DrawSolidRectangle " + Rect(rect));
}

void RecordingCanvas::DrawFrameEllipse(const Adt::Rectangle<int>& boundingBox) {
    Record("DrawFrameEllipse " + Rect(boundingBox));
}

void RecordingCanvas::DrawSolidEllipse(const Adt::Rectangle<int>& boundingBox) {
    Record("DrawSolidEllipse " + Rect(boundingBox));
}

void RecordingCanvas::DrawTextString(const Adt::Point<int>& point, const char* text) {
    Record("DrawTextString " + Pt(point) + " " + Text(text));
}

// Only the bitmap's size is logged, and 0 0 when the image has none.
void RecordingCanvas::DrawImage(const Adt::Rectangle<int>& rect, Graphics2D::Image& image, bool stretch) {
    const Graphics2D::Bitmap* bitmap = image.GetBitmap();
    const unsigned width = bitmap ? bitmap->Width() : 0;
    const unsigned height = bitmap ? bitmap->Height() : 0;
    Record("DrawImage " + Rect(rect) + " " + Num(width) + " " + Num(height) + " " + Num(stretch));
}

void RecordingCanvas::DrawSelf(Graphics2D::Canvas*) {
    Record("DrawSelf");
}

// Six per character by ten: "hello" gives 30 by 10, and a null text gives 0 by 10.
Adt::Size<int> RecordingCanvas::TextSize(const char* text) {
    Record("TextSize " + Text(text));
    return Adt::Size<int>(int(6 * (text ? std::strlen(text) : 0)), 10);
}

void* RecordingCanvas::ContainerHandle() {
    Record("ContainerHandle");
    return nullptr;
}

void RecordingCanvas::SetRefuseBeginDraw(bool refuse) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bRefuse = refuse;
}

// A copy, so the test can inspect it without holding the lock while other threads keep drawing.
std::vector<std::string> RecordingCanvas::Calls() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
}

// Two calls give "BeginDraw 0\nEndDraw\n"; an empty log gives "".
std::string RecordingCanvas::Log() const {
    std::lock_guard<std::mutex> guard(m_lock);
    std::string log;
    for (const std::string& line : m_calls)
        log += line + "\n";
    return log;
}

std::size_t RecordingCanvas::Count() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls.size();
}

// Only the log is emptied; refusing stays as it was set.
void RecordingCanvas::Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.clear();
}

}  // namespace ZelTest
