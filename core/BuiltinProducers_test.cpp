/*
 * Tests the built-in image producers: the calibration producer's pixel pattern, frame counter and
 * overlay drawings; each stored picture's table header, size, pixel bytes and overlay label; the
 * port names of TestImageProducer's four outputs; and that produced bytes do not depend on what
 * their memory held before. The helpers read little-endian table words and count overlay marks in
 * a rectangle. A third helper takes ownership of each produced image, so every test frees what
 * Produce returns.
 */
#include "BuiltinProducers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "testsupport/OverwritePoison.h"

using namespace Zel;

namespace {

// Builds a value from four bytes, least significant first. The last byte is widened to uint32_t
// before the shift by 24, so a byte of 128 or more does not shift into the sign bit of int.
std::uint32_t Le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }

// Count of marks in the overlay's rectangle [x0, x1) x [y0, y1).
int Marks(Image& image, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += image.Overlay().GetPixel(x, y) ? 1 : 0;
    return n;
}

// Produce returns a raw pointer the caller must delete. Wrapping it at once also frees the images
// a test throws away, as in the loop that advances the frame counter.
std::unique_ptr<Image> Produce(ImageProducer& p) { return std::unique_ptr<Image>(p.Produce()); }

}  // namespace

// The expectations pin blue to (x + y) mod 256: 200 + 100 = 300 gives 44, and 255 + 255 = 510
// gives 254.
TEST(CalibrateImage, PixelsAreXYAndTheirSum) {
    CalibrateImageProducer p;
    auto image = Produce(p);
    ASSERT_EQ(typeid(*image), typeid(RgbColorImage));
    ASSERT_EQ(image->Width(), 256u);
    ASSERT_EQ(image->Height(), 256u);
    int r, g, b;
    image->PixelAt(200, 100).Get(&r, &g, &b);
    EXPECT_EQ(r, 200);
    EXPECT_EQ(g, 100);
    EXPECT_EQ(b, 44);
    image->PixelAt(255, 255).Get(&r, &g, &b);
    EXPECT_EQ(b, 254);
}

TEST(CalibrateImage, OverlayCarriesTheFrameNumberAndTheFigures) {
    CalibrateImageProducer p;
    auto first = Produce(p);
    // Nine more calls make ten, and the next one makes eleven. The first image shows 0 and the
    // eleventh shows 10, so each image shows the count of Produce calls made before it.
    for (int i = 1; i < 10; ++i) Produce(p);
    auto eleventh = Produce(p);
    EXPECT_EQ(p.FrameCounter(), 11u);

    // ">0<" starts at x 120: ">" is the solid block, "0" opens with 01110.
    EXPECT_EQ(Marks(*first, 120, 80, 125, 87), 35);
    // The column just left of the text is clear, so the solid block starts exactly at x 120.
    EXPECT_EQ(Marks(*first, 119, 80, 120, 87), 0);
    // Characters step six columns, five of glyph and one gap. The "0" cell starts at 126, so its
    // top row 01110 leaves 126 clear and marks 127, and "<" starts at 126 + 6 = 132.
    EXPECT_EQ(first->Overlay().GetPixel(126, 80), 0);
    EXPECT_EQ(first->Overlay().GetPixel(127, 80), 1);
    EXPECT_EQ(Marks(*first, 132, 80, 137, 87), 35);  // "<"
    // ">10<" starts at x 118: "1" opens with 01100 at x 124.
    EXPECT_EQ(Marks(*eleventh, 118, 80, 123, 87), 35);
    EXPECT_EQ(eleventh->Overlay().GetPixel(124, 80), 0);
    EXPECT_EQ(eleventh->Overlay().GetPixel(125, 80), 1);
    // "<" is the fourth cell: 118 + 3 x 6 = 136.
    EXPECT_EQ(Marks(*eleventh, 136, 80, 141, 87), 35);

    // The rest of the test samples the figures on the first frame: points on the text, ellipse,
    // rectangle and cross-hair, and two points that must stay clear.
    Image& image = *first;
    EXPECT_EQ(image.Overlay().GetPixel(101, 100), 1);  // "H" of HelloWorld: 10001
    EXPECT_EQ(image.Overlay().GetPixel(102, 100), 0);
    EXPECT_EQ(image.Overlay().GetPixel(105, 100), 1);
    EXPECT_EQ(image.Overlay().GetPixel(0, 127), 1);    // ellipse, left and right
    EXPECT_EQ(image.Overlay().GetPixel(254, 127), 1);
    EXPECT_EQ(image.Overlay().GetPixel(127, 0), 1);    // ellipse, top
    EXPECT_EQ(image.Overlay().GetPixel(10, 50), 1);    // rectangle
    EXPECT_EQ(image.Overlay().GetPixel(245, 200), 1);
    EXPECT_EQ(image.Overlay().GetPixel(128, 121), 1);  // cross-hair
    EXPECT_EQ(image.Overlay().GetPixel(121, 128), 1);
    EXPECT_EQ(image.Overlay().GetPixel(50, 50), 0);
    EXPECT_EQ(image.Overlay().GetPixel(200, 30), 0);
}

TEST(StoredPictures, SizesLabelsAndTables) {
    struct Case {
        std::unique_ptr<ImageProducer> p;
        const char* name;
        StoredPicture picture;
        unsigned w, h;
        const char* label;
    } cases[] = {
        {std::make_unique<BaboonImageProducer>(), "BaboonImage", StoredPicture::eBaboon, 128, 128, "Baboon"},
        {std::make_unique<PortraitImageProducer>(), "PortraitImage", StoredPicture::ePortrait, 128, 111, "Portrait"},
        {std::make_unique<KiteImageProducer>(), "KiteImage", StoredPicture::eKite, 128, 137, "Kite"},
        {std::make_unique<ClownImageProducer>(), "ClownImage", StoredPicture::eClown, 128, 80, "clown"},
        {std::make_unique<TV0TestImageProducer>(), "TV0TestImage", StoredPicture::eTV0, 800, 603, nullptr},
        {std::make_unique<TV1TestImageProducer>(), "TV1TestImage", StoredPicture::eTV1, 320, 240, nullptr},
        {std::make_unique<TV2TestImageProducer>(), "TV2TestImage", StoredPicture::eTV2, 500, 376, nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.p->Name(), c.name);
        EXPECT_EQ(c.p->OutputPortNumber(0)->Name(), "RGB>");
        // Each table opens with three little-endian 32-bit words: width, height and 3. The pixel
        // data follows from offset 12, three bytes per pixel.
        const std::uint8_t* table = StoredPictureTable(c.picture);
        EXPECT_EQ(Le32(table), c.w);
        EXPECT_EQ(Le32(table + 4), c.h);
        EXPECT_EQ(Le32(table + 8), 3u);

        auto image = Produce(*c.p);
        ASSERT_EQ(typeid(*image), typeid(RgbColorImage));
        ASSERT_EQ(image->Width(), c.w);
        ASSERT_EQ(image->Height(), c.h);
        // Produced pixels must equal the table data byte for byte; for the baboon that is 128 x
        // 128 x 3 = 49152 bytes.
        EXPECT_EQ(std::memcmp(image->PixelContainer().Bytes(), table + 12, std::size_t(c.w) * c.h * 3), 0);
        // A picture, not a flat field.
        std::set<int> colours;
        // Samples every seventh pixel and packs its three bytes into one int. More than five
        // distinct values rules out a table of one flat colour.
        for (unsigned i = 0; i < c.w * c.h; i += 7) {
            const std::uint8_t* px = table + 12 + 3 * i;
            colours.insert(px[0] << 16 | px[1] << 8 | px[2]);
        }
        EXPECT_GT(colours.size(), 5u);

        // The overlay is clear but for the label.
        RgbColorImage expected;
        expected.Allocate(c.w, c.h);
        // The expected overlay comes from drawing the same label at 0,0 on a fresh image of the
        // same size. The TV pictures have no label and must come out with an all-clear overlay.
        if (c.label) expected.Overlay().DrawText(0, 0, c.label);
        EXPECT_EQ(std::memcmp(image->Overlay().Data(), expected.Overlay().Data(), std::size_t(c.w) * c.h), 0);
        if (c.label) {
            // Requiring at least 20 marks in the label area means the label really is drawn, not
            // only equal to an equally empty expectation.
            EXPECT_GT(Marks(*image, 0, 0, 60, 7), 20);
        }

        // The second call must return a distinct object, and its pixels must still match the table
        // after the first image is freed.
        auto second = Produce(*c.p);
        EXPECT_NE(second.get(), image.get());
        image.reset();  // deleting one leaves the next alone
        EXPECT_EQ(std::memcmp(second->PixelContainer().Bytes(), table + 12, std::size_t(c.w) * c.h * 3), 0);
    }
}

// Ports are checked by index, so their order is part of what is tested.
TEST(TestImageProducer, HasFourNamedOutputs) {
    TestImageProducer p;
    EXPECT_EQ(p.Name(), "TestImageProducer");
    ASSERT_EQ(p.NumberOfInput(), 0u);
    ASSERT_EQ(p.NumberOfOutput(), 4u);
    EXPECT_EQ(p.OutputPortNumber(0)->Name(), "Calibrate-RGB");
    EXPECT_EQ(p.OutputPortNumber(1)->Name(), "Kite-RGB");
    EXPECT_EQ(p.OutputPortNumber(2)->Name(), "Baboon-RGB");
    EXPECT_EQ(p.OutputPortNumber(3)->Name(), "Clown-RGB");
}

TEST(StoredPictures, PicturesDoNotDependOnWhatTheirStorageHeldBefore) {
    // The lambda creates new producers on every run, so each run starts from a fresh frame
    // counter. It returns, as byte strings, one calibration image and one baboon image.
    ZelTest::ExpectNoStaleBytes([] {
        std::vector<std::string> results;
        CalibrateImageProducer calibrate;
        BaboonImageProducer baboon;
        for (ImageProducer* p : {static_cast<ImageProducer*>(&calibrate), static_cast<ImageProducer*>(&baboon)})
            results.push_back(ZelTest::BytesOf(Produce(*p).get()));
        return results;
    });
}
