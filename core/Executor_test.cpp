// zel-test-labels: threads
#include "Executor.h"

#include <gtest/gtest.h>

#include "Eventually.h"
#include "Image.h"
#include "Port.h"
#include "testsupport/EngineFixture.h"

namespace {

using EngineTest::CountedImage;
using EngineTest::PassThrough;
using EngineTest::Scripted;
using EngineTest::SerialOf;
using ZelTest::Eventually;

// The tests use the fixture's trace to check the exact messages the executor logs.
class ExecutorTest : public EngineTest::EngineFixture {};

TEST_F(ExecutorTest, RefusalsBeforePrepareAndOutOfRange) {
    // Declared first so it is destroyed last, because the executor's destructor still reaches the
    // processor.
    PassThrough pass;  // outlives the executor that uses it
    Zel::ExecutorOfOneProcessor executor;
    CountedImage image;
    EXPECT_FALSE(executor.PushImage(0, &image));
    EXPECT_TRUE(trace.Contains("bool ExecutorOfProcessor::PushImage(...) m_pProcessor == NULL, void ExecutorOfProcessor::Prepare(Zel::Processor* p) has not beed called"));
    EXPECT_EQ(executor.PopImage(0), nullptr);
    EXPECT_TRUE(trace.Contains("bool ExecutorOfProcessor::PopImage(...) m_pProcessor == NULL, void ExecutorOfProcessor::Prepare(Zel::Processor* p) has not beed called"));
    EXPECT_FALSE(executor.Start());
    EXPECT_FALSE(executor.Stop());

    ASSERT_TRUE(executor.Prepare(&pass));
    EXPECT_TRUE(trace.Contains("ExecutorOfOneProcessor::Prepare(..) TestPassThrough has 1 input and 1 output ports"));
    EXPECT_FALSE(executor.PushImage(1, &image));
    EXPECT_TRUE(trace.Contains("bool ExecutorOfProcessor::PushImage(...) iInputPortNumber == 1 is out of range"));
    EXPECT_EQ(executor.PopImage(1), nullptr);
    EXPECT_TRUE(trace.Contains("bool ExecutorOfProcessor::PopImage(...) iOutputPortNumber == 1 is out of range 1"));
    // A prepared processor that never started takes the not-running path in Stop, which returns
    // true.
    EXPECT_TRUE(executor.Stop());  // prepared, never started
    EXPECT_TRUE(pass.IsReadyToRun());
}

TEST_F(ExecutorTest, ImagesPassThroughInOrderAndEverythingIsUndone) {
    PassThrough pass;
    Zel::ExecutorOfOneProcessor executor;
    ASSERT_TRUE(executor.Prepare(&pass));
    executor.SetIoLinkProperties(15, 5000);
    ASSERT_TRUE(executor.Start());
    EXPECT_TRUE(trace.Contains("bool ExecutorOfProcessor::Start(...) starts Processor TestPassThrough"));
    // All twelve images are pushed before any is popped, and they come back in serial order 0 to
    // 11.
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(executor.PushImage(0, new CountedImage(i)));
    for (int i = 0; i < 12; ++i) {
        Zel::Image* image = executor.PopImage(0);
        ASSERT_NE(image, nullptr) << i;
        EXPECT_EQ(SerialOf(image), i);
        delete image;
    }
    // Stop while the processor waits for input on a link with a long time-out.
    EXPECT_FALSE(executor.SetIoLinkProperties(15, 60000));  // refused: it runs
    const auto start = std::chrono::steady_clock::now();
    // Stop must return within 3 seconds although the new time-out is far longer. This shows the
    // stop wakes the waiting thread.
    EXPECT_TRUE(executor.Stop());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(pass.IsRunning());
    // The stopped processor no longer takes input, so this image waits on the link until the
    // restart pops it through.
    EXPECT_TRUE(executor.PushImage(0, new CountedImage(99)));  // stays queued, deleted with the link

    // Runs again after a stop.
    ASSERT_TRUE(executor.Start());
    Zel::Image* image = executor.PopImage(0);
    EXPECT_EQ(SerialOf(image), 99);
    delete image;

    // After UnPrepare both ports are detached, and the stop flag and event pointers set by Prepare
    // are null again.
    EXPECT_TRUE(executor.UnPrepare());
    EXPECT_FALSE(pass.IsRunning());
    EXPECT_FALSE(pass.InputPortNumber(0)->IsLinkAttached());
    EXPECT_FALSE(pass.OutputPortNumber(0)->IsLinkAttached());
    EXPECT_EQ(pass.StopFlag(), nullptr);
    EXPECT_EQ(pass.RequestStopEvent(), nullptr);
}

TEST_F(ExecutorTest, PrepareRefusesAProcessorWhosePortsAreLinkedElsewhere) {
    // a has one output and b one input, joined by a link the executor does not own.
    Scripted a(0, 1), b(1, 0);
    Zel::Link link;
    ASSERT_TRUE(link.Connect(a.OutputPortNumber(0), b.InputPortNumber(0)));
    Zel::ExecutorOfOneProcessor executor;
    // b's input is already attached elsewhere, so Prepare fails, and the existing link must stay
    // on b.
    EXPECT_FALSE(executor.Prepare(&b));
    EXPECT_FALSE(executor.IsPrepared());
    EXPECT_EQ(b.InputPortNumber(0)->AttachedLink(), &link);
}

TEST_F(ExecutorTest, DestroyingARunningExecutorStopsTheProcessor) {
    PassThrough pass;
    {
        Zel::ExecutorOfOneProcessor executor;
        ASSERT_TRUE(executor.Prepare(&pass));
        ASSERT_TRUE(executor.Start());
        ASSERT_TRUE(executor.PushImage(0, new CountedImage(0)));
        // Waits until exactly one counted image is alive. The executor then leaves scope with the
        // thread still running.
        ASSERT_TRUE(Eventually([] { return CountedImage::Live() == 1; }));
    }
    // The executor's destructor has stopped and joined the processor's thread.
    EXPECT_FALSE(pass.IsRunning());
}

}  // namespace
