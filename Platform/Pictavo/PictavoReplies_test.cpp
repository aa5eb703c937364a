// Hostile replies to the calling side of the display interfaces: nothing is
// allocated for pixels that are not there, a refused reply leaves the output
// as it was, and no reply can show a box.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CapturingOutput.h"
#include "PictavoStandIn.h"
#include "RemoteDisplay.h"

// Under AddressSanitizer no single allocation may pass 256 MB here: a reply
// that names a huge image must be refused before storage is had for it.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=256"; }

using RemoteDisplay::ImageFileListDisplayInterface;
using RemoteDisplay::Rect;
using RemoteDisplay::RemoteDisplayInterface;
using RpcLibrary::ParameterEncoder;

namespace {

// A reply section "Arg0" > "ZelImage" as the image writer lays it out, with
// the pixel block's text given.
std::function<void(ParameterEncoder&)> ImageReply(const char* type, unsigned w, unsigned h, unsigned channels,
                                                 unsigned actual, const std::string& data) {
    // The lambda copies the sizes, the data string and the type pointer by value, so it can run
    // later on the server's thread; the text that type points to must outlive the reply's use.
    return [=](ParameterEncoder& out) {
        StorageLibrary::ArchiveWriter& writer = out.Writer();
        writer.BeginSection("Arg0");
        writer.BeginSection("ZelImage");
        writer.Write("TypeName", type);
        writer.Write("Width", w);
        writer.Write("Height", h);
        writer.Write("ChannelPerPixel", channels);
        writer.Write("PixelType", 0);
        writer.BeginSection("PixelData");
        writer.Write("ActualLength", actual);
        // EncodedLength is the data's own length, while ActualLength is whatever the case claims,
        // so the two can disagree on purpose: "length that lies" claims 12 bytes for a 2 x 2 x 3
        // image but carries only four characters.
        writer.Write("EncodedLength", static_cast<unsigned>(data.size()));
        writer.Write("Data", data);
        // The three EndSection calls close PixelData, ZelImage and Arg0, in the reverse of the
        // order they were opened.
        writer.EndSection();
        writer.EndSection();
        writer.EndSection();
    };
}

// The members are built in declaration order and destroyed in reverse: the clients go first, then
// the server stops, and the trace capture outlives both, so trace lines written during shutdown
// are still caught.
class Replies : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal assertion in SetUp keeps the test body from running, so the body never uses a
        // null interface pointer.
        ASSERT_TRUE(m_server.Start());
        m_pDisplay = m_displayClient.AquireRemoteInterface<RemoteDisplayInterface>("localhost", m_server.Port(), 2000);
        m_pList = m_listClient.AquireRemoteInterface<ImageFileListDisplayInterface>("localhost", m_server.Port(), 2000);
        ASSERT_NE(m_pDisplay, nullptr);
        ASSERT_NE(m_pList, nullptr);
        m_displayClient.SetRequestTimeOut(5000);
        m_listClient.SetRequestTimeOut(5000);
    }

    ZelTest::CaptureTrace m_capture;
    Pictavo::StandIn m_server;
    RpcLibrary::Client m_displayClient, m_listClient;
    RemoteDisplayInterface* m_pDisplay = nullptr;
    ImageFileListDisplayInterface* m_pList = nullptr;
};

}  // namespace

TEST_F(Replies, ImagesThatDoNotCarryTheirPixelsLeaveTheOutputAsItWas) {
    const struct {
        const char* what;
        std::function<void(ParameterEncoder&)> reply;
    } cases[] = {
        {"huge size, no pixels", ImageReply("Zel.RgbColorImage", 60000, 60000, 3, 2160000000u, "AAAA")},
        {"size beyond the cap", ImageReply("Zel.RgbColorImage", 4294967295u, 4294967295u, 3, 12, "AAAA")},
        {"length that lies", ImageReply("Zel.RgbColorImage", 2, 2, 3, 12, "AAAA")},
        {"another kind", ImageReply("Zel.GrayScaleImage", 1, 1, 1, 1, "AA==")},
        {"channels of another kind", ImageReply("Zel.RgbColorImage", 1, 1, 1, 1, "AA==")},
        {"no image section", [](ParameterEncoder& out) { out.Writer().BeginSection("Arg0"), out.Writer().EndSection(); }},
        {"no section at all", [](ParameterEncoder&) {}},
    };
    // Each case replaces the previous script for the same method, so only one hostile reply is in
    // force per call.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        m_server.ScriptReply("CopyImageOnDisplayTo", each.reply);
        Zel::RgbColorImage image;
        // The image starts at 2 x 2 with a marker byte of 77, so any refused reply that
        // reallocated or wrote pixels would show as a changed size or byte.
        ASSERT_TRUE(image.Allocate(2, 2));
        image.PixelContainer().Bytes()[0] = 77;
        // A refused reply must not throw; the call returns normally and leaves the output as it
        // was.
        ASSERT_NO_THROW(m_pDisplay->CopyImageOnDisplayTo(image));
        EXPECT_EQ(image.Width(), 2u);
        EXPECT_EQ(image.Height(), 2u);
        EXPECT_EQ(image.PixelContainer().Bytes()[0], 77);
    }
    // Never a box from a reply (the core's kind check would show one).
    EXPECT_FALSE(m_capture.Contains("Error ->"));
    // A good reply still reads.
    m_server.ScriptReply("CopyImageOnDisplayTo", [](ParameterEncoder& out) {
        // A 1 x 1 image written by WriteArgument, the same writer the real side uses, with byte 2
        // set to 3 as a marker.
        Zel::RgbColorImage sent;
        sent.Allocate(1, 1);
        sent.PixelContainer().Bytes()[2] = 3;
        RemoteDisplay::WriteArgument(out, 0, sent);
    });
    // The image is fresh and empty, so the reply itself must allocate it; LinearSize 1 means one
    // pixel for 1 x 1.
    Zel::RgbColorImage image;
    m_pDisplay->CopyImageOnDisplayTo(image);
    ASSERT_EQ(image.LinearSize(), 1u);
    EXPECT_EQ(image.PixelContainer().Bytes()[2], 3);
}

TEST_F(Replies, AnImageTypeNameFromThePeerCannotForgeATraceLine) {
    const std::string forged = "Trace -> RemoteDisplay: an image \"Zel.RgbColorImage\" of 1 x 1 x 3 is shown";
    // The type name carries a line end followed by text shaped like a complete trace line.
    const std::string type = "Zel.RgbColorImage\n" + forged;
    m_server.ScriptReply("CopyImageOnDisplayTo", ImageReply(type.c_str(), 1, 1, 3, 3, "AAAA"));
    Zel::RgbColorImage image;
    ASSERT_NO_THROW(m_pDisplay->CopyImageOnDisplayTo(image));
    // The reply claims 3 bytes for the pixels but does not carry them, so nothing is allocated and
    // the image stays empty.
    EXPECT_EQ(image.LinearSize(), 0u);
    // The expected text holds a backslash and an "n" where the line end was, so the peer's name is
    // traced escaped, inside the one line that names it.
    EXPECT_TRUE(m_capture.Contains("an image \"Zel.RgbColorImage\\n" + forged + "\" of 1 x 1 x 3 without its pixels"))
        << m_capture.Text();
    // No captured line may begin with the forged text; otherwise it would read as a trace line of
    // its own.
    EXPECT_EQ(ZelTest::LinesBeginningWith(m_capture.Text(), forged), 0u) << m_capture.Text();
}

TEST_F(Replies, RectanglesAndCountsAreReadOnlyAsFarAsTheyArePresent) {
    // A rectangle section without its "Rectangle" leaves the output alone.
    m_server.ScriptReply("GetWindowLocation", [](ParameterEncoder& out) {
        out.Writer().BeginSection("Arg0");
        out.Writer().Write("TopLeft-x", 5);
        out.Writer().EndSection();
    });
    Rect location(1, 2, 3, 4);
    m_pDisplay->GetWindowLocation(location);
    EXPECT_EQ(location.TopLeft().x, 1u);
    EXPECT_EQ(location.BottomRight().y, 4u);

    const struct {
        const char* text;
        unsigned expected;
    } counts[] = {{"7", 7}, {"abc", 0}, {"", 0}, {"-1", 4294967295u}};
    for (const auto& each : counts) {
        SCOPED_TRACE(each.text);
        const std::string text = each.text;
        // text is captured by value so the reply still holds it when the server runs it.
        m_server.ScriptReply("NumberOfFile", [text](ParameterEncoder& out) { out.WriteReturn(text); });
        EXPECT_EQ(m_pList->NumberOfFile(), each.expected);
    }
    // A lambda that writes nothing is still a non-empty Reply, so the script stays in force and
    // the reply carries no return value at all; the count reads 0.
    m_server.ScriptReply("NumberOfFile", [](ParameterEncoder&) {});
    EXPECT_EQ(m_pList->NumberOfFile(), 0u);
    m_server.ScriptReply("CopyFileAtIndexTo", [](ParameterEncoder&) {});
    std::string name = "old";
    EXPECT_FALSE(m_pList->CopyFileAtIndexTo(0, name));
    EXPECT_EQ(name, "");
}
