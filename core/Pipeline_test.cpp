// zel-test-labels: threads
#include "Pipeline.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "Eventually.h"
#include "Image.h"
#include "Port.h"
#include "StorageLibrary.h"
#include "testsupport/EngineFixture.h"

namespace {

using EngineTest::BuildChain;
using EngineTest::Consumer;
using EngineTest::CountedImage;
using EngineTest::FakeGui;
using EngineTest::PassThrough;
using EngineTest::Producer;
using EngineTest::Scripted;
using ZelTest::Eventually;

// Each test builds its own pipeline on this fixture and searches the fixture's trace for
// diagnostics.
class PipelineTest : public EngineTest::EngineFixture {
protected:
    PipelineTest() : EngineFixture(20) {}

    // True when each serial is greater than the one before. An empty or one-element list passes,
    // while a repeat such as {0, 1, 1} fails just like a drop.
    static bool StrictlyIncreasing(const std::vector<int>& serials) {
        for (size_t i = 1; i < serials.size(); ++i)
            if (serials[i] <= serials[i - 1]) return false;
        return true;
    }
};

// Covers Run's refusals and repeats. An empty pipeline, or one with an unlinked processor, is not
// complete and does not run. Stop on an idle pipeline returns false, and a second Run while
// running returns true but only traces.
TEST_F(PipelineTest, RunRefusesIncompleteAndIgnoresASecondRun) {
    Zel::Pipeline pipeline;
    EXPECT_FALSE(pipeline.IsComplete());
    EXPECT_FALSE(pipeline.Run());
    EXPECT_TRUE(trace.Contains("Zel::Pipeline::Run(void) pipeline is not completed"));
    EXPECT_FALSE(pipeline.Stop());  // not running

    // A Scripted with one input, one output and no links leaves the pipeline incomplete. It is
    // removed again, so the chain built next is the pipeline's only content.
    Scripted* dangling = new Scripted(1, 1);
    pipeline.AddProcessor(dangling, true);
    EXPECT_FALSE(pipeline.Run());
    pipeline.RemoveProcessor(dangling);

    Consumer* consumer = BuildChain(pipeline, 1);
    pipeline.SetPollIntervals(5, 20);
    ASSERT_TRUE(pipeline.Run());
    EXPECT_TRUE(pipeline.IsRunning());
    EXPECT_TRUE(trace.Contains("Trace -> Pipeline started"));
    // A repeat Run reports success without starting anything; only the trace line tells it apart
    // from a first start.
    EXPECT_TRUE(pipeline.Run());
    EXPECT_TRUE(trace.Contains("Zel::Pipeline::Run(void) pipeline is already running"));
    // Waits for the chain to deliver 20 images before stopping, so the serial checks below have
    // data.
    EXPECT_TRUE(Eventually([&] { return consumer->m_Consumed >= 20; }));
    EXPECT_TRUE(pipeline.Stop());
    EXPECT_FALSE(pipeline.IsRunning());
    EXPECT_TRUE(trace.Contains("Trace -> Pipeline stopped"));
    for (Zel::Processor* p : pipeline.Processors()) EXPECT_FALSE(p->IsRunning());
    EXPECT_TRUE(StrictlyIncreasing(consumer->Serials()));
    // Serials start at 0 and never repeat or go back within one run.
    EXPECT_EQ(consumer->Serials().front(), 0);
}

// When one processor's BeforeRun refuses, the whole Run fails. The refusal is traced with the
// processor's Id. Every processor gets exactly one AfterStop, including the one that agreed, and
// none runs a cycle.
TEST_F(PipelineTest, BeforeRunRefusalCancelsTheRunAndEveryoneGetsAfterStop) {
    Zel::Pipeline pipeline;
    Scripted* first = new Scripted(0, 1);
    Scripted* second = new Scripted(1, 0);
    second->Id() = 42;
    pipeline.AddProcessor(first, false);
    pipeline.AddProcessor(second, false);
    pipeline.AddLink(first->OutputPortNumber(0), second->InputPortNumber(0), true);
    second->m_bAllowRun = false;
    EXPECT_FALSE(pipeline.Run());
    EXPECT_TRUE(trace.Contains("TestScripted.BeforeRun() return false, Processor Id == 42"));
    EXPECT_TRUE(trace.Contains("Zel::Pipeline::Run(void) will not run"));
    EXPECT_FALSE(pipeline.IsRunning());
    EXPECT_FALSE(first->IsRunning());
    EXPECT_EQ(first->m_AfterStop, 1);
    EXPECT_EQ(second->m_AfterStop, 1);
    EXPECT_EQ(first->m_Cycles, 0);
}

// Step mode with an editor: Run(true) lets one image through. The monitor then asks the editor to
// stop exactly once instead of stopping the pipeline itself.
TEST_F(PipelineTest, StepRunYieldsOneImageAndAsksTheEditorOnceToStop) {
    Zel::Pipeline pipeline;
    FakeGui gui;
    pipeline.SetGuiController(&gui);
    pipeline.SetPollIntervals(5, 20);
    Producer* producer = nullptr;
    Consumer* consumer = BuildChain(pipeline, 1, -1, &producer);
    ASSERT_TRUE(pipeline.Run(true));
    EXPECT_TRUE(Eventually([&] { return gui.m_StopRequests >= 1; }));
    // With polls every 5 to 20 ms, 100 ms gives the monitor several more chances to ask again; the
    // count must stay at 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // several monitor polls
    EXPECT_EQ(gui.m_StopRequests, 1);
    EXPECT_TRUE(pipeline.IsRunning());  // until the editor stops it
    EXPECT_EQ(producer->m_Made, 1);
    EXPECT_EQ(consumer->m_Consumed, 1);
    EXPECT_TRUE(pipeline.Stop());
    // A Stop while an editor is set runs the editor's message loop at least once.
    EXPECT_GE(gui.m_MessageLoops, 1);
    // After the stop, no processor keeps a run-once mark or a crashed mark.
    for (Zel::Processor* p : pipeline.Processors()) {
        EXPECT_FALSE(p->IsRunOnce());
        EXPECT_FALSE(p->IsCrashed());
    }
}

// Without an editor, a step ends by itself. A second step continues the producer's serials, giving
// 0 then 1 rather than restarting.
TEST_F(PipelineTest, StepRunWithoutEditorStopsItself) {
    Zel::Pipeline pipeline;
    pipeline.SetPollIntervals(5, 20);
    Consumer* consumer = BuildChain(pipeline, 2);
    ASSERT_TRUE(pipeline.Run(true));
    EXPECT_TRUE(Eventually([&] { return !pipeline.IsRunning(); }));
    EXPECT_EQ(consumer->m_Consumed, 1);
    // A second step runs again from where the first ended.
    ASSERT_TRUE(pipeline.Run(true));
    EXPECT_TRUE(Eventually([&] { return !pipeline.IsRunning(); }));
    EXPECT_EQ(consumer->m_Consumed, 2);
    EXPECT_EQ(consumer->Serials(), (std::vector<int>{0, 1}));
}

// An editor that stops the pipeline right inside RequestStop, on the
// monitor's own thread.
TEST_F(PipelineTest, EditorStoppingInsideRequestStop) {
    // Calls Stop from inside RequestStop, which the monitor calls on its own thread, so Stop is
    // entered from the thread watching the run. Over 20 steps, each must end with one request and
    // one image.
    struct StoppingGui : FakeGui {
        Zel::Pipeline* m_pPipeline = nullptr;
        void RequestStop() override {
            FakeGui::RequestStop();
            m_pPipeline->Stop();
        }
    } gui;
    Zel::Pipeline pipeline;
    gui.m_pPipeline = &pipeline;
    pipeline.SetGuiController(&gui);
    pipeline.SetPollIntervals(5, 5);
    Consumer* consumer = BuildChain(pipeline, 1);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(pipeline.Run(true));
        ASSERT_TRUE(Eventually([&] { return !pipeline.IsRunning(); })) << i;
    }
    EXPECT_EQ(gui.m_StopRequests, 20);
    EXPECT_EQ(consumer->m_Consumed, 20);
}

// Runs twice, without and then with an editor. A processor that calls RequestPipelineToStop stops
// its pipeline, is marked crashed and misses its AfterStop, while the others get theirs.
TEST_F(PipelineTest, AFailingProcessorStopsItsPipeline) {
    for (bool withGui : {false, true}) {
        SCOPED_TRACE(withGui ? "with editor" : "without editor");
        trace.Clear();
        Zel::Pipeline pipeline;
        FakeGui gui;
        if (withGui) pipeline.SetGuiController(&gui);
        pipeline.SetPollIntervals(5, 20);
        Producer* producer = new Producer;
        Scripted* failing = new Scripted(1, 1);
        Scripted* sink = new Scripted(1, 0);
        // The body still pushes every image, including serial 3 where it asks for the stop, so the
        // stop comes from the request and not from a stalled link.
        failing->m_Body = [](Scripted& self) {
            Zel::Image* image = self.InputPortNumber(0)->Pop();
            if (EngineTest::SerialOf(image) == 3) self.RequestPipelineToStop();
            self.OutputPortNumber(0)->Push(image);
        };
        sink->m_Body = [](Scripted& self) { self.DeleteImage(self.InputPortNumber(0)->Pop()); };
        for (Zel::Processor* p : std::initializer_list<Zel::Processor*>{producer, failing, sink}) pipeline.AddProcessor(p, true);
        pipeline.AddLink(producer->OutputPortNumber(0), failing->InputPortNumber(0), true);
        pipeline.AddLink(failing->OutputPortNumber(0), sink->InputPortNumber(0), true);
        ASSERT_TRUE(pipeline.Run());
        // With an editor, the monitor only asks it once and the test performs the stop. Without
        // one, the monitor stops the pipeline itself.
        if (withGui) {
            ASSERT_TRUE(Eventually([&] { return gui.m_StopRequests >= 1; }));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(gui.m_StopRequests, 1) << "the monitor asks once per run";
            EXPECT_TRUE(pipeline.Stop());
        } else {
            // The monitor traces its reason right after the stop it makes.
            ASSERT_TRUE(Eventually([&] {
                return !pipeline.IsRunning() && trace.Contains("Pipeline has stopped because");
            }));
        }
        EXPECT_TRUE(failing->IsCrashed());
        // The processor that asked for the stop gets no AfterStop, while the sink gets one.
        EXPECT_EQ(failing->m_AfterStop, 0);
        EXPECT_EQ(sink->m_AfterStop, 1);
        EXPECT_TRUE(trace.Contains("Pipeline has stopped because, Processor \"TestScripted\" has requested pipeline to stop"));
        EXPECT_TRUE(trace.Contains("Processor TestScripted has requested pipeline to stop"));
        // A new run clears the mark at its start.
        failing->m_Body = [](Scripted& self) { self.OutputPortNumber(0)->Push(self.InputPortNumber(0)->Pop()); };
        ASSERT_TRUE(pipeline.Run());
        EXPECT_FALSE(failing->IsCrashed());
        EXPECT_TRUE(pipeline.Stop());
        // Empties the pipeline before the loop's locals are destroyed.
        pipeline.RemoveAll();
    }
}

// While the pipeline runs, each edit in the table must return false and leave the structure and
// link settings as they were. After Stop, edits of the same kinds succeed again.
TEST_F(PipelineTest, EditsAndLinkSettingsAreRefusedWhileRunning) {
    Zel::Pipeline pipeline;
    pipeline.SetPollIntervals(5, 20);
    Consumer* consumer = BuildChain(pipeline, 1);
    Zel::Link* link = pipeline.Links().front();
    Zel::Processor* pass = *std::next(pipeline.Processors().begin());
    // A stack processor outside the pipeline, used as the target of the add attempts.
    Scripted spare(1, 1);
    spare.LibraryName() = "EngineTest";
    ASSERT_TRUE(pipeline.Run());

    const struct {
        const char* name;
        std::function<bool()> edit;
    } edits[] = {
        {"AddProcessor", [&] { return pipeline.AddProcessor(&spare, true) != nullptr; }},
        {"AddLink", [&] { return pipeline.AddLink(spare.OutputPortNumber(0), spare.InputPortNumber(0), true) != nullptr; }},
        {"RemoveLink", [&] { return pipeline.RemoveLink(link); }},
        {"RemoveProcessor", [&] { return pipeline.RemoveProcessor(consumer); }},
        {"ResetAllLinks", [&] { return pipeline.ResetAllLinks(); }},
        {"PurgeAllLinks", [&] { return pipeline.PurgeAllLinks(); }},
        {"SetLimit", [&] { return link->SetLimit(3); }},
        {"SetTimeOut", [&] { return link->SetTimeOut(3); }},
        {"SetLimitAndTimeOutToDefault", [&] { return link->SetLimitAndTimeOutToDefault(); }},
        {"ClearAll", [&] { return link->ClearAll(); }},
        {"ConfigureSelf", [&] { return link->ConfigureSelf(); }},
        {"RemoveInputPort", [&] { return pass->RemoveInputPort(1); }},
        {"AddInputPort", [&] { return pass->AddInputPort(1); }},
        {"RemoveOutputPort", [&] { return pass->RemoveOutputPort(1); }},
        {"AddOutputPort", [&] { return pass->AddOutputPort(1); }},
        {"DisconnectAllLinks", [&] { return pass->DisconnectAllLinks(); }},
    };
    // The table runs in order, so later entries still see the link and consumer that earlier
    // refused removals left in place.
    for (const auto& e : edits) EXPECT_FALSE(e.edit()) << e.name;
    EXPECT_EQ(pipeline.NumberOfProcessor(), 3u);
    EXPECT_EQ(pipeline.NumberOfLink(), 2u);
    // The limit is still 20 after the refused SetLimit(3) and the refused reset to defaults.
    EXPECT_EQ(link->GetLimit(), 20u);
    EXPECT_EQ(pass->NumberOfInput(), 1u);
    EXPECT_EQ(pass->NumberOfOutput(), 1u);
    EXPECT_TRUE(trace.Contains("Zel::Pipeline::AddProcessor(CZelProcessor *pProcessor), trying to add new Zel::Processor while Zel::Pipeline is running"));
    EXPECT_TRUE(trace.Contains("Zel::Pipeline::AddLink(..), cannot perform while Zel::Pipeline is running"));
    EXPECT_TRUE(trace.Contains("Zel::Pipeline::RemoveLink(..), cannot perform while Zel::Pipeline is running"));
    EXPECT_TRUE(trace.Contains("Zel::Pipeline::RemoveProcessor(..), cannot perform while Zel::Pipeline is running"));
    EXPECT_TRUE(trace.Contains("Zel::Processor::DisconnectAllLinks(void) cannot perform operation while running"));
    EXPECT_TRUE(pipeline.Stop());
    // Once the pipeline is stopped, the link accepts the new limit and the processor accepts a new
    // port.
    EXPECT_TRUE(link->SetLimit(3));
    EXPECT_TRUE(pipeline.PurgeAllLinks());
    EXPECT_TRUE(pass->AddInputPort(1));
}

// Checks the adding rules and id generation. The same processor cannot be added twice, processor
// ids start with the digit 1, link ids start at 1, and an output that already has a link refuses a
// second one.
TEST_F(PipelineTest, EditingRulesAndIds) {
    Zel::Pipeline pipeline;
    Scripted* a = new Scripted(0, 1);
    EXPECT_EQ(pipeline.AddProcessor(a, true), a);
    EXPECT_EQ(pipeline.AddProcessor(a, true), nullptr);
    EXPECT_TRUE(trace.Contains("Zel::Pipeline::AddProcessor(CZelProcessor *pProcessor), TestScripted is already in this pipeline"));
    EXPECT_EQ(a->Owner(), &pipeline);
    EXPECT_EQ(std::to_string(a->Id())[0], '1');
    EXPECT_EQ(pipeline.FindProcessor(a->Id()), a);
    EXPECT_EQ(pipeline.FindProcessor(typeid(Scripted)), a);
    EXPECT_EQ(pipeline.FindProcessor(typeid(Producer)), nullptr);

    Scripted* b = new Scripted(1, 0);
    Scripted* c = new Scripted(1, 0);
    pipeline.AddProcessor(b, true);
    pipeline.AddProcessor(c, true);
    Zel::Link* link = pipeline.AddLink(a->OutputPortNumber(0), b->InputPortNumber(0), true);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Id(), 1);
    // a's out0 already feeds b, so the link to c fails and c's input stays unattached.
    EXPECT_EQ(pipeline.AddLink(a->OutputPortNumber(0), c->InputPortNumber(0), true), nullptr);
    EXPECT_TRUE(trace.Contains("Zel::Pipeline::AddLink(..) fail because of reson above"));
    EXPECT_EQ(pipeline.NumberOfLink(), 1u);
    EXPECT_FALSE(c->InputPortNumber(0)->IsLinkAttached());

    // Generated ids never repeat within a pipeline.
    std::set<int> ids{a->Id(), b->Id(), c->Id()};
    // Adding 1500 more processors gives 1503 distinct ids, so no generated id repeats.
    for (int i = 0; i < 1500; ++i) ids.insert(pipeline.AddProcessor(new Scripted(1, 0), true)->Id());
    EXPECT_EQ(ids.size(), 1503u);

    // RemoveAll keeps what its creator owns and starts the counters again.
    Scripted kept(1, 1);  // library name "StackOrHeap"
    // A processor with this library name is treated as owned by its creator. RemoveAll traces that
    // and does not delete it, and it clears the processor's owner and stop flag.
    kept.LibraryName() = "StackOrHeap";
    pipeline.AddProcessor(&kept, true);
    pipeline.RemoveAll();
    EXPECT_TRUE(trace.Contains("TestScripted is allocated on stack or heap by user, so Pipeline will not delete it"));
    EXPECT_EQ(pipeline.NumberOfProcessor(), 0u);
    EXPECT_EQ(kept.Owner(), nullptr);
    EXPECT_EQ(kept.StopFlag(), nullptr);
    // After RemoveAll the counters restart: the next processor id again starts with 1, and the
    // next link id is 1.
    Scripted* again = new Scripted(0, 1);
    pipeline.AddProcessor(again, true);
    EXPECT_EQ(std::to_string(again->Id())[0], '1');
    EXPECT_EQ(pipeline.GenerateLinkId(), 1);
}

// The link holds one image and has a 60-second timeout, and the sink never takes images, so the
// producer blocks on a full link. Stop must end that wait in under 3 seconds.
TEST_F(PipelineTest, StopWhileAProducerWaitsOnAFullLink) {
    Zel::Pipeline pipeline;
    pipeline.SetPollIntervals(5, 20);
    Zel::Queue::SetWaitSlice(100);  // the default slice
    Producer* producer = new Producer;
    Scripted* stuck = new Scripted(1, 0);
    stuck->m_Body = [](Scripted& self) {  // never takes its image: holds the link full
        while (!self.RequestStop()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    pipeline.AddProcessor(producer, true);
    pipeline.AddProcessor(stuck, true);
    Zel::Link* link = pipeline.AddLink(producer->OutputPortNumber(0), stuck->InputPortNumber(0), true);
    // With limit 1 and a 60000 ms timeout, the producer's put would wait up to a minute unless the
    // stop wakes the port.
    link->SetLimitAndTimeOut(1, 60000);
    ASSERT_TRUE(pipeline.Run());
    ASSERT_TRUE(Eventually([&] { return producer->m_Made >= 3; }));  // one in the stack, one in the link, one waiting
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(pipeline.Stop());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "the link's 60 s wait held the stop";
    // No fourth image is made once the producer blocks: one taken, one in the link, one waiting.
    EXPECT_EQ(producer->m_Made, 3);
    pipeline.RemoveAll();
}

TEST_F(PipelineTest, StopDuringAStopWaitsForIt) {
    // The first stop is held in its message loop until the second stop has
    // found it in progress and waits too, whatever the machine's load.
    struct GatedGui : FakeGui {
        // Records the thread that builds the GUI, the test's main thread, which makes the second
        // stop.
        std::thread::id m_Second = std::this_thread::get_id();
        std::atomic<bool> m_bSecondWaits{false};
        // The first stop's message loop spins until the second stop has also run the message loop.
        // The test can therefore finish only if a waiting stop runs the editor's message loop too.
        void RunMessageLoop() override {
            FakeGui::RunMessageLoop();
            if (std::this_thread::get_id() == m_Second)
                m_bSecondWaits = true;
            else
                while (!m_bSecondWaits) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } gui;
    Zel::Pipeline pipeline;
    pipeline.SetGuiController(&gui);
    pipeline.SetPollIntervals(5, 20);
    BuildChain(pipeline, 1);
    ASSERT_TRUE(pipeline.Run());
    std::thread first([&] { EXPECT_TRUE(pipeline.Stop()); });
    // The second Stop is made only once IsStopping shows the first is under way.
    ASSERT_TRUE(Eventually([&] { return pipeline.IsStopping(); }));
    EXPECT_TRUE(pipeline.Stop());
    EXPECT_TRUE(trace.Contains("Request stop is in progress :pipeline is waiting for all processors to stop.."));
    // The second Stop returns only after the first has finished, so the pipeline is already not
    // running here.
    EXPECT_FALSE(pipeline.IsRunning()) << "returned before the other stop ended";
    first.join();
    for (Zel::Processor* p : pipeline.Processors()) EXPECT_FALSE(p->IsRunning());
}

// With wait slices far longer than the test, only the stop's wake-up can end
// a port's wait on its link: on a full link (the producer's put), on an empty
// one (the consumer's get), and for a processor stopped outside a pipeline.
TEST_F(PipelineTest, StopWakesPortsWaitingOnFullAndEmptyLinks) {
    // With 15-second wait slices and timeouts, a stop that merely waited for a slice to end would
    // fail stopsSoon's 10-second limit.
    Zel::Queue::SetWaitSlice(15000);
    // Times one call to stop and reports whether it took under 10 seconds.
    const auto stopsSoon = [](const std::function<void()>& stop) {
        const auto start = std::chrono::steady_clock::now();
        stop();
        return std::chrono::steady_clock::now() - start < std::chrono::seconds(10);
    };
    for (const bool full : {true, false}) {
        Zel::Pipeline pipeline;
        pipeline.SetPollIntervals(100, 20);
        // In the full case the producer fills the link and then waits to put its third image. In
        // the empty case, the sink's first Pop is the wait the stop must end.
        Producer* producer = new Producer(full ? -1 : 0);
        Scripted* sink = new Scripted(1, 0);
        sink->m_Body = [](Scripted& self) {  // takes one image and keeps the link full after it
            self.DeleteImage(self.InputPortNumber(0)->Pop());
            while (!self.RequestStop()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        pipeline.AddProcessor(producer, true);
        pipeline.AddProcessor(sink, true);
        // Limit 1 makes the link full after a single image.
        pipeline.AddLink(producer->OutputPortNumber(0), sink->InputPortNumber(0), true)->SetLimitAndTimeOut(1, 15000);
        ASSERT_TRUE(pipeline.Run());
        if (full) {
            ASSERT_TRUE(Eventually([&] { return producer->m_Made >= 3; }));  // taken, in the link, waiting to go in
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        bool stopped = false;
        EXPECT_TRUE(stopsSoon([&] { stopped = pipeline.Stop(); })) << (full ? "full" : "empty") << " link";
        EXPECT_TRUE(stopped);
        EXPECT_FALSE(sink->IsRunning());
        EXPECT_FALSE(producer->IsRunning());
        pipeline.RemoveAll();
    }
    {
        // A consumer outside any pipeline gets its own stop flag and is started and stopped
        // directly. Its Stop must also wake its wait on the empty link.
        std::atomic<int> stopFlag{0};
        Producer source(0);
        Consumer consumer;
        consumer.SetStopFlag(&stopFlag);
        Zel::Link link;
        ASSERT_TRUE(link.Connect(source.OutputPortNumber(0), consumer.InputPortNumber(0)));
        link.SetLimitAndTimeOut(1, 15000);
        ASSERT_TRUE(consumer.Start());
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_TRUE(stopsSoon([&] { consumer.Stop(); })) << "a processor stopped on its own";
        EXPECT_FALSE(consumer.IsRunning());
    }
}

// Stress: run and stop in quick succession, with the monitor stopping steps
// on its own while the editor stops too; nothing may hang, leak or reorder.
TEST_F(PipelineTest, StressRunStopCycles) {
    // Runs 500 run/stop cycles with 1 ms polls. Every third run is a step the monitor may end
    // before Stop is called, so a false Stop is accepted only there. The pipeline must never be
    // left running.
    Zel::Pipeline pipeline;
    pipeline.SetPollIntervals(1, 1);
    Consumer* consumer = BuildChain(pipeline, 2);
    for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(pipeline.Run(i % 3 == 0)) << i;  // every third a step the monitor ends
        // A short sleep on every fifth cycle, starting at i = 1, lets some runs get going before
        // the stop.
        if (i % 5 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(pipeline.Stop() || i % 3 == 0) << i;
        ASSERT_FALSE(pipeline.IsRunning()) << i;
    }
    // Serials stay strictly increasing across all 500 runs.
    EXPECT_TRUE(StrictlyIncreasing(consumer->Serials()));
    pipeline.RemoveAll();
}

// Deletes the pipeline right after Run, or right after Stop for odd i. Every fourth run (i = 3, 7,
// ...) is a step. The delete must not hang or crash.
TEST_F(PipelineTest, DeleteRightAfterRunOrStop) {
    for (int i = 0; i < 50; ++i) {
        Zel::Pipeline* pipeline = new Zel::Pipeline;
        pipeline->SetPollIntervals(1, 1);
        BuildChain(*pipeline, 1, i % 2 ? 1 : -1);
        ASSERT_TRUE(pipeline->Run(i % 4 == 3));
        if (i % 2) pipeline->Stop();
        delete pipeline;
    }
}

TEST_F(PipelineTest, WritesItsSectionsAndRefusesWhileRunning) {
    // Serialises the pipeline into a string under a ZelPipeline root and returns WriteSelf's
    // result through result.
    auto write = [](Zel::Pipeline& pipeline, bool* result) {
        std::ostringstream text;
        StorageLibrary::ArchiveWriter writer;
        writer.Open(text, "ZelPipeline");
        *result = pipeline.WriteSelf(writer);
        writer.Close();
        return text.str();
    };
    Zel::Pipeline pipeline;
    bool ok = false;
    // Even an empty pipeline writes zero counts and all three sections.
    std::string xml = write(pipeline, &ok);
    EXPECT_TRUE(ok);
    for (const char* part : {"<NumberOfProcessor>0</NumberOfProcessor>", "<NumberOfLink>0</NumberOfLink>",
                             "ProcessorList", "ProcessorInfomation", "LinkInfomation"})
        EXPECT_NE(xml.find(part), std::string::npos) << part << " in " << xml;

    pipeline.SetPollIntervals(5, 20);
    // A chain of 0 gives just a producer and a consumer, as the No0 and No1 entries show, and the
    // next ids are 2 for processors and 1 for links.
    BuildChain(pipeline, 0);
    xml = write(pipeline, &ok);
    for (const char* part : {"<No0>TestProducer</No0>", "<No1>TestConsumer</No1>", "No1-TestConsumer",
                             "<LoadedFrom>EngineTest</LoadedFrom>", "LinkNo0", "<MaxSize>20</MaxSize>",
                             "<TimeOut>2000</TimeOut>", "<ProcessorOutputPortNo>0</ProcessorOutputPortNo>",
                             "<ProcessorInputPortNo>0</ProcessorInputPortNo>", "<IdOfNextLink>1</IdOfNextLink>",
                             "<IdOfNextProcessor>2</IdOfNextProcessor>"})
        EXPECT_NE(xml.find(part), std::string::npos) << part << " in " << xml;

    // While the pipeline runs, WriteSelf fails and writes none of its sections, and ReadSelf fails
    // too.
    ASSERT_TRUE(pipeline.Run());
    xml = write(pipeline, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(xml.find("NumberOfProcessor"), std::string::npos);
    EXPECT_TRUE(trace.Contains("bool Pipeline::WriteSelf(StorageLibrary::ArchiveWriter& doc) FAIL, because pipeline is running"));
    StorageLibrary::ArchiveReader reader;
    EXPECT_FALSE(pipeline.ReadSelf(reader));
    EXPECT_TRUE(trace.Contains("bool Pipeline::ReadSelf(StorageLibrary::ArchiveReader& doc) FAIL, because pipeline is running"));
    EXPECT_TRUE(pipeline.Stop());
    // After stopping, ReadSelf still fails, now because the pipeline was not created inside the
    // System environment.
    EXPECT_FALSE(pipeline.ReadSelf(reader));
    EXPECT_TRUE(trace.Contains("bool Pipeline::ReadSelf(StorageLibrary::ArchiveReader& doc) FAIL, because Pipe was not created in Zel::System env"));
}

}  // namespace
