// Dunmere without a toolkit: the bundle, the window form that keeps every
// setting, captions and the shared counter, frames, files, the slider.
#include <gtest/gtest.h>

#include "BuiltinsTestKit.h"
#include "DisplayProcessors.h"
#include "PluginTestKit.h"
#include "Windows.h"

using namespace UserInterfaceProcessor;
using BuiltinsTest::MakeImage;

namespace {

StateImageWindow& StateOf(ImageWindow* window) { return dynamic_cast<StateImageWindow&>(*window); }
StateSliderWindow& StateOf(SliderWindow* window) { return dynamic_cast<StateSliderWindow&>(*window); }

// The newest frame waiting in a window's slot, top row first, as the window
// shows it.
std::vector<unsigned char> TakeFrame(ImageWindow* window, int& w, int& h) {
    Frame frame;
    EXPECT_TRUE(window->Slot().Take(frame));
    if (!frame) return {};
    w = static_cast<int>(frame->Width());
    h = static_cast<int>(frame->Height());
    std::vector<unsigned char> rows(frame->ByteSize());
    TopDownRgb(*frame, rows.data());
    return rows;
}

}  // namespace

TEST(Dunmere, RegistersPrototypesWithoutWindows) {
    PluginTest::ExpectPrototypes("Dunmere", {{"UiDisplayThru", 1, 1, false, true},
                                             {"UiDisplayTerminal", 1, 0, false, true},
                                             {"UiSliderControl", 0, 1, false, true}});
    Zel::FactoryOfProcessor& factory = PluginTest::OpenedLibrary("Dunmere")->Factory();
    EXPECT_EQ(factory.ProtoTypeVectorAtIndex(2)->OutputPortNumber(0)->Name(), "integer");
    // Prototypes of this test's own classes: no window, nothing shown.
    CocoaDisplayThru prototype(true);
    EXPECT_EQ(prototype.Window(), nullptr);
    std::unique_ptr<Zel::Image> image(BuiltinsTest::MakeGray(4, 4));
    prototype.ProcessImage(image.get());
    CocoaSliderControl slider(true);
    EXPECT_EQ(slider.Window(), nullptr);
    // A clone from the bundle gets a window of the form without a toolkit.
    std::unique_ptr<Zel::Processor> clone(factory.MakeNewCopyOf("UiDisplayThru"));
    ASSERT_NE(clone, nullptr);
}

TEST(Dunmere, OneCounterNumbersEveryWindowInCreationOrder) {
    const int first = g_iCounter.load();
    CocoaDisplayThru thru;
    CocoaDisplayTerminal terminal;
    CocoaSliderControl slider;
    EXPECT_EQ(StateOf(thru.Window()).Title(), "UiDisplayThru::" + std::to_string(first));
    EXPECT_EQ(StateOf(terminal.Window()).Title(), "UiDisplayTerminal::" + std::to_string(first + 1));
    EXPECT_EQ(StateOf(slider.Window()).Title(), "UiSliderControl::" + std::to_string(first + 2));
    EXPECT_EQ(thru.VisualRepresentation().Caption(), "UiDisplayThru::" + std::to_string(first));
    EXPECT_EQ(slider.VisualRepresentation().Caption(), "UiSliderControl::" + std::to_string(first + 2));
    std::unique_ptr<Zel::Processor> clone(thru.New());
    EXPECT_EQ(StateOf(static_cast<CocoaDisplayThru&>(*clone).Window()).Title(),
              "UiDisplayThru::" + std::to_string(first + 3));
}

// Frames reach the window top-down, as each kind draws itself.
TEST(Dunmere, FramesAreTheImagesDrawingTopDown) {
    CocoaDisplayTerminal terminal;
    ImageWindow* window = terminal.Window();
    {
        SCOPED_TRACE("gray");
        Zel::GrayScaleImage* gray = BuiltinsTest::MakeGray(3, 2, 10, 20);  // 10 30 50 / 70 90 110
        terminal.Consume(gray);
        int w = 0, h = 0;
        std::vector<unsigned char> frame = TakeFrame(window, w, h);
        ASSERT_EQ(w, 3);
        ASSERT_EQ(h, 2);
        const unsigned char expected[] = {245, 225, 205, 185, 165, 145};
        for (int i = 0; i < 6; ++i)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(frame[i * 3 + c], expected[i]) << i;
    }
    {
        SCOPED_TRACE("rgb");
        auto* rgb = MakeImage<Zel::RgbColorImage>(2, 2);
        for (int i = 0; i < 12; ++i) rgb->PixelContainer().Bytes()[i] = static_cast<unsigned char>(i * 10);
        terminal.Consume(rgb);
        int w = 0, h = 0;
        std::vector<unsigned char> frame = TakeFrame(window, w, h);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(frame[i], i * 10);
    }
    {
        SCOPED_TRACE("real");
        auto* real = MakeImage<Zel::RealImage>(2, 1);
        real->PixelContainer().Reals()[0] = -1.0f;
        real->PixelContainer().Reals()[1] = 3.0f;
        // Reals show green, scaled between their own smallest and largest.
        Graphics2D::Bitmap bitmap;
        ASSERT_TRUE(Zel::DrawIntoBitmap(*real, bitmap));
        terminal.Consume(real);
        int w = 0, h = 0;
        std::vector<unsigned char> frame = TakeFrame(window, w, h);
        EXPECT_EQ(std::vector<unsigned char>(bitmap.Data(), bitmap.Data() + 6), frame);
        EXPECT_NE(frame[1], frame[4]);
    }
}

TEST(Dunmere, OnlyTheNewestFrameWaitsAndTheWindowIsToldOnce) {
    CocoaDisplayThru thru;
    StateImageWindow& window = StateOf(thru.Window());
    const int before = window.Notices();
    std::unique_ptr<Zel::Image> a(BuiltinsTest::MakeGray(2, 2, 1, 0)), b(BuiltinsTest::MakeGray(5, 1, 7, 0));
    thru.ProcessImage(a.get());
    thru.ProcessImage(b.get());
    EXPECT_EQ(window.Notices(), before + 1);
    int w = 0, h = 0;
    std::vector<unsigned char> frame = TakeFrame(&window, w, h);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(frame[0], 255 - 7);
    Frame taken;
    EXPECT_FALSE(window.Slot().Take(taken));
    thru.ProcessImage(a.get());
    EXPECT_EQ(window.Notices(), before + 2);  // told again once taken
    window.Slot().Detach();
    thru.ProcessImage(b.get());
    EXPECT_FALSE(window.Slot().Take(taken));
}

TEST(Dunmere, DisplaysSaveTheirWindowBeforeTheBase) {
    CocoaDisplayThru thru;
    StateOf(thru.Window()).SetFrame(WindowFrame{11, 22, 333, 444});
    thru.Window()->SetKeepAspectRatio(true);
    CocoaDisplayThru loaded;
    const std::string text = BuiltinsTest::RoundTrip(thru, loaded);
    const size_t keys[] = {text.find("<Loc_x>11</Loc_x>"), text.find("<Loc_y>22</Loc_y>"),
                           text.find("<Width>333</Width>"), text.find("<Height>444</Height>"),
                           text.find("<KeepAspectRatio>1</KeepAspectRatio>"), text.find("<Processor>")};
    for (size_t i = 0; i + 1 < std::size(keys); ++i) {
        ASSERT_NE(keys[i], std::string::npos) << i << "\n" << text;
        EXPECT_LT(keys[i], keys[i + 1]) << i;
    }
    const WindowFrame frame = loaded.Window()->Frame();
    EXPECT_EQ(frame.x, 11);
    EXPECT_EQ(frame.height, 444);
    EXPECT_TRUE(loaded.Window()->IsKeepingAspectRatio());

    // A saved size of 0 or less leaves the window's own.
    CocoaDisplayTerminal terminal;
    ASSERT_TRUE(BuiltinsTest::ReadFromText(
        BuiltinsTest::WriteToText([](StorageLibrary::ArchiveWriter& ar) {
            ar.Write("Loc_x", 5);
            ar.Write("Width", 0);
            ar.Write("Height", -3);
        }),
        [&](StorageLibrary::ArchiveReader& ar) {
            terminal.ReadSelf(ar);
            return true;
        }));
    EXPECT_EQ(terminal.Window()->Frame().width, 320);
}

TEST(Dunmere, SliderProducesItsValueAndKeepsItsRange) {
    CocoaSliderControl slider;
    StateSliderWindow& window = StateOf(slider.Window());
    EXPECT_EQ(window.MinValue(), 0);
    EXPECT_EQ(window.MaxValue(), 255);
    std::unique_ptr<Zel::Image> first(slider.Produce());
    ASSERT_NE(dynamic_cast<Zel::IntegerImage*>(first.get()), nullptr);
    EXPECT_EQ(first->Width(), 1u);
    EXPECT_EQ(first->PixelContainer().Ints()[0], 0);  // before any move
    window.Move(42);
    std::unique_ptr<Zel::Image> second(slider.Produce());
    EXPECT_EQ(second->PixelContainer().Ints()[0], 42);

    window.SetRange(300, 10);
    EXPECT_EQ(window.MinValue(), 10);
    EXPECT_EQ(window.MaxValue(), 300);

    CocoaSliderControl loaded;
    const std::string text = BuiltinsTest::RoundTrip(slider, loaded);
    EXPECT_LT(text.find("<Processor>"), text.find("<CurrentValue>42</CurrentValue>"));
    EXPECT_EQ(StateOf(loaded.Window()).MinValue(), 10);
    EXPECT_EQ(StateOf(loaded.Window()).MaxValue(), 300);
    std::unique_ptr<Zel::Image> restored(loaded.Produce());
    EXPECT_EQ(restored->PixelContainer().Ints()[0], 42);
}

TEST(Dunmere, AspectFit) {
    struct Case {
        float iw, ih, bw, bh;
        FitRect fit;
    };
    const Case cases[] = {
        {200, 100, 100, 100, {0, 25, 100, 50}},
        {100, 200, 100, 100, {25, 0, 50, 100}},
        {100, 400, 100, 100, {37.5f, 0, 25, 100}},
        {400, 100, 50, 100, {0, 43.75f, 50, 12.5f}},
        {100, 100, 200, 50, {75, 0, 50, 50}},
        {0, 0, 100, 100, {50, 0, 0, 100}},
        {10, 10, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.iw) + "x" + std::to_string(c.ih) + " in " + std::to_string(c.bw) + "x" +
                     std::to_string(c.bh));
        const FitRect fit = FitKeepingAspect(c.iw, c.ih, c.bw, c.bh);
        EXPECT_FLOAT_EQ(fit.x, c.fit.x);
        EXPECT_FLOAT_EQ(fit.y, c.fit.y);
        EXPECT_FLOAT_EQ(fit.w, c.fit.w);
        EXPECT_FLOAT_EQ(fit.h, c.fit.h);
    }
}
