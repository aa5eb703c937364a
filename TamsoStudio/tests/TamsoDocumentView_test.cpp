// A document window as it opens, under a window manager (openbox): a
// reopened pipeline gets a window large enough to show all its boxes, no
// larger than the screen's work area, and a small one keeps the usual size.
#define TAMSO_TEST_WINDOW_MANAGER 1

#include "TamsoDocumentView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/display.h>
#include <wx/frame.h>

#include "GuiTestSupport.h"
#include "Pipeline.h"
#include "Processor.h"
#include "ProcessorDescription.h"
#include "TamsoDocument.h"
#include "TamsoViewOfPipeline.h"
#include "TemporaryHome.h"

namespace {

// A box to put in a saved pipeline: the processor description it is made from and the point it is
// placed at.
struct Place {
    const char* description;
    int x, y;  // the box's centre
};

// Counts the pixels in either of the two caption colours inside the area, after clipping it to the
// image; an area wholly outside the image counts 0. A strip 60 wide that is painted on only one
// row gives at most 60.
int CaptionPixels(const wxImage& image, const wxRect& area) {
    int count = 0;
    const wxRect clipped = area.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
    for (int y = clipped.GetTop(); y <= clipped.GetBottom(); ++y)
        for (int x = clipped.GetLeft(); x <= clipped.GetRight(); ++x) {
            const unsigned char r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            if ((r == 13 && g == 180 && b == 255) || (r == 174 && g == 240 && b == 115)) ++count;
        }
    return count;
}

// Each test opens a palette frame as the top window and a document manager whose one template
// pairs XML files with TamsoDocument and TamsoDocumentView.
class DocumentWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The palette, beside which document windows open.
        palette = new wxFrame(nullptr, wxID_ANY, "TamsoStudio", wxPoint(0, 0), wxSize(260, 600));
        wxTheApp->SetTopWindow(palette);
        palette->Show();
        ASSERT_TRUE(TamsoTest::PumpUntil([&] { return palette->IsShownOnScreen(); }));
        // Lets the palette settle on the screen before any document window is placed.
        TamsoTest::Pump(300);
        manager = new wxDocManager;
        // The constructor registers the template with the manager, so it needs no variable of its
        // own.
        new wxDocTemplate(manager, "Zel Pipeline", "*.xml", "", "xml", "ZelPipeline", "TamsoDocumentView",
                          CLASSINFO(TamsoDocument), CLASSINFO(TamsoDocumentView));
    }
    void TearDown() override {
        // Closes every document still open, with force, before the manager that holds them is
        // deleted.
        manager->Clear(true);
        delete manager;
        wxTheApp->SetTopWindow(nullptr);
        palette->Destroy();
        TamsoTest::Pump(50);
    }

    // A pipeline file holding these boxes.
    std::string Saved(const std::vector<Place>& places, const std::string& name) {
        // wxDOC_NEW makes an empty document along with its view and window, ready to take boxes.
        auto* document = static_cast<TamsoDocument*>(manager->CreateDocument("", wxDOC_NEW));
        EXPECT_NE(document, nullptr);
        if (!document) return "";
        for (const Place& place : places)
            EXPECT_TRUE(document->ViewOfPipeline()->addProcessor(Zel::NewProcessorFromDescription(place.description),
                                                                 wxPoint(place.x, place.y)));
        const std::string path = folder.File(name);
        EXPECT_TRUE(document->OnSaveDocument(path));
        // Marks the document unmodified, so closing it does not ask to save it again.
        document->Modify(false);
        EXPECT_TRUE(manager->CloseDocument(document, true));
        TamsoTest::Pump(200);
        return path;
    }

    // Opened as the editor opens a file; its frame once the window manager
    // has placed it and it stopped changing.
    wxFrame* Reopened(const std::string& path, TamsoDocument*& document) {
        // wxDOC_SILENT opens the file without a file dialog.
        document = static_cast<TamsoDocument*>(manager->CreateDocument(path, wxDOC_SILENT));
        EXPECT_NE(document, nullptr) << path;
        if (!document) return nullptr;
        // The pipeline view sits inside a frame, found as its top-level parent.
        auto* frame = wxDynamicCast(wxGetTopLevelParent(document->ViewOfPipeline()), wxFrame);
        EXPECT_TRUE(TamsoTest::PumpUntil([&] { return frame->IsShownOnScreen(); }));
        wxRect last;
        int still = 0;
        // The count of unchanged readings starts again whenever the frame's screen rectangle
        // changes. It returns once the rectangle has stayed the same for six readings in a row,
        // about 50 ms apart. The result is ignored, so a frame that is still moving after the
        // default 10 seconds is returned as it stands.
        TamsoTest::PumpUntil([&] {
            still = frame->GetScreenRect() == last ? still + 1 : 0;
            last = frame->GetScreenRect();
            TamsoTest::Pump(50);
            return still >= 6;
        });
        return frame;
    }

    ZelTest::TemporaryFolder folder{"tamso-window"};
    wxFrame* palette = nullptr;
    wxDocManager* manager = nullptr;
};

TEST_F(DocumentWindowTest, AReopenedPipelineShowsAllItsBoxesWithinTheWorkArea) {
    struct Case {
        const char* name;
        std::vector<Place> places;
        bool fits;  // the whole pipeline fits the work area
    };
    // The small case keeps the usual size. Wide reaches to 900,620, so it needs more than the
    // usual size but still fits. Huge reaches to 2600,1900, past any work area the test expects.
    const std::vector<Case> cases = {
        {"small.xml", {{"SeedProcessors CalibrateImage", 120, 100}}, true},
        {"wide.xml",
         {{"SeedProcessors CalibrateImage", 100, 80},
          {"SeedProcessors PassThruCounter", 560, 300},
          {"SeedProcessors TerminalCounter", 900, 620}},
         true},
        {"huge.xml", {{"SeedProcessors CalibrateImage", 100, 80}, {"SeedProcessors TerminalCounter", 2600, 1900}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Saved(c.places, c.name);
        TamsoDocument* document = nullptr;
        wxFrame* frame = Reopened(path, document);
        ASSERT_NE(frame, nullptr);
        TamsoViewOfPipeline* view = document->ViewOfPipeline();
        // The display's client area leaves out panels the window manager reserves.
        const wxRect work = wxDisplay(frame).GetClientArea();
        const wxRect outer = frame->GetScreenRect();
        EXPECT_TRUE(work.Contains(outer)) << "frame " << outer.x << "," << outer.y << " " << outer.width << "x"
                                          << outer.height << " in " << work.width << "x" << work.height;
        const wxSize content = view->ContentSize();
        const wxSize shown = view->GetClientSize();
        if (c.fits) {
            // At least the usual size, and the whole content without scrolling.
            EXPECT_GE(frame->GetSize().x, 800);
            EXPECT_GE(frame->GetSize().y, 600);
            EXPECT_GE(shown.x, content.x) << "content " << content.x << " shown " << shown.x;
            EXPECT_GE(shown.y, content.y) << "content " << content.y << " shown " << shown.y;
        } else {
            // As large as the work area allows.
            EXPECT_GE(outer.width, work.width - 8);
            EXPECT_GE(outer.height, work.height - 8);
        }
        // Every box that can be shown is on the screen, caption and all.
        const wxImage shot = TamsoTest::Screenshot(std::string("TamsoDocumentView_") + c.name + ".png");
        const wxRect canvas(view->GetScreenPosition(), shown);
        // The caption strip is in content coordinates. CalcScrolledPosition turns it into client
        // coordinates after scrolling, and ClientToScreen turns that into screen coordinates that
        // match the screenshot.
        for (Zel::Processor* processor : document->Pipeline()->Processors()) {
            const Adt::Rectangle<int>& strip = processor->VisualRepresentation().NameTextRectangle();
            const wxRect onScreen(view->ClientToScreen(view->CalcScrolledPosition(
                                      wxPoint(strip.TopLeft().x, strip.TopLeft().y))),
                                  wxSize(strip.Width(), strip.Height()));
            // Only in the case that does not fit may a box lie outside the shown canvas.
            if (!c.fits && !canvas.Contains(onScreen)) continue;  // beyond the screen
            EXPECT_TRUE(canvas.Contains(onScreen)) << processor->Name() << " not in the window";
            // More caption-coloured pixels than the strip is wide means more than one painted row
            // of the caption, not a stray line.
            EXPECT_GT(CaptionPixels(shot, onScreen), strip.Width()) << processor->Name() << " not on the screen";
        }
        EXPECT_TRUE(manager->CloseDocument(document, true));
        TamsoTest::Pump(200);
    }
}

}  // namespace
