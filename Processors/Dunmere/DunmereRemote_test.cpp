// zel-test-labels: threads
// The remote display processors against the stand-in on loopback: what each
// sends and gets, and pipelines whose server goes away or stops answering.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BuiltinsTestKit.h"
#include "EngineTestKit.h"
#include "Eventually.h"
#include "Pipeline.h"
#include "RemoteTestKit.h"
#include "Windows.h"

using namespace UserInterfaceProcessor;
using BuiltinsTest::MakeImage;
using ZelTest::Eventually;

namespace {

size_t CallsOf(Pictavo::StandIn& server, const std::string& method) {
    size_t n = 0;
    for (const Pictavo::CallRecord& call : server.Calls()) n += call.method == method ? 1 : 0;
    return n;
}

}  // namespace

class DunmereRemote : public RemoteTest::WithServer {};

TEST_F(DunmereRemote, EachInstanceOpensItsOwnServiceAndClosesIt) {
    const int first = g_iCounter.load();
    m_server.SetFiles({"one.png", "two.png"});
    m_server.SetPicture(3, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    {
        UiDisplayThru thru;
        UiDisplayTerminal terminal;
        UiCropImage crop;
        UiImageProvider provider;
        UiImageFileProvider files;
        EXPECT_TRUE(thru.BeforeRun());

        terminal.Consume(MakeImage<Zel::RgbColorImage>(6, 5));
        std::unique_ptr<Zel::Image> fetched(provider.Produce());
        ASSERT_NE(fetched, nullptr);
        EXPECT_EQ(fetched->Width(), 3u);
        EXPECT_EQ(fetched->PixelContainer().Bytes()[8], 9);
        EXPECT_EQ(files.Produce(), nullptr);
        EXPECT_EQ(files.Produce(), nullptr);

        const std::vector<Pictavo::ServiceState> services = m_server.Services();
        ASSERT_EQ(services.size(), 5u);
        const struct {
            const char* interfaceName;
            const char* caption;
            int mode;
        } expected[] = {{"RemoteDisplayInterface", "DisplayThru::", 0},
                        {"RemoteDisplayInterface", "UiDisplayTerminal::", 0},
                        {"RemoteDisplayInterface", "UiCropImage::", 0},
                        {"RemoteDisplayInterface", "UiImageProvider::", 2},
                        {"ImageFileListDisplayInterface", "UiImageFileProvider::", -1}};
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(services[i].interfaceName, expected[i].interfaceName);
            EXPECT_EQ(services[i].caption, expected[i].caption + std::to_string(first + i));
            EXPECT_EQ(services[i].mode, expected[i].mode);
            EXPECT_TRUE(services[i].open);
        }
        EXPECT_EQ(provider.VisualRepresentation().Caption(), "UiImageProvider::" + std::to_string(first + 3));
        EXPECT_EQ(services[1].bitmapWidth, 6u);
        EXPECT_EQ(services[1].bitmapHeight, 5u);
        EXPECT_EQ(services[4].nextFile, 0u);  // two files, moved on twice
        EXPECT_EQ(CallsOf(m_server, "CopyNextFileTo"), 2u);
    }
    // Gone: each closed its window and ended its service.
    for (const Pictavo::ServiceState& state : m_server.Services()) EXPECT_TRUE(state.closed) << state.caption;
    EXPECT_EQ(m_boxes.Text(), "");
}

// A display, a terminal or a crop whose server goes away shows the error and
// stops its pipeline.
TEST_F(DunmereRemote, AServerThatGoesAwayStopsThePipeline) {
    const std::vector<std::function<Zel::Processor*()>> makers = {
        [] { return new UiDisplayThru; }, [] { return new UiDisplayTerminal; }, [] { return new UiCropImage; }};
    const int live = EngineTest::CountedImage::Live();
    for (size_t i = 0; i < makers.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(m_server.Start());
        gServerPort = m_server.Port();
        Zel::Pipeline pipeline;
        pipeline.SetPollIntervals(20, 20);
        auto* producer = new EngineTest::Producer;
        pipeline.AddProcessor(producer, true);
        Zel::Processor* display = makers[i]();
        display->LibraryName() = "Dunmere";  // the pipeline deletes it, as one made by the library
        pipeline.AddProcessor(display, true);
        pipeline.AddLink(producer->OutputPortNumber(0), display->InputPortNumber(0), true);
        for (unsigned out = 0; out < display->NumberOfOutput(); ++out) {
            Zel::Processor* consumer = pipeline.AddProcessor(new EngineTest::Consumer, true);
            pipeline.AddLink(display->OutputPortNumber(out), consumer->InputPortNumber(0), true);
        }
        ASSERT_TRUE(pipeline.Run());
        const char* method = i == 1 ? "Draw" : "DrawAndGetForcusRect";
        ASSERT_TRUE(Eventually([&] { return CallsOf(m_server, method) >= 2; }));
        m_server.Stop();
        EXPECT_TRUE(Eventually([&] { return display->IsCrashed(); }));
        EXPECT_TRUE(Eventually([&] { return !pipeline.IsRunning(); }));
        pipeline.Stop();
        // The box says what happened.
        EXPECT_NE(m_boxes.Text().find("RpcLibrary::Client::RequestRemoteCall fail -> the server closed the connection"),
                  std::string::npos)
            << m_boxes.Text();
        EXPECT_TRUE(m_capture.Contains("has requested pipeline to stop"));
        m_server.ClearCalls();
    }
    EXPECT_EQ(EngineTest::CountedImage::Live(), live);  // nothing lost on the way out
}

// A provider's failed call stops its pipeline, and the user is told the
// call's own reason.
TEST_F(DunmereRemote, AProvidersFailedCallTellsItsReason) {
    const struct {
        std::function<Zel::Processor*()> make;
        const char* method;
        const char* name;
    } cases[] = {{[] { return new UiImageProvider; }, "CopyImageOnDisplayTo", "UiImageProvider"},
                 {[] { return new UiImageFileProvider; }, "CopyNextFileTo", "UiImageFileProvider"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_capture.Clear();
        ASSERT_TRUE(m_server.Start());
        gServerPort = m_server.Port();
        Zel::Pipeline pipeline;
        pipeline.SetPollIntervals(20, 20);
        Zel::Processor* provider = c.make();
        provider->LibraryName() = "Dunmere";  // the pipeline deletes it, as one made by the library
        pipeline.AddProcessor(provider, true);
        Zel::Processor* consumer = pipeline.AddProcessor(new EngineTest::Consumer, true);
        pipeline.AddLink(provider->OutputPortNumber(0), consumer->InputPortNumber(0), true);
        ASSERT_TRUE(pipeline.Run());
        ASSERT_TRUE(Eventually([&] { return CallsOf(m_server, c.method) >= 2; }));
        m_server.Stop();
        EXPECT_TRUE(Eventually([&] { return provider->IsCrashed(); }));
        EXPECT_TRUE(Eventually([&] { return !pipeline.IsRunning(); }));
        pipeline.Stop();
        EXPECT_TRUE(m_capture.Contains(std::string("Error -> Processor ") + c.name +
                                       " has generated an error,\n[RpcLibrary::Client::RequestRemoteCall fail -> "))
            << m_capture.Text();
        EXPECT_FALSE(m_capture.Contains("unknown exception"));
        m_server.ClearCalls();
    }
}

// A producer into the processor's input, when it has one, and a consumer
// on each of its outputs; the pipeline deletes the processor.
Zel::Processor* Wire(Zel::Pipeline& pipeline, Zel::Processor* display) {
    pipeline.SetPollIntervals(20, 20);
    display->LibraryName() = "Dunmere";  // the pipeline deletes it, as one made by the library
    pipeline.AddProcessor(display, true);
    if (display->NumberOfInput()) {
        Zel::Processor* producer = pipeline.AddProcessor(new EngineTest::Producer, true);
        pipeline.AddLink(producer->OutputPortNumber(0), display->InputPortNumber(0), true);
    }
    for (unsigned out = 0; out < display->NumberOfOutput(); ++out) {
        Zel::Processor* consumer = pipeline.AddProcessor(new EngineTest::Consumer, true);
        pipeline.AddLink(display->OutputPortNumber(out), consumer->InputPortNumber(0), true);
    }
    return display;
}

// A server that takes a call and never answers cannot hold the stop: the
// stop cuts the call at once, quietly, and the next run begins a new
// service and works.
TEST_F(DunmereRemote, AStopCutsACallTheServerNeverAnswers) {
    const struct {
        std::function<Zel::Processor*()> make;
        const char* method;
    } cases[] = {{[] { return new UiDisplayThru; }, "DrawAndGetForcusRect"},
                 {[] { return new UiDisplayTerminal; }, "Draw"},
                 {[] { return new UiCropImage; }, "DrawAndGetForcusRect"},
                 {[] { return new UiImageProvider; }, "CopyImageOnDisplayTo"},
                 {[] { return new UiImageFileProvider; }, "CopyNextFileTo"}};
    m_server.SetFiles({"one.png"});
    const int live = EngineTest::CountedImage::Live();
    for (const auto& c : cases) {
        Zel::Pipeline pipeline;
        Zel::Processor* display = Wire(pipeline, c.make());
        SCOPED_TRACE(display->Name());
        ASSERT_TRUE(pipeline.Run());
        ASSERT_TRUE(Eventually([&] { return CallsOf(m_server, c.method) >= 2; }));
        m_server.HoldReplies(true);
        const size_t calls = CallsOf(m_server, c.method);
        ASSERT_TRUE(Eventually([&] { return CallsOf(m_server, c.method) > calls; }));  // this one is held

        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(pipeline.Stop());
        // Well under the call's time-out of 5 s (a correctness bound, not a timing figure).
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
        EXPECT_FALSE(display->IsCrashed());
        EXPECT_EQ(m_boxes.Text(), "");
        m_server.HoldReplies(false);

        const size_t services = m_server.Services().size();
        ASSERT_TRUE(pipeline.Run());
        ASSERT_TRUE(Eventually([&] {
            size_t n = 0;
            for (const Pictavo::CallRecord& call : m_server.Calls())
                n += call.method == c.method && call.service == static_cast<int>(services) ? 1 : 0;
            return n >= 2;
        }));
        const std::vector<Pictavo::ServiceState> after = m_server.Services();
        ASSERT_EQ(after.size(), services + 1);
        EXPECT_TRUE(after.back().open);
        EXPECT_EQ(after.back().caption, display->VisualRepresentation().Caption());
        EXPECT_EQ(after.back().mode, after[services - 1].mode);
        EXPECT_TRUE(pipeline.Stop());
        EXPECT_FALSE(display->IsCrashed());
        EXPECT_EQ(m_boxes.Text(), "");
        m_server.ClearCalls();
    }
    EXPECT_EQ(EngineTest::CountedImage::Live(), live);  // nothing lost on the way out
}

// Calls wait at most gComTimeOut: a server that takes the call and never
// answers fails the step, which stops the pipeline.
TEST_F(DunmereRemote, ACallThatIsNeverAnsweredTimesOut) {
    gComTimeOut = 300;
    Zel::Pipeline pipeline;
    Zel::Processor* thru = Wire(pipeline, new UiDisplayThru);
    ASSERT_TRUE(pipeline.Run());
    ASSERT_TRUE(Eventually([&] { return CallsOf(m_server, "DrawAndGetForcusRect") >= 2; }));
    m_server.HoldReplies(true);
    EXPECT_TRUE(Eventually([&] { return thru->IsCrashed(); }));
    EXPECT_TRUE(Eventually([&] { return !pipeline.IsRunning(); }));
    pipeline.Stop();
    EXPECT_NE(m_boxes.Text().find("timeout while waiting for reply"), std::string::npos) << m_boxes.Text();
    m_server.HoldReplies(false);
}
