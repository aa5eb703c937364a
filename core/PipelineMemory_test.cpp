// Runs the engine's threaded paths in the AddressSanitizer build as well, so
// its leak checker sees every processor, port, link and image of a run.
#include <gtest/gtest.h>

#include "CapturingOutput.h"
#include "Eventually.h"
#include "Executor.h"
#include "Image.h"
#include "Pipeline.h"
#include "Port.h"
#include "testsupport/EngineTestKit.h"

namespace {

using EngineTest::Consumer;
using EngineTest::CountedImage;
using EngineTest::PassThrough;
using EngineTest::Producer;
using EngineTest::Scripted;
using ZelTest::Eventually;

// The rounds vary how a pipeline is torn down. Run's argument alternates, round%3==0 stops it, and
// round%4==0 stops it (again in round 0) and purges its links. A round such as 1 deletes the
// pipeline without either, possibly while it is still running.
TEST(PipelineMemory, RunsStepsStopsAndTeardownsLeaveNothingBehind) {
    ZelTest::CaptureTrace trace;
    // Set to 20 for the loop and put back to 100 after it.
    Zel::Queue::SetWaitSlice(20);
    for (int round = 0; round < 20; ++round) {
        Zel::Pipeline* pipeline = new Zel::Pipeline;
        pipeline->SetPollIntervals(1, 1);
        Producer* producer = new Producer;
        PassThrough* pass = new PassThrough;
        Scripted* pair = new Scripted(2, 0);  // holds input 0 while it waits on input 1
        // Pops one image from each input and deletes both, so every image that reaches pair is
        // freed here.
        pair->m_Body = [](Scripted& self) {
            Zel::Image* lhs = self.InputPortNumber(0)->Pop();
            Zel::Image* rhs = self.InputPortNumber(1)->Pop();
            self.DeleteImage(lhs);
            self.DeleteImage(rhs);
        };
        Producer* slow = new Producer(1);
        for (Zel::Processor* p : std::initializer_list<Zel::Processor*>{producer, pass, pair, slow})
            pipeline->AddProcessor(p, true);
        pipeline->AddLink(producer->OutputPortNumber(0), pass->InputPortNumber(0), true);
        pipeline->AddLink(pass->OutputPortNumber(0), pair->InputPortNumber(0), true);
        pipeline->AddLink(slow->OutputPortNumber(0), pair->InputPortNumber(1), true);
        ASSERT_TRUE(pipeline->Run(round % 2 == 1));
        // Waits until at least five images were made or the pipeline stopped on its own, so images
        // are still in flight when teardown begins.
        Eventually([&] { return producer->m_Made >= 5 || !pipeline->IsRunning(); });
        if (round % 3 == 0) pipeline->Stop();
        if (round % 4 == 0) {
            pipeline->Stop();
            pipeline->PurgeAllLinks();
        }
        delete pipeline;
    }
    Zel::Queue::SetWaitSlice(100);
    // Every CountedImage made over all twenty rounds must have been freed by the stops, purges and
    // deletes above.
    EXPECT_EQ(CountedImage::Live(), 0);
}

// The executor is destroyed while images are still queued inside it. Leaving the inner scope must
// free them.
TEST(PipelineMemory, ExecutorTeardownWithImagesEverywhere) {
    ZelTest::CaptureTrace trace;
    PassThrough pass;
    {
        Zel::ExecutorOfOneProcessor executor;
        ASSERT_TRUE(executor.Prepare(&pass));
        ASSERT_TRUE(executor.Start());
        // Ten images go into input 0, and only one is popped from output 0 and deleted.
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(executor.PushImage(0, new CountedImage(i)));
        delete executor.PopImage(0);  // the rest stay in links and ports
    }
    // The nine images left in links and ports must have been freed by the executor's destructor.
    EXPECT_EQ(CountedImage::Live(), 0);
}

}  // namespace
