// zel-test-labels: threads
// Both display interfaces against the recording stand-in on loopback: what
// every call carries on the wire and what its reply fills.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CapturingOutput.h"
#include "PictavoStandIn.h"
#include "RemoteDisplay.h"

using RemoteDisplay::ImageFileListDisplayInterface;
using RemoteDisplay::Rect;
using RemoteDisplay::RemoteDisplayInterface;

namespace {

// Formats a rectangle as "left,top,right,bottom" so two rectangles can be compared as one string.
std::string Corners(const Rect& r) {
    return std::to_string(r.TopLeft().x) + "," + std::to_string(r.TopLeft().y) + "," +
           std::to_string(r.BottomRight().x) + "," + std::to_string(r.BottomRight().y);
}

template <class T>
T* Connect(RpcLibrary::Client& client, int port) {
    // A null result is passed through unchanged; callers check it before use.
    T* display = client.AquireRemoteInterface<T>("localhost", port, 2000);
    client.SetRequestTimeOut(5000);
    return display;
}

}  // namespace

TEST(Pictavo, EveryMethodOfBothInterfacesTravelsAsWrittenAndFillsItsOutputs) {
    ZelTest::CaptureTrace capture;
    Pictavo::StandIn server;
    ASSERT_TRUE(server.Start());
    server.SetFocusRectangle(30, 20, 10, 5);  // swapped corners arrive ordered
    // The second name holds XML-special characters, to show that it travels without damage.
    server.SetFiles({"a.png", "b <&\"c\".png"});
    RpcLibrary::Client displayClient, listClient;
    RemoteDisplayInterface* display = Connect<RemoteDisplayInterface>(displayClient, server.Port());
    ImageFileListDisplayInterface* list = Connect<ImageFileListDisplayInterface>(listClient, server.Port());
    ASSERT_NE(display, nullptr);
    ASSERT_NE(list, nullptr);

    // A caption and a file name that would break a document written by hand.
    std::string caption = "Cap \"<b>&amp;\" </Arg0>";
    std::string added = "x&<y>.png";
    Graphics2D::Bitmap bitmap;
    ASSERT_TRUE(bitmap.Allocate(4, 3));
    // Multiplying by 7 gives neighbouring bytes different values, so the row-order check at the
    // end can tell the rows apart.
    for (size_t i = 0; i < bitmap.ByteSize(); ++i) bitmap.Data()[i] = static_cast<unsigned char>(i * 7);
    Rect location(11, 12, 211, 162), fetched, focus;
    Zel::RgbColorImage image;
    unsigned count = 0;
    std::string atIndex, next;
    bool present = false;

    struct Row {
        const char* interfaceName;
        const char* method;
        int parameters;
        std::vector<std::string> arguments;
        std::function<void()> call;
    };
    const char* kDisplay = "RemoteDisplayInterface";
    const char* kList = "ImageFileListDisplayInterface";
    // The order matters: Draw precedes CopyImageOnDisplayTo so the image comes from the drawn
    // bitmap, and AppendFile precedes NumberOfFile so the count includes it. Output-only
    // parameters are counted but not listed; for example, GetWindowLocation counts 1 parameter
    // with no arguments.
    const std::vector<Row> rows = {
        {kDisplay, "Open", 2, {"Arg0=" + caption, "Arg1=0"}, [&] { display->Open(caption, 0); }},
        {kDisplay, "SetWindowLocation", 1, {"Arg0{Rectangle}"}, [&] { display->SetWindowLocation(location); }},
        {kDisplay, "GetWindowLocation", 1, {}, [&] { display->GetWindowLocation(fetched); }},
        {kDisplay, "Draw", 1, {"Arg0{Graphic2D.Bitmap}"}, [&] { display->Draw(bitmap); }},
        {kDisplay, "DrawAndGetForcusRect", 2, {"Arg0{Graphic2D.Bitmap}"},
         [&] { display->DrawAndGetForcusRect(bitmap, focus); }},
        {kDisplay, "CopyImageOnDisplayTo", 1, {}, [&] { display->CopyImageOnDisplayTo(image); }},
        {kDisplay, "Close", 0, {}, [&] { display->Close(); }},
        {kList, "Open", 1, {"Arg0=" + caption}, [&] { list->Open(caption); }},
        {kList, "AppendFile", 1, {"Arg0=" + added}, [&] { list->AppendFile(added); }},
        {kList, "NumberOfFile", 0, {}, [&] { count = list->NumberOfFile(); }},
        {kList, "CopyFileAtIndexTo", 2, {"Arg0=1"}, [&] { present = list->CopyFileAtIndexTo(1, atIndex); }},
        {kList, "CopyNextFileTo", 1, {}, [&] { list->CopyNextFileTo(next); }},
        {kList, "SetWindowLocation", 1, {"Arg0{Rectangle}"}, [&] { list->SetWindowLocation(location); }},
        {kList, "GetWindowLocation", 1, {}, [&] { list->GetWindowLocation(fetched); }},
        {kList, "Close", 0, {}, [&] { list->Close(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.interfaceName) + "::" + row.method);
        // Clearing the record before each row lets each row expect exactly one call.
        server.ClearCalls();
        ASSERT_NO_THROW(row.call());
        const std::vector<Pictavo::CallRecord> calls = server.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].interfaceName, row.interfaceName);
        EXPECT_EQ(calls[0].method, row.method);
        EXPECT_EQ(calls[0].numberOfParameter, row.parameters);
        EXPECT_EQ(calls[0].arguments, row.arguments);
    }

    // What the replies filled.
    EXPECT_EQ(Corners(focus), "10,5,30,20");
    EXPECT_EQ(Corners(fetched), Corners(location));
    ASSERT_EQ(image.Width(), 4u);
    ASSERT_EQ(image.Height(), 3u);
    // The image runs top-down, the bitmap bottom-up.
    EXPECT_EQ(image.PixelContainer().Bytes()[0], bitmap.Data()[2 * 4 * 3]);
    // Three files: the two set before the service began plus the one appended.
    EXPECT_EQ(count, 3u);
    EXPECT_TRUE(present);
    EXPECT_EQ(atIndex, "b <&\"c\".png");
    // CopyNextFileTo starts from the first file; CopyFileAtIndexTo does not move that position.
    EXPECT_EQ(next, "a.png");

    // What each service kept.
    const std::vector<Pictavo::ServiceState> services = server.Services();
    // One service for each client; the two prototypes registered by Start add no entries.
    ASSERT_EQ(services.size(), 2u);
    EXPECT_EQ(services[0].interfaceName, kDisplay);
    EXPECT_EQ(services[0].caption, caption);
    EXPECT_EQ(services[0].mode, 0);
    EXPECT_TRUE(services[0].closed);
    EXPECT_EQ(services[0].bitmapWidth, 4u);
    EXPECT_EQ(services[0].bitmap, std::vector<unsigned char>(bitmap.Data(), bitmap.Data() + bitmap.ByteSize()));
    EXPECT_EQ(services[1].interfaceName, kList);
    EXPECT_EQ(services[1].files, (std::vector<std::string>{"a.png", "b <&\"c\".png", added}));
    EXPECT_EQ(Corners(services[1].window), Corners(location));
}

TEST(Pictavo, AnIndexPastTheListAnswersNoNameAndACallerWithoutServerFails) {
    ZelTest::CaptureTrace capture;
    Pictavo::StandIn server;
    ASSERT_TRUE(server.Start());
    RpcLibrary::Client client;
    ImageFileListDisplayInterface* list = Connect<ImageFileListDisplayInterface>(client, server.Port());
    ASSERT_NE(list, nullptr);
    std::string name = "kept";
    // The result is true even past the end, because the server does answer; only a reply without a
    // value gives false.
    EXPECT_TRUE(list->CopyFileAtIndexTo(5, name));  // the server answers an empty name
    EXPECT_EQ(name, "");
    // On an empty list nothing is written, so name stays the empty string from the previous call.
    list->CopyNextFileTo(name);
    EXPECT_EQ(name, "");
    EXPECT_EQ(list->NumberOfFile(), 0u);
    server.Stop();
    // After Stop the next call throws, and the interface then reports itself not alive.
    EXPECT_THROW(list->NumberOfFile(), Debug::ErrorReport);
    EXPECT_FALSE(list->IsAlive());
}

namespace {

// A caller that asks for a method the interface does not have.
class Stranger : public RemoteDisplayInterface {
public:
    using RemoteDisplayInterface::RemoteDisplayInterface;
    void Unknown(const char* method = "Unknown") {
        // Sends the given name with no parameters and ignores whatever comes back.
        Call(method, 0, [](RpcLibrary::ParameterEncoder&) {}, [](RpcLibrary::ParameterDecoder&) {});
    }
};

}  // namespace

TEST(Pictavo, AnUnknownMethodIsTracedAndAnsweredEmpty) {
    ZelTest::CaptureTrace capture;
    Pictavo::StandIn server;
    ASSERT_TRUE(server.Start());
    RpcLibrary::Client client;
    Stranger* stranger = client.AquireRemoteInterface<Stranger>("localhost", server.Port(), 2000);
    ASSERT_NE(stranger, nullptr);
    client.SetRequestTimeOut(5000);
    EXPECT_NO_THROW(stranger->Unknown());
    EXPECT_TRUE(capture.Contains("InvokeMethod Method ->Unknown does not exist"));
    // Intercept runs only for methods the interface has, so an unknown name leaves no record.
    EXPECT_TRUE(server.Calls().empty());  // never reached the display
    // An unknown method does not end the connection.
    EXPECT_TRUE(stranger->IsAlive());
    // A name with a line end, then a line made to read as the system's own:
    // it stays inside the line that names it.
    const std::string forged = "Trace -> RpcLibrary::Server granted RemoteDisplayInterface 7";
    // The name begins with "Draw" but is not Draw, so it is still unknown to the server.
    EXPECT_NO_THROW(stranger->Unknown(("Draw\n" + forged).c_str()));
    // The line end is traced as a backslash and "n", so the whole name stays inside the one "does
    // not exist" line.
    EXPECT_TRUE(capture.Contains("InvokeMethod Method ->Draw\\n" + forged + " does not exist\n")) << capture.Text();
    EXPECT_EQ(ZelTest::LinesBeginningWith(capture.Text(), forged), 0u) << capture.Text();
    EXPECT_TRUE(server.Calls().empty());
}
