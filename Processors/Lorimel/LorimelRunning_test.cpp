// zel-test-labels: threads
// The five morphology processors through the roster and under the executor.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BinaryPictures.h"
#include "BuiltinsTestKit.h"
#include "Image.h"
#include "Morphology.h"
#include "PluginTestKit.h"
#include "Port.h"

namespace {

using BuiltinsTest::ImagePtr;
using BuiltinsTest::Running;

// Released to a raw pointer because Push takes one; every use in this file hands it straight to
// Push.
Zel::Image* Drawn(const std::vector<std::string>& rows) { return BinaryPictures::Drawn(rows).release(); }

using BinaryPictures::Rows;

// The 3x3 full mask, pushed on input 1 in both processor tests.
const std::vector<std::string> kSquare3 = {"###", "###", "###"};

TEST(Lorimel, RegistersItsFiveProcessorsInOrder) {
    PluginTest::ExpectPrototypes("Lorimel", {{"BinaryDilation", 2, 1, false, true},
                                             {"BinaryErosion", 2, 1, false, true},
                                             {"BinaryOpening", 2, 1, false, true},
                                             {"BinaryClosing", 2, 1, false, true},
                                             {"BinaryOutline", 2, 1, false, true}});
    // All five share the same ports: inputs Image and Mask, and a single output ">".
    std::vector<PluginTest::PortFacts> ports;
    for (const char* name : {"BinaryDilation", "BinaryErosion", "BinaryOpening", "BinaryClosing", "BinaryOutline"})
        ports.push_back({name, {"Image", "Mask"}, {">"}});
    PluginTest::ExpectPortNames("Lorimel", ports);
}

// The first two cases show the frame: erosion of a full 5x5 keeps only the 3x3 centre, because the
// border row and column are never computed and come out 0. In the outline case, erosion keeps the
// 2x2 core at (1..2, 1..2) of the 4x4 square, and the output is the square with that core removed.
TEST(Lorimel, EachProcessorAppliesItsOperation) {
    struct Case {
        std::unique_ptr<Zel::Processor> processor;
        std::vector<std::string> in, out;
    };
    Case cases[5];
    cases[0] = {std::make_unique<MorphologyProcessor::BinaryDilation>(),
                {".....", ".....", "..#..", ".....", "....."},
                {".....", ".###.", ".###.", ".###.", "....."}};
    cases[1] = {std::make_unique<MorphologyProcessor::BinaryErosion>(),
                {"#####", "#####", "#####", "#####", "#####"},
                {".....", ".###.", ".###.", ".###.", "....."}};
    // Isolated pixels go; the block stays.
    cases[2] = {std::make_unique<MorphologyProcessor::BinaryOpening>(),
                {"........", ".#......", "....###.", "....###.", "#...###.", "........"},
                {"........", "........", "....###.", "....###.", "....###.", "........"}};
    // One-pixel holes fill.
    cases[3] = {std::make_unique<MorphologyProcessor::BinaryClosing>(),
                {"#######", "#######", "###.###", "#######", "#.#####", "#######", "#######"},
                {".......", ".......", "..###..", "..###..", "..###..", ".......", "......."}};
    // A square touching the border: the eroded pixels and its frame pixels.
    cases[4] = {std::make_unique<MorphologyProcessor::BinaryOutline>(),
                {"####.", "####.", "####.", "####.", "....."},
                {"####.", "#..#.", "#..#.", "####.", "....."}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.processor->Name());
        Running run(*c.processor);
        ASSERT_TRUE(run.Push(0, Drawn(c.in)));
        ASSERT_TRUE(run.Push(1, Drawn(kSquare3)));
        ImagePtr out = run.Pop(0);
        // The result must be exactly a BinaryImage, not a subclass or another image class.
        ASSERT_TRUE(out && typeid(*out) == typeid(Zel::BinaryImage));
        EXPECT_EQ(Rows(*out), c.out);
    }
}

// An operator that was never given a prototype.
class Unset : public MorphologyProcessor::Operator {
public:
    // Returns no image and never sets a prototype, so the processor reports "Prototype Image is
    // not Setted" instead of computing.
    Zel::Image* ProcessImage(Zel::Image*, Zel::Image*) override { return nullptr; }
};

// On a class mismatch, the pushed image itself comes back, not a copy, with the reason written in
// two text lines at y 0 and y 10. When both inputs are grey, the mask message is the one expected.
TEST(Lorimel, ImagesOfAnotherClassPassWithTheReasonOnTheirOverlay) {
    MorphologyProcessor::BinaryErosion erosion;
    Unset unset;
    struct Case {
        Zel::Processor* processor;
        bool grayImage, grayMask;
        const char* first;
        const char* second;
    } cases[] = {
        {&erosion, true, false, "InputImage and PrototypeImage", "is not the same type"},
        {&erosion, false, true, "MaskImage and PrototypeImage", "is not the same type"},
        {&erosion, true, true, "MaskImage and PrototypeImage", "is not the same type"},
        {&unset, false, false, "Prototype Image", "is not Setted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        Running run(*c.processor);
        Zel::Image* image = c.grayImage ? static_cast<Zel::Image*>(BuiltinsTest::MakeGray(120, 20, 3))
                                        : BuiltinsTest::MakeImage<Zel::BinaryImage>(120, 20);
        Zel::Image* mask = c.grayMask ? static_cast<Zel::Image*>(BuiltinsTest::MakeGray(3, 3))
                                      : BuiltinsTest::MakeImage<Zel::BinaryImage>(3, 3);
        ASSERT_TRUE(run.Push(0, image));
        ASSERT_TRUE(run.Push(1, mask));
        ImagePtr out = run.Pop(0);
        ASSERT_EQ(out.get(), image);
        Zel::OverlayOfAnImage expected;
        expected.Create(120, 20);
        expected.DrawText(0, 0, c.first);
        expected.DrawText(0, 10, c.second);
        // 2400 is 120 times 20, one overlay byte per pixel.
        EXPECT_EQ(std::vector<unsigned char>(out->Overlay().Data(), out->Overlay().Data() + 2400),
                  std::vector<unsigned char>(expected.Data(), expected.Data() + 2400));
        // The grey image was made with value 3, and its pixels must come back untouched; only the
        // overlay is written.
        if (c.grayImage) {
            EXPECT_EQ(out->PixelContainer().Bytes()[0], 3);  // untouched
        }
    }
}

// The original is destroyed before the clone runs, so the clone must work from its own prototype.
// On a 3x3 image with a 3x3 mask, only the centre is computed, which gives ".#." surrounded by 0.
TEST(Lorimel, ClonesUseTheirOwnPrototype) {
    std::unique_ptr<Zel::Processor> clone;
    {
        MorphologyProcessor::BinaryDilation original;
        clone.reset(original.New());
    }
    Running run(*clone);
    ASSERT_TRUE(run.Push(0, Drawn({"...", ".#.", "..."})));
    ASSERT_TRUE(run.Push(1, Drawn(kSquare3)));
    ImagePtr out = run.Pop(0);
    ASSERT_TRUE(out && typeid(*out) == typeid(Zel::BinaryImage));
    EXPECT_EQ(Rows(*out), (std::vector<std::string>{"...", ".#.", "..."}));
}

}  // namespace
