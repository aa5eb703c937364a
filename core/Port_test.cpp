/*
 * Exercises ports, queues and links, using scripted processors and counted images from the engine
 * fixture. The tests cover the limit and time-out rules, first-in-first-out queues and
 * most-recent-first port stacks, type filtering, and the -2 throw after a stop. They also cover
 * the refusal to relink a port that is already linked, cleanup when either side is destroyed, and
 * the settings dialog driven by a scripted client. CountedImage::Live checks for leaked images,
 * and the fixture's trace is searched for the messages the code logs.
 */
#include "Port.h"

#include <gtest/gtest.h>

#include "DialogBox.h"
#include "Image.h"
#include "Processor.h"
#include "testsupport/EngineFixture.h"

namespace {

using EngineTest::CountedImage;
using EngineTest::Scripted;
using EngineTest::SerialOf;

class PortTest : public EngineTest::EngineFixture {};

TEST_F(PortTest, LinkLimitAndTimeOutRules) {
    Zel::Link link;
    EXPECT_EQ(link.GetLimit(), 20u);
    EXPECT_EQ(link.GetTimeOut(), 2000ul);

    // This changes the global defaults that SetLimitAndTimeOutToDefault applies. The test puts
    // back 1000 and 2 at its end, so later tests see the same start values.
    Zel::SetDefaultLinkIoTimeOutAndMaxSize(1000, 2);  // the start values
    EXPECT_TRUE(link.SetLimitAndTimeOutToDefault());
    EXPECT_EQ(link.GetLimit(), 2u);
    EXPECT_EQ(link.GetTimeOut(), 1000ul);

    const struct {
        unsigned limit;
        unsigned expected;
    } limits[] = {{0, 10}, {1, 1}, {15, 15}, {16, 10}, {30, 10}, {4000000000u, 10}};
    for (const auto& c : limits) {
        EXPECT_TRUE(link.SetLimit(c.limit));
        EXPECT_EQ(link.GetLimit(), c.expected) << "limit " << c.limit;
    }
    const struct {
        unsigned long timeout;
        unsigned long expected;
    } timeouts[] = {{0, 5000}, {1, 1}, {7000, 7000}};
    for (const auto& c : timeouts) {
        EXPECT_TRUE(link.SetTimeOut(c.timeout));
        EXPECT_EQ(link.GetTimeOut(), c.expected) << "time-out " << c.timeout;
    }
    // The defaults pass the rules too when a link takes them.
    Zel::SetDefaultLinkIoTimeOutAndMaxSize(0, 0);
    link.SetLimitAndTimeOutToDefault();
    EXPECT_EQ(link.GetLimit(), 10u);
    EXPECT_EQ(link.GetTimeOut(), 5000ul);
    Zel::SetDefaultLinkIoTimeOutAndMaxSize(1000, 2);
}

TEST_F(PortTest, FullQueueRefusesWithinTimeOutAndLeavesImageWithCaller) {
    Zel::Link link;
    // A limit of 2 with a 20 ms time-out makes the third put fail quickly instead of waiting 2000
    // ms.
    link.SetLimitAndTimeOut(2, 20);
    EXPECT_TRUE(link.AddImage(new CountedImage(0)));
    EXPECT_TRUE(link.AddImage(new CountedImage(1)));
    CountedImage* third = new CountedImage(2);
    // The refused image stays with the caller, which deletes it.
    EXPECT_FALSE(link.AddImage(third));
    delete third;
    // First in, first out.
    Zel::Image* image = link.RemoveImage();
    EXPECT_EQ(SerialOf(image), 0);
    delete image;
    // The stop check ends a sliced wait early.
    CountedImage* late = new CountedImage(3);
    // An always-true stop check does not block a put that is served on the first attempt, because
    // WaitInSlices looks at the stop only after an attempt fails.
    EXPECT_TRUE(link.AddImage(late, [] { return true; }));  // there is room again
    link.SetTimeOut(60000);
    CountedImage* refused = new CountedImage(4);
    // With the queue full again and a 60 s time-out, the stop check ends the wait after its first
    // slice.
    EXPECT_FALSE(link.AddImage(refused, [] { return true; }));
    delete refused;
    // The short time-out keeps the final RemoveImage on the empty queue brief.
    link.SetTimeOut(10);
    // Two images remain, serials 1 and 3. ClearAll deletes them and leaves the queue empty.
    EXPECT_EQ(link.NumberOfImages(), 2u);
    EXPECT_TRUE(link.ClearAll());
    EXPECT_EQ(link.RemoveImage(), nullptr);
}

TEST_F(PortTest, PushesOfOneCycleReachTheLinkMostRecentFirst) {
    Scripted producer(0, 1);
    Zel::Link link;
    // Only the source end is attached, and the link still takes images from that port.
    ASSERT_TRUE(link.AttachSourceEndTo(producer.OutputPortNumber(0)));
    for (int i = 0; i < 3; ++i) producer.OutputPortNumber(0)->Push(new CountedImage(i));
    producer.RunOutputIO();
    EXPECT_EQ(producer.OutputPortNumber(0)->NumberOfImages(), 0u);
    for (int expected : {2, 1, 0}) {
        Zel::Image* image = link.RemoveImage();
        EXPECT_EQ(SerialOf(image), expected);
        // Each image carries the number of the port it left by, here 0.
        EXPECT_EQ(image->IoPortNo(), 0);
        delete image;
    }
}

TEST_F(PortTest, OutputPortIgnoresNullAndRepeatsAndDropsOnFullStackAtOnce) {
    Scripted producer(0, 1);
    // Id 7 is expected in the traced messages below.
    producer.Id() = 7;
    Zel::OutputPort* out = producer.OutputPortNumber(0);
    out->Push(nullptr);
    CountedImage* image = new CountedImage(0);
    out->Push(image);
    // The repeated pointer is ignored, so the stack still holds one image.
    out->Push(image);
    EXPECT_TRUE(trace.Contains("void OutputPort::Push(Zel::Image* pImage) pImage is already in stack,  Processor TestScripted Id 7 PortNo 0"));
    // Nine more images fill the stack to its capacity of 10.
    for (int i = 1; i < 10; ++i) out->Push(new CountedImage(i));
    EXPECT_EQ(out->NumberOfImages(), 10u);
    // The timing check shows that an overflowing push drops the image at once instead of waiting
    // for room.
    const auto start = std::chrono::steady_clock::now();
    out->Push(new CountedImage(10));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(trace.Contains("void OutputPort::Push(Zel::Image* pImage) stack OverFlow, at Processor TestScripted Id 7 PortNo 0"));
    // Ten images are alive because the overflowing one was deleted.
    EXPECT_EQ(CountedImage::Live(), 10);
    // Without a link the images have nowhere to go and are discarded.
    producer.RunOutputIO();
    EXPECT_EQ(CountedImage::Live(), 0);
}

TEST_F(PortTest, InputFilterWarnsDeletesAndReadsTheNextImage) {
    std::atomic<int> stopFlag{0};
    Scripted consumer(1, 0);
    consumer.SetStopFlag(&stopFlag);
    Zel::InputPort* in = consumer.InputPortNumber(0);
    // The filter makes Pop skip the colour image that was put first: it is warned about and
    // deleted, and Pop reads on to the gray one.
    in->SetFilter(&typeid(Zel::GrayScaleImage));
    Zel::Link link;
    ASSERT_TRUE(link.AttachSinkEndTo(in));
    link.AddImage(new Zel::RgbColorImage);
    Zel::GrayScaleImage* gray = new Zel::GrayScaleImage;
    link.AddImage(gray);

    Zel::Image* popped = in->Pop();
    EXPECT_EQ(popped, gray);
    EXPECT_TRUE(trace.Contains("Warn -> InputPort 0 of Processor TestScripted has wrong image type "));
    EXPECT_TRUE(trace.Contains(std::string("expecting type ") + typeid(Zel::GrayScaleImage).name()));
    EXPECT_TRUE(trace.Contains("Trace -> This is ok, Will rerun IO"));
    // The popped image counts as held by the consumer until DeleteImage is called for it.
    EXPECT_EQ(consumer.NumberOfHeldImages(), 1u);
    consumer.DeleteImage(popped);
    EXPECT_EQ(consumer.NumberOfHeldImages(), 0u);

    // A typed pop of the right class.
    link.AddImage(new Zel::GrayScaleImage);
    // PopImageOfType passes its own type, which overrides the port's filter for this call.
    Zel::GrayScaleImage* typed = in->PopImageOfType<Zel::GrayScaleImage>();
    ASSERT_NE(typed, nullptr);
    consumer.DeleteImage(typed);
}

TEST_F(PortTest, PopAfterStopThrowsMinusTwoAndAFullStackDropsWithAWarning) {
    std::atomic<int> stopFlag{0};
    Scripted consumer(1, 0);
    consumer.SetStopFlag(&stopFlag);
    Zel::InputPort* in = consumer.InputPortNumber(0);
    Zel::Link link;
    // A 60 s time-out lets the final timing check tell a sliced wait from a wait for the whole
    // time-out.
    link.SetTimeOut(60000);
    ASSERT_TRUE(link.AttachSinkEndTo(in));

    // Each RunIO moves one image from the link to the stack. The eleventh finds the stack full and
    // is dropped with a warning.
    for (int i = 0; i < 11; ++i) {
        link.AddImage(new CountedImage(i));
        in->RunIO();
    }
    EXPECT_EQ(in->NumberOfImages(), 10u);
    EXPECT_TRUE(trace.Contains("Warn -> InputPort 0 of Processor TestScripted is full"));
    EXPECT_EQ(CountedImage::Live(), 10);
    // The stack hands out the latest image first.
    Zel::Image* image = in->Pop();
    EXPECT_EQ(SerialOf(image), 9);
    consumer.DeleteImage(image);

    // The stop leaves the stack as it is. Pop returns stacked images before it ever checks for a
    // stop.
    stopFlag = 1;
    for (int i = 0; i < 9; ++i) consumer.DeleteImage(in->Pop());  // what is there still comes out
    const auto start = std::chrono::steady_clock::now();
    // With the stack empty, Pop runs one I/O step, which gives up within about a slice because the
    // stop is set, and then throws. The inner catch checks the code and rethrows it for
    // EXPECT_THROW.
    EXPECT_THROW(
        {
            try {
                in->Pop();
            } catch (int code) {
                EXPECT_EQ(code, -2);
                throw;
            }
        },
        int);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the link's 60 s time-out was waited";
}

TEST_F(PortTest, ConnectRefusesALinkedPortAndChangesNothing) {
    Scripted a(0, 1), b(1, 0), c(1, 0);
    Zel::Link first, second;
    ASSERT_TRUE(first.Connect(a.OutputPortNumber(0), b.InputPortNumber(0)));
    EXPECT_TRUE(first.IsConnected());
    // Port a is already on the first link, so this call is refused for the output end. It touches
    // neither c nor the second link's ends.
    EXPECT_FALSE(second.Connect(a.OutputPortNumber(0), c.InputPortNumber(0)));
    EXPECT_TRUE(trace.Contains("becasue pOutputPort already has a link connected to it"));
    EXPECT_FALSE(second.Connect(a.OutputPortNumber(0), b.InputPortNumber(0)));
    Scripted d(0, 1);
    // Port d is free but b is taken, so this call is refused for the input end.
    EXPECT_FALSE(second.Connect(d.OutputPortNumber(0), b.InputPortNumber(0)));
    EXPECT_TRUE(trace.Contains("becasue pInputPort already has a link connected to it"));
    EXPECT_EQ(a.OutputPortNumber(0)->AttachedLink(), &first);
    EXPECT_EQ(b.InputPortNumber(0)->AttachedLink(), &first);
    EXPECT_FALSE(c.InputPortNumber(0)->IsLinkAttached());
    EXPECT_FALSE(d.OutputPortNumber(0)->IsLinkAttached());
    EXPECT_FALSE(second.IsConnected());
    // Attaching a linked port directly is also refused, with its own trace message.
    EXPECT_FALSE(a.OutputPortNumber(0)->Attach(&second));
    EXPECT_TRUE(trace.Contains("Zel::IoPort::Attach(Zel::Link* pLink) can't Link a connected IoPort, call Detach before calling Attach again"));
}

TEST_F(PortTest, HalfLinkDisconnectTracesAndChangesNothing) {
    Scripted b(1, 0);
    Zel::Link link;
    ASSERT_TRUE(link.AttachSinkEndTo(b.InputPortNumber(0)));
    EXPECT_FALSE(link.Disconnect());
    EXPECT_TRUE(trace.Contains("Zel::Link::Disconnect(void) link is not connected"));
    EXPECT_EQ(link.Sink(), b.InputPortNumber(0));
    EXPECT_EQ(b.InputPortNumber(0)->AttachedLink(), &link);
    Scripted other(1, 0);
    // A temporary link cannot take over b's input port while that port is still linked.
    EXPECT_FALSE(Zel::Link().AttachSinkEndTo(b.InputPortNumber(0)));
    EXPECT_TRUE(trace.Contains("Zel::Link::AttachSinkEndTo(Zel::InputPort* pInputPort) becasue pInputPort already has a link connected to it"));
}

TEST_F(PortTest, DestroyingEitherSideLeavesNothingDangling) {
    {  // a link with queued images goes away: its images and both attachments go too
        Scripted a(0, 1), b(1, 0);
        Zel::Link* link = new Zel::Link;
        ASSERT_TRUE(link->Connect(a.OutputPortNumber(0), b.InputPortNumber(0)));
        link->AddImage(new CountedImage(0));
        link->AddImage(new CountedImage(1));
        // Link's destructor detaches both ports, and then Queue's destructor deletes the two
        // queued images.
        delete link;
        EXPECT_EQ(CountedImage::Live(), 0);
        EXPECT_FALSE(a.OutputPortNumber(0)->IsLinkAttached());
        EXPECT_FALSE(b.InputPortNumber(0)->IsLinkAttached());
    }
    {  // processors go away first: the link forgets their ports
        Zel::Link link;
        {
            Scripted a(0, 1), b(1, 0);
            ASSERT_TRUE(link.Connect(a.OutputPortNumber(0), b.InputPortNumber(0)));
            a.OutputPortNumber(0)->Push(new CountedImage(0));
        }
        EXPECT_EQ(link.Source(), nullptr);
        EXPECT_EQ(link.Sink(), nullptr);
        EXPECT_FALSE(link.IsConnected());
        EXPECT_EQ(CountedImage::Live(), 0);  // the port deleted what it held
    }
}

// The link settings dialog, answered by a stand-in for the dialog server.
class AnsweringClient : public DialogBox::Client {
public:
    // Answers the dialog with fixed values and records what the link wrote into each control.
    AnsweringClient(int result, int maxSize, int timeOut) : m_iResult(result), m_iMaxSize(maxSize), m_iTimeOut(timeOut) {}
    int ShowAndWait() override { return m_iResult; }
    bool WriteControl(const char* tag, int value) override {
        (std::string(tag) == "MaxSize" ? m_iShownMaxSize : m_iShownTimeOut) = value;
        return true;
    }
    bool ReadControl(const char* tag, int& value) override {
        value = std::string(tag) == "MaxSize" ? m_iMaxSize : m_iTimeOut;
        return true;
    }
    int m_iResult, m_iMaxSize, m_iTimeOut;
    int m_iShownMaxSize = -1, m_iShownTimeOut = -1;
};

TEST_F(PortTest, LinkSettingsDialogAppliesTheRulesOnlyWhenAccepted) {
    const struct {
        int result, maxSize, timeOut;
        unsigned limit;
        unsigned long timeout;
    } cases[] = {
        {1, 0, 0, 10, 5000}, {1, 7, 300, 7, 300}, {1, 30, 1, 10, 1}, {1, -4, -1, 10, 5000}, {0, 7, 300, 20, 2000}, {2, 7, 300, 20, 2000},
    };
    for (const auto& c : cases) {
        Zel::Link link;
        AnsweringClient client(c.result, c.maxSize, c.timeOut);
        EXPECT_TRUE(link.ConfigureWith(client));
        // Whatever the answer, the dialog first shows a new link's limit and time-out.
        EXPECT_EQ(client.m_iShownMaxSize, 20);
        EXPECT_EQ(client.m_iShownTimeOut, 2000);
        EXPECT_EQ(link.GetLimit(), c.limit) << c.result << " " << c.maxSize;
        EXPECT_EQ(link.GetTimeOut(), c.timeout) << c.result << " " << c.timeOut;
    }
}

}  // namespace
