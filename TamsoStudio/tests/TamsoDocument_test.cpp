// Pipeline documents in real windows with scripted answers: an incomplete
// Run, a Step Run that stops by itself, closing a running document, paste,
// Clear on titled and untitled documents, a failing save, the toolbar's
// validation, two windows whose toolbars, menus and commands each follow
// their own document whichever is active, a printout drawn on a bitmap, a Revert to a file that does not
// read, copy and cut after the selected processor went, and quitting with
// edited documents.
#include "TamsoDocument.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include "CapturingOutput.h"
#include "Eventually.h"
#include "GuiTestSupport.h"
#include "Pipeline.h"
#include "Port.h"
#include "Processor.h"
#include "ProcessorDescription.h"
#include "System.h"
#include "TamsoControllerOfViewOfLibrary.h"
#include "TamsoDocumentView.h"
#include "TamsoQuestions.h"
#include "TamsoViewOfPipeline.h"
#include "TemporaryHome.h"

namespace {

class ScriptedQuestions : public TamsoQuestions {
public:
    void ShowMessage(const std::string& headline, const std::string& explanation) override {
        asked.push_back("message|" + headline + "|" + explanation);
    }
    bool AskYesNo(const std::string& headline, const std::string& explanation) override {
        asked.push_back("yesno|" + headline + "|" + explanation);
        return yes;
    }
    int AskYesNoWithCancel(const std::string& headline, const std::string&) override {
        asked.push_back("save|" + headline);
        if (onSaveQuestion) onSaveQuestion();
        if (!saveAnswers.empty()) {
            const int answer = saveAnswers.front();
            saveAnswers.pop_front();
            return answer;
        }
        return saveAnswer;
    }
    std::string ChooseFileToSave(const std::string& suggested, wxWindow* window) override {
        chosenOver = window;
        suggestedPath = suggested;
        return saveTo;
    }

    std::vector<std::string> asked;
    bool yes = true;
    int saveAnswer = 0;
    std::deque<int> saveAnswers;  // answered first, in order
    std::string saveTo;
    wxWindow* chosenOver = nullptr;  // the window the last chooser was given
    std::string suggestedPath;       // what the last chooser was offered
    std::function<void()> onSaveQuestion;
};

int CountColour(const wxImage& image, unsigned char r, unsigned char g, unsigned char b) {
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) == r && image.GetGreen(x, y) == g && image.GetBlue(x, y) == b) ++count;
    return count;
}

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        TamsoDocument::SetQuestions(&questions);
        manager = new wxDocManager;
        new wxDocTemplate(manager, "Zel Pipeline", "*.xml", "", "xml", "ZelPipeline", "TamsoDocumentView",
                          CLASSINFO(TamsoDocument), CLASSINFO(TamsoDocumentView));
        document = static_cast<TamsoDocument*>(manager->CreateDocument("", wxDOC_NEW));
        ASSERT_NE(document, nullptr);
        view = document->ViewOfPipeline();
        ASSERT_NE(view, nullptr);
        pipeline = document->Pipeline();
        pipeline->SetPollIntervals(5, 5);
        TamsoTest::Pump(100);
    }
    void TearDown() override {
        if (manager) {
            questions.saveAnswer = 0;
            manager->Clear(true);
            delete manager;
        }
        TamsoDocument::SetQuestions(nullptr);
    }

    Zel::Processor* Add(const char* description, int x, int y) {
        Zel::Processor* processor = Zel::NewProcessorFromDescription(description);
        EXPECT_NE(processor, nullptr) << description;
        EXPECT_TRUE(view->addProcessor(processor, wxPoint(x, y)));
        return processor;
    }
    // A producer linked to a display: complete.
    void Complete() {
        Zel::Processor* producer = Add("SeedProcessors CalibrateImage", 100, 100);
        Zel::Processor* display = Add("SeedProcessors TerminalDisplay", 400, 100);
        Zel::Link* link = pipeline->AddLink(producer->OutputPortNumber(0), display->InputPortNumber(0), true);
        ASSERT_NE(link, nullptr);
        link->SetLimit(2);  // within what a file may hold
    }
    bool ToolEnabled(int id) {
        wxToolBar* toolbar = static_cast<TamsoDocumentView*>(document->GetFirstView())->Toolbar();
        toolbar->UpdateWindowUI();
        return toolbar->GetToolEnabled(id);
    }

    ScriptedQuestions questions;
    wxDocManager* manager = nullptr;
    TamsoDocument* document = nullptr;
    TamsoViewOfPipeline* view = nullptr;
    Zel::Pipeline* pipeline = nullptr;
};

const std::string kFail = "This pipeline fail to start running !!";

TEST_F(DocumentTest, IncompleteRunShowsTheBoxAndStepRunIsRefused) {
    EXPECT_FALSE(ToolEnabled(TamsoDocument::idRunPipeline));
    EXPECT_FALSE(ToolEnabled(wxID_ZOOM_IN));
    EXPECT_FALSE(ToolEnabled(TamsoDocument::idStopPipeline));
    Add("SeedProcessors CalibrateImage", 100, 100);  // its output unlinked
    EXPECT_TRUE(ToolEnabled(TamsoDocument::idRunPipeline));
    EXPECT_TRUE(ToolEnabled(wxID_ZOOM_IN));
    EXPECT_TRUE(ToolEnabled(TamsoDocument::idClearPipeline));
    EXPECT_FALSE(document->validateToolbarItem("Step Run Pipeline ID"));

    document->runPipeline();
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0],
              "message|" + kFail +
                  "|because this Pipeline is NOT completed. A Pipeline is said to be \"Completed\" when all in and "
                  "output ports of all Processors in the Pipeline is connected.");
    EXPECT_EQ(view->StatusText(), "Pipeline is NOT Running");
    EXPECT_FALSE(pipeline->IsRunning());

    // From the menu Step Run asks the core, which refuses.
    document->stepRunPipeline();
    EXPECT_FALSE(pipeline->IsRunning());
    ASSERT_EQ(questions.asked.size(), 2u);
    EXPECT_EQ(questions.asked[1].rfind("message|" + kFail + "|because one or more Processor(s) have refuse to start.", 0),
              0u)
        << questions.asked[1];
    EXPECT_EQ(view->StatusText(), "Pipeline is NOT Running");
}

TEST_F(DocumentTest, StepRunOfProducerToDisplayStopsByItself) {
    Complete();
    EXPECT_TRUE(document->validateToolbarItem("Step Run Pipeline ID"));
    document->stepRunPipeline();
    EXPECT_TRUE(questions.asked.empty());
    EXPECT_EQ(view->StatusText(), "Pipeline is StepRunning");
    // The monitor asks for the stop; the document carries it out once.
    ASSERT_TRUE(TamsoTest::PumpUntil([&] { return view->StatusText() == "Pipeline has stopped"; })) << view->StatusText();
    EXPECT_FALSE(pipeline->IsRunning());
    EXPECT_TRUE(ToolEnabled(TamsoDocument::idRunPipeline));
    EXPECT_FALSE(ToolEnabled(TamsoDocument::idStopPipeline));
}

// Every document window validates and carries out its own items, whichever
// document window the manager takes for the active one (or none, as while
// the palette is active): idle-time validation asks every window, and a
// click may reach a window before it is active.
TEST_F(DocumentTest, EachWindowsToolbarAndMenusFollowItsOwnDocumentWhicheverWindowIsActive) {
    Complete();
    // As in the program, the next window stands beside the palette, not as
    // a child of the first document's window.
    auto* palette = new TamsoControllerOfViewOfLibrary(manager);
    wxTheApp->SetTopWindow(palette);
    auto* other = static_cast<TamsoDocument*>(manager->CreateDocument("", wxDOC_NEW));
    ASSERT_NE(other, nullptr);
    Zel::Processor* lone = Zel::NewProcessorFromDescription("SeedProcessors CalibrateImage");
    ASSERT_TRUE(other->ViewOfPipeline()->addProcessor(lone, wxPoint(200, 200)));  // stopped, incomplete
    document->runPipeline();
    ASSERT_TRUE(pipeline->IsRunning());
    TamsoTest::Pump(100);

    wxView* const running = document->GetFirstView();
    wxView* const stopped = other->GetFirstView();
    struct Expected {
        wxView* view;
        bool run, stop, clear, save;
    };
    // Save follows the manager's rule for an untitled document, but not
    // while the pipeline runs.
    const Expected windows[] = {{running, false, true, false, false}, {stopped, true, false, true, true}};
    const std::pair<const char*, wxView*> actives[] = {
        {"the stopped one active", stopped}, {"the running one active", running}, {"none active", nullptr}};
    for (const auto& [what, active] : actives) {
        SCOPED_TRACE(what);
        manager->ActivateView(active, true);
        for (const Expected& window : windows) {
            SCOPED_TRACE(window.view == running ? "running window" : "stopped window");
            auto* frame = wxDynamicCast(window.view->GetFrame(), wxFrame);
            ASSERT_NE(frame, nullptr);
            wxToolBar* toolbar = static_cast<TamsoDocumentView*>(window.view)->Toolbar();
            toolbar->UpdateWindowUI();
            EXPECT_EQ(toolbar->GetToolEnabled(TamsoDocument::idRunPipeline), window.run);
            EXPECT_EQ(toolbar->GetToolEnabled(TamsoDocument::idStopPipeline), window.stop);
            EXPECT_EQ(toolbar->GetToolEnabled(TamsoDocument::idClearPipeline), window.clear);
            frame->DoMenuUpdates();
            wxMenuBar* menus = frame->GetMenuBar();
            EXPECT_EQ(menus->IsEnabled(TamsoDocument::idRunPipeline), window.run);
            EXPECT_EQ(menus->IsEnabled(TamsoDocument::idStopPipeline), window.stop);
            EXPECT_EQ(menus->IsEnabled(wxID_SAVE), window.save);
        }
        EXPECT_EQ(manager->GetCurrentView(), active);
    }

    // A click on the toolbar of the window that is not active acts on that
    // window's document.
    manager->ActivateView(stopped, true);
    static_cast<TamsoDocumentView*>(running)->Toolbar()->OnLeftClick(TamsoDocument::idStopPipeline, false);
    EXPECT_FALSE(pipeline->IsRunning());
    EXPECT_EQ(view->StatusText(), "Pipeline has stopped");
    static_cast<TamsoDocumentView*>(running)->Toolbar()->OnLeftClick(TamsoDocument::idRunPipeline, false);
    EXPECT_TRUE(pipeline->IsRunning());
    EXPECT_TRUE(questions.asked.empty()) << questions.asked.front();  // the incomplete one was not asked to run
    EXPECT_FALSE(other->Pipeline()->IsRunning());
    EXPECT_EQ(manager->GetCurrentView(), stopped);

    // So does File > Close: the stopped document goes, the running one
    // stays, and stays current.
    manager->ActivateView(running, true);
    ASSERT_FALSE(other->IsModified());
    wxCommandEvent close(wxEVT_MENU, wxID_CLOSE);
    stopped->GetFrame()->ProcessWindowEvent(close);
    TamsoTest::Pump(100);
    wxTheApp->SetTopWindow(nullptr);
    palette->Destroy();
    ASSERT_EQ(manager->GetDocumentsVector().size(), 1u);
    ASSERT_EQ(manager->GetDocumentsVector()[0], document);
    EXPECT_EQ(manager->GetCurrentView(), running);
    EXPECT_TRUE(pipeline->IsRunning());
    EXPECT_TRUE(questions.asked.empty()) << questions.asked.front();
    document->stopPipeline();
}

TEST_F(DocumentTest, ClosingARunningDocumentStopsItThenAsksAndCancelKeepsIt) {
    Complete();
    document->Modify(true);
    document->runPipeline();
    ASSERT_TRUE(pipeline->IsRunning());
    EXPECT_EQ(view->StatusText(), "Pipeline is Running");
    EXPECT_TRUE(ToolEnabled(TamsoDocument::idStopPipeline));
    EXPECT_FALSE(ToolEnabled(TamsoDocument::idRunPipeline));
    EXPECT_FALSE(ToolEnabled(TamsoDocument::idClearPipeline));
    bool runningWhenAsked = true;
    questions.onSaveQuestion = [&] { runningWhenAsked = pipeline->IsRunning(); };
    questions.saveAnswer = 2;  // cancel
    EXPECT_FALSE(document->Close());
    EXPECT_FALSE(runningWhenAsked);
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0].rfind("save|", 0), 0u);
    EXPECT_EQ(view->StatusText(), "Pipeline has stopped");
    EXPECT_EQ(manager->GetDocumentsVector().size(), 1u);
    EXPECT_EQ(pipeline->NumberOfProcessor(), 2u);
    EXPECT_TRUE(document->IsModified());
}

TEST_F(DocumentTest, CopyAndPasteMakesACopyAtTheFixedPlaceAndCountsAChange) {
    Zel::Processor* original = Add("SeedProcessors CalibrateImage", 300, 300);
    document->Modify(false);
    // Nothing selected: the clipboard is left alone.
    view->currentPointQueryAnswer().Reset();
    EXPECT_FALSE(document->writeToPasteboard());
    Zel::PointQueryAnswer& answer = view->currentPointQueryAnswer();
    answer.ProcessorAtPoint = original;
    answer.AreaTypeAtPoint = Zel::eProcessorArea;
    EXPECT_TRUE(document->writeToPasteboard());
    EXPECT_TRUE(document->readFromPasteboard());
    ASSERT_EQ(pipeline->NumberOfProcessor(), 2u);
    EXPECT_TRUE(document->IsModified());
    Zel::Processor* pasted = pipeline->Processors().back();
    EXPECT_EQ(pasted->Name(), "CalibrateImage");
    const Adt::Rectangle<int>& box = pasted->VisualRepresentation().ContainerRectangle();
    EXPECT_NEAR((box.TopLeft().x + box.BottomRight().x) / 2, 100, 1);
    EXPECT_NEAR((box.TopLeft().y + box.BottomRight().y) / 2, 100, 1);
}

TEST_F(DocumentTest, ClearOnUntitledAndTitledDocuments) {
    ZelTest::TemporaryFolder folder("tamso-clear");
    Add("SeedProcessors CalibrateImage", 100, 100);
    document->Modify(true);
    questions.yes = false;
    document->clearPipeline();
    EXPECT_EQ(pipeline->NumberOfProcessor(), 1u);
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(questions.asked.back(), "yesno|Are you sure?|To delete all Processors in this Pipeline");

    questions.yes = true;
    document->clearPipeline();
    EXPECT_EQ(pipeline->NumberOfProcessor(), 0u);
    EXPECT_FALSE(document->IsModified());

    // A saved document: its file still holds the processor.
    Add("SeedProcessors CalibrateImage", 100, 100);
    questions.saveTo = folder.File("saved.xml");
    ASSERT_TRUE(document->SaveAs());
    EXPECT_EQ(questions.suggestedPath.find('/'), std::string::npos) << "an untitled document has no folder yet";
    EXPECT_FALSE(document->IsModified());
    // Saved again under a new name, its chooser opens where its file is.
    ASSERT_TRUE(document->SaveAs());
    EXPECT_EQ(questions.suggestedPath, folder.File("saved.xml"));
    document->clearPipeline();
    EXPECT_EQ(pipeline->NumberOfProcessor(), 0u);
    EXPECT_TRUE(document->IsModified());

    // Revert reads the file again.
    ASSERT_TRUE(document->Revert());
    EXPECT_EQ(document->Pipeline()->NumberOfProcessor(), 1u);
    EXPECT_FALSE(document->IsModified());
}

TEST_F(DocumentTest, AFailingSaveIsReportedAndKeepsTheOldFile) {
    ZelTest::TemporaryFolder folder("tamso-save");
    Complete();
    const std::string path = folder.File("kept.xml");
    ASSERT_TRUE(document->OnSaveDocument(path));
    const std::string before = ZelTest::ReadFile(path);
    ASSERT_NE(before.find("ZelPipeline"), std::string::npos);
    Add("SeedProcessors BaboonImage", 100, 300);
    document->runPipeline();  // refused: the baboon is not linked
    // A running pipeline cannot be written: the save fails, the file stays.
    Zel::Processor* lone = pipeline->Processors().back();
    pipeline->RemoveProcessor(lone);
    document->runPipeline();
    ASSERT_TRUE(pipeline->IsRunning());
    questions.asked.clear();
    EXPECT_FALSE(document->OnSaveDocument(path));
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0].rfind("message|The pipeline could not be saved|", 0), 0u) << questions.asked[0];
    EXPECT_EQ(ZelTest::ReadFile(path), before);
    document->stopPipeline();
}

TEST_F(DocumentTest, APrintoutDrawnOnABitmapShowsTheBoxes) {
    Complete();
    wxBitmap page(600, 300, 24);
    wxMemoryDC dc(page);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    TamsoPipelinePrintout printout(view, "test");
    printout.SetDC(&dc);
    EXPECT_TRUE(printout.HasPage(1));
    EXPECT_FALSE(printout.HasPage(2));
    EXPECT_TRUE(printout.OnPrintPage(1));
    dc.SelectObject(wxNullBitmap);
    const wxImage image = page.ConvertToImage();
    image.SaveFile(std::string(Executable::SelfPath()) + "TamsoDocument_printout.png", wxBITMAP_TYPE_PNG);
    // Two caption strips.
    EXPECT_GT(CountColour(image, 13, 180, 255), 2 * 40);
}

}  // namespace

namespace {

TEST_F(DocumentTest, SavedThenReopenedSavesTheSameBytes) {
    ZelTest::TemporaryFolder folder("tamso-reopen");
    Complete();
    // A run shows pictures and may change captions: not what is saved.
    document->runPipeline();
    TamsoTest::Pump(300);
    document->stopPipeline();
    const std::string first = folder.File("first.xml"), second = folder.File("second.xml");
    ASSERT_TRUE(document->OnSaveDocument(first));
    // Another name: the manager would show the open document again.
    const std::string copy = folder.File("copy.xml");
    ZelTest::WriteFile(copy, ZelTest::ReadFile(first));
    auto* reopened = static_cast<TamsoDocument*>(manager->CreateDocument(copy, wxDOC_SILENT));
    ASSERT_NE(reopened, document);
    ASSERT_NE(reopened, nullptr);
    TamsoTest::Pump(100);
    ASSERT_TRUE(reopened->OnSaveDocument(second));
    EXPECT_EQ(ZelTest::ReadFile(first), ZelTest::ReadFile(second));
}

}  // namespace

namespace {

// Where the boxes stand and how large they are: "left,top,right,bottom " each.
std::string Boxes(Zel::Pipeline* pipeline) {
    std::string boxes;
    for (Zel::Processor* processor : pipeline->Processors()) {
        const Adt::Rectangle<int>& box = processor->VisualRepresentation().ContainerRectangle();
        for (int v : {box.TopLeft().x, box.TopLeft().y, box.BottomRight().x, box.BottomRight().y})
            boxes += std::to_string(v) + ",";
        boxes += " ";
    }
    return boxes;
}

TEST_F(DocumentTest, AFailedRevertKeepsTheDocumentAndSaysWhyAndARevertShowsTheFileAsOpeningDoes) {
    ZelTest::TemporaryFolder folder("tamso-revert");
    ZelTest::CaptureTrace trace;  // the core's own report, without its box
    Add("SeedProcessors CalibrateImage", 100, 100);
    questions.saveTo = folder.File("saved.xml");
    ASSERT_TRUE(document->SaveAs());
    const std::string saved = ZelTest::ReadFile(questions.saveTo);
    Add("SeedProcessors BaboonImage", 300, 300);
    document->Modify(true);

    // Not XML; and the saved file without its links, whose processors read.
    std::string partial = saved;
    const std::size_t links = partial.find("<LinkInfomation");
    ASSERT_NE(links, std::string::npos) << saved;
    partial.erase(links, partial.find("</Pipeline>") - links);
    for (const std::string& bad : {std::string("this is no pipeline"), partial}) {
        SCOPED_TRACE(bad);
        ZelTest::WriteFile(questions.saveTo, bad);
        questions.asked.clear();
        trace.Clear();
        EXPECT_FALSE(document->Revert());
        // Kept: the same pipeline, both boxes, still edited, still shown.
        EXPECT_EQ(document->Pipeline(), pipeline);
        EXPECT_EQ(pipeline->NumberOfProcessor(), 2u);
        EXPECT_TRUE(document->IsModified());
        EXPECT_EQ(view->Pipeline(), pipeline);
        ASSERT_EQ(questions.asked.size(), 2u);
        EXPECT_EQ(questions.asked[0], "yesno|Revert to Saved|Discard changes and reload the last saved version?");
        EXPECT_EQ(questions.asked[1], "message|The saved pipeline could not be read|" + questions.saveTo +
                                          "\nThe document was left as it was.");
        EXPECT_TRUE(trace.Contains("Error -> ")) << trace.Text();  // the why
    }

    // Saved now, the file holds what the document shows.
    ASSERT_TRUE(document->Save());
    EXPECT_NE(ZelTest::ReadFile(questions.saveTo).find("<NumberOfProcessor>2</NumberOfProcessor>"), std::string::npos);

    // Reverted to the first file, the boxes are where and as large as a
    // fresh open of that file shows them.
    ZelTest::WriteFile(questions.saveTo, saved);
    const std::string copy = folder.File("copy.xml");
    ZelTest::WriteFile(copy, saved);
    auto* opened = static_cast<TamsoDocument*>(manager->CreateDocument(copy, wxDOC_SILENT));
    ASSERT_NE(opened, nullptr);
    TamsoTest::Pump(100);
    ASSERT_TRUE(document->Revert());
    ASSERT_EQ(document->Pipeline()->NumberOfProcessor(), 1u);
    EXPECT_EQ(view->Pipeline(), document->Pipeline());
    EXPECT_FALSE(document->IsModified());
    EXPECT_EQ(Boxes(document->Pipeline()), Boxes(opened->Pipeline()));
    TamsoTest::Pump(100);
}

TEST_F(DocumentTest, CopyAndCutUseOnlyASelectionStillInThePipeline) {
    ZelTest::TemporaryFolder folder("tamso-stale");
    questions.saveTo = folder.File("empty.xml");
    ASSERT_TRUE(document->SaveAs());  // no processors
    struct Case {
        const char* what;
        std::function<void(Zel::Processor*)> removeIt;
    };
    const Case cases[] = {
        {"Clear", [&](Zel::Processor*) { document->clearPipeline(); }},
        {"Revert to a file without processors", [&](Zel::Processor*) { EXPECT_TRUE(document->Revert()); }},
        {"removed from the pipeline behind the view's back",
         [&](Zel::Processor* processor) { document->Pipeline()->RemoveProcessor(processor); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Zel::Processor* processor = Add("SeedProcessors CalibrateImage", 200, 200);
        // A click on its caption strip selects it.
        const Adt::Point<int> corner = processor->VisualRepresentation().ContainerRectangle().TopLeft();
        view->Editor().MouseDown(corner.x + 20, corner.y + 3);
        view->Editor().MouseUp(corner.x + 20, corner.y + 3);
        ASSERT_EQ(view->Editor().SelectedProcessor(), processor);
        c.removeIt(processor);
        ASSERT_EQ(document->Pipeline()->NumberOfProcessor(), 0u);
        EXPECT_FALSE(document->writeToPasteboard());
        document->cut();
        EXPECT_FALSE(view->currentPointQueryAnswer().IsValid());
        TamsoTest::Pump(50);
    }
}

TEST_F(DocumentTest, QuitAsksAboutEveryEditedDocumentBeforeClosingAny) {
    // The first document is unedited; two edited ones follow it.
    std::vector<TamsoDocument*> edited;
    for (int i = 0; i < 2; ++i) {
        edited.push_back(static_cast<TamsoDocument*>(manager->CreateDocument("", wxDOC_NEW)));
        ASSERT_NE(edited.back(), nullptr);
        edited.back()->Modify(true);
    }
    auto* palette = new TamsoControllerOfViewOfLibrary(manager);
    TamsoTest::Pump(100);

    // Not saving the first, then Cancel: every document stays, edited.
    questions.saveAnswers = {0, 2};
    EXPECT_FALSE(palette->Close());
    EXPECT_EQ(questions.asked.size(), 2u);
    EXPECT_EQ(manager->GetDocumentsVector().size(), 3u);
    EXPECT_TRUE(edited[0]->IsModified());
    EXPECT_TRUE(edited[1]->IsModified());

    // Saving the untitled first: the chooser is its window's, then Cancel.
    ZelTest::TemporaryFolder folder("tamso-quit-save");
    questions.saveTo = folder.File("first.xml");
    questions.saveAnswers = {1, 2};
    EXPECT_FALSE(palette->Close());
    EXPECT_EQ(questions.chosenOver, wxGetTopLevelParent(edited[0]->ViewOfPipeline()));
    EXPECT_FALSE(edited[0]->IsModified());
    EXPECT_EQ(manager->GetDocumentsVector().size(), 3u);
    edited[0]->Modify(true);

    // Neither saved: all go, without a further question.
    questions.asked.clear();
    questions.saveAnswers = {0, 0};
    EXPECT_TRUE(palette->Close());
    EXPECT_EQ(questions.asked.size(), 2u);
    EXPECT_TRUE(manager->GetDocumentsVector().empty());
    TamsoTest::Pump(100);
}

}  // namespace
