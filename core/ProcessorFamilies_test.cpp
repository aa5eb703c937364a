// zel-test-labels: threads
#include "ProcessorFamilies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "CapturingOutput.h"
#include "Pipeline.h"
#include "testsupport/BuiltinsTestKit.h"
#include "testsupport/OverwritePoison.h"

using namespace Zel;
using BuiltinsTest::ImagePtr;
using BuiltinsTest::MakeGray;
using BuiltinsTest::MakeImage;
using BuiltinsTest::Running;

namespace {

// Inverts gray pixels in place.
class Inverter : public InPlaceProcessor {
public:
    Processor* New() override { return new Inverter; }
    // Flips every byte to 255 minus itself, so the test's expected 245 and 242 come from pixels 10
    // and 13.
    void ProcessImage(Image* image) override {
        unsigned char* p = image->PixelContainer().Bytes();
        for (unsigned i = 0; i < image->LinearSize(); ++i) p[i] = static_cast<unsigned char>(255 - p[i]);
    }
};

// The three answers OutOfPlaceProcessor must handle: a new image, nothing, or the input itself.
enum class OutOfPlaceMode { eNew, eNull, eSame };

class Doubler : public OutOfPlaceProcessor {
public:
    explicit Doubler(OutOfPlaceMode mode = OutOfPlaceMode::eNew) : m_mode(mode) {}
    // The clone always takes the default eNew mode and does not copy m_mode.
    Processor* New() override { return new Doubler; }
    Image* ProcessImage(Image* image) override {
        if (m_mode == OutOfPlaceMode::eNull) return nullptr;
        if (m_mode == OutOfPlaceMode::eSame) return image;
        // A blank image of the same kind, twice as wide; the test checks only that it is new and
        // carries the input's metadata.
        return image->New(image->Width() * 2, image->Height());
    }

private:
    OutOfPlaceMode m_mode;
};

enum class BinaryMode { eNew, eLhs, eRhs, eNull };

class Adder : public BinaryOperatorProcessor {
public:
    explicit Adder(BinaryMode mode = BinaryMode::eNew) : m_mode(mode) {}
    Processor* New() override { return new Adder; }
    Image* ProcessImage(Image* lhs, Image* rhs) override {
        // Counts the pairs that reach the operator, so a test can show that mismatched pairs never
        // get here.
        ++m_calls;
        switch (m_mode) {
            case BinaryMode::eLhs: return lhs;
            case BinaryMode::eRhs: return rhs;
            case BinaryMode::eNull: return nullptr;
            default: break;
        }
        // The sum takes lhs's shape, so the 2x8 plus 4x4 pair below gives a 2x8 result; each byte
        // sum wraps modulo 256 through the cast.
        Image* sum = lhs->New(lhs->Width(), lhs->Height());
        for (unsigned i = 0; i < lhs->LinearSize(); ++i)
            sum->PixelContainer().Bytes()[i] =
                static_cast<unsigned char>(lhs->PixelContainer().Bytes()[i] + rhs->PixelContainer().Bytes()[i]);
        return sum;
    }
    // Atomic because the processor thread increments it while the test thread reads it.
    std::atomic<int> m_calls{0};

private:
    BinaryMode m_mode;
};

class Maker : public ImageProducer {
public:
    Processor* New() override { return new Maker; }
    // Post-increment alternates images and nulls: call 0 makes an image with value 1, call 1 gives
    // null, and call 2 makes one with value 3.
    Image* Produce() override { return (m_made++ % 2) ? nullptr : MakeGray(2, 2, m_made); }
    std::atomic<unsigned> m_made{0};
};

class Eater : public ImageConsumer {
public:
    // Three inputs from the start, matching the three slots in m_ports.
    Eater() { Create(3); }
    Processor* New() override { return new Eater; }
    void Consume(Image* image) override {
        // Records which input each image came from, in consumption order, then deletes the image,
        // since Consume owns it.
        m_ports[m_count++ % 3] = image->IoPortNo();
        delete image;
    }
    std::atomic<int> m_count{0};
    // -1 marks a slot that no image has filled.
    int m_ports[3] = {-1, -1, -1};
};

// Copies channel 0 into the real image.
class GrayToReal : public Filter<GrayScaleImage, RealImage> {
public:
    // Sets its own name, unlike the other test processors, which keep their base's name.
    explicit GrayToReal(bool inPlace) : Filter(inPlace) { Name() = "GrayToReal"; }
    Processor* New() override { return new GrayToReal(true); }
    void ProcessImage(GrayScaleImage* in, RealImage* out) override {
        // One real per byte, so MakeGray(2,2,5) gives 8 at index 3.
        for (unsigned i = 0; i < in->LinearSize(); ++i)
            out->PixelContainer().Reals()[i] = in->PixelContainer().Bytes()[i];
    }
};

// The sum of the neighbourhood.
class Summer : public InPlaceNeighborhoodProcessor {
public:
    Processor* New() override { return new Summer; }
    float ProcessNeightbor(NeighborVector& v) override {
        float sum = 0;
        // Adds all size*size entries: 9 for the default size of 3.
        for (unsigned i = 0; i < v.Size(); ++i) sum += v.At(i);
        return sum;
    }
};

// Keeps the first neighbour vector it sees.
class FirstVector : public InPlaceNeighborhoodProcessor {
public:
    Processor* New() override { return new FirstVector; }
    float ProcessNeightbor(NeighborVector& v) override {
        // Keeps only the first call, which is pixel (0,0)'s neighbourhood.
        if (first.empty())
            for (unsigned i = 0; i < v.Size(); ++i) first.push_back(v.At(i));
        return 0;
    }
    std::vector<float> first;
};

class OutOfPlaceSummer : public OutOfPlaceNeighborhoodProcessor {
public:
    Processor* New() override { return new OutOfPlaceSummer; }
    // Index Size()/2 is the centre of the square (4 of 9), so each result pixel is the input pixel
    // itself.
    float ProcessNeightbor(NeighborVector& v) override { return v.At(v.Size() / 2); }
};

// Writes pixel 0 only, and says whether it writes them all.
class FirstPixelOnly : public Filter<GrayScaleImage, RealImage> {
public:
    explicit FirstPixelOnly(bool claims) : Filter(true), m_bClaims(claims) { Name() = "FirstPixelOnly"; }
    Processor* New() override { return new FirstPixelOnly(m_bClaims); }
    // Writes pixel 0 only, so any other pixel shows whether the result was cleared.
    void ProcessImage(GrayScaleImage*, RealImage* out) override { out->PixelContainer().Reals()[0] = 1.0f; }
    // m_bClaims chooses the allocation branch in Filter::ProcessCode: Allocate when false,
    // AllocateForOverwrite when true.
    bool WritesEveryPixel() const override { return m_bClaims; }

private:
    bool m_bClaims;
};

std::vector<std::string> InputNames(Processor& p) {
    std::vector<std::string> names;
    // Port names in index order, so the comparisons below also check the order.
    for (unsigned i = 0; i < p.NumberOfInput(); ++i) names.push_back(p.InputPortNumber(i)->Name());
    return names;
}

std::vector<std::string> OutputNames(Processor& p) {
    std::vector<std::string> names;
    for (unsigned i = 0; i < p.NumberOfOutput(); ++i) names.push_back(p.OutputPortNumber(i)->Name());
    return names;
}

}  // namespace

TEST(ProcessorFamilies, EachBaseNamesItselfAndMakesItsPorts) {
    using V = std::vector<std::string>;
    struct Case {
        std::unique_ptr<Processor> p;
        const char* name;
        V inputs, outputs;
    };
    // Both neighbourhood variants report the same base name; only their outputs differ, with ">>"
    // placed before "real" out of place.
    Case cases[] = {
        {std::make_unique<Inverter>(), "InPlaceProcessor", V{"in0"}, V{"out0"}},
        {std::make_unique<Doubler>(), "OutOfPlaceProcessor", V{"in0"}, V{"Original", "Result"}},
        {std::make_unique<Adder>(), "BinaryOperatorProcessor", V{"Lhs", "Rhs"}, V{">"}},
        {std::make_unique<Maker>(), "ImageProducer", V{}, V{"out0"}},
        {std::make_unique<Eater>(), "ImageConsumer", V{"in0", "in1", "in2"}, V{}},
        {std::make_unique<Summer>(), "NeighborhoodProcessor", V{"in0"}, V{"real"}},
        {std::make_unique<OutOfPlaceSummer>(), "NeighborhoodProcessor", V{"in0"}, V{">>", "real"}},
        {std::make_unique<GrayToReal>(true), "GrayToReal", V{"in0"}, V{"out0"}},
        {std::make_unique<GrayToReal>(false), "GrayToReal", V{"in0"}, V{"out0", "out1"}},
    };
    for (Case& c : cases) {
        // Labels every failure with the case's name, because the loop runs all cases in one test.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.p->Name(), c.name);
        EXPECT_EQ(InputNames(*c.p), c.inputs);
        EXPECT_EQ(OutputNames(*c.p), c.outputs);
    }
}

TEST(ProcessorFamilies, InPlacePassesTheSameImageChanged) {
    Inverter p;
    Running run(p);
    Image* sent = MakeGray(4, 1, 10);
    ASSERT_TRUE(run.Push(0, sent));
    ImagePtr got = run.Pop(0);
    // In place means the very pointer that was pushed comes back.
    ASSERT_EQ(got.get(), sent);
    EXPECT_EQ(got->PixelContainer().Bytes()[0], 245);
    EXPECT_EQ(got->PixelContainer().Bytes()[3], 242);
}

TEST(ProcessorFamilies, OutOfPlaceSendsOriginalAndANewResultWithTheMetadata) {
    struct Case {
        OutOfPlaceMode mode;
        bool result;
    } cases[] = {{OutOfPlaceMode::eNew, true}, {OutOfPlaceMode::eSame, true}, {OutOfPlaceMode::eNull, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Doubler p(c.mode);
        Running run(p, 300);
        Image* sent = MakeGray(3, 2);
        auto* text = new StringData;
        text->String() = "note";
        sent->MetaDataContainer().Put(text);
        ASSERT_TRUE(run.Push(0, sent));
        ImagePtr original = run.Pop(0);
        EXPECT_EQ(original.get(), sent);
        // eNull must leave "Result" empty; eSame must still send something there, and it must not
        // be the pointer that was sent.
        ImagePtr result = run.Pop(1);
        ASSERT_EQ(result != nullptr, c.result);
        if (!result) continue;
        EXPECT_NE(result.get(), sent);
        // The result carries the input's metadata even though Doubler made it from nothing.
        auto* copied = result->MetaDataContainer().Get<StringData>();
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(copied->String(), "note");
    }
}

TEST(ProcessorFamilies, BinaryOperatorRefusesOtherKindsAndSizesWithOverlayText) {
    ZelTest::CaptureTrace capture;
    Adder p;
    Running run(p);
    // Kinds differ: lhs passes with two lines of text, rhs is deleted.
    Image* lhs = MakeGray(60, 20);
    ASSERT_TRUE(run.Push(0, lhs));
    // Same size but another kind, so no pair is formed.
    ASSERT_TRUE(run.Push(1, MakeImage<RgbColorImage>(60, 20)));
    ImagePtr got = run.Pop(0);
    ASSERT_EQ(got.get(), lhs);
    EXPECT_EQ(got->Overlay().GetPixel(0, 0), 1);   // "L"
    EXPECT_EQ(got->Overlay().GetPixel(0, 10), 0);  // "I" on the second line
    EXPECT_EQ(got->Overlay().GetPixel(1, 10), 1);
    EXPECT_EQ(got->Overlay().GetPixel(2, 12), 1);
    // Counts the marked overlay pixels across the full width of rows 10 to 16, to show that a
    // second line of text was drawn.
    int marked = 0;
    for (int y = 10; y < 17; ++y)
        for (int x = 0; x < 60; ++x) marked += got->Overlay().GetPixel(x, y);
    EXPECT_GT(marked, 0);
    // Same kind, pixel counts 16 and 16: processed.
    ASSERT_TRUE(run.Push(0, MakeGray(2, 8, 1, 0)));
    ASSERT_TRUE(run.Push(1, MakeGray(4, 4, 2, 0)));
    got = run.Pop(0);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->PixelContainer().Bytes()[5], 3);
    // Different pixel counts.
    Image* small = MakeGray(2, 2);
    ASSERT_TRUE(run.Push(0, small));
    ASSERT_TRUE(run.Push(1, MakeGray(3, 2)));
    got = run.Pop(0);
    EXPECT_EQ(got.get(), small);
    // Of the three pairs, only the one with matching counts reached ProcessImage.
    EXPECT_EQ(p.m_calls, 1);
}

TEST(ProcessorFamilies, BinaryOperatorResultMayBeAnOperandOrNothing) {
    for (BinaryMode mode : {BinaryMode::eLhs, BinaryMode::eRhs, BinaryMode::eNull}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Adder p(mode);
        Running run(p, 300);
        Image* lhs = MakeGray(2, 2);
        Image* rhs = MakeGray(2, 2);
        ASSERT_TRUE(run.Push(0, lhs));
        ASSERT_TRUE(run.Push(1, rhs));
        ImagePtr got = run.Pop(0);
        // Nothing is pushed for a null result; otherwise the operand that was returned comes out
        // as the same pointer, so it was not deleted.
        if (mode == BinaryMode::eNull)
            EXPECT_EQ(got, nullptr);
        else
            EXPECT_EQ(got.get(), mode == BinaryMode::eLhs ? lhs : rhs);
    }
}

TEST(ProcessorFamilies, ProducerPushesOnlyRealImages) {
    Maker p;
    Running run(p, 500);
    // Three non-null pops in a row: the nulls in between were never pushed.
    for (int i = 0; i < 3; ++i) {
        ImagePtr got = run.Pop(0);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->Width(), 2u);
    }
}

TEST(ProcessorFamilies, ConsumerTakesOneImageFromEveryInputInPortOrder) {
    Eater p;
    {
        Running run(p);
        for (unsigned i = 0; i < 3; ++i) ASSERT_TRUE(run.Push(i, MakeGray(1, 1)));
        // Polls up to 200 times, sleeping 10 each time, until all three images are consumed.
        for (int tries = 0; tries < 200 && p.m_count < 3; ++tries) ThreadLibrary::Sleep(10);
    }
    EXPECT_EQ(p.m_count, 3);
    EXPECT_EQ(p.m_ports[0], 0);
    EXPECT_EQ(p.m_ports[1], 1);
    EXPECT_EQ(p.m_ports[2], 2);
}

TEST(ProcessorFamilies, ConsumerPortCountFromFilesIsBounded) {
    ZelTest::CaptureTrace capture;
    struct Case {
        const char* value;
        unsigned inputs;
    } cases[] = {{"3", 3}, {"0", 1}, {"", 1}, {"1000", kMaxPortCount}, {"-1", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Eater p;
        const std::string text = std::string("<?xml version=\"1.0\"?>\n<Archive Name=\"noname\">") +
                                 (*c.value ? std::string("<NumberOfInputPorts>") + c.value + "</NumberOfInputPorts>" : "") +
                                 "</Archive>\n";
        BuiltinsTest::ReadFromText(text, [&](StorageLibrary::ArchiveReader& ar) { return p.ReadSelf(ar); });
        EXPECT_EQ(p.NumberOfInput(), c.inputs);
    }
    // from keeps the 3 inputs its constructor made; to is cut to 1 so that the round trip has to
    // restore 3.
    Eater from, to;
    to.Create(1);
    BuiltinsTest::RoundTrip<ImageConsumer>(from, to);
    EXPECT_EQ(to.NumberOfInput(), 3u);
}

TEST(ProcessorFamilies, ConsumerCreateOnALinkedProcessorRemovesThePipelinesLinksFirst) {
    ZelTest::CaptureTrace capture;
    Maker producer;
    Eater consumer;
    Pipeline pipeline;
    pipeline.AddProcessor(&producer, true);
    pipeline.AddProcessor(&consumer, true);
    // The link goes to input 1, which Create removes along with every other port.
    ASSERT_NE(pipeline.AddLink(producer.OutputPortNumber(0), consumer.InputPortNumber(1), true), nullptr);
    ASSERT_EQ(pipeline.NumberOfLink(), 1u);
    EXPECT_TRUE(consumer.Create(2));
    // The pipeline's own link list loses the link too, not only the ports.
    EXPECT_EQ(pipeline.NumberOfLink(), 0u);
    EXPECT_FALSE(producer.OutputPortNumber(0)->IsLinkAttached());
    EXPECT_EQ(consumer.NumberOfInput(), 2u);
    pipeline.RemoveAll();
}

TEST(ProcessorFamilies, FilterConvertsItsKindAndPassesOthers) {
    {
        GrayToReal p(false);
        Running run(p, 300);
        Image* rgb = MakeImage<RgbColorImage>(3, 2);
        // Sets a byte at index 4 so the copy on output 1 can be told apart from a blank image.
        rgb->PixelContainer().Bytes()[4] = 77;
        ASSERT_TRUE(run.Push(0, rgb));
        ImagePtr first = run.Pop(0);
        ImagePtr second = run.Pop(1);
        EXPECT_EQ(first.get(), rgb);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second.get(), rgb);
        // The copy keeps the input's kind; only GrayScaleImage is converted.
        EXPECT_EQ(typeid(*second), typeid(RgbColorImage));
        EXPECT_EQ(second->PixelContainer().Bytes()[4], 77);

        ASSERT_TRUE(run.Push(0, MakeGray(2, 2, 5)));
        first = run.Pop(0);
        second = run.Pop(1);
        EXPECT_EQ(typeid(*first), typeid(GrayScaleImage));
        ASSERT_NE(second, nullptr);
        ASSERT_EQ(typeid(*second), typeid(RealImage));
        // MakeGray(2,2,5) holds 5 to 8, so real pixel 3 is 8.
        EXPECT_FLOAT_EQ(second->PixelContainer().Reals()[3], 8.0f);
    }
    {
        GrayToReal p(true);
        Running run(p, 300);
        Image* rgb = MakeImage<RgbColorImage>(3, 2);
        ASSERT_TRUE(run.Push(0, rgb));
        // In place, an image of another kind comes back as the same pointer.
        EXPECT_EQ(run.Pop(0).get(), rgb);
        ASSERT_TRUE(run.Push(0, MakeGray(2, 2)));
        ImagePtr real = run.Pop(0);
        ASSERT_NE(real, nullptr);
        EXPECT_EQ(typeid(*real), typeid(RealImage));
    }
}

TEST(ProcessorFamilies, FilterSwitchesBetweenInPlaceAndOutOfPlaceAndPersistsIt) {
    ZelTest::CaptureTrace capture;
    GrayToReal p(false);
    // A custom name on port 1, which is dropped when the port is removed.
    p.OutputPortNumber(1)->SetName("Real>");
    ASSERT_TRUE(p.Create(true));
    EXPECT_EQ(p.NumberOfOutput(), 1u);
    ASSERT_TRUE(p.Create(false));
    EXPECT_EQ(p.NumberOfOutput(), 2u);
    // The port added back gets "Out1", not the removed "Real>" and not the constructor's "out1".
    EXPECT_EQ(p.OutputPortNumber(1)->Name(), "Out1");

    p.InputPortNumber(0)->SetName("Gray");
    p.OutputPortNumber(1)->SetName("Real");
    GrayToReal q(true);
    // p is out of place, so the archive holds 2, and q, built in place, must switch to two outputs
    // to read it.
    const std::string text = BuiltinsTest::RoundTrip<Processor>(p, q);
    EXPECT_THAT(text, ::testing::HasSubstr("<InPlace>2</InPlace>"));
    EXPECT_FALSE(q.IsInPlace());
    EXPECT_EQ(OutputNames(q), (std::vector<std::string>{"out0", "Real"}));
    EXPECT_EQ(q.InputPortNumber(0)->Name(), "Gray");

    GrayToReal r(false);
    StorageLibrary::ArchiveReader empty;
    // With nothing loaded, ReadSelf assumes in place and removes port 1.
    r.ReadSelf(empty);  // nothing loaded: in place
    EXPECT_TRUE(r.IsInPlace());
    EXPECT_EQ(r.NumberOfOutput(), 1u);
}

TEST(ProcessorFamilies, NeighborSizeIsOddAndBounded) {
    ZelTest::CaptureTrace capture;
    Summer p;
    // The default size is 3, which gives a 9-element vector.
    EXPECT_EQ(p.NeighborSize(), 3);
    EXPECT_EQ(p.Neighbors().Size(), 9u);
    p.SetNeighborSize(4);
    EXPECT_EQ(p.NeighborSize(), 5);
    EXPECT_EQ(p.Neighbors().Size(), 25u);
    // Even sizes are raised by one, and a trace reports it.
    EXPECT_TRUE(capture.Contains("s is not odd number"));
    p.SetNeighborSize(1001);
    EXPECT_EQ(p.NeighborSize(), NeighborhoodProcessor::kMaxNeighborSize);
    p.SetNeighborSize(-7);
    // Negative sizes are raised to the lower bound of 1.
    EXPECT_EQ(p.NeighborSize(), 1);
}

TEST(ProcessorFamilies, NeighborVectorIsTheCentredSquareWithZerosOutside) {
    Summer p;
    std::unique_ptr<GrayScaleImage> image(MakeGray(3, 3, 1));  // 1..9
    RealImage out;
    p.ProcessImage(*image, out);  // also binds the image for the calls below
    // The corner's square holds five zeros outside the image, so only 1, 2, 4 and 5 count, which
    // is 12.
    EXPECT_FLOAT_EQ(out.PixelContainer().Reals()[0], 1 + 2 + 4 + 5);
    EXPECT_FLOAT_EQ(out.PixelContainer().Reals()[4], 45);
    EXPECT_FLOAT_EQ(out.PixelContainer().Reals()[8], 5 + 6 + 8 + 9);

    FirstVector corner;
    corner.ProcessImage(*image, out);
    // Pixel (0,0)'s square runs row by row from (-1,-1): the top row and the left column are
    // outside and read as 0.
    EXPECT_EQ(corner.first, (std::vector<float>{0, 0, 0, 0, 1, 2, 0, 4, 5}));
}

TEST(ProcessorFamilies, NeighborhoodVariantsEmitRealImages) {
    {
        Summer p;
        Running run(p);
        ASSERT_TRUE(run.Push(0, MakeGray(4, 3, 1, 0)));
        ImagePtr real = run.Pop(0);
        ASSERT_NE(real, nullptr);
        ASSERT_EQ(typeid(*real), typeid(RealImage));
        EXPECT_EQ(real->Width(), 4u);
        // Pixel 5 is (1,1) of the 4x3 image, with a full square; corner pixel 0 has four inside.
        // The expected 9 and 4 are what all-ones pixels give.
        EXPECT_FLOAT_EQ(real->PixelContainer().Reals()[5], 9.0f);
        EXPECT_FLOAT_EQ(real->PixelContainer().Reals()[0], 4.0f);
    }
    {
        OutOfPlaceSummer p;
        Running run(p);
        Image* sent = MakeGray(2, 2, 3);
        ASSERT_TRUE(run.Push(0, sent));
        // Out of place, the input itself leaves on output 0.
        EXPECT_EQ(run.Pop(0).get(), sent);
        ImagePtr real = run.Pop(1);
        ASSERT_NE(real, nullptr);
        // The centre element is the pixel itself, so pixel 3 of 3..6 is 6.
        EXPECT_FLOAT_EQ(real->PixelContainer().Reals()[3], 6.0f);
    }
}

TEST(ProcessorFamilies, NewResultsHoldOnlyWhatTheProcessorWrote) {
    ZelTest::ExpectNoStaleBytes([] {
        std::vector<std::string> results;
        // Neighbourhoods of 3 and 5, in and out of place, odd sizes.
        for (int size : {3, 5}) {
            Summer in;
            in.SetNeighborSize(size);
            OutOfPlaceSummer out;
            out.SetNeighborSize(size);
            Running a(in), b(out);
            // A 37x9 image, so neighbourhoods of 3 and 5 meet all four edges.
            EXPECT_TRUE(a.Push(0, ZelTest::Varied(new GrayScaleImage, 37, 9, 1).release()));
            EXPECT_TRUE(b.Push(0, ZelTest::Varied(new RealImage, 37, 9, 2).release()));
            results.push_back(ZelTest::BytesOf(a.Pop(0).get()));
            // The original is discarded; only the new real result is compared.
            b.Pop(0);
            results.push_back(ZelTest::BytesOf(b.Pop(1).get()));
        }
        // A filter that does not promise to write every pixel gets a cleared result.
        FirstPixelOnly partial(false);
        Running run(partial);
        EXPECT_TRUE(run.Push(0, ZelTest::Varied(new GrayScaleImage, 37, 9, 3).release()));
        ImagePtr result = run.Pop(0);
        // Pixel 0 is the one the filter wrote; the bytes of the rest go into the comparison.
        EXPECT_TRUE(result && result->PixelContainer().Reals()[0] == 1.0f);
        results.push_back(ZelTest::BytesOf(result.get()));
        return results;
    });
    // One that promises it is taken uncleared.
    ZelTest::OverwritePoison poison(0xA5);
    FirstPixelOnly claims(true);
    Running run(claims);
    ASSERT_TRUE(run.Push(0, MakeGray(4, 1)));
    ImagePtr result = run.Pop(0);
    ASSERT_NE(result, nullptr);
    unsigned bits = 0;
    // Copies the bits of pixel 3 out as an integer, which the filter never wrote.
    std::memcpy(&bits, result->PixelContainer().Reals() + 3, sizeof bits);
    // The poison byte four times over shows the result was taken uncleared, as WritesEveryPixel
    // promised.
    EXPECT_EQ(bits, 0xA5A5A5A5u);
}
