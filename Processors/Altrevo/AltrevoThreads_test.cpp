// zel-test-labels: threads
// Transform processors planning and transforming at once, on their own
// threads, with sizes changing so plans are made meanwhile; the plans a
// size starts with and ends with; which sizes are measured; and frames,
// stops and the process's exit during a long measurement.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BuiltinsTestKit.h"
#include "CapturingOutput.h"
#include "Eventually.h"
#include "FftwWrapper.h"
#include "FrequencyProcessors.h"

using namespace ImageTransformProcessor;

extern "C" void ZelLibraryStop();

namespace {
// Linked here, not loaded from the bundle: told where the program is.
const bool g_bMeasuringProgramSet = (fftw::SetMeasuringProgram(ZEL_ALTREVO_MEASURE), true);
}  // namespace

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

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Prime sides: FFTW takes about 12 s here to measure it, in 72 MB a block.
constexpr int kAwkwardWidth = 3001, kAwkwardHeight = 2999;

// Runs count frames of w x h through transform, on one image.
void Frames(FourierTransform& transform, int w, int h, int count) {
    std::unique_ptr<Zel::ComplexImage> image(
        BuiltinsTest::MakeImage<Zel::ComplexImage>(static_cast<unsigned>(w), static_cast<unsigned>(h)));
    for (int i = 0; i < count; ++i) transform.ProcessImage(image.get());
}

// Frames of the awkward size, enough to have it measured, and a moment for
// the measurement to get under way.
void StartMeasuringAwkward(FourierTransform& transform) {
    Frames(transform, kAwkwardWidth, kAwkwardHeight, fftw::kFramesBeforeMeasuring);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
}

}  // namespace

// The library's sizes, plans and planning thread are the process's: each
// test starts from a library that keeps none (what a test before it, or an
// earlier run of the same one, asked for, measured or left measuring is
// released, as when the library stops) with the real measuring program.
class AltrevoPlans : public testing::Test {
protected:
    void SetUp() override {
        fftw::SetMeasuringProgram(ZEL_ALTREVO_MEASURE);
        fftw::ReleasePlans();
    }
};

// Stops over and over while frames ask for sizes to be measured (each
// stop kills a measurement or lands between a frame and its thread); the
// planner still measures them once frames ask again.
TEST_F(AltrevoPlans, StopsRacingFramesLeaveThePlannerWorking) {
    std::atomic<bool> done(false);
    std::thread stopper([&] {
        while (!done) {
            fftw::StopPlanning();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ForwardFFT forward;
    InverseFFT inverse;
    auto frames = [&] {
        for (int i = 0; i < 2; ++i) {
            Frames(forward, 30 + i, 20, 1);
            Frames(inverse, 20, 30 + i, 1);
        }
    };
    for (int round = 0; round < 200; ++round) frames();
    done = true;
    stopper.join();
    auto measured = [] {
        for (int i = 0; i < 2; ++i)
            if (!fftw::MeasuredPlanReady(30 + i, 20, FFTW_FORWARD) || !fftw::MeasuredPlanReady(20, 30 + i, FFTW_BACKWARD))
                return false;
        return true;
    };
    EXPECT_TRUE(ZelTest::Eventually(
        [&] {
            frames();
            return measured();
        },
        20000));
}

// A size new to the process runs its estimated plan at once; the measured
// one, asked for once the size recurs and made meanwhile, takes over when
// ready; both give the transform within the tolerance of the other tests.
TEST_F(AltrevoPlans, AnEstimatedPlanRunsUntilTheMeasuredOneIsReady) {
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
        for (int frame = 1; frame < fftw::kFramesBeforeMeasuring; ++frame) {
            std::unique_ptr<Zel::Image> recurring(source->Clone());
            transform->ProcessImage(recurring.get());
            EXPECT_LT(cv::norm(MatOf(*recurring), expected, cv::NORM_INF), 1e-4);
        }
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
TEST_F(AltrevoPlans, SizesForgottenByAStopAreMeasuredWhenNextSeen) {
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
TEST_F(AltrevoPlans, ProcessorsSharePlansWhileTheyAreMeasured) {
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


// A library stop during a measurement returns at once, and a stop racing a
// frame that asks for a measurement leaves the planner working.
TEST_F(AltrevoPlans, AStopDuringAMeasurementIsPromptAndPlanningGoesOn) {
    ForwardFFT forward, awkward;
    InverseFFT inverse;
    Frames(forward, 40, 30, fftw::kFramesBeforeMeasuring);
    ASSERT_TRUE(ZelTest::Eventually([] { return fftw::MeasuredPlanReady(40, 30, FFTW_FORWARD); }, 20000));
    StartMeasuringAwkward(awkward);
    double stopTook = -1;
    std::thread stopper([&] {
        const Clock::time_point start = Clock::now();
        ZelLibraryStop();
        stopTook = SecondsSince(start);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(ZelTest::Eventually(
        [&] {
            Frames(inverse, 40, 30, 1);
            return fftw::MeasuredPlanReady(40, 30, FFTW_BACKWARD);
        },
        20000))
        << "no size is measured after the stop";
    stopper.join();
    EXPECT_LT(stopTook, 2.0);
}

// Sizes that change every frame are not measured; sizes that recur are,
// in turn with others too.
TEST_F(AltrevoPlans, OnlySizesThatRecurAreMeasured) {
    ForwardFFT forward;
    for (int i = 0; i < 6; ++i) Frames(forward, 50 + i, 36 + i, 1);
    for (int i = 0; i < fftw::kFramesBeforeMeasuring; ++i) {
        Frames(forward, 26, 22, 1);
        Frames(forward, 22, 26, 1);
    }
    ASSERT_TRUE(ZelTest::Eventually(
        [] { return fftw::MeasuredPlanReady(22, 26, FFTW_FORWARD) && fftw::MeasuredPlanReady(26, 22, FFTW_FORWARD); },
        20000));
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(fftw::MeasuredPlanReady(50 + i, 36 + i, FFTW_FORWARD)) << i;
}

// The process ends at once when it exits during a measurement: the child
// writes the time it calls exit, the test compares it with when it ended.
TEST_F(AltrevoPlans, TheProcessExitsPromptlyDuringAMeasurement) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from the top: the parent's name holds.
    ::setenv("ALTREVO_EXIT_STAMP", (testing::TempDir() + "altrevo-exit-" + std::to_string(::getpid())).c_str(), 0);
    const std::string stamp = std::getenv("ALTREVO_EXIT_STAMP");
    std::remove(stamp.c_str());
    EXPECT_EXIT(
        {
            ForwardFFT awkward;
            StartMeasuringAwkward(awkward);
            std::ofstream(stamp) << Clock::now().time_since_epoch().count();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    const Clock::rep ended = Clock::now().time_since_epoch().count();
    std::ifstream in(stamp);
    Clock::rep exiting = 0;
    ASSERT_TRUE(in >> exiting) << "the child wrote no time";
    std::remove(stamp.c_str());
    EXPECT_LT(std::chrono::duration<double>(Clock::duration(ended - exiting)).count(), 2.0);
}

// The measuring process holds none of the caller's descriptors: a pipe or
// socket the caller closes during a measurement is closed for its peer at
// once (a remote peer sees the end, a port can be bound again).
TEST_F(AltrevoPlans, AMeasurementHoldsNoneOfTheCallersDescriptors) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);  // inherited across fork, as most are
    ForwardFFT awkward;
    StartMeasuringAwkward(awkward);
    ::close(ends[1]);
    pollfd reader{ends[0], POLLIN, 0};
    const int ready = ::poll(&reader, 1, 2000);
    char byte = 0;
    const ssize_t got = ready == 1 ? ::read(ends[0], &byte, 1) : -1;
    ::close(ends[0]);
    EXPECT_EQ(got, 0) << "the write end stayed open in another process";
    EXPECT_FALSE(fftw::MeasuredPlanReady(kAwkwardWidth, kAwkwardHeight, FFTW_FORWARD))
        << "the measurement was over: the test proved nothing";
    fftw::StopPlanning();
}

// Without its measuring program the library says why and every size goes
// on with its estimated plan, transformed as before.
TEST_F(AltrevoPlans, WithoutTheMeasuringProgramSizesKeepTheirEstimatedPlans) {
    ZelTest::CaptureTrace trace;
    fftw::SetMeasuringProgram("/nonexistent/AltrevoMeasure");
    std::unique_ptr<Zel::ComplexImage> source(RandomComplex(44, 34, 5));
    const cv::Mat expected = Expected(*source, false);
    ForwardFFT forward;
    for (int frame = 0; frame < fftw::kFramesBeforeMeasuring + 1; ++frame) {
        std::unique_ptr<Zel::Image> image(source->Clone());
        forward.ProcessImage(image.get());
        EXPECT_LT(cv::norm(MatOf(*image), expected, cv::NORM_INF), 1e-4);
    }
    EXPECT_TRUE(ZelTest::Eventually([&] { return trace.Contains("cannot start"); }, 20000)) << trace.Text();
    EXPECT_TRUE(trace.Contains("fftw: 44 x 34 not measured: the measuring program /nonexistent/AltrevoMeasure"))
        << trace.Text();
    EXPECT_FALSE(fftw::MeasuredPlanReady(44, 34, FFTW_FORWARD));
    fftw::SetMeasuringProgram(ZEL_ALTREVO_MEASURE);
}

// The first frame of a size, inside the library's cap or past it, runs at
// once while another size is being measured.
TEST_F(AltrevoPlans, FirstFramesDoNotWaitForAMeasurement) {
    ForwardFFT awkward, other;
    StartMeasuringAwkward(awkward);
    const Clock::time_point start = Clock::now();
    Frames(other, 64, 48, 1);
    EXPECT_LT(SecondsSince(start), 2.0) << "a new size within the cap";
    // Fifteen more sizes asked to be measured fill the cap.
    for (int i = 0; i < 15; ++i) Frames(other, 20 + i, 10, fftw::kFramesBeforeMeasuring);
    const Clock::time_point past = Clock::now();
    Frames(other, 50, 30, 1);
    EXPECT_LT(SecondsSince(past), 2.0) << "a size past the cap";
    EXPECT_FALSE(fftw::MeasuredPlanReady(kAwkwardWidth, kAwkwardHeight, FFTW_FORWARD))
        << "the measurement was over: the test proved nothing";
}

// A size recurs when one processor meets it again: three processors given
// the same sizes, changing every frame (a colour picture's channels), have
// none of them measured, and a size that then settles is measured within a
// few seconds.
TEST_F(AltrevoPlans, ASizeRecursOnlyWhenOneProcessorMeetsItAgain) {
    ForwardFFT channels[3];
    for (int f = 0; f < 20; ++f)
        for (ForwardFFT& channel : channels) Frames(channel, 200 + f, 140 + f, 1);
    EXPECT_TRUE(ZelTest::Eventually(
        [&] {
            for (ForwardFFT& channel : channels) Frames(channel, 256, 192, 1);
            return fftw::MeasuredPlanReady(256, 192, FFTW_FORWARD);
        },
        10000, 10))
        << "the size that settled was not measured";
    for (int f = 0; f < 20; ++f) EXPECT_FALSE(fftw::MeasuredPlanReady(200 + f, 140 + f, FFTW_FORWARD)) << f;
}

// The cap holds sizes seen lately: with it full of sizes measured or failed
// (the program missing) and then left, a size that recurs, though never
// twice in a row, is measured once they have gone unseen a while. A size in
// use keeps its plan, and a processor that held a plan given up runs it
// still.
TEST_F(AltrevoPlans, SizesLongUnseenMakeRoomForOneThatSettles) {
    ForwardFFT inUse, idle, others;
    std::unique_ptr<Zel::ComplexImage> source(RandomComplex(17, 12, 6));
    const cv::Mat expected = Expected(*source, false);
    auto idleFrame = [&] {
        std::unique_ptr<Zel::Image> frame(source->Clone());
        idle.ProcessImage(frame.get());
        EXPECT_LT(cv::norm(MatOf(*frame), expected, cv::NORM_INF), 1e-4);
    };
    for (int frame = 0; frame < fftw::kFramesBeforeMeasuring; ++frame) idleFrame();
    ASSERT_TRUE(ZelTest::Eventually([] { return fftw::MeasuredPlanReady(17, 12, FFTW_FORWARD); }, 20000));
    idleFrame();
    ASSERT_TRUE(idle.Transformer().LastRanMeasured());
    Frames(inUse, 16, 12, fftw::kFramesBeforeMeasuring);
    for (int i = 2; i < 8; ++i) Frames(others, 16 + i, 12, fftw::kFramesBeforeMeasuring);
    ASSERT_TRUE(ZelTest::Eventually(
        [] {
            for (int i = 0; i < 8; ++i)
                if (!fftw::MeasuredPlanReady(16 + i, 12, FFTW_FORWARD)) return false;
            return true;
        },
        20000));
    {
        ZelTest::CaptureTrace trace;
        fftw::SetMeasuringProgram("/nonexistent/AltrevoMeasure");
        for (int i = 8; i < fftw::kMaxMeasuredSizes; ++i) Frames(others, 16 + i, 12, fftw::kFramesBeforeMeasuring);
        EXPECT_TRUE(ZelTest::Eventually([&] { return trace.Contains("fftw: 31 x 12 not measured"); }, 20000))
            << trace.Text();
        fftw::SetMeasuringProgram(ZEL_ALTREVO_MEASURE);
    }
    auto settle = [&] {
        Frames(inUse, 16, 12, 1);
        Frames(others, 64, 40, 1);
        Frames(others, 16, 12, 1);
        return fftw::MeasuredPlanReady(64, 40, FFTW_FORWARD);
    };
    EXPECT_FALSE(ZelTest::Eventually(settle, 1000, 20)) << "measured past the cap while the others were seen lately";
    EXPECT_TRUE(ZelTest::Eventually(settle, (fftw::kSecondsBeforeForgotten + 10) * 1000, 20))
        << "the size that recurs was not measured";
    EXPECT_TRUE(fftw::MeasuredPlanReady(16, 12, FFTW_FORWARD)) << "a size in use gave up its plan";
    EXPECT_FALSE(fftw::MeasuredPlanReady(17, 12, FFTW_FORWARD)) << "the least recently seen size kept its place";
    idleFrame();
    EXPECT_TRUE(idle.Transformer().LastRanMeasured());
}

namespace {

// A stand-in for the measuring program, a shell script of its own.
std::string StandIn(const std::string& name, const std::string& body) {
    const std::string path = testing::TempDir() + "altrevo-" + name + "-" + std::to_string(::getpid());
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
    return path;
}

// The process ids written one a line into path, once there are count.
std::vector<pid_t> PidsIn(const std::string& path, std::size_t count) {
    std::vector<pid_t> pids;
    ZelTest::Eventually(
        [&] {
            pids.clear();
            std::ifstream in(path);
            for (long pid; pids.size() < count && in >> pid;) pids.push_back(static_cast<pid_t>(pid));
            return pids.size() == count;
        },
        10000, 10);
    return pids;
}

// Ended: no such process, or one that is only waiting to be reaped.
bool Gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t name = line.rfind(')');
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'Z';
}

}  // namespace

// A program that writes past any wisdom is cut off: the measurement failed,
// said so, and the program is ended; planning goes on.
TEST_F(AltrevoPlans, AProgramThatWritesPastAnyWisdomIsCutOff) {
    const std::string pids = testing::TempDir() + "altrevo-writer-pid-" + std::to_string(::getpid());
    std::remove(pids.c_str());
    const std::string writer =
        StandIn("writer", "echo $$ > '" + pids + "'\nhead -c 33554432 /dev/zero\nexec sleep 20\n");
    ZelTest::CaptureTrace trace;
    fftw::SetMeasuringProgram(writer);
    ForwardFFT forward;
    Frames(forward, 40, 30, fftw::kFramesBeforeMeasuring);
    const std::vector<pid_t> program = PidsIn(pids, 1);
    ASSERT_EQ(program.size(), 1u);
    const std::string cutOff = "fftw: 40 x 30 not measured: the measuring program " + writer + " wrote more than";
    EXPECT_TRUE(ZelTest::Eventually([&] { return trace.Contains(cutOff); }, 10000)) << trace.Text().substr(0, 2000);
    EXPECT_TRUE(ZelTest::Eventually([&] { return Gone(program[0]); }, 2000));
    EXPECT_FALSE(fftw::MeasuredPlanReady(40, 30, FFTW_FORWARD));
    fftw::SetMeasuringProgram(ZEL_ALTREVO_MEASURE);
    EXPECT_TRUE(ZelTest::Eventually(
        [&] {
            Frames(forward, 30, 40, 1);
            return fftw::MeasuredPlanReady(30, 40, FFTW_FORWARD);
        },
        20000, 10));
    fftw::StopPlanning();
    if (!Gone(program[0])) ::kill(program[0], SIGKILL);
    std::remove(writer.c_str());
    std::remove(pids.c_str());
}

// What the program started, which holds the pipe open, ends with it: a stop
// ends both and returns at once (not a failure: nothing is traced), and a
// program that ends by itself ends its measurement and what it started.
TEST_F(AltrevoPlans, WhatTheProgramStartedEndsWithIt) {
    const struct {
        const char* name;
        const char* last;  // the program's last line
        bool stop;
    } cases[] = {{"waits", "wait", true}, {"exits", "exit 0", false}};
    const std::string pids = testing::TempDir() + "altrevo-parent-pids-" + std::to_string(::getpid());
    int size = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(pids.c_str());
        const std::string parent = StandIn(
            "parent", "sleep 20 &\necho $! > '" + pids + "'\necho $$ >> '" + pids + "'\n" + c.last + "\n");
        fftw::SetMeasuringProgram(parent);
        ZelTest::CaptureTrace trace;
        ForwardFFT forward;
        Frames(forward, ++size, 30, fftw::kFramesBeforeMeasuring);
        const std::vector<pid_t> started = PidsIn(pids, 2);
        ASSERT_EQ(started.size(), 2u);
        if (c.stop) {
            const Clock::time_point start = Clock::now();
            fftw::StopPlanning();
            EXPECT_LT(SecondsSince(start), 1.0);
            EXPECT_FALSE(trace.Contains("not measured")) << trace.Text();
        }
        for (pid_t pid : started) {
            EXPECT_TRUE(ZelTest::Eventually([&] { return Gone(pid); }, 2000)) << pid;
            if (!Gone(pid)) ::kill(pid, SIGKILL);
        }
        fftw::SetMeasuringProgram(ZEL_ALTREVO_MEASURE);
        std::remove(parent.c_str());
    }
    std::remove(pids.c_str());
}

// Each failed measurement says which size and why, one stand-in program for
// each way to fail; the size keeps its estimated plan.
TEST_F(AltrevoPlans, AFailedMeasurementIsTracedWithItsSizeAndWhy) {
    const std::string real = ZEL_ALTREVO_MEASURE;
    const struct {
        const char* name;
        std::string body;
        const char* why;
    } cases[] = {
        {"fails", "exit 1\n", "exited with status 1"},
        {"silent", "exit 0\n", "exited with status 0 but wrote no wisdom"},
        {"killed", "kill -9 $$\n", "was killed by signal 9 (SIGKILL)"},
        {"babbles", "echo no wisdom at all\n", "wrote what is not FFTW wisdom"},
        {"elsewhere", "exec '" + real + "' 8 8 \"$3\" \"$4\"\n", "made no plan of that size"},
    };
    int width = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZelTest::CaptureTrace trace;
        const std::string program = StandIn(c.name, c.body);
        fftw::SetMeasuringProgram(program);
        ForwardFFT forward;
        Frames(forward, ++width, 30, fftw::kFramesBeforeMeasuring);
        const std::string said = "fftw: " + std::to_string(width) + " x 30 not measured: ";
        EXPECT_TRUE(ZelTest::Eventually([&] { return trace.Contains(said); }, 10000, 10)) << trace.Text();
        EXPECT_TRUE(trace.Contains(said + "the measuring program " + program + " ") && trace.Contains(c.why))
            << trace.Text();
        EXPECT_FALSE(fftw::MeasuredPlanReady(width, 30, FFTW_FORWARD));
        std::remove(program.c_str());
    }
}

namespace {

// The real measuring program behind a stand-in that first writes the size
// it was asked for, "<width> <height> <sign>", as a line of log; before: a
// line or more of its own run first.
std::string LoggingProgram(const std::string& log, const std::string& before = "") {
    return StandIn("logging", "echo \"$1 $2 $3\" >> '" + log + "'\n" + before + "exec '" +
                                  std::string(ZEL_ALTREVO_MEASURE) + "' \"$@\"\n");
}

std::vector<std::string> LinesOf(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "; ";
    return text;
}

bool Logged(const std::string& log, const std::string& line) {
    for (const std::string& logged : LinesOf(log))
        if (logged == line) return true;
    return false;
}

}  // namespace

// Processors each cycling four sizes of their own ask for them all (three:
// twelve sizes; six: more than the library keeps); when all then settle on
// one, it is measured next, whatever was asked for before, and its plan
// runs at once. It may wait for a measurement under way: of the first
// twelve sizes up to 2.1 s here, of the next twelve up to 2.9 s. Sizes
// passed over stay asked for: unmet, none is measured; met again, it is.
TEST_F(AltrevoPlans, ASizeThatSettlesIsMeasuredBeforeSizesNoLongerMet) {
    const std::string log = testing::TempDir() + "altrevo-log-" + std::to_string(::getpid());
    const std::string program = LoggingProgram(log);
    // The measuring program is built with AddressSanitizer too, and its
    // measurements then take longer; one under way is waited for.
#if defined(__SANITIZE_ADDRESS__)
    const long slower = 8;
#else
    const long slower = 5;
#endif
    const struct {
        int count;
        long withinMs;
    } cases[] = {{3, 5000 * slower / 5}, {6, 7000 * slower / 5}};
    for (const auto& c : cases) {
        const int count = c.count;
        SCOPED_TRACE(std::to_string(count) + " processors");
        fftw::ReleasePlans();
        std::remove(log.c_str());
        fftw::SetMeasuringProgram(program);
        std::vector<ForwardFFT> processors(static_cast<std::size_t>(count));
        // Processor p's sizes: (1000 + i) x (700 + i), i = 4p .. 4p + 3. The
        // first twelve take about 11 s to measure here.
        for (int frame = 0; frame < 20; ++frame)
            for (int p = 0; p < count; ++p)
                Frames(processors[std::size_t(p)], 1000 + 4 * p + frame % 4, 700 + 4 * p + frame % 4, 1);
        std::unique_ptr<Zel::ComplexImage> settled(BuiltinsTest::MakeImage<Zel::ComplexImage>(1024, 768));
        auto frame = [&] {
            for (ForwardFFT& processor : processors) processor.ProcessImage(settled.get());
        };
        const Clock::time_point settling = Clock::now();
        EXPECT_TRUE(ZelTest::Eventually(
            [&] {
                frame();
                return Logged(log, "1024 768 -1");
            },
            c.withinMs, 10))
            << "not measured within " << c.withinMs << " ms of settling; measured meanwhile: " << Joined(LinesOf(log));
        const Clock::time_point started = Clock::now();
        EXPECT_TRUE(ZelTest::Eventually(
            [&] {
                frame();
                for (ForwardFFT& processor : processors)
                    if (!processor.Transformer().LastRanMeasured()) return false;
                return true;
            },
            5000, 10))
            << "the measured plan was not run within 5 s of its measurement's start";
        std::printf("%d processors: measurement started %.2f s after settling, plan ran %.2f s after that\n", count,
                    std::chrono::duration<double>(started - settling).count(), SecondsSince(started));

        // Past kMillisecondsBeforePassedOver unmet, the cycling sizes are
        // passed over for good.
        while (SecondsSince(settling) < 2.0) frame();
        const std::size_t measured = LinesOf(log).size();
        const Clock::time_point quiet = Clock::now();
        while (SecondsSince(quiet) < 2.0) frame();
        EXPECT_EQ(LinesOf(log).size(), measured) << "measured unmet: " << Joined(LinesOf(log));
        int unmeasured = -1;
        for (int i = 0; i < 4 * count && unmeasured < 0; ++i)
            if (!Logged(log, std::to_string(1000 + i) + " " + std::to_string(700 + i) + " -1")) unmeasured = i;
        ASSERT_GE(unmeasured, 0) << "all were measured: the test proved nothing";
        EXPECT_TRUE(ZelTest::Eventually(
            [&] {
                Frames(processors[std::size_t(unmeasured / 4)], 1000 + unmeasured, 700 + unmeasured, 1);
                return fftw::MeasuredPlanReady(1000 + unmeasured, 700 + unmeasured, FFTW_FORWARD);
            },
            10000, 10))
            << "a size passed over and met again was not measured";
    }
    std::remove(program.c_str());
    std::remove(log.c_str());
}

// Sizes only asked for, once passed over, give way to a size that settles:
// with the cap full of them, it takes a place and is measured next.
TEST_F(AltrevoPlans, SizesPassedOverGiveWayToOneThatSettles) {
    const std::string log = testing::TempDir() + "altrevo-log-" + std::to_string(::getpid());
    const std::string go = log + "-go";
    std::remove(log.c_str());
    std::remove(go.c_str());
    // 40 x 30 holds the planning thread until go is there, then fails.
    const std::string program =
        LoggingProgram(log, "if [ \"$1\" = 40 ]; then\n  while [ ! -e '" + go +
                                "' ]; do sleep 0.05; done\n  exit 1\nfi\n");
    fftw::SetMeasuringProgram(program);
    ForwardFFT holder, others, settler;
    Frames(holder, 40, 30, fftw::kFramesBeforeMeasuring);
    ASSERT_TRUE(ZelTest::Eventually([&] { return Logged(log, "40 30 -1"); }, 10000, 10));
    for (int i = 0; i < fftw::kMaxMeasuredSizes - 1; ++i) Frames(others, 50 + i, 30, fftw::kFramesBeforeMeasuring);
    std::this_thread::sleep_for(std::chrono::milliseconds(fftw::kMillisecondsBeforePassedOver + 500));
    Frames(settler, 64, 48, fftw::kFramesBeforeMeasuring);
    std::ofstream(go) << "go";
    EXPECT_TRUE(ZelTest::Eventually(
        [&] {
            Frames(settler, 64, 48, 1);
            return fftw::MeasuredPlanReady(64, 48, FFTW_FORWARD);
        },
        10000, 10))
        << "the size that settled was not measured; measured: " << Joined(LinesOf(log));
    const std::vector<std::string> lines = LinesOf(log);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "64 48 -1") << Joined(lines);
    std::remove(program.c_str());
    std::remove(log.c_str());
    std::remove(go.c_str());
}

namespace {

void ExpectEachMeasuredAtMostTwice(const std::vector<std::string>& log) {
    for (const std::string& line : std::set<std::string>(log.begin(), log.end()))
        EXPECT_LE(std::count(log.begin(), log.end(), line), 2) << line << " measured more often: " << Joined(log);
}

// A forward transform on a thread of its own, given a frame every period:
// its sizes in turn, one image of each, made before it starts.
class Scheduled {
public:
    Scheduled(const std::vector<std::pair<int, int>>& sizes, int periodMs) : m_iPeriodMs(periodMs) {
        for (const auto& size : sizes)
            m_Images.emplace_back(
                BuiltinsTest::MakeImage<Zel::ComplexImage>(unsigned(size.first), unsigned(size.second)));
        m_Thread = std::thread([this] {
            Clock::time_point next = Clock::now();
            for (std::size_t frame = 0; !m_bStop; ++frame) {
                m_Transform.ProcessImage(m_Images[frame % m_Images.size()].get());
                next += std::chrono::milliseconds(m_iPeriodMs.load());
                std::this_thread::sleep_until(next);
            }
        });
    }
    ~Scheduled() { Stop(); }
    void SetPeriod(int periodMs) { m_iPeriodMs = periodMs; }
    // Joined: its transformer may be looked at.
    ForwardFFT& Stop() {
        m_bStop = true;
        if (m_Thread.joinable()) m_Thread.join();
        return m_Transform;
    }

private:
    ForwardFFT m_Transform;
    std::vector<std::unique_ptr<Zel::ComplexImage>> m_Images;
    std::atomic<int> m_iPeriodMs;
    std::atomic<bool> m_bStop{false};
    std::thread m_Thread;
};

}  // namespace

// One processor cycling sixteen small sizes of its own, a frame every 20 ms,
// fills the library with them; then another settles on 1024 x 768, a frame
// every 40 ms, while the first goes on, as before or slowed to a frame every
// 200 ms (each size met every 3.2 s). Met on every frame of its processor,
// far more often than any of them, the settled size takes the place of one:
// its measurement starts within 5 s, and in the 30 s of the run no size is
// measured more than twice.
TEST_F(AltrevoPlans, ASizeThatSettlesIsMeasuredWhileSixteenOthersAreStillMet) {
    const std::string log = testing::TempDir() + "altrevo-log-" + std::to_string(::getpid());
    const std::string program = LoggingProgram(log);
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < fftw::kMaxMeasuredSizes; ++i) sizes.emplace_back(40 + 2 * i, 30 + i);
    const struct {
        const char* name;
        int cycleMs;
    } cases[] = {{"each met every 320 ms", 20}, {"each met every 3.2 s", 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fftw::ReleasePlans();
        std::remove(log.c_str());
        fftw::SetMeasuringProgram(program);
        const Clock::time_point start = Clock::now();
        Scheduled cycling(sizes, 20);
        std::this_thread::sleep_for(std::chrono::seconds(6));
        for (const auto& size : sizes)
            ASSERT_TRUE(fftw::MeasuredPlanReady(size.first, size.second, FFTW_FORWARD))
                << size.first << " x " << size.second << " not measured: the test would prove nothing";
        cycling.SetPeriod(c.cycleMs);
        const Clock::time_point settling = Clock::now();
        Scheduled settled({{1024, 768}}, 40);
        if (ZelTest::Eventually([&] { return Logged(log, "1024 768 -1"); }, 5000, 10))
            std::printf("%s: measurement started %.2f s after settling\n", c.name, SecondsSince(settling));
        else
            ADD_FAILURE() << "not measured within 5 s of settling; measured: " << Joined(LinesOf(log));
        while (SecondsSince(start) < 30) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(settled.Stop().Transformer().LastRanMeasured());
        cycling.Stop();
        const std::vector<std::string> lines = LinesOf(log);
        ExpectEachMeasuredAtMostTwice(lines);
    }
    fftw::SetMeasuringProgram(ZEL_ALTREVO_MEASURE);
    std::remove(program.c_str());
    std::remove(log.c_str());
}

// Sizes met alike keep their places: sixteen processors settled on sizes of
// their own fill the library; a seventeenth that settles, met as often as
// each of them, takes none of their places. When one of the sixteen stops,
// the seventeenth, switching between two sizes every 5 s, has each take
// the place in turn only so often: in 30 s neither is measured more than
// twice.
TEST_F(AltrevoPlans, SizesMetAlikeDoNotTakeEachOthersPlacesInTurn) {
    const std::string log = testing::TempDir() + "altrevo-log-" + std::to_string(::getpid());
    std::remove(log.c_str());
    const std::string program = LoggingProgram(log);
    fftw::SetMeasuringProgram(program);
    const std::size_t kept = std::size_t(fftw::kMaxMeasuredSizes);
    std::vector<ForwardFFT> processors(kept + 1);
    // Processor p's size is (24 + p) x 16; the last one's, (40 + switching) x 16 from 5 s on.
    auto frames = [&](std::size_t from, std::size_t to, double seconds, bool switching) {
        const Clock::time_point start = Clock::now();
        for (Clock::time_point next = start; SecondsSince(start) < seconds;) {
            for (std::size_t p = from; p < to; ++p)
                Frames(processors[p], 24 + int(p) + (switching && p == kept ? int(SecondsSince(start) / 5) % 2 : 0),
                       16, 1);
            std::this_thread::sleep_until(next += std::chrono::milliseconds(40));
        }
    };
    frames(0, kept, 6, false);
    for (std::size_t p = 0; p < kept; ++p)
        ASSERT_TRUE(fftw::MeasuredPlanReady(24 + int(p), 16, FFTW_FORWARD)) << p << ": the test would prove nothing";
    frames(0, kept + 1, 2 * (fftw::kSecondsAPlaceIsHeld + 1), false);
    EXPECT_FALSE(Logged(log, "40 16 -1")) << Joined(LinesOf(log));
    EXPECT_EQ(LinesOf(log).size(), kept) << Joined(LinesOf(log));
    frames(1, kept + 1, 30, true);
    const std::vector<std::string> lines = LinesOf(log);
    EXPECT_TRUE(Logged(log, "40 16 -1") || Logged(log, "41 16 -1")) << "no place given up: " << Joined(lines);
    ExpectEachMeasuredAtMostTwice(lines);
    fftw::SetMeasuringProgram(ZEL_ALTREVO_MEASURE);
    std::remove(program.c_str());
    std::remove(log.c_str());
}
