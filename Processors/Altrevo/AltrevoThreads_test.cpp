// zel-test-labels: threads
// Two transform processors planning and transforming at once, on their own
// threads, with sizes changing so plans are made and destroyed meanwhile.
#include <gtest/gtest.h>

#include "BuiltinsTestKit.h"
#include "FrequencyProcessors.h"

using namespace ImageTransformProcessor;

TEST(AltrevoThreads, TwoTransformsPlanAtOnce) {
    ForwardFFT forward;
    InverseFFT inverse;
    BuiltinsTest::Running a(forward), b(inverse);
    const unsigned sizes[][2] = {{16, 8}, {8, 16}, {12, 12}, {5, 7}};
    for (int round = 0; round < 8; ++round) {
        for (const auto& size : sizes) {
            ASSERT_TRUE(a.Push(0, BuiltinsTest::MakeImage<Zel::ComplexImage>(size[0], size[1])));
            ASSERT_TRUE(b.Push(0, BuiltinsTest::MakeImage<Zel::ComplexImage>(size[1], size[0])));
            BuiltinsTest::ImagePtr x = a.Pop(0), y = b.Pop(0);
            ASSERT_TRUE(x && y);
            EXPECT_EQ(x->Width(), size[0]);
            EXPECT_EQ(y->Width(), size[1]);
        }
    }
}
