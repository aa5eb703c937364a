// zel-test-windows
// Dunmere's windows in a real wxWidgets application (needs an X display;
// the test command runs under a virtual one). Any wx assertion fails.
#include <gtest/gtest.h>

#ifdef ZEL_DUNMERE_WX

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/wx.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "BuiltinsTestKit.h"
#include "DisplayProcessors.h"
#include "WxWindows.h"

using namespace UserInterfaceProcessor;

namespace {

class DunmereWindows : public ::testing::Test {
protected:
    // Called once before the suite's tests; argc and argv are static so they outlive this call,
    // since wxEntryStart takes argc by reference and the application keeps the arguments.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "DunmereWindows_test";
        static char* argv[] = {name, nullptr};
        // A failed wx assertion is recorded as a test failure with its condition, message and
        // place, and the test goes on.
        wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& cond, const wxString& msg) {
            ADD_FAILURE() << "wx assertion " << cond.utf8_str() << " " << msg.utf8_str() << " at " << file.utf8_str()
                          << ":" << line;
        });
        // The instance is set before wxEntryStart so the entry uses this plain wxApp; a false
        // return means no display could be opened.
        wxApp::SetInstance(new wxApp);
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display";
        ASSERT_TRUE(wxTheApp->CallOnInit());
    }
    // Runs once after every test, so all windows made by the tests must be gone by then.
    static void TearDownTestSuite() { wxEntryCleanup(); }

    // Runs the GUI until condition holds (at most ms).
    template <class Condition>
    static bool PumpUntil(Condition condition, int ms = 5000) {
        // The condition is checked before any yield, so one that already holds returns true at
        // once; the deadline counts from entry, so the default 5000 ms with 5 ms sleeps allows
        // roughly a thousand checks.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
};

// The colour the view shows at a point given as fractions of its size,
// read back from the screen.
wxColour ShownAt(wxWindow* view, double fx, double fy) {
    // Pending paints are flushed first so the blit copies what is drawn now; the bitmap is
    // released from the memory DC before it is converted, and fractions must stay below 1, since
    // 0.5 of a 64 wide view reads x 32 but 1.0 would read one past the edge.
    view->Update();
    const wxSize size = view->GetClientSize();
    wxBitmap shot(size.x, size.y);
    wxMemoryDC memory(shot);
    wxClientDC screen(view);
    memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
    memory.SelectObject(wxNullBitmap);
    wxImage image = shot.ConvertToImage();
    const int x = static_cast<int>(size.x * fx), y = static_cast<int>(size.y * fy);
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

wxColour CentreOf(wxWindow* view) { return ShownAt(view, 0.5, 0.5); }

}  // namespace

TEST_F(DunmereWindows, DisplayThruShowsTheFramesOfItsThread) {
    CocoaDisplayThru thru;
    wxFrame* frame = WxFrameOf(thru.Window());
    ASSERT_NE(frame, nullptr);
    // The constructor has just taken the newest window number, so the title carries the counter
    // minus one.
    EXPECT_EQ(frame->GetTitle(), "UiDisplayThru::" + std::to_string(g_iCounter.load() - 1));
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));

    BuiltinsTest::Running running(thru);
    for (int value : {20, 200}) {
        SCOPED_TRACE(value);
        // The frame is popped before pumping so it has gone through; the expected red is 255 -
        // value, so 20 shows as 235 and 200 as 55.
        ASSERT_TRUE(running.Push(0, BuiltinsTest::MakeGray(64, 48, static_cast<unsigned>(value), 0)));
        BuiltinsTest::ImagePtr passed = running.Pop(0);
        ASSERT_TRUE(passed);
        ASSERT_TRUE(PumpUntil([&] {
            wxImage shown = WxShownImageOf(thru.Window());
            return shown.IsOk() && shown.GetWidth() == 64 && shown.GetRed(0, 0) == 255 - value;
        }));
        wxWindow* view = frame->GetChildren().GetFirst()->GetData();
        ASSERT_TRUE(PumpUntil([&] { return CentreOf(view).Red() == 255 - value; }));
    }
    // Top rows light, bottom rows dark: the window shows them the right way up.
    {
        Zel::GrayScaleImage* halves = BuiltinsTest::MakeGray(64, 48, 0, 0);
        // The top 24 rows (64 * 24 bytes) get 10 and the rest 240, which show as 245 and 15; rows
        // 23 and 24 are the edge between the halves.
        std::fill(halves->PixelContainer().Bytes(), halves->PixelContainer().Bytes() + 64 * 24, 10);
        std::fill(halves->PixelContainer().Bytes() + 64 * 24, halves->PixelContainer().Bytes() + 64 * 48, 240);
        ASSERT_TRUE(running.Push(0, halves));
        ASSERT_TRUE(running.Pop(0));
        ASSERT_TRUE(PumpUntil([&] {
            wxImage shown = WxShownImageOf(thru.Window());
            return shown.IsOk() && shown.GetRed(0, 0) == 245;
        }));
        wxImage shown = WxShownImageOf(thru.Window());
        EXPECT_EQ(shown.GetRed(63, 23), 245);
        EXPECT_EQ(shown.GetRed(0, 24), 15);
        EXPECT_EQ(shown.GetRed(63, 47), 15);
        wxWindow* view = frame->GetChildren().GetFirst()->GetData();
        EXPECT_TRUE(PumpUntil(
            [&] { return ShownAt(view, 0.5, 0.25).Red() == 245 && ShownAt(view, 0.5, 0.75).Red() == 15; }));
    }
    // Only when the variable names a directory, an external screenshot command saves the whole
    // root window there.
    if (const char* shot = getenv("ZEL_SCREENSHOT_DIR")) {
        const std::string command = std::string("import -window root ") + shot + "/dunmere-display.png";
        EXPECT_EQ(system(command.c_str()), 0);
    }

    // The user closing the window hides it; the processor keeps it.
    frame->Close();
    // Waits for the hide, then checks that the processor still holds the same frame.
    ASSERT_TRUE(PumpUntil([&] { return !frame->IsShown(); }));
    EXPECT_EQ(WxFrameOf(thru.Window()), frame);
}

TEST_F(DunmereWindows, SliderMovesChangeTheProducedValue) {
    CocoaSliderControl slider;
    wxSlider* control = WxSliderOf(slider.Window());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetMin(), 0);
    EXPECT_EQ(control->GetMax(), 255);
    // SetValue sends no event, so the slider event is built and processed by hand to reach the
    // processor.
    control->SetValue(77);
    wxCommandEvent moved(wxEVT_SLIDER, control->GetId());
    moved.SetEventObject(control);
    moved.SetInt(77);
    control->GetEventHandler()->ProcessEvent(moved);
    std::unique_ptr<Zel::Image> produced(slider.Produce());
    EXPECT_EQ(produced->PixelContainer().Ints()[0], 77);

    // Range fields 300 and 10, then Enter.
    wxTextCtrl* low = WxRangeFieldOf(slider.Window(), false);
    wxTextCtrl* high = WxRangeFieldOf(slider.Window(), true);
    // ChangeValue sends no text event, so Enter is sent by hand; a low of 300 and a high of 10
    // come out as the range 10 to 300.
    low->ChangeValue("300");
    high->ChangeValue("10");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, high->GetId());
    enter.SetEventObject(high);
    high->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(control->GetMin(), 10);
    EXPECT_EQ(control->GetMax(), 300);
    EXPECT_EQ(slider.Window()->MinValue(), 10);
    EXPECT_EQ(slider.Window()->MaxValue(), 300);
}

TEST_F(DunmereWindows, WindowsMadeOnAnotherThreadAppearOnTheGuiThread) {
    std::unique_ptr<CocoaDisplayTerminal> terminal;
    // The frame appears only after the loop is pumped, which shows it is made on the GUI thread.
    std::thread maker([&] { terminal = std::make_unique<CocoaDisplayTerminal>(); });
    maker.join();
    ASSERT_TRUE(PumpUntil([&] { return WxFrameOf(terminal->Window()) != nullptr; }));
    terminal->Consume(BuiltinsTest::MakeGray(8, 8, 3, 0));
    ASSERT_TRUE(PumpUntil([&] { return WxShownImageOf(terminal->Window()).IsOk(); }));
    // Destroyed from another thread: the window goes on the GUI thread.
    std::thread destroyer([&] { terminal.reset(); });
    destroyer.join();
    // The frame is removed only as the loop runs, so the test pumps until at most two top-level
    // windows remain.
    EXPECT_TRUE(PumpUntil([&] { return wxTopLevelWindows.GetCount() <= 2; }));
}

#else

// Stands in the suite's place when the build lacks ZEL_DUNMERE_WX, so the run reports a skip.
TEST(DunmereWindows, NeedsTheGui) { GTEST_SKIP() << "built without the GUI"; }

#endif
