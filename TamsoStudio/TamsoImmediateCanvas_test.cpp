// zel-test-labels: threads
#include "TamsoImmediateCanvas.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Eventually.h"
#include "RecordingCanvas.h"
#include "TamsoFontMetrics.h"

namespace {

using Rect = Adt::Rectangle<int>;

// Pixel blocks composited onto a raster of its own, plus their places.
class RasterRecorder : public TamsoRasterSink {
public:
    void DrawRaster(const unsigned char* rgb, int width, int height, int x, int y) override {
        blocks.push_back({x, y, width, height, std::vector<unsigned char>(rgb, rgb + std::size_t(width) * height * 3)});
    }
    struct Block {
        int x, y, width, height;
        std::vector<unsigned char> pixels;
    };
    std::vector<Block> blocks;
};

// A 2 x 2 picture: top row blue, white; bottom row red, green.
struct Picture {
    Picture() {
        bitmap.Allocate(2, 2);
        image.Attach(&bitmap);
        image.SetPixel(0, 0, 0xff0000);  // blue (packed r | g << 8 | b << 16)
        image.SetPixel(1, 0, 0xffffff);
        image.SetPixel(0, 1, 0x0000ff);  // red
        image.SetPixel(1, 1, 0x00ff00);  // green
    }
    Graphics2D::Bitmap bitmap;
    Graphics2D::Image image;
};

}  // namespace

TEST(TamsoImmediateCanvas, RecordsInPipelineCoordinatesAndReplaysInOrder) {
    TamsoImmediateCanvas canvas;
    Picture picture;
    ASSERT_TRUE(canvas.BeginDraw(false));
    canvas.SetDrawColor(Graphics2D::Color(1, 2, 3), 2);
    canvas.SetFillColor(Graphics2D::Color(9, 9, 9));
    canvas.DrawLine(Adt::Point<int>(0, 0), Adt::Point<int>(5, 5));
    canvas.DrawImage(Rect(10, 10, 14, 14), picture.image, true);
    canvas.SetFont("Courier", 12, 12, Graphics2D::Color(255, 0, 0));
    canvas.DrawTextString(Adt::Point<int>(20, 30), "hi");
    canvas.EndDraw();

    ZelTest::RecordingCanvas target;
    RasterRecorder rasters;
    canvas.Composite(target, rasters);
    const std::string log = target.Log();
    EXPECT_NE(log.find("SetDrawColor 1 2 3 2\nSetFillColor 9 9 9\nDrawLine 0 0 5 5\n"), std::string::npos) << log;
    // Text keeps its font height and is always black Arial.
    EXPECT_NE(log.find("SetFont 12 12 0 0 0 Arial\nDrawTextString 20 30 hi\n"), std::string::npos) << log;
    EXPECT_LT(log.find("DrawLine"), log.find("DrawTextString"));

    // The picture is stored scaled to its place, top row first.
    ASSERT_EQ(rasters.blocks.size(), 1u);
    const RasterRecorder::Block& block = rasters.blocks[0];
    EXPECT_EQ(block.x, 10);
    EXPECT_EQ(block.y, 10);
    EXPECT_EQ(block.width, 4);
    EXPECT_EQ(block.height, 4);
    auto pixel = [&](int x, int y) {
        const unsigned char* p = &block.pixels[(std::size_t(y) * 4 + x) * 3];
        return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    EXPECT_EQ(pixel(0, 0), 0x0000ff);  // blue at the top left
    EXPECT_EQ(pixel(3, 0), 0xffffff);
    EXPECT_EQ(pixel(0, 3), 0xff0000);
    EXPECT_EQ(pixel(3, 3), 0x00ff00);
}

TEST(TamsoImmediateCanvas, OpaqueItemsDropWhatTheyCoverSoRepaintingStaysSmall) {
    TamsoImmediateCanvas canvas;
    Picture picture;
    for (int frame = 0; frame < 500; ++frame) {
        Graphics2D::CanvasUser user(&canvas);
        canvas.SetFillColor(Graphics2D::Color(255, 255, 255));
        canvas.DrawSolidRectangle(Rect(10, 10, 90, 60));
        canvas.DrawTextString(Adt::Point<int>(20, 20), "counter");
        canvas.DrawImage(Rect(12, 12, 88, 58), picture.image, true);
    }
    EXPECT_LE(canvas.NumberOfItems(), 3u);
    // A huge stretch is clipped to one bounded block.
    canvas.DrawImage(Rect(0, 0, 1 << 20, 1 << 20), picture.image, true);
    ZelTest::RecordingCanvas target;
    RasterRecorder rasters;
    canvas.Composite(target, rasters);
    ASSERT_FALSE(rasters.blocks.empty());
    EXPECT_EQ(rasters.blocks.back().width, TamsoImmediateCanvas::kMaxBlockSide);
    canvas.Clear();
    EXPECT_EQ(canvas.NumberOfItems(), 0u);
}

TEST(TamsoImmediateCanvas, OneRefreshRequestUntilTheDirtyAreaIsTaken) {
    TamsoImmediateCanvas canvas;
    int requests = 0;
    canvas.SetRefreshRequest([&] { ++requests; });
    {
        Graphics2D::CanvasUser user(&canvas);  // nothing drawn: no request
    }
    EXPECT_EQ(requests, 0);
    for (int i = 0; i < 3; ++i) {
        Graphics2D::CanvasUser user(&canvas);
        canvas.SetDrawColor(Graphics2D::Color(0, 0, 0), 1);
        canvas.DrawFrameRectangle(Rect(10 * i, 5, 10 * i + 8, 25));
    }
    EXPECT_EQ(requests, 1);
    const Rect dirty = canvas.TakeDirtyRectangle();
    // The union of the three frames, with a margin for the pen.
    EXPECT_LE(dirty.TopLeft().x, 0);
    EXPECT_LE(dirty.TopLeft().y, 5);
    EXPECT_GE(dirty.BottomRight().x, 28);
    EXPECT_GE(dirty.BottomRight().y, 25);
    EXPECT_LE(dirty.BottomRight().x, 31);
    EXPECT_EQ(canvas.TakeDirtyRectangle().Width(), 0);
    {
        Graphics2D::CanvasUser user(&canvas);
        canvas.DrawPixel(Adt::Point<int>(1, 1));
    }
    EXPECT_EQ(requests, 2);
    canvas.SetRefreshRequest(nullptr);
    canvas.TakeDirtyRectangle();
    {
        Graphics2D::CanvasUser user(&canvas);
        canvas.DrawPixel(Adt::Point<int>(1, 1));
    }
    EXPECT_EQ(requests, 2);
}

TEST(TamsoImmediateCanvas, BracketsNestOnOneThreadAndBlockOthers) {
    TamsoImmediateCanvas canvas;
    ASSERT_TRUE(canvas.BeginDraw(false));
    ASSERT_TRUE(canvas.BeginDraw(false));  // a box drawn inside an open bracket
    canvas.DrawSolidRectangle(Rect(0, 0, 10, 10));
    canvas.EndDraw();

    std::atomic<bool> entered{false};
    std::thread other([&] {
        canvas.BeginDraw(false);
        entered = true;
        canvas.EndDraw();
    });
    // Still held by the outer bracket.
    EXPECT_FALSE(ZelTest::Eventually([&] { return entered.load(); }, 50));
    canvas.EndDraw();
    EXPECT_TRUE(ZelTest::Eventually([&] { return entered.load(); }));
    other.join();
    canvas.EndDraw();  // unbalanced: ignored
}

TEST(TamsoImmediateCanvas, TextSizeReadsTheInstalledTable) {
    TamsoFontMetrics metrics;
    float advances[TamsoFontMetrics::kGlyphs];
    for (float& a : advances) a = 6.5f;
    metrics.SetTable(10, advances, 13);
    TamsoFontMetrics::Install(&metrics);
    TamsoImmediateCanvas canvas;
    canvas.SetFont("nn", 10, 10, Graphics2D::Color());
    EXPECT_EQ(canvas.TextSize("abcd").Width(), 26);
    EXPECT_EQ(canvas.TextSize("").Width(), 0);
    EXPECT_EQ(canvas.TextSize("").Height(), 10);
    TamsoFontMetrics::Install(nullptr);
}

TEST(TamsoImmediateCanvas, EightPaintingThreadsAgainstACompositingZoomingOne) {
    TamsoImmediateCanvas canvas;
    std::atomic<int> requests{0};
    canvas.SetRefreshRequest([&] { ++requests; });
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::vector<std::thread> painters;
    for (int t = 0; t < 8; ++t) {
        painters.emplace_back([&, t] {
            Picture picture;
            const int left = 100 * t;
            while (!stop) {
                Graphics2D::CanvasUser user(&canvas);
                canvas.SetFillColor(Graphics2D::Color(255, 255, 255));
                canvas.DrawSolidRectangle(Rect(left, 0, left + 90, 60));
                canvas.DrawImage(Rect(left + 2, 2, left + 88, 58), picture.image, true);
                const Adt::Size<int> extent = canvas.TextSize("frame");
                canvas.DrawTextString(Adt::Point<int>(left + 45 - extent.Width() / 2, 30), "frame");
                ++frames;
            }
        });
    }
    // The main thread: take the dirty part and composite, as the paint
    // handler does at whatever scale; now and then the view is cleared.
    std::size_t blocks = 0;
    // Bounded by time, not rounds: on a busy machine the painters may not
    // have run at all during many quick rounds.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int round = 0; round < 200 || frames < 400 || blocks == 0; ++round) {
        canvas.TakeDirtyRectangle();
        if (round % 50 == 49) canvas.Clear();
        ZelTest::RecordingCanvas target;
        RasterRecorder rasters;
        canvas.Composite(target, rasters);
        blocks += rasters.blocks.size();
        if (std::chrono::steady_clock::now() > give_up) break;
    }
    stop = true;
    for (std::thread& painter : painters) painter.join();
    EXPECT_GT(blocks, 0u);
    EXPECT_GT(requests.load(), 0);
    // One picture, one background and one text per box at most.
    EXPECT_LE(canvas.NumberOfItems(), 8u * 3u);
}
