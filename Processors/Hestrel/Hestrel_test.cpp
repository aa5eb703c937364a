// zel-test-labels: threads
// The histogram processors through the roster and under the executor.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BuiltinsTestKit.h"
#include "CapturingOutput.h"
#include "HistogramProcessors.h"
#include "Image.h"
#include "MetaData.h"
#include "PluginTestKit.h"
#include "Port.h"

namespace {

using BuiltinsTest::ImagePtr;
using BuiltinsTest::Running;

// Checks the three prototypes in registration order with their port counts, and checks the port
// names that the constructors set.
TEST(Hestrel, RegistersItsThreeProcessorsInOrder) {
    PluginTest::ExpectPrototypes("Hestrel", {{"HistogramGenerator", 1, 2, false, true},
                                             {"HistogramEqualization", 1, 1, false, true},
                                             {"HistogramMaper", 2, 1, false, true}});
    PluginTest::ExpectPortNames("Hestrel", {{"HistogramGenerator", {"in0"}, {">>", "HistogramImage"}},
                                            {"HistogramEqualization", {"GrayScale"}, {">>"}},
                                            {"HistogramMaper", {"GrayScale0", "GrayScale1(map)"}, {"float"}}});
    Zel::FactoryOfProcessor& factory = PluginTest::OpenedLibrary("Hestrel")->Factory();
    // Index 0 must be the generator, whose constructor sets this description.
    EXPECT_EQ(factory.ProtoTypeVectorAtIndex(0)->Description(),
              "Compute Histogram of passing thru image then attach Zel::HistogramData with the image");
}

// The passing image must come back on output 0 as the same object. The 300 x 200 plot comes out on
// output 1.
TEST(Hestrel, GeneratorSendsTheImageAndItsPlotBothCarryingTheHistogram) {
    HistogramOperationProcessor::HistogramGenerator generator;
    Running run(generator);
    Zel::Image* sent = BuiltinsTest::MakeImage<Zel::RgbColorImage>(64, 48);
    ASSERT_TRUE(run.Push(0, sent));
    ImagePtr image = run.Pop(0);
    ImagePtr plot = run.Pop(1);
    ASSERT_EQ(image.get(), sent);
    ASSERT_TRUE(plot);
    EXPECT_EQ(plot->Width(), 300u);
    EXPECT_EQ(plot->Height(), 200u);
    for (Zel::Image* carrier : {image.get(), plot.get()}) {
        auto* histogram = carrier->MetaDataContainer().Get<Zel::HistogramData>();
        ASSERT_NE(histogram, nullptr);
        ASSERT_EQ(histogram->NumberOfChannels(), 3u);
        // Entry (0, 2) must count all 64 * 48 = 3072 pixels of the image.
        EXPECT_EQ(histogram->GetValue(0, 2), 64 * 48);
    }
}

// The RGB image fails the port's grey-scale filter, so only the grey one comes out. Trace for 10
// and 20: lo 10, hi 20, scale 25.5, bins 0 and 255 hold one pixel each, and the table gives 15 and
// 20.
TEST(Hestrel, EqualizerTakesGreyImagesOnly) {
    ZelTest::CaptureTrace trace;
    HistogramOperationProcessor::HistogramEqualization equalizer;
    Running run(equalizer);
    ASSERT_TRUE(run.Push(0, BuiltinsTest::MakeImage<Zel::RgbColorImage>(2, 2)));  // discarded
    Zel::Image* gray = BuiltinsTest::MakeImage<Zel::GrayScaleImage>(2, 1);
    gray->PixelContainer().Bytes()[0] = 10;
    gray->PixelContainer().Bytes()[1] = 20;
    ASSERT_TRUE(run.Push(0, gray));
    ImagePtr out = run.Pop(0);
    ASSERT_EQ(out.get(), gray);
    EXPECT_EQ(out->PixelContainer().Bytes()[0], 15);
    EXPECT_EQ(out->PixelContainer().Bytes()[1], 20);
    EXPECT_TRUE(trace.Contains("wrong image type"));
}

TEST(Hestrel, MaperSendsTheMappedLevelsAsARealImage) {
    HistogramOperationProcessor::HistogramMaper maper;
    Running run(maper);
    ASSERT_TRUE(run.Push(0, BuiltinsTest::MakeGray(16, 16)));      // every level once
    ASSERT_TRUE(run.Push(1, BuiltinsTest::MakeGray(8, 4, 0, 8)));  // 0, 8, .. 248
    ImagePtr out = run.Pop(0);
    // Map returns a real image whatever the input type, sized like the image on port 1 (8 x 4),
    // not like the 16 x 16 reference.
    ASSERT_TRUE(out && typeid(*out) == typeid(Zel::RealImage));
    ASSERT_EQ(out->Width(), 8u);
    ASSERT_EQ(out->Height(), 4u);
    // Rank (k + 1) / 32 of the image meets rank (8k + 8) / 256 of the
    // reference: level 8k + 7.
    for (unsigned k = 0; k < 32; ++k) EXPECT_FLOAT_EQ(out->PixelContainer().Reals()[k], 8.0f * k + 7.0f) << k;
}


// Different sizes for the two inputs exercise rank matching across sizes. The result storage is
// allocated for overwrite, so every one of its 23 x 5 values must be written by Map.
TEST(Hestrel, TheMappedImageDoesNotDependOnWhatItsStorageHeldBefore) {
    ZelTest::ExpectNoStaleBytes([] {
        return PluginTest::OneStep("Hestrel", "HistogramMaper",
                                   {ZelTest::Varied(new Zel::GrayScaleImage, 37, 9, 1).release(),
                                    ZelTest::Varied(new Zel::GrayScaleImage, 23, 5, 2).release()});
    });
}

}  // namespace
