#include "CanvasOnImage.h"

#include <gtest/gtest.h>

#include "Image.h"

namespace {

TEST(CanvasOnImage, PaintsRgbPixelsAndLines) {
    Zel::RgbColorImage image;
    image.Allocate(6, 3);
    Zel::CanvasOnImage canvas(&image);
    EXPECT_TRUE(canvas.BeginDraw(false));
    EXPECT_EQ(canvas.DrawColor(), Graphics2D::Color(0, 0, 0));
    canvas.SetDrawColor(Graphics2D::Color(255, 0, 0), 4);
    canvas.DrawLine(Adt::Point<int>(0, 0), Adt::Point<int>(4, 0));
    int r, g, b;
    for (unsigned int x = 0; x < 4; ++x) {
        image.PixelAt(x, 0).Get(&r, &g, &b);
        EXPECT_EQ(r, 255) << x;
    }
    image.PixelAt(4, 0).Get(&r, &g, &b);
    EXPECT_EQ(r, 0);  // one step short of the end

    canvas.SetDrawColor(Graphics2D::Color(1, 2, 3), 1);
    canvas.DrawPixel(Adt::Point<int>(5, 2));
    image.PixelAt(5, 2).Get(&r, &g, &b);
    EXPECT_EQ(r * 10000 + g * 100 + b, 10203);

    // outside the image: dropped, negative coordinates included
    canvas.DrawLine(Adt::Point<int>(-3, -3), Adt::Point<int>(-10, 50));
    canvas.DrawPixel(Adt::Point<int>(6, 0));
    canvas.DrawPixel(Adt::Point<int>(0, 3));
    canvas.DrawSolidRectangle(Adt::Rectangle<int>(0, 0, 5, 2));  // does nothing
    canvas.EndDraw();
    int painted = 0;
    for (unsigned int i = 0; i < image.LinearSize(); ++i) {
        image.PixelAt(i).Get(&r, &g, &b);
        painted += (r || g || b);
    }
    EXPECT_EQ(painted, 5);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(image.Overlay().Data(i), 0);
}

TEST(CanvasOnImage, GrayImageGetsTheOverlayTextInstead) {
    Zel::GrayScaleImage gray;
    gray.Allocate(200, 10);
    Zel::CanvasOnImage canvas(&gray);
    canvas.SetDrawColor(Graphics2D::Color(255, 255, 255), 1);
    canvas.DrawPixel(Adt::Point<int>(1, 1));
    for (unsigned int i = 0; i < gray.LinearSize(); ++i) {
        int v;
        gray.PixelAt(i).GetAt(0u, &v);
        ASSERT_EQ(v, 0);
    }
    Zel::OverlayOfAnImage expected;
    expected.Create(200, 10);
    expected.DrawText(0, 0, "CanvasOnImage needs RGB buffer");
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(gray.Overlay().Data(i), expected.Data(i)) << i;
    EXPECT_EQ(gray.Overlay().GetPixel(1, 0), 1);  // the top row of "C" is .###.
    EXPECT_EQ(gray.Overlay().GetPixel(0, 0), 0);
}

TEST(CanvasOnImage, NullImageIsIgnored) {
    Zel::CanvasOnImage canvas(nullptr);
    canvas.DrawPixel(Adt::Point<int>(0, 0));
    canvas.DrawLine(Adt::Point<int>(0, 0), Adt::Point<int>(3, 3));
}

}  // namespace
