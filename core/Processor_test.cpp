// zel-test-labels: threads
#include "Processor.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "Eventually.h"
#include "Executor.h"
#include "Image.h"
#include "Pipeline.h"
#include "Port.h"
#include "StorageLibrary.h"
#include "testsupport/EngineFixture.h"

namespace {

using EngineTest::CountedImage;
using EngineTest::Scripted;
using ZelTest::Eventually;

// Every test runs on EngineFixture, which supplies the `trace` whose text the tests search; the
// constructor hands it 20.
class ProcessorTest : public EngineTest::EngineFixture {
protected:
    ProcessorTest() : EngineFixture(20) {}
};

// A processor with no ports at all is never created, while a second Create on a created one still
// returns true, only traces, and leaves the 2 inputs and 1 output as they were. Constructed ports
// are named "in"/"out" plus their index, and each out-of-range accessor throws std::out_of_range
// after tracing.
TEST_F(ProcessorTest, CreateOnceOnlyAndNeverWithoutPorts) {
    Scripted empty(0, 0);
    EXPECT_FALSE(empty.IsCreated());
    EXPECT_EQ(empty.NumberOfInput() + empty.NumberOfOutput(), 0u);
    EXPECT_TRUE(trace.Contains("Zel::Processor::Create(int nInput, int nOutput), trying to create Zel::Processor with no input or output"));

    Scripted p(2, 1);
    EXPECT_TRUE(p.Create(1, 1, true));
    EXPECT_TRUE(trace.Contains("Zel::Processor::Create(..) m_bIsCreate == true, at TestScripted"));
    EXPECT_EQ(p.NumberOfInput(), 2u);
    EXPECT_EQ(p.NumberOfOutput(), 1u);
    EXPECT_EQ(p.InputPortNumber(1)->Name(), "in1");
    EXPECT_EQ(p.InputPortNumber(1)->Number(), 1u);
    EXPECT_EQ(p.InputPortNumber(1)->Type(), Zel::eInputPort);
    EXPECT_EQ(p.OutputPortNumber(0)->Name(), "out0");
    EXPECT_EQ(p.OutputPortNumber(0)->OwnerProcessor(), &p);
    EXPECT_EQ(p.OutputPortNumber(0)->Type(), Zel::eOutputPort);
    EXPECT_THROW(p.InputPortNumber(2), std::out_of_range);
    EXPECT_TRUE(trace.Contains("Zel::Processor::InputPortNumber(unsigned int iNo), iNo == 2 is out of rangeat Processor TestScripted"));
    EXPECT_THROW(p.OutputPortNumber(1), std::out_of_range);
    EXPECT_TRUE(trace.Contains("Zel::Processor::OutputPortNumber(unsigned int iNo), iNo == 1 is out of range at Processor TestScripted"));
}

// Ports added later are numbered from the current count and named with a capital "Out": one
// constructed output plus AddOutputPort(2) gives out0, Out1, Out2.
TEST_F(ProcessorTest, AddedPortsAreNamedOnFromTheCurrentCount) {
    Scripted p(1, 1);
    EXPECT_TRUE(p.AddOutputPort(2));
    EXPECT_TRUE(p.AddInputPort(1));
    ASSERT_EQ(p.NumberOfOutput(), 3u);
    EXPECT_EQ(p.OutputPortNumber(0)->Name(), "out0");
    EXPECT_EQ(p.OutputPortNumber(1)->Name(), "Out1");
    EXPECT_EQ(p.OutputPortNumber(2)->Name(), "Out2");
    EXPECT_EQ(p.OutputPortNumber(2)->Number(), 2u);
    EXPECT_EQ(p.InputPortNumber(1)->Name(), "in1");
}

// The link runs from source's out0 to p's in1, so removing a port can be seen to take its link
// away as well.
TEST_F(ProcessorTest, RemovingPortsRefusesOutOfRangeAndRemovesTheirLinks) {
    Zel::Pipeline pipeline;
    Scripted* source = new Scripted(0, 1);
    Scripted* p = new Scripted(2, 1);
    pipeline.AddProcessor(source, true);
    pipeline.AddProcessor(p, true);
    ASSERT_NE(pipeline.AddLink(source->OutputPortNumber(0), p->InputPortNumber(1), true), nullptr);

    struct Case {
        bool input;
        unsigned n;
        const char* trace;
    };
    // Each refused call names the trace it must leave; n acts as a count of ports to remove, so 3
    // of 2 inputs or 3 of 1 output would leave too few, and 2 outputs exceed the single one.
    const Case refused[] = {
        {true, 3, "void Processor::RemoveInputPort(unsigned int n), will result in a processor without any Input or Output port"},
        {true, 9, "void Processor::RemoveInputPort(unsigned int n), will result in a processor without any Input or Output port"},
        {false, 3, "void Processor::RemoveOutputPort(unsigned int n), will result in a processor without any Input or Output port"},
        {false, 2, "void Processor::RemoveOutputPort(unsigned int n), n == 2 is more than the 1 output ports of TestScripted"},
    };
    // The trace is cleared per case so that each case's message is checked alone, and the counts
    // are checked after every case to prove nothing was removed.
    for (const Case& c : refused) {
        trace.Clear();
        EXPECT_FALSE(c.input ? p->RemoveInputPort(c.n) : p->RemoveOutputPort(c.n)) << c.trace;
        EXPECT_TRUE(trace.Contains(c.trace)) << trace.Text();
        EXPECT_EQ(p->NumberOfInput(), 2u);
        EXPECT_EQ(p->NumberOfOutput(), 1u);
    }
    // Removing one input leaves one, and the link to in1 is gone from the pipeline and from the
    // source port.
    EXPECT_TRUE(p->RemoveInputPort(1));
    EXPECT_EQ(p->NumberOfInput(), 1u);
    EXPECT_EQ(pipeline.NumberOfLink(), 0u);
    EXPECT_FALSE(source->OutputPortNumber(0)->IsLinkAttached());

    // A processor without inputs refuses any input removal, with its own trace.
    Scripted outputsOnly(0, 1);
    EXPECT_FALSE(outputsOnly.RemoveInputPort(1));
    EXPECT_TRUE(trace.Contains("void Processor::RemoveInputPort(unsigned int n), but 0 == NumberOfInputPort()"));
}

// Out-of-range factors, 0 and 101, are stored as 100, while 1, 50 and 100 are kept as given.
TEST_F(ProcessorTest, AggressivenessOutsideOneToHundredBecomesHundred) {
    const struct {
        unsigned long given, stored;
    } cases[] = {{0, 100}, {101, 100}, {1, 1}, {50, 50}, {100, 100}};
    for (const auto& c : cases) {
        Zel::SetCpuUsedAggressivenessFactor(c.given);
        EXPECT_EQ(Zel::GetCpuUsedAggressivenessFactor(), c.stored) << c.given;
    }
    // The factor is set through a free function, so it is put back to 100 and does not reach later
    // tests.
    Zel::SetCpuUsedAggressivenessFactor(100);
}

// Started directly, without an executor setting its stop flag, the thread leaves its run loop
// before any cycle and traces why; WaitForThread joins it before the trace is read.
TEST_F(ProcessorTest, WithoutStopFlagTheThreadEndsAtOnce) {
    Scripted p(0, 1);
    ASSERT_TRUE(p.Start());
    EXPECT_TRUE(Eventually([&] { return !p.IsRunning(); }));
    p.WaitForThread();
    EXPECT_TRUE(trace.Contains("Zel::Worker::Run(void) -> TestScripted, StopFlag has not been setted"));
    EXPECT_EQ(p.m_Cycles, 0);
}

// One image goes in; the body pops it and throws. Whatever the throw, the
// popped image is deleted by the run loop, never leaked.
TEST_F(ProcessorTest, ThrowsFromProcessCodeEndOrContinueTheLoop) {
    // ends says whether the run loop stops after the throw, crashed what IsCrashed must then
    // report, and trace the text that must appear.
    struct Case {
        const char* name;
        std::function<void()> raise;
        bool ends;
        bool crashed;
        std::string trace;
    };
    // Only -1 and -2 are stop signals among ints: -1 stops and marks the processor crashed, -2
    // stops without crashing, any other int lets the loop go on, and every other exception stops
    // and crashes.
    const Case cases[] = {
        {"minus one", [] { throw -1; }, true, true, "Trace -> Processor TestScripted has requested pipeline to stop"},
        {"minus two", [] { throw -2; }, true, false, "Trace -> one of IoPort of TestScripted has requested pipeline to stop"},
        {"another int", [] { throw 5; }, false, false, ""},
        {"another exception", [] { throw std::runtime_error("boom"); }, true, true,
         "Error -> Processor TestScripted has generated an unknown exception,\npipeline will stop"},
        // An error report says what went wrong: the user is told its text.
        {"ErrorReport", [] { throw Debug::ErrorReport("bad", "file", 1); }, true, true,
         std::string("Error -> Processor TestScripted has generated an error,\n") +
             Debug::ErrorReport("bad", "file", 1).Text() + "\npipeline will stop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.Clear();
        Scripted p(1, 1);
        // The body pops before it throws, so an image is in the processor's hands when the throw
        // leaves the cycle.
        p.m_Body = [&c](Scripted& self) {
            self.InputPortNumber(0)->Pop();
            c.raise();
        };
        Zel::ExecutorOfOneProcessor executor;
        ASSERT_TRUE(executor.Prepare(&p));
        ASSERT_TRUE(executor.Start());
        ASSERT_TRUE(executor.PushImage(0, new CountedImage(0)));
        // The first cycle has begun only once m_Cycles reaches 1, so the checks below do not race
        // the thread.
        ASSERT_TRUE(Eventually([&] { return p.m_Cycles >= 1; }));
        if (c.ends) {
            EXPECT_TRUE(Eventually([&] { return !p.IsRunning(); }));
        } else {
            // For a throw that does not end the loop, a second image and a second cycle show that
            // the loop went on.
            ASSERT_TRUE(executor.PushImage(0, new CountedImage(1)));
            EXPECT_TRUE(Eventually([&] { return p.m_Cycles >= 2; })) << "the loop did not go on";
            EXPECT_TRUE(p.IsRunning());
        }
        // Every CountedImage is gone, so the popped image was deleted even though the body never
        // released it.
        EXPECT_TRUE(Eventually([] { return CountedImage::Live() == 0; }));
        executor.Stop();
        // Stop comes first so the thread is finished before its crash flag and trace are read.
        EXPECT_EQ(p.IsCrashed(), c.crashed);
        EXPECT_TRUE(trace.Contains(c.trace)) << trace.Text();
        EXPECT_EQ(p.NumberOfHeldImages(), 0u);
    }
}

// Without a pipeline the request only traces; inside one it throws an int, the kind of throw the
// run loop treats as a stop.
TEST_F(ProcessorTest, RequestPipelineToStopThrowsOnlyWithAPipeline) {
    Scripted alone(1, 1);
    EXPECT_NO_THROW(alone.RequestPipelineToStop());
    EXPECT_TRUE(trace.Contains("TestScripted void Processor::RequestPipelineToStop(void) NULL == m_pPipeline"));
    Zel::Pipeline pipeline;
    Scripted* owned = new Scripted(1, 1);
    pipeline.AddProcessor(owned, false);
    EXPECT_THROW(owned->RequestPipelineToStop(), int);
    EXPECT_TRUE(trace.Contains("TestScripted has requested pipeline to stop"));
}

// Two images are queued but run-once allows a single cycle, which moves the first image, serial 0,
// to the output and clears the flag afterwards.
TEST_F(ProcessorTest, RunOnceRunsExactlyOneCycle) {
    Scripted p(1, 1);
    p.m_Body = [](Scripted& self) { self.OutputPortNumber(0)->Push(self.InputPortNumber(0)->Pop()); };
    Zel::ExecutorOfOneProcessor executor;
    ASSERT_TRUE(executor.Prepare(&p));
    // Run-once is set after Prepare and before Start, so the first cycle already sees it.
    p.SetRunOnce(true);
    ASSERT_TRUE(executor.Start());
    EXPECT_TRUE(executor.PushImage(0, new CountedImage(0)));
    EXPECT_TRUE(executor.PushImage(0, new CountedImage(1)));
    EXPECT_TRUE(Eventually([&] { return !p.IsRunning(); }));
    EXPECT_EQ(p.m_Cycles, 1);
    EXPECT_FALSE(p.IsRunOnce());
    Zel::Image* out = executor.PopImage(0);
    EXPECT_EQ(EngineTest::SerialOf(out), 0);
    delete out;
    EXPECT_TRUE(executor.Stop());
    executor.UnPrepare();  // deletes the image still queued
}

// A two-input processor holds images while waiting for another; a stop then
// unwinds with -2 and the held images are deleted, each once, while the one
// it already consumed is left alone.
TEST_F(ProcessorTest, StopWhileHoldingImagesDeletesThemOnce) {
    Scripted pair(2, 1);
    // First cycle, with 0,1 on input 0 and 10,11 on input 1: 0 is deleted, c=10, b=1, d=11, 1 goes
    // out and 10, 11 are deleted.
    pair.m_Body = [](Scripted& self) {
        self.DeleteImage(self.InputPortNumber(0)->Pop());  // consumed and released
        Zel::Image* c = self.InputPortNumber(1)->Pop();
        Zel::Image* b = self.InputPortNumber(0)->Pop();
        Zel::Image* d = self.InputPortNumber(1)->Pop();
        self.OutputPortNumber(0)->Push(b);
        self.DeleteImage(c);
        self.DeleteImage(d);
    };
    Zel::ExecutorOfOneProcessor executor;
    ASSERT_TRUE(executor.Prepare(&pair));
    // The test's own message reads the second value as a 60 s link wait, long enough that a stop
    // waiting it out would fail the 5 s check below.
    executor.SetIoLinkProperties(15, 60000);
    ASSERT_TRUE(executor.Start());
    for (int serial : {0, 1}) ASSERT_TRUE(executor.PushImage(0, new CountedImage(serial)));
    for (int serial : {10, 11}) ASSERT_TRUE(executor.PushImage(1, new CountedImage(serial)));
    Zel::Image* out = executor.PopImage(0);
    EXPECT_EQ(EngineTest::SerialOf(out), 1);
    delete out;
    // The second cycle holds 3 and 12 while it waits for a second image on input 1.
    for (int serial : {2, 3}) ASSERT_TRUE(executor.PushImage(0, new CountedImage(serial)));
    ASSERT_TRUE(executor.PushImage(1, new CountedImage(12)));
    // Live()==2 means 2 was deleted and the cycle holds 3 and 12 while it waits for input 1.
    ASSERT_TRUE(Eventually([&] { return pair.m_Cycles >= 2 && CountedImage::Live() == 2; }));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(executor.Stop());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "a 60 s link wait held the stop";
    EXPECT_FALSE(pair.IsCrashed());
    // The wait on input 1 ends by the -2 stop signal, so the processor does not count as crashed.
    EXPECT_TRUE(trace.Contains("one of IoPort of TestScripted has requested pipeline to stop"));
    EXPECT_EQ(CountedImage::Live(), 0);
}

// Processing code that deletes a popped image plainly and then leaves the
// cycle by a throw or a stop: the ledger forgets the image, so it is
// deleted once.
TEST_F(ProcessorTest, PlainDeleteOfAPoppedImageLeavesTheLedger) {
    struct Case {
        const char* name;
        int raise;  // 0: wait on an empty input until the stop
    };
    // 5 is an ordinary throw, -1 a stop request, and 0 leaves the body blocked on a third Pop
    // until the executor stops.
    const Case cases[] = {{"five", 5}, {"minus one", -1}, {"stop", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scripted p(1, 1);
        // Two images are popped; one goes back through DeleteImage and the other by a plain delete
        // before the cycle is left.
        p.m_Body = [&c](Scripted& self) {
            Zel::Image* image = self.InputPortNumber(0)->Pop();
            Zel::Image* kept = self.InputPortNumber(0)->Pop();
            self.DeleteImage(kept);  // the ledger's own calls still work beside it
            delete image;
            if (c.raise != 0) throw c.raise;
            self.InputPortNumber(0)->Pop();
        };
        Zel::ExecutorOfOneProcessor executor;
        ASSERT_TRUE(executor.Prepare(&p));
        ASSERT_TRUE(executor.Start());
        ASSERT_TRUE(executor.PushImage(0, new CountedImage(0)));
        ASSERT_TRUE(executor.PushImage(0, new CountedImage(1)));
        // The wait takes any count at or below zero, and the check after the stop asks for exactly
        // zero.
        ASSERT_TRUE(Eventually([&] { return p.m_Cycles >= 1 && CountedImage::Live() <= 0; }));
        executor.Stop();
        EXPECT_EQ(CountedImage::Live(), 0);
        EXPECT_EQ(p.NumberOfHeldImages(), 0u);
    }
}

// Writes one processor into an archive, checks the XML elements, then reads it into a bare
// processor and compares name, id, port counts and location.
TEST_F(ProcessorTest, ProcessorSectionRoundTrip) {
    Scripted written(2, 1);
    written.Id() = 123;
    Graphics2D::DummyCanvas canvas;  // a box moves once it is laid out
    written.VisualRepresentation().SetImmediateCanvas(&canvas);
    written.VisualRepresentation().Setup(&written, false);
    written.VisualRepresentation().MoveTo(40, 70);
    std::ostringstream text;
    {
        StorageLibrary::ArchiveWriter writer;
        ASSERT_TRUE(writer.Open(text, "ZelPipeline"));
        EXPECT_TRUE(written.WriteSelf(writer));
        writer.Close();
    }
    const std::string xml = text.str();
    // The Y coordinate is not searched for in the text; it is checked after the read.
    for (const char* element : {"<Name>TestScripted</Name>", "<Id>123</Id>", "<NumberOfInput>2</NumberOfInput>",
                                "<NumberOfOutput>1</NumberOfOutput>", "<X_ViewLocation>40</X_ViewLocation>",
                                "<FilpIoPort>0</FilpIoPort>"})
        EXPECT_NE(xml.find(element), std::string::npos) << element << " in " << xml;

    // A processor whose ports are not made yet takes the counts from the file.
    struct Bare : Zel::Processor {
        bool ProcessCode() override { return true; }
    } read;
    StorageLibrary::ArchiveReader reader;
    // The reader works on the in-memory XML, given as a pointer and a byte count.
    ASSERT_TRUE(reader.Open(xml.data(), static_cast<unsigned>(xml.size())));
    EXPECT_TRUE(read.ReadSelf(reader));
    EXPECT_EQ(read.Name(), "TestScripted");
    EXPECT_EQ(read.Id(), 123);
    EXPECT_EQ(read.NumberOfInput(), 2u);
    EXPECT_EQ(read.NumberOfOutput(), 1u);
    EXPECT_EQ(read.VisualRepresentation().LocationX(), 40);
    EXPECT_EQ(read.VisualRepresentation().LocationY(), 70);

    // An archive that lacks a Zel::Processor section makes ReadSelf fail with a trace.
    const std::string empty = "<?xml version=\"1.0\"?><Archive Name=\"x\"></Archive>";
    StorageLibrary::ArchiveReader without;
    ASSERT_TRUE(without.Open(empty.data(), static_cast<unsigned>(empty.size())));
    EXPECT_FALSE(read.ReadSelf(without));
    EXPECT_TRUE(trace.Contains("Zel::Processor::ReadSelf(..) fail to enter section Zel::Processor on XmlDoc"));
}

}  // namespace
