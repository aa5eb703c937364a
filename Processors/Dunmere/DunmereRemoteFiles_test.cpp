// The remote display processors without a server, with focus rectangles
// good and bad, saved and reloaded, and against hostile replies (this file
// runs under AddressSanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BuiltinsTestKit.h"
#include "MetaData.h"
#include "RemoteTestKit.h"
#include "Windows.h"

using namespace UserInterfaceProcessor;
using BuiltinsTest::MakeImage;
using RemoteDisplay::Rect;
using RpcLibrary::ParameterEncoder;

// No allocation may pass 256 MB here: replies that name huge images or
// counts must be refused before storage is had for them.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=256"; }

namespace {

std::string Corners(const Rect& r) {
    return std::to_string(r.TopLeft().x) + "," + std::to_string(r.TopLeft().y) + "," +
           std::to_string(r.BottomRight().x) + "," + std::to_string(r.BottomRight().y);
}

// A 40 x 30 RGB image whose pixel (x, y) holds x, y and x + y.
Zel::RgbColorImage* Pattern() {
    auto* image = MakeImage<Zel::RgbColorImage>(40, 30);
    unsigned char* p = image->PixelContainer().Bytes();
    for (unsigned y = 0; y < 30; ++y)
        for (unsigned x = 0; x < 40; ++x, p += 3) p[0] = x, p[1] = y, p[2] = x + y;
    return image;
}

int Marks(Zel::Image& image) {
    int n = 0;
    for (size_t i = 0; i < image.Overlay().MarkCount(); ++i) n += image.Overlay().Data()[i] ? 1 : 0;
    return n;
}

}  // namespace

// Window numbers from 0, as in a fresh library, and a port where nothing
// listens; both put back after. Numbers already given stay below what the
// counter returns to.
class DunmereRemoteNoServer : public ::testing::Test {
protected:
    void SetUp() override {
        m_iCounter = g_iCounter.exchange(0);
        gServerPort = RemoteTest::ClosedPort();
    }
    void TearDown() override {
        g_iCounter = std::max(m_iCounter, g_iCounter.load());
        gServerPort = 4000;
    }

private:
    int m_iCounter = 0;
};

TEST_F(DunmereRemoteNoServer, TheFiveExistWithTheirTracesAndFailAtTheirFirstCall) {
    ZelTest::CaptureTrace capture;
    RemoteTest::RecordedBoxes boxes;
    UiDisplayThru thru;
    EXPECT_EQ(thru.VisualRepresentation().Caption(), "DisplayThru::0");
    EXPECT_EQ(thru.Display(), nullptr);
    EXPECT_NE(boxes.Text().find("RpcLibrary::Client::RequestService(localhost, " + std::to_string(gServerPort)),
              std::string::npos)
        << boxes.Text();
    EXPECT_TRUE(capture.Contains("Error -> UserInterfaceProcessor::UiDisplayThru fail to connect to RpcServer(Pictavo)"));
    EXPECT_FALSE(thru.BeforeRun());
    EXPECT_TRUE(capture.Contains("UserInterfaceProcessor::UiDisplayThru::BeforeRun NULL == IRemoteDisplay"));

    capture.Clear();
    UiDisplayTerminal terminal;
    UiCropImage crop;
    EXPECT_EQ(capture.Text(), "");  // these two stay silent
    UiImageProvider provider;
    UiImageFileProvider files;
    EXPECT_TRUE(capture.Contains("UiImageProvider: fail to Aquire remote interface"));
    EXPECT_TRUE(capture.Contains("UiImageFileProvider: fail to Aquire remote interface"));
    EXPECT_EQ(terminal.VisualRepresentation().Caption(), "UiDisplayTerminal::1");
    EXPECT_EQ(files.VisualRepresentation().Caption(), "UiImageFileProvider::4");

    // Outside a pipeline a failed call shows its box and goes on.
    terminal.Consume(Pattern());  // deleted all the same
    std::unique_ptr<Zel::Image> input(Pattern());
    std::unique_ptr<Zel::Image> out(crop.ProcessImage(input.get()));
    EXPECT_EQ(out->Width(), 10u);
    EXPECT_THROW(provider.Produce(), Debug::ErrorReport);
    EXPECT_THROW(files.Produce(), Debug::ErrorReport);

    // Saving still works: a window rectangle of nothing.
    const std::string text = BuiltinsTest::WriteToText([&](StorageLibrary::ArchiveWriter& ar) {
        EXPECT_TRUE(files.WriteSelf(ar));
    });
    EXPECT_NE(text.find("<FileCount>0</FileCount>"), std::string::npos);
}

TEST(DunmereRemote, FocusFitsOnlyInsideAndApart) {
    std::unique_ptr<Zel::Image> image(Pattern());
    Rect swapped(10, 5, 30, 20);
    swapped.TopLeft().x = 30, swapped.BottomRight().x = 10;  // right below left
    EXPECT_FALSE(FocusFits(swapped, *image));
    EXPECT_TRUE(FocusFits(Rect(0, 0, 40, 30), *image));
    EXPECT_FALSE(FocusFits(Rect(1, 0, 41, 30), *image));
}

class DunmereRemoteServed : public RemoteTest::WithServer {};

TEST_F(DunmereRemoteServed, FocusRectanglesMarkAndCropOnlyWhenTheyFit) {
    UiDisplayThru thru;
    UiCropImage crop;
    const struct {
        const char* what;
        unsigned l, t, r, b;
        bool inside;           // drawn on the overlay
        const char* kept;      // the metadata rectangle, "" for none
        unsigned cropW, cropH;
    } cases[] = {
        {"equal left and right", 5, 5, 5, 20, true, "", 10, 10},
        {"equal top and bottom", 5, 7, 20, 7, true, "", 10, 10},
        {"outside the image", 10, 10, 50, 20, false, "", 10, 10},
        {"huge corners", 0, 0, 4294967295u, 4294967295u, false, "", 10, 10},
        {"swapped corners arrive ordered", 30, 20, 10, 5, true, "10,5,30,20", 20, 15},
        {"a good one", 4, 3, 24, 18, true, "4,3,24,18", 20, 15},
        {"the whole image", 0, 0, 40, 30, true, "0,0,40,30", 40, 30},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        m_server.SetFocusRectangle(each.l, each.t, each.r, each.b);
        std::unique_ptr<Zel::Image> image(Pattern());
        thru.ProcessImage(image.get());
        auto* kept = image->MetaDataContainer().Get<Zel::RectangleArrayData>();
        if (*each.kept) {
            ASSERT_NE(kept, nullptr);
            ASSERT_EQ(kept->Count(), 1u);
            const Adt::Rectangle<int>& r = kept->At(0);
            EXPECT_EQ(std::to_string(r.TopLeft().x) + "," + std::to_string(r.TopLeft().y) + "," +
                          std::to_string(r.BottomRight().x) + "," + std::to_string(r.BottomRight().y),
                      each.kept);
        } else {
            EXPECT_EQ(kept, nullptr);
        }
        EXPECT_EQ(Marks(*image) > 0, each.inside);

        std::unique_ptr<Zel::Image> input(Pattern());
        std::unique_ptr<Zel::Image> out(crop.ProcessImage(input.get()));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->Width(), each.cropW);
        EXPECT_EQ(out->Height(), each.cropH);
        if (*each.kept && each.cropW == 20) {
            const unsigned char* p = out->PixelContainer().Bytes();
            EXPECT_EQ(p[0], std::min(each.l, each.r));  // x of the region's first pixel
            EXPECT_EQ(p[1], std::min(each.t, each.b));
        }
    }
    // Each step sent the image drawn into a bitmap of its size.
    const std::vector<Pictavo::ServiceState> services = m_server.Services();
    ASSERT_EQ(services.size(), 2u);
    EXPECT_EQ(services[0].bitmapWidth, 40u);
    EXPECT_EQ(services[1].bitmapHeight, 30u);
    EXPECT_EQ(m_boxes.Text(), "");
}

TEST_F(DunmereRemoteServed, AllFiveSaveAndReloadTheirWindowAndTheFileList) {
    const std::vector<std::vector<std::string>> lists = {{}, {"a.png", "b \"q\" <c>&d.png", "e.png"}};
    for (const std::vector<std::string>& list : lists) {
        SCOPED_TRACE(list.size());
        UiDisplayThru thru;
        UiDisplayTerminal terminal;
        UiCropImage crop;
        UiImageProvider provider;
        UiImageFileProvider files;
        std::vector<Zel::Processor*> saved = {&thru, &terminal, &crop, &provider, &files};
        const std::vector<Rect> places = {Rect(1, 2, 3, 4), Rect(5, 6, 7, 8), Rect(9, 10, 11, 12),
                                          Rect(13, 14, 15, 16), Rect(17, 18, 19, 20)};
        Rect place = places[0];
        thru.Display()->SetWindowLocation(place);
        place = places[1], terminal.Display()->SetWindowLocation(place);
        place = places[2], crop.Display()->SetWindowLocation(place);
        place = places[3], provider.Display()->SetWindowLocation(place);
        place = places[4], files.Display()->SetWindowLocation(place);
        for (std::string name : list) files.Display()->AppendFile(name);

        std::vector<std::string> texts;
        for (Zel::Processor* p : saved)
            texts.push_back(BuiltinsTest::WriteToText([&](StorageLibrary::ArchiveWriter& ar) { EXPECT_TRUE(p->WriteSelf(ar)); }));
        EXPECT_NE(texts[4].find("<FileCount>" + std::to_string(list.size()) + "</FileCount>"), std::string::npos);
        EXPECT_EQ(texts[4].find("<n0>") != std::string::npos, !list.empty());

        const size_t before = m_server.Services().size();
        std::vector<std::unique_ptr<Zel::Processor>> loaded;
        for (Zel::Processor* p : saved) loaded.emplace_back(p->New());
        for (size_t i = 0; i < loaded.size(); ++i)
            EXPECT_TRUE(BuiltinsTest::ReadFromText(texts[i], [&](StorageLibrary::ArchiveReader& ar) {
                return loaded[i]->ReadSelf(ar);
            })) << i;
        const std::vector<Pictavo::ServiceState> services = m_server.Services();
        ASSERT_EQ(services.size(), before + 5);
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Corners(services[before + i].window), Corners(places[i])) << i;
        EXPECT_EQ(services[before + 4].files, list);
    }
}

TEST_F(DunmereRemoteServed, HostileRepliesAndFilesAreBounded) {
    // A count of four thousand million and names that stop at once: nothing
    // is asked past the first missing name.
    UiImageFileProvider files;
    m_server.ScriptReply("NumberOfFile", [](ParameterEncoder& out) { out.WriteReturn(4294967295u); });
    m_server.ScriptReply("CopyFileAtIndexTo", [](ParameterEncoder&) {});
    const std::string text = BuiltinsTest::WriteToText([&](StorageLibrary::ArchiveWriter& ar) {
        EXPECT_TRUE(files.WriteSelf(ar));
    });
    EXPECT_NE(text.find("<FileCount>0</FileCount>"), std::string::npos);
    m_server.ScriptReply("NumberOfFile", nullptr);
    m_server.ScriptReply("CopyFileAtIndexTo", nullptr);

    // A file that claims more names than it holds gives the ones it holds.
    std::string edited = text;
    edited.replace(edited.find("<FileCount>0</FileCount>"), 24,
                   "<FileCount>4294967295</FileCount><n0>x.png</n0><n1>y.png</n1><n3>z.png</n3>");
    UiImageFileProvider loaded;
    EXPECT_TRUE(BuiltinsTest::ReadFromText(edited, [&](StorageLibrary::ArchiveReader& ar) { return loaded.ReadSelf(ar); }));
    EXPECT_EQ(m_server.Services().back().files, (std::vector<std::string>{"x.png", "y.png"}));

    // A huge image for the provider: the 2 x 2 image comes back untouched.
    UiImageProvider provider;
    m_server.ScriptReply("CopyImageOnDisplayTo", [](ParameterEncoder& out) {
        StorageLibrary::ArchiveWriter& writer = out.Writer();
        writer.BeginSection("Arg0");
        writer.BeginSection("ZelImage");
        writer.Write("TypeName", "Zel.RgbColorImage");
        writer.Write("Width", 30000);
        writer.Write("Height", 30000);
        writer.Write("ChannelPerPixel", 3);
        writer.Write("PixelType", 0);
        writer.EndSection();
        writer.EndSection();
    });
    std::unique_ptr<Zel::Image> image(provider.Produce());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 2u);
    EXPECT_EQ(image->Height(), 2u);

    // A file without its window rectangle is refused after the base's part.
    UiCropImage crop;
    const std::string bare = BuiltinsTest::WriteToText([&](StorageLibrary::ArchiveWriter& ar) {
        EXPECT_TRUE(crop.Zel::OutOfPlaceProcessor::WriteSelf(ar));
    });
    UiCropImage reloaded;
    EXPECT_FALSE(BuiltinsTest::ReadFromText(bare, [&](StorageLibrary::ArchiveReader& ar) { return reloaded.ReadSelf(ar); }));
    EXPECT_TRUE(m_capture.Contains("ErrorReport -> "));
}
