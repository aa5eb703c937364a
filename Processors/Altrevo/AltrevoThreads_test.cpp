// zel-test-labels: threads
// Transform processors planning and transforming at once, on their own
// threads, with sizes changing so plans are made meanwhile, and the plans a
// size starts with and ends with.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include <opencv2/core.hpp>

#include "BuiltinsTestKit.h"
#include "Eventually.h"
#include "FftwWrapper.h"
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

namespace {

Zel::ComplexImage* RandomComplex(unsigned w, unsigned h, unsigned seed) {
    auto* image = BuiltinsTest::MakeImage<Zel::ComplexImage>(w, h);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    float* p = image->PixelContainer().Reals();
    for (unsigned i = 0; i < 2 * w * h; ++i) p[i] = value(random);
    return image;
}

cv::Mat MatOf(Zel::Image& image) {
    return cv::Mat(static_cast<int>(image.Height()), static_cast<int>(image.Width()), CV_32FC2,
                   image.PixelContainer().Reals())
        .clone();
}

// cv::dft of image, normalised as the processors normalise.
cv::Mat Expected(Zel::Image& image, bool inverse) {
    cv::Mat m;
    cv::dft(MatOf(image), m, inverse ? cv::DFT_INVERSE | cv::DFT_COMPLEX_OUTPUT : cv::DFT_COMPLEX_OUTPUT);
    std::vector<cv::Mat> parts;
    cv::split(m, parts);
    for (cv::Mat& part : parts) {
        double lo = 0, hi = 0;
        cv::minMaxLoc(part, &lo, &hi);
        part /= hi - lo == 0 ? 1 : hi - lo;
    }
    cv::merge(parts, m);
    return m;
}

}  // namespace

// A size new to the process runs its estimated plan at once; the measured
// one, made meanwhile on a block of the library's own, takes over when
// ready; both give the transform within the tolerance of the other tests.
TEST(AltrevoPlans, AnEstimatedPlanRunsUntilTheMeasuredOneIsReady) {
    std::unique_ptr<Zel::ComplexImage> source(RandomComplex(96, 72, 3));
    for (bool inverse : {false, true}) {
        SCOPED_TRACE(inverse ? "inverse" : "forward");
        std::unique_ptr<FourierTransform> transform(inverse ? static_cast<FourierTransform*>(new InverseFFT)
                                                            : new ForwardFFT);
        const cv::Mat expected = Expected(*source, inverse);
        std::unique_ptr<Zel::Image> first(source->Clone());
        transform->ProcessImage(first.get());
        EXPECT_FALSE(transform->Transformer().LastRanMeasured());
        EXPECT_LT(cv::norm(MatOf(*first), expected, cv::NORM_INF), 1e-4);
        const int sign = inverse ? FFTW_BACKWARD : FFTW_FORWARD;
        ASSERT_TRUE(ZelTest::Eventually([&] { return fftw::MeasuredPlanReady(96, 72, sign); }, 60000));
        std::unique_ptr<Zel::Image> later(source->Clone());
        transform->ProcessImage(later.get());
        EXPECT_TRUE(transform->Transformer().LastRanMeasured());
        EXPECT_LT(cv::norm(MatOf(*later), expected, cv::NORM_INF), 1e-4);
        EXPECT_EQ(transform->Transformer().PlansMade(), 1);
    }
    // A transform made now finds the measured plan at once.
    ForwardFFT again;
    std::unique_ptr<Zel::Image> image(source->Clone());
    again.ProcessImage(image.get());
    EXPECT_TRUE(again.Transformer().LastRanMeasured());
}

// Stopping the planning thread forgets what it had not measured yet; the
// next frame of that size asks again.
TEST(AltrevoPlans, SizesForgottenByAStopAreMeasuredWhenNextSeen) {
    ForwardFFT forward;
    std::unique_ptr<Zel::ComplexImage> source(RandomComplex(88, 60, 4));
    const cv::Mat expected = Expected(*source, false);
    std::unique_ptr<Zel::Image> first(source->Clone());
    forward.ProcessImage(first.get());
    fftw::StopPlanning();
    EXPECT_TRUE(ZelTest::Eventually(
        [&] {
            std::unique_ptr<Zel::Image> frame(source->Clone());
            forward.ProcessImage(frame.get());
            EXPECT_LT(cv::norm(MatOf(*frame), expected, cv::NORM_INF), 1e-4);
            return forward.Transformer().LastRanMeasured();
        },
        60000));
}

// Transforms on their own threads share plans while sizes are measured
// beside them; every frame is the transform.
TEST(AltrevoPlans, ProcessorsSharePlansWhileTheyAreMeasured) {
    ForwardFFT forward1, forward2;
    InverseFFT inverse1, inverse2;
    FourierTransform* transforms[] = {&forward1, &forward2, &inverse1, &inverse2};
    std::vector<std::unique_ptr<BuiltinsTest::Running>> running;
    for (FourierTransform* t : transforms) running.emplace_back(new BuiltinsTest::Running(*t));
    const unsigned sizes[][2] = {{40, 30}, {30, 40}, {48, 48}};
    std::vector<std::unique_ptr<Zel::ComplexImage>> sources;
    for (const auto& size : sizes) sources.emplace_back(RandomComplex(size[0], size[1], size[0] + size[1]));
    auto allMeasured = [&] {
        for (const auto& size : sizes)
            for (int sign : {FFTW_FORWARD, FFTW_BACKWARD})
                if (!fftw::MeasuredPlanReady(int(size[0]), int(size[1]), sign)) return false;
        return true;
    };
    bool measured = false;
    EXPECT_TRUE(ZelTest::Eventually(
        [&] {
            const bool before = measured;
            measured = allMeasured();
            for (std::size_t s = 0; s < sources.size(); ++s) {
                for (std::size_t t = 0; t < running.size(); ++t)
                    EXPECT_TRUE(running[t]->Push(0, sources[s]->Clone()));
                for (std::size_t t = 0; t < running.size(); ++t) {
                    BuiltinsTest::ImagePtr out = running[t]->Pop(0);
                    if (!out) {
                        ADD_FAILURE() << "no frame from transform " << t;
                        continue;
                    }
                    EXPECT_LT(cv::norm(MatOf(*out), Expected(*sources[s], t >= 2), cv::NORM_INF), 1e-4) << t;
                }
            }
            return before;  // a round after all were measured
        },
        60000));
}
