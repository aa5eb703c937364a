// zel-test-labels: threads
// The routers running on their own threads: what leaves which output in which
// order, and what a stop in the middle of a cycle leaves behind.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "BuiltinsTestKit.h"
#include "Eventually.h"
#include "PluginTestKit.h"
#include "Routing.h"

namespace {

using BuiltinsTest::ImagePtr;
using BuiltinsTest::MakeGray;
using BuiltinsTest::MakeImage;
using BuiltinsTest::Running;
using namespace UtilityProcessor;

// Images are told apart by their first pixel.
Zel::Image* Numbered(unsigned k) { return MakeGray(2, 1, k); }
int NumberOf(Zel::Image* image) { return image ? image->PixelContainer().Bytes()[0] : -1; }
int NumberOf(const ImagePtr& image) { return NumberOf(image.get()); }

// The numbers of the images queued in q, oldest first; q is emptied.
std::vector<int> Drain(Zel::Queue& q) {
    std::vector<int> numbers;
    while (q.NumberOfImages() != 0) {
        ImagePtr image(q.RemoveImage());
        numbers.push_back(NumberOf(image));
    }
    return numbers;
}

class OtherGray : public Zel::GrayScaleImage {
public:
    Zel::Image* New(unsigned w, unsigned h) override {
        auto* image = new OtherGray;
        if (w && h) image->Allocate(w, h);
        return image;
    }
};

TEST(CorviskRouting, DelayPassesEveryOtherImageAndHoldsTheRestTwoCycles) {
    Delay delay;
    {
        Running run(delay);
        for (unsigned k = 1; k <= 8; ++k) ASSERT_TRUE(run.Push(0, Numbered(k)));
        std::vector<int> passed;
        for (int i = 0; i < 6; ++i) passed.push_back(NumberOf(run.Pop(0)));
        EXPECT_EQ(passed, (std::vector<int>{1, 3, 5, 2, 7, 4}));
        EXPECT_TRUE(ZelTest::Eventually([&] { return delay.HeldImages().NumberOfImages() == 2; }));
        run.Executor().Stop();
    }
    EXPECT_FALSE(delay.IsCrashed());
    EXPECT_EQ(Drain(delay.HeldImages()), (std::vector<int>{6, 8}));
}

TEST(CorviskRouting, AStopInTheDelaysSecondPopNeitherLeaksNorDeletesTwice) {
    // Stopped while the first cycle, or the third, waits for its second image
    // with the first one in its ledger; the third has already moved image 2
    // from its queue onto its output port.
    struct Case {
        unsigned fed;
        std::vector<int> queued;
    };
    for (const Case& c : {Case{1, {}}, Case{5, {4}}}) {
        const unsigned fed = c.fed;
        SCOPED_TRACE(fed);
        auto delay = std::make_unique<Delay>();
        {
            Running run(*delay);
            for (unsigned k = 1; k <= fed; ++k) ASSERT_TRUE(run.Push(0, Numbered(k)));
            for (unsigned k = 1; k <= fed / 2; ++k) EXPECT_NE(run.Pop(0), nullptr);
            // The last image has left the link; with five, image 2 has left
            // the queue too, which the cycle does right before its second pop.
            Zel::Link* in = delay->InputPortNumber(0)->AttachedLink();
            EXPECT_TRUE(ZelTest::Eventually([&] {
                return in->NumberOfImages() == 0 && delay->HeldImages().NumberOfImages() == c.queued.size();
            }));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // into the wait
            run.Executor().Stop();
        }
        EXPECT_FALSE(delay->IsCrashed());
        EXPECT_EQ(delay->NumberOfHeldImages(), 0u);
        EXPECT_EQ(Drain(delay->HeldImages()), c.queued);
        delay.reset();  // with its ports and what they hold
    }
}

TEST(CorviskRouting, DeMultiplexerDealsInBatchesOnceTheNextImageArrives) {
    DeMultiplexer deal;
    ASSERT_TRUE(deal.Create(3));
    {
        Running run(deal, 300);
        for (unsigned k = 1; k <= 3; ++k) ASSERT_TRUE(run.Push(0, Numbered(k)));
        EXPECT_EQ(run.Pop(0), nullptr);  // held until image 4
        for (unsigned k = 4; k <= 7; ++k) ASSERT_TRUE(run.Push(0, Numbered(k)));
        for (unsigned o = 0; o < 3; ++o) {
            SCOPED_TRACE(o);
            EXPECT_EQ(NumberOf(run.Pop(o)), int(o + 1));
            EXPECT_EQ(NumberOf(run.Pop(o)), int(o + 4));
        }
        EXPECT_TRUE(ZelTest::Eventually([&] { return deal.WaitingImages().NumberOfImages() == 1; }));
        run.Executor().Stop();
    }
    EXPECT_EQ(Drain(deal.WaitingImages()), (std::vector<int>{7}));
}

TEST(CorviskRouting, MultiplexerForwardsOneImageOfEveryInputLastInputFirst) {
    Multiplexer merge;
    ASSERT_TRUE(merge.Create(3));
    Running run(merge, 300);
    ASSERT_TRUE(run.Push(0, Numbered(10)));
    ASSERT_TRUE(run.Push(1, Numbered(11)));
    EXPECT_EQ(run.Pop(0), nullptr);  // waits for input 2
    ASSERT_TRUE(run.Push(2, Numbered(12)));
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) order.push_back(NumberOf(run.Pop(0)));
    EXPECT_EQ(order, (std::vector<int>{12, 11, 10}));
}

TEST(CorviskRouting, DuplicatorSendsTheImageItselfAndIndependentClones) {
    Duplicator copy;
    ASSERT_TRUE(copy.Create(4));
    EXPECT_EQ(PluginTest::OutputNames(copy),
              (std::vector<std::string>{"Original", "Duplicate", "Duplicate", "Duplicate"}));
    Running run(copy);
    Zel::Image* sent = MakeGray(4, 4, 9);
    sent->Overlay().DrawPixel(1, 2);
    ASSERT_TRUE(run.Push(0, sent));
    ImagePtr original = run.Pop(0);
    EXPECT_EQ(original.get(), sent);
    std::vector<ImagePtr> copies;
    for (unsigned o = 1; o < 4; ++o) copies.push_back(run.Pop(o));
    std::set<Zel::Image*> distinct{sent};
    for (const ImagePtr& c : copies) {
        ASSERT_NE(c, nullptr);
        distinct.insert(c.get());
        EXPECT_EQ(NumberOf(c), 9);
        EXPECT_EQ(c->Width(), 4u);
        EXPECT_NE(c->Overlay().Data(2 * 4 + 1), 0);
    }
    EXPECT_EQ(distinct.size(), 4u);
    // Changing or deleting one copy leaves the others as they were.
    copies[0]->PixelContainer().Bytes()[0] = 200;
    copies[1].reset();
    EXPECT_EQ(NumberOf(copies[2]), 9);
    EXPECT_EQ(NumberOf(original), 9);
}

TEST(CorviskRouting, ImageTypeIdentifierSortsByExactKind) {
    ImageTypeIdentifier sort;
    EXPECT_EQ(PluginTest::OutputNames(sort), (std::vector<std::string>{"Binary", "GrayScale", "RgbColor", "Real",
                                                                       "Interger", "Complex", "DontKnow"}));
    EXPECT_EQ(sort.InputPortNumber(0)->Name(), ">");
    Running run(sort);
    Zel::Image* complex = MakeImage<Zel::ComplexImage>(2, 2);
    Zel::Image* other = MakeImage<OtherGray>(2, 2);
    Zel::Image* gray = MakeImage<Zel::GrayScaleImage>(2, 2);
    ASSERT_TRUE(run.Push(0, complex));
    EXPECT_EQ(run.Pop(5).get(), complex);
    ASSERT_TRUE(run.Push(0, other));
    EXPECT_EQ(run.Pop(6).get(), other);
    ASSERT_TRUE(run.Push(0, gray));
    EXPECT_EQ(run.Pop(1).get(), gray);
}

TEST(CorviskRouting, DestroyerSwallowsWhatEveryInputBrings) {
    Destroyer bin;
    ASSERT_TRUE(bin.ImageConsumer::Create(3));
    Running run(bin);
    for (unsigned round = 0; round < 2; ++round)
        for (unsigned i = 0; i < 3; ++i) ASSERT_TRUE(run.Push(i, Numbered(i)));
    EXPECT_TRUE(ZelTest::Eventually([&] {
        for (unsigned i = 0; i < 3; ++i)
            if (bin.InputPortNumber(i)->AttachedLink()->NumberOfImages() != 0) return false;
        return true;
    }));
}

}  // namespace
