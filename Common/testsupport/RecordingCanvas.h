// A Graphics2D::Canvas that draws nothing and logs every call it receives,
// one text line per call: the operation name, then its arguments separated
// by single blanks (points as "x y", rectangles as "left top right bottom",
// colours as "r g b", bools as 0 or 1, texts last and as given). Examples:
//   BeginDraw 0
//   SetDrawColor 0 255 0 1
//   DrawLine 0 20 10 10
//   DrawSolidRectangle 0 0 30 20
//   DrawTextString 5 5 hello world
// The two-point spline and the cross hairs are left to the base, so the log
// shows the primitive calls they make. Safe to draw on from several threads.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Graphics2D.h"

namespace ZelTest {

class RecordingCanvas : public Graphics2D::Canvas {
public:
    using Graphics2D::Canvas::Draw4PointsSpline;
    using Graphics2D::Canvas::DrawCrossHair;

    bool BeginDraw(bool hint) override;
    void EndDraw() override;
    void SetDrawColor(const Graphics2D::Color& color, unsigned lineWidth) override;
    void SetFillColor(const Graphics2D::Color& color) override;
    void SetFont(const char* name, unsigned short width, unsigned short height,
                 const Graphics2D::Color& color) override;
    void SetClipping(const Adt::Rectangle<int>& rect) override;
    void ResetClipping() override;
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
    void DrawSelf(Graphics2D::Canvas* target) override;
    Adt::Size<int> TextSize(const char* text) override;  // 6 per character by 10, as the base
    void* ContainerHandle() override;                     // null

    // BeginDraw answers false while refusing (it is still logged).
    void SetRefuseBeginDraw(bool refuse);

    std::vector<std::string> Calls() const;
    std::string Log() const;  // every line followed by "\n"
    std::size_t Count() const;
    void Clear();

private:
    void Record(std::string line);

    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
    bool m_bRefuse = false;
};

}  // namespace ZelTest
