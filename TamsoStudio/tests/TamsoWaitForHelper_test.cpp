// The editor's main thread waiting for a question of a stand-in MessageBox
// helper that stays open until told, while another document runs: the
// running boxes keep painting, the windows are disabled, a menu command
// changes nothing, a stop request the core posts meanwhile is handled once
// the question is answered (never inside the wait), and the keyboard focus
// is where it was.
#include "TamsoWaitForHelper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <wx/docview.h>
#include <wx/evtloop.h>
#include <wx/frame.h>

#include "Eventually.h"
#include "GuiTestSupport.h"
#include "NixMessageBox.h"
#include "Pipeline.h"
#include "Port.h"
#include "Processor.h"
#include "ProcessorDescription.h"
#include "TamsoDocument.h"
#include "TamsoDocumentView.h"
#include "TamsoViewOfPipeline.h"
#include "TemporaryHome.h"

namespace {

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// With the program's main loop running, or at start-up before it runs.
class WaitForHelper : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // Answers yes once told to (no after 60 s); says what it was asked.
        helper = folder.File("MessageBox");
        ZelTest::WriteFile(helper,
                           "#!/bin/sh\ndir=$(dirname \"$0\")\nprintf '%s|%s|%s\\n' \"$1\" \"$2\" \"$3\" >> \"$dir/asked\"\n"
                           "touch \"$dir/started\"\nn=0\nwhile [ ! -e \"$dir/go\" ]; do\n"
                           "  sleep 0.01; n=$((n+1)); [ $n -lt 6000 ] || exit 2\ndone\nexit 1\n");
        chmod(helper.c_str(), 0755);
        NixMessageBox::SetHandlerPath(helper.c_str());
        TamsoWaitForHelper::Install();

        manager = new wxDocManager;
        new wxDocTemplate(manager, "Zel Pipeline", "*.xml", "", "xml", "ZelPipeline", "TamsoDocumentView",
                          CLASSINFO(TamsoDocument), CLASSINFO(TamsoDocumentView));
        running = static_cast<TamsoDocument*>(manager->CreateDocument("", wxDOC_NEW));
        asking = static_cast<TamsoDocument*>(manager->CreateDocument("", wxDOC_NEW));
        ASSERT_NE(running, nullptr);
        ASSERT_NE(asking, nullptr);
        running->Pipeline()->SetPollIntervals(5, 5);
        TamsoTest::Pump(100);
    }
    void TearDown() override {
        ZelTest::WriteFile(folder.File("go"), "");
        if (manager) {
            manager->Clear(true);
            delete manager;
        }
        TamsoWaitForHelper::Uninstall();
        NixMessageBox::SetHandlerPath("");
    }

    Zel::Processor* Add(TamsoDocument* document, const char* description, int x, int y) {
        Zel::Processor* processor = Zel::NewProcessorFromDescription(description);
        EXPECT_NE(processor, nullptr) << description;
        EXPECT_TRUE(document->ViewOfPipeline()->addProcessor(processor, wxPoint(x, y)));
        return processor;
    }
    // A calibration picture into a display.
    void Chain(TamsoDocument* document) {
        Zel::Processor* producer = Add(document, "SeedProcessors CalibrateImage", 100, 100);
        Zel::Processor* display = Add(document, "SeedProcessors TerminalDisplay", 400, 100);
        ASSERT_NE(document->Pipeline()->AddLink(producer->OutputPortNumber(0), display->InputPortNumber(0), true),
                  nullptr);
    }
    // Posts call to the main thread (from another thread); true once it ran.
    static bool OnMain(wxEvtHandler* handler, std::function<void()> call) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        handler->CallAfter([done, call] {
            call();
            *done = true;
        });
        return ZelTest::Eventually([&] { return done->load(); });
    }

    ZelTest::TemporaryFolder folder{"tamso-wait"};
    std::string helper;
    wxDocManager* manager = nullptr;
    TamsoDocument* running = nullptr;
    TamsoDocument* asking = nullptr;
};

TEST_P(WaitForHelper, TheWindowsLiveOnAndAStopRequestWaitsForTheAnswer) {
    wxEventLoop loop;
    std::unique_ptr<wxEventLoopActivator> active;
    if (GetParam()) active = std::make_unique<wxEventLoopActivator>(&loop);
    Chain(running);
    Add(asking, "SeedProcessors BaboonImage", 100, 100);
    running->runPipeline();
    ASSERT_TRUE(running->Pipeline()->IsRunning());
    TamsoViewOfPipeline* view = running->ViewOfPipeline();
    wxWindow* runningFrame = wxGetTopLevelParent(view);
    wxWindow* askingFrame = wxGetTopLevelParent(asking->ViewOfPipeline());
    ASSERT_TRUE(TamsoTest::PumpUntil([&] { return view->NumberOfPaints() > 0; }));

    std::atomic<bool> disabled{false}, waiting{false}, runningAfterCommand{false}, runningLater{false};
    std::atomic<bool> painted{false};
    std::atomic<unsigned long> paints{0};
    std::thread driver([&] {
        // Whatever happens here, the helper is told to answer in the end.
        struct Answer {
            std::string go;
            ~Answer() { ZelTest::WriteFile(go, ""); }
        } answer{folder.File("go")};
        ASSERT_TRUE(ZelTest::Eventually([&] { return Exists(folder.File("started")); }));
        // As the pipeline's monitor asks for a stop.
        running->Controller()->RequestStop();
        EXPECT_TRUE(OnMain(view, [&] {
            paints = view->NumberOfPaints();
            waiting = TamsoWaitForHelper::IsWaiting();
            disabled = !runningFrame->IsEnabled() && !askingFrame->IsEnabled();
            // The Stop menu item's command.
            wxCommandEvent stop(wxEVT_MENU, TamsoDocument::idStopPipeline);
            stop.SetEventObject(runningFrame);
            runningFrame->GetEventHandler()->ProcessEvent(stop);
            runningAfterCommand = running->Pipeline()->IsRunning();
        }));
        // A repaint comes after the pass of posted calls the first probe ran
        // in, so the stop request has had its turn by then.
        EXPECT_TRUE(ZelTest::Eventually([&] {
            OnMain(view, [&] {
                painted = view->NumberOfPaints() > paints;
                runningLater = running->Pipeline()->IsRunning();
            });
            return painted.load();
        }));
    });

    wxWindow* focus = wxWindow::FindFocus();
    ASSERT_EQ(focus, asking->ViewOfPipeline());
    asking->clearPipeline();
    // Disabling took the keyboard focus; the view that had it has it again.
    EXPECT_EQ(wxWindow::FindFocus(), focus);
    const bool runningRightAfter = running->Pipeline()->IsRunning();
    driver.join();

    // The answer arrived as before: yes, and the pipeline was cleared.
    EXPECT_EQ(ZelTest::ReadFile(folder.File("asked")),
              "1|To delete all Processors in this Pipeline|Are you sure?\n");
    EXPECT_EQ(asking->Pipeline()->NumberOfProcessor(), 0u);
    EXPECT_TRUE(waiting);
    EXPECT_TRUE(disabled) << "a window took input during the wait";
    EXPECT_TRUE(painted) << "the running boxes were not painted during the wait";
    EXPECT_TRUE(runningAfterCommand) << "a menu command ran inside the wait";
    EXPECT_TRUE(runningLater) << "the stop request ran inside the wait";
    EXPECT_TRUE(runningRightAfter);
    EXPECT_FALSE(TamsoWaitForHelper::IsWaiting());
    EXPECT_TRUE(runningFrame->IsEnabled());
    EXPECT_TRUE(askingFrame->IsEnabled());
    // The stop request is carried out once the wait is over.
    EXPECT_TRUE(TamsoTest::PumpUntil([&] { return !running->Pipeline()->IsRunning(); }));
    EXPECT_EQ(view->StatusText(), "Pipeline has stopped");
}

INSTANTIATE_TEST_SUITE_P(MainLoop, WaitForHelper, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Running" : "NotYetRunning";
                         });

}  // namespace
