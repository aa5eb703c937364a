// zel-test-labels: threads
// Editing links while the processors at their ends run: every edit is
// refused and the images keep flowing.
#include <gtest/gtest.h>

#include <atomic>

#include "BuiltinProcessors.h"
#include "BuiltinProducers.h"
#include "CapturingOutput.h"
#include "Eventually.h"
#include "Pipeline.h"
#include "Port.h"

namespace {

using ZelTest::Eventually;

// Cycles without popping, so it runs on without a pipeline or links.
class Idle : public Zel::Processor {
public:
    Idle() {
        Name() = "Idle";
        // The library name marks it as one the pipeline deletes. The third test therefore creates
        // it with new and never deletes it itself.
        LibraryName() = "LinkEditTest";  // a pipeline deletes it
        // Makes the ports that InputPortNumber(0) and OutputPortNumber(0) return below.
        Create(1, 1, false);
    }
    // Returns true without popping anything, so the processor keeps cycling with nothing to feed
    // it.
    bool ProcessCode() override { return true; }
};

TEST(LinkEditWhileRunning, DisconnectAndConnectAreRefusedAndTheChainRunsOn) {
    ZelTest::CaptureTrace capture;
    Zel::CalibrateImageProducer producer;
    Zel::PassThruCounter counter;
    Zel::GarbageCollector collector;
    Zel::Pipeline pipeline;
    pipeline.SetPollIntervals(10, 20);
    pipeline.AddProcessor(&producer, true);
    pipeline.AddProcessor(&counter, true);
    pipeline.AddProcessor(&collector, true);
    ASSERT_NE(pipeline.AddLink(producer.OutputPortNumber(0), counter.InputPortNumber(0), true), nullptr);
    Zel::Link* link = pipeline.AddLink(counter.OutputPortNumber(0), collector.InputPortNumber(0), true);
    ASSERT_NE(link, nullptr);
    Zel::OutputPort* source = counter.OutputPortNumber(0);
    Zel::InputPort* sink = collector.InputPortNumber(0);

    // Run(false) returns while the chain keeps going, which the waits on the counter below depend
    // on.
    ASSERT_TRUE(pipeline.Run(false));
    ASSERT_TRUE(Eventually([&] { return counter.Count() > 0; }));
    // Each of 2000 rounds tries a disconnect, a reconnect and attaching a fresh link to the busy
    // sink. All three must be refused every time, 6000 in all.
    unsigned refused = 0;
    for (int i = 0; i < 2000; ++i) {
        if (!link->Disconnect()) ++refused;
        if (!link->Connect(source, sink)) ++refused;
        Zel::Link other;
        if (!other.AttachSinkEndTo(sink)) ++refused;
    }
    EXPECT_EQ(refused, 3u * 2000u);
    const unsigned before = counter.Count();
    // A count that is still rising after the edits shows images kept flowing through the link.
    EXPECT_TRUE(Eventually([&] { return counter.Count() > before; }));
    EXPECT_TRUE(pipeline.Stop());

    // After Stop the link and both ports still point at each other, so no refused edit changed any
    // of them.
    EXPECT_EQ(link->Source(), source);
    EXPECT_EQ(link->Sink(), sink);
    EXPECT_EQ(source->AttachedLink(), link);
    EXPECT_EQ(sink->AttachedLink(), link);
    EXPECT_FALSE(counter.IsCrashed());
    EXPECT_FALSE(collector.IsCrashed());
    EXPECT_TRUE(capture.Contains("Zel::Link::Disconnect(void) cannot perform while the link is in use by a running processor"));

    // Stopped, the same edits go through.
    EXPECT_TRUE(link->Disconnect());
    EXPECT_TRUE(link->Connect(source, sink));
    pipeline.RemoveAll();
}

TEST(LinkEditWhileRunning, ANewLinkCannotReachAPortOfARunningProcessor) {
    ZelTest::CaptureTrace capture;
    Zel::PassThruCounter upstream;  // stopped
    Idle running;
    // The processor runs on its own thread with its own stop flag and no pipeline.
    std::atomic<int> stop{0};
    running.SetStopFlag(&stop);
    ASSERT_TRUE(running.Start());
    ASSERT_TRUE(Eventually([&] { return running.IsRunning(); }));

    Zel::Link link;
    // Either end belonging to a running processor is enough to refuse the link. Neither port is
    // left attached afterwards.
    EXPECT_FALSE(link.Connect(upstream.OutputPortNumber(0), running.InputPortNumber(0)));
    EXPECT_FALSE(link.AttachSinkEndTo(running.InputPortNumber(0)));
    EXPECT_FALSE(running.InputPortNumber(0)->IsLinkAttached());
    EXPECT_FALSE(upstream.OutputPortNumber(0)->IsLinkAttached());
    EXPECT_TRUE(capture.Contains("Zel::Link::Connect(Zel::OutputPort* pOutputPort, Zel::InputPort* pInputPort) cannot "
                                 "perform while the link is in use by a running processor"));

    running.Stop();
    // After Stop the same connect is accepted.
    EXPECT_TRUE(link.Connect(upstream.OutputPortNumber(0), running.InputPortNumber(0)));
}

// A processor started on its own while its pipeline is stopped: the
// pipeline cannot take its link away either.
TEST(LinkEditWhileRunning, RemovingTheLinkOfARunningProcessorIsRefused) {
    ZelTest::CaptureTrace capture;
    Zel::Pipeline pipeline;
    Idle* upstream = new Idle;
    Idle* running = new Idle;
    pipeline.AddProcessor(upstream, true);
    pipeline.AddProcessor(running, true);
    Zel::Link* link = pipeline.AddLink(upstream->OutputPortNumber(0), running->InputPortNumber(0), true);
    ASSERT_NE(link, nullptr);
    // Only the downstream processor is started. The pipeline itself stays stopped.
    ASSERT_TRUE(running->Start());
    ASSERT_TRUE(Eventually([&] { return running->IsRunning(); }));
    // A running processor at one end of the link is enough to refuse its removal. The link and its
    // port stay in place.
    EXPECT_FALSE(pipeline.RemoveLink(link));
    EXPECT_EQ(pipeline.NumberOfLink(), 1u);
    EXPECT_EQ(running->InputPortNumber(0)->AttachedLink(), link);
    running->Stop();
    EXPECT_TRUE(pipeline.RemoveLink(link));
    EXPECT_EQ(pipeline.NumberOfLink(), 0u);
    pipeline.RemoveAll();
}

}  // namespace
