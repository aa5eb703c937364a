// The zoom view in a real window: scale steps and limits, fitting, the
// wheel with Ctrl held and the plain wheel's step, sent as real X input
// through xdotool.
#include "NSZoomView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/sizer.h>

#include "GuiTestSupport.h"

namespace {

class PlainZoomView : public NSZoomView {
public:
    explicit PlainZoomView(wxWindow* parent) : NSZoomView(parent) {}
    int wheels = 0;

protected:
    void DrawContent(TamsoRetainCanvas&) override {}
};

class ZoomViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "Zoom", wxPoint(40, 40), wxSize(420, 320));
        view = new PlainZoomView(frame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        view->SetContentSize(wxSize(2000, 1500));
        ASSERT_TRUE(TamsoTest::PumpUntil([&] { return view->IsShownOnScreen() && view->GetClientSize().x > 100; }));
    }
    void TearDown() override {
        frame->Destroy();
        TamsoTest::Pump(20);
    }

    wxFrame* frame = nullptr;
    PlainZoomView* view = nullptr;
};

}  // namespace

TEST_F(ZoomViewTest, ScaleStepsStopAtTheLimits) {
    // Plain functions, not pointers to members: GCC 12's UndefinedBehaviorSanitizer
    // checks a call through a pointer to a non-virtual member against a `this`
    // it saved only on the virtual path, and ends the test on a null pointer.
    using Action = void (*)(NSZoomView&);
    const Action in = [](NSZoomView& v) { v.zoomIn(); };
    const Action out = [](NSZoomView& v) { v.zoomOut(); };
    const Action actual = [](NSZoomView& v) { v.zoomToActualSize(); };
    struct Step {
        Action action;
        float expected;
    };
    const std::vector<Step> steps = {
        {in, 2},     {in, 4},     {in, 8},      {in, 16},     {in, 25},    {in, 25},
        {actual, 1}, {out, 0.5f}, {out, 0.25f}, {out, 0.25f}, {actual, 1},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].action(*view);
        EXPECT_FLOAT_EQ(view->scale(), steps[i].expected) << "step " << i;
        // The scrolled area is the content at that scale.
        EXPECT_EQ(view->GetVirtualSize().x, static_cast<int>(std::lround(2000 * steps[i].expected))) << i;
    }
    view->zoomIn();
    view->zoomIn();
    view->zoomToActualSize();  // from 4: the factor 0.25
    EXPECT_FLOAT_EQ(view->scale(), 1.0f);
}

TEST_F(ZoomViewTest, WheelDeltaPicksTheFactorAndFittingNeedsAFrame) {
    const wxPoint2DDouble centre = view->centredPointInDocView();
    view->zoomWithScrollWheelDelta(120, centre);
    EXPECT_FLOAT_EQ(view->scale(), 0.9f);
    view->zoomWithScrollWheelDelta(0, centre);
    EXPECT_FLOAT_EQ(view->scale(), 0.9f * 1.1f);
    view->zoomWithScrollWheelDelta(-3, centre);
    EXPECT_FLOAT_EQ(view->scale(), 0.9f * 1.1f * 1.1f);

    view->zoomToActualSize();
    view->zoomViewToFitRect(wxSize(0, 300));
    view->zoomViewToFitRect(wxSize(-5, -5));
    EXPECT_FLOAT_EQ(view->scale(), 1.0f);
    view->SetContentSize(wxSize(0, 0));
    view->zoomFitInWindow();
    EXPECT_FLOAT_EQ(view->scale(), 1.0f);
    EXPECT_TRUE(std::isfinite(view->scale()));

    // Fit: the whole content in the window.
    view->SetContentSize(wxSize(800, 600));
    const wxSize area = view->GetSize();
    view->zoomFitInWindow();
    EXPECT_NEAR(view->scale(), std::min(area.x / 800.0f, area.y / 600.0f), 1e-5);
    EXPECT_EQ(view->GetViewStart(), wxPoint(0, 0));
}

TEST_F(ZoomViewTest, ZoomingKeepsTheMiddleInTheMiddle) {
    view->scrollPointToCentre(wxPoint2DDouble(1000, 700));
    const wxPoint2DDouble before = view->centredPointInDocView();
    EXPECT_NEAR(before.m_x, 1000, 1);
    EXPECT_NEAR(before.m_y, 700, 1);
    view->zoomIn();
    const wxPoint2DDouble after = view->centredPointInDocView();
    EXPECT_NEAR(after.m_x, before.m_x, 1 / view->scale());
    EXPECT_NEAR(after.m_y, before.m_y, 1 / view->scale());
    view->zoomViewToRect(wxRect2DDouble(100, 100, 50, 50));
    EXPECT_NEAR(view->centredPointInDocView().m_x, 125, 1);
}

TEST_F(ZoomViewTest, CtrlWheelFromTheXServerZoomsAroundTheMiddle) {
    view->zoomIn();
    view->zoomIn();  // 4: the middle is free to stay where it is
    view->scrollPointToCentre(wxPoint2DDouble(900, 600));
    TamsoTest::Pump(50);
    const wxPoint2DDouble before = view->centredPointInDocView();
    const wxPoint middle = view->GetScreenPosition() + wxPoint(view->GetClientSize().x / 2, view->GetClientSize().y / 2);
    ASSERT_EQ(TamsoTest::RunCommand({"xdotool", "mousemove", std::to_string(middle.x), std::to_string(middle.y)}), 0);
    // Button 5 turns the wheel towards the user: a negative delta, zoom in.
    ASSERT_EQ(TamsoTest::RunCommand({"xdotool", "keydown", "ctrl", "click", "5", "keyup", "ctrl"}), 0);
    ASSERT_TRUE(TamsoTest::PumpUntil([&] { return view->scale() != 4.0f; }, 5000)) << "no wheel event arrived";
    EXPECT_FLOAT_EQ(view->scale(), 4.0f * 1.1f);
    const wxPoint2DDouble after = view->centredPointInDocView();
    // Within one pixel on the screen.
    EXPECT_LE(std::fabs(after.m_x - before.m_x) * view->scale(), 1.0);
    EXPECT_LE(std::fabs(after.m_y - before.m_y) * view->scale(), 1.0);

    // Without a modifier the wheel scrolls and the scale stays.
    const int top = view->GetViewStart().y;
    ASSERT_EQ(TamsoTest::RunCommand({"xdotool", "click", "5"}), 0);
    ASSERT_TRUE(TamsoTest::PumpUntil([&] { return view->GetViewStart().y != top; }, 5000));
    EXPECT_FLOAT_EQ(view->scale(), 4.0f * 1.1f);
}

TEST_F(ZoomViewTest, OneWheelNotchScrollsByLinesAtEveryScale) {
    const wxPoint middle = view->GetScreenPosition() + wxPoint(view->GetClientSize().x / 2, view->GetClientSize().y / 2);
    ASSERT_EQ(TamsoTest::RunCommand({"xdotool", "mousemove", std::to_string(middle.x), std::to_string(middle.y)}), 0);
    // GTK's notch is three lines; a line is the palette's step.
    const int notch = 3 * NSZoomView::kLinePixels;
    struct Step {
        const char* button;
        int dx, dy;
    };
    // Down, down, up; right, left (buttons 6 and 7 turn the wheel sideways).
    const std::vector<Step> steps = {{"5", 0, notch}, {"5", 0, notch}, {"4", 0, -notch}, {"7", notch, 0},
                                     {"6", -notch, 0}};
    for (float scale : {1.0f, 2.0f}) {
        view->zoomViewToAbsoluteScale(scale);
        view->Scroll(100, 100);
        TamsoTest::Pump(50);
        for (const Step& step : steps) {
            const wxPoint before = view->GetViewStart();
            ASSERT_EQ(TamsoTest::RunCommand({"xdotool", "click", step.button}), 0);
            ASSERT_TRUE(TamsoTest::PumpUntil([&] { return view->GetViewStart() != before; }, 5000))
                << "button " << step.button << " moved nothing";
            TamsoTest::Pump(100);  // a notch sent as several events has arrived whole
            const wxPoint moved = view->GetViewStart() - before;
            EXPECT_EQ(std::to_string(moved.x) + "," + std::to_string(moved.y),
                      std::to_string(step.dx) + "," + std::to_string(step.dy))
                << "button " << step.button << " at scale " << scale;
        }
        EXPECT_FLOAT_EQ(view->scale(), scale);
    }
}
