// Corvisk's converters, the Duplicator's copy, the channel separators and
// combiners (a step each, RGB and complex), the overlay conversion, the histogram, a display's paint and a
// display's whole step (a new image painted on the editor's canvas) side by
// side with single-threaded OpenCV on one 2048 x 2048 picture (and a 640 x
// 480 one); after the run each pair's time ratio is printed (ours /
// OpenCV's).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "BenchPicture.h"
#include "ChannelLoops.h"
#include "Channels.h"
#include "Converters.h"
#include "Display.h"
#include "MetaData.h"
#include "Image.h"
#include "RatioReporter.h"
#include "TamsoImmediateCanvas.h"

namespace {

// Times image conversions, copies, channel splitting and merging, overlay extraction, histograms
// and display painting against single-threaded OpenCV, then prints the time ratio of each pair.
// Both sides read one shared set of pictures, built once by Pics() from the deterministic Sample
// values, so each pair works on identical pixels. Made() adds separate buffers, written in
// advance, for the bare channel loops. Pipeline-style steps clone their inputs with timing paused
// and time the work together with deleting inputs and results, while converters and paints reuse
// results allocated once. main lists the fixed name pairs, adds one pair per registered loop
// build, and hands everything to the ratio printer. kSide is both sides of the large pictures:
// 2048 x 2048 = 4,194,304 pixels.
constexpr unsigned kSide = 2048;

using ZelBench::Sample;

// The same picture as each kind and as the matching OpenCV matrix.
struct Pictures {
    // Each Zel image holds the same Sample values in its own layout, and each cv::Mat below is
    // filled from the matching Zel buffer, so the two sides of any pair start from byte-identical
    // data.
    Zel::RgbColorImage rgb;
    Zel::GrayScaleImage gray;
    Zel::RealImage real;
    Zel::ComplexImage complex;
    // cvRe and cvIm are the real and imaginary planes of cvComplex. The constructor replaces them
    // with split results rather than keeping the matrices it first creates.
    cv::Mat cvRgb, cvGray, cvReal, cvRe, cvIm, cvComplex;
    Pictures() {
        rgb.Allocate(kSide, kSide);
        gray.Allocate(kSide, kSide);
        real.Allocate(kSide, kSide);
        complex.Allocate(kSide, kSide);
        const int side = int(kSide);
        cvRgb.create(side, side, CV_8UC3);
        cvGray.create(side, side, CV_8UC1);
        cvReal.create(side, side, CV_32FC1);
        cvRe.create(side, side, CV_32FC1);
        cvIm.create(side, side, CV_32FC1);
        // The pixel index i = y * kSide + x treats every Zel buffer as tightly packed and
        // row-major with no row padding. The memcpy calls below rely on this layout as well.
        for (unsigned y = 0; y < kSide; ++y)
            for (unsigned x = 0; x < kSide; ++x) {
                const unsigned i = y * kSide + x;
                // RGB bytes are interleaved, so channel c of pixel i sits at 3 * i + c. For
                // example, pixel (1, 0) has i = 1 and occupies bytes 3, 4 and 5.
                for (unsigned c = 0; c < 3; ++c) rgb.PixelContainer().Bytes()[3 * i + c] = Sample(x, y, c);
                const unsigned char v = Sample(x, y, 0);
                gray.PixelContainer().Bytes()[i] = v;
                // Both values are derived from bytes from 0 to 255. f spans -20 to 74.35, because
                // 255 * 0.37 - 20 = 74.35, and g spans -9 to 19.05. The real picture therefore
                // includes negative values, which the min-max scalings below have to handle.
                const float f = float(Sample(x, y, 1)) * 0.37f - 20.0f, g = float(v) * 0.11f - 9.0f;
                real.PixelContainer().Reals()[i] = f;
                // Complex pixels are stored as interleaved float pairs, with the real part at 2 *
                // i and the imaginary part at 2 * i + 1. This is the layout that CV_32FC2 reads
                // directly.
                complex.PixelContainer().Reals()[2 * i] = f;
                complex.PixelContainer().Reals()[2 * i + 1] = g;
            }
        // A matrix produced by create() is continuous, so one memcpy of width * height * channels
        // elements fills it completely.
        std::memcpy(cvRgb.data, rgb.PixelContainer().Bytes(), size_t(kSide) * kSide * 3);
        std::memcpy(cvGray.data, gray.PixelContainer().Bytes(), size_t(kSide) * kSide);
        std::memcpy(cvReal.data, real.PixelContainer().Reals(), size_t(kSide) * kSide * sizeof(float));
        // The cv::Mat constructor that takes a pointer wraps the Zel buffer without copying it.
        // clone() then gives cvComplex storage of its own, so the two sides never share memory.
        cvComplex = cv::Mat(side, side, CV_32FC2, complex.PixelContainer().Reals()).clone();
        cv::Mat planes[2];
        cv::split(cvComplex, planes);
        cvRe = planes[0];
        cvIm = planes[1];
        // Marks on every seventh pixel of each row.
        unsigned char* marks = rgb.Overlay().Data();
        // The marks are counted over the flat index, so the marked columns shift from row to row:
        // 2048 = 7 * 292 + 4. Row 0 marks x = 0, 7, 14 and so on, while row 1 marks x = 3, 10 and
        // so on.
        for (unsigned i = 0; i < kSide * kSide; ++i) marks[i] = i % 7 == 0;
        // This matrix wraps the overlay bytes of rgb without copying them, so OpenCV's mask and
        // Zel's marks are the same memory. cvMarks is declared after the constructor but is still
        // built before the constructor body runs, so this assignment is allowed.
        cvMarks = cv::Mat(side, side, CV_8UC1, marks);
    }
    cv::Mat cvMarks;
};

// A function-local static builds the 2048 x 2048 pictures on the first call only. main calls
// Pics() before any benchmark runs, so this large setup is never counted in a timed loop.
Pictures& Pics() {
    static Pictures pictures;
    return pictures;
}

// One converter over a picture into a result allocated once, as the filter
// would allocate it each cycle.
template <class C, class In, class Out>
void Convert(benchmark::State& state, In& input) {
    // The result is allocated once, outside the loop, so each iteration times only ProcessImage
    // writing into memory that already exists.
    C converter;
    Out result;
    result.Allocate(input.Width(), input.Height());
    for (auto _ : state) {
        converter.ProcessImage(&input, &result);
        benchmark::DoNotOptimize(result.PixelContainer().MemoryPointer());
    }
}

void BM_Rgb2GrayScale_Zel(benchmark::State& state) {
    Convert<UtilityProcessor::Rgb2GrayScale, Zel::RgbColorImage, Zel::GrayScaleImage>(state, Pics().rgb);
}
// The source picture is RGB-ordered, so the conversion uses COLOR_RGB2GRAY. The gray result is
// then inverted in place within the same timed iteration.
void BM_Rgb2GrayScale_OpenCV(benchmark::State& state) {
    cv::Mat gray;
    for (auto _ : state) {
        cv::cvtColor(Pics().cvRgb, gray, cv::COLOR_RGB2GRAY);
        cv::bitwise_not(gray, gray);
        benchmark::DoNotOptimize(gray.data);
    }
}

void BM_GrayScale2Real_Zel(benchmark::State& state) {
    Convert<UtilityProcessor::GrayScale2Real, Zel::GrayScaleImage, Zel::RealImage>(state, Pics().gray);
}
void BM_GrayScale2Real_OpenCV(benchmark::State& state) {
    cv::Mat real;
    for (auto _ : state) {
        Pics().cvGray.convertTo(real, CV_32F);
        benchmark::DoNotOptimize(real.data);
    }
}

void BM_Complex2Real_Zel(benchmark::State& state) {
    Convert<UtilityProcessor::Complex2Real, Zel::ComplexImage, Zel::RealImage>(state, Pics().complex);
}
// Computes sqrt(re * re + im * im) for each pixel from the two planes that were split in advance.
// For example, re = 3 and im = 4 give 5.
void BM_Complex2Real_OpenCV(benchmark::State& state) {
    cv::Mat magnitude;
    for (auto _ : state) {
        cv::magnitude(Pics().cvRe, Pics().cvIm, magnitude);
        benchmark::DoNotOptimize(magnitude.data);
    }
}

void BM_Real2GrayScale_Zel(benchmark::State& state) {
    Convert<UtilityProcessor::Real2GrayScale, Zel::RealImage, Zel::GrayScaleImage>(state, Pics().real);
}
// NORM_MINMAX maps the smallest real to 0 and the largest to 255. With the range from -20 to
// 74.35, a value of -20 becomes 0 and 74.35 becomes 255.
void BM_Real2GrayScale_OpenCV(benchmark::State& state) {
    cv::Mat gray;
    for (auto _ : state) {
        cv::normalize(Pics().cvReal, gray, 0, 255, cv::NORM_MINMAX, CV_8U);
        benchmark::DoNotOptimize(gray.data);
    }
}

// The Duplicator's copy of an RGB picture.
void BM_DuplicatorClone_Zel(benchmark::State& state) {
    for (auto _ : state) {
        // Clone(nullptr) returns a new image that this loop owns. The unique_ptr deletes it within
        // the same iteration, so freeing the copy is timed along with making it.
        std::unique_ptr<Zel::Image> copy(Pics().rgb.Clone(nullptr));
        benchmark::DoNotOptimize(copy.get());
    }
}
void BM_DuplicatorClone_OpenCV(benchmark::State& state) {
    for (auto _ : state) {
        cv::Mat copy = Pics().cvRgb.clone();
        benchmark::DoNotOptimize(copy.data);
    }
}

// The channel processors' step as a running pipeline takes it: new inputs
// arrive (made outside the timing, as the processor before them makes
// them), the step makes new results and deletes its inputs, and the next
// processor deletes the results. Beside it, OpenCV splits or merges new
// matrices into new ones. The RGB picture carries marks, which the parts
// carry over.
template <class Step>
void ZelStep(benchmark::State& state, std::initializer_list<Zel::Image*> sources, Step step) {
    // Cloning the sources happens with timing paused. inputs.clear() and the destruction of
    // results at the end of the iteration both happen with timing running, so deleting inputs and
    // results counts toward the step. The step must return at least one image, because
    // results.back() is read.
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<Zel::Image>> inputs;
        for (Zel::Image* source : sources) inputs.emplace_back(source->Clone(nullptr));
        state.ResumeTiming();
        std::vector<std::unique_ptr<Zel::Image>> results = step(inputs);
        inputs.clear();
        benchmark::DoNotOptimize(results.back().get());
    }
}
template <class Step>
void CvStep(benchmark::State& state, std::initializer_list<const cv::Mat*> sources, Step step) {
    // The OpenCV counterpart of ZelStep has the same order: clones are made untimed, then the
    // split or merge, the release of the inputs and the release of the results are all timed.
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<cv::Mat> inputs;
        for (const cv::Mat* source : sources) inputs.push_back(source->clone());
        state.ResumeTiming();
        std::vector<cv::Mat> results = step(inputs);
        inputs.clear();
        benchmark::DoNotOptimize(results.back().data);
    }
}
using Images = std::vector<std::unique_ptr<Zel::Image>>;
using Mats = std::vector<cv::Mat>;

void BM_RgbSeparator_Zel(benchmark::State& state) {
    ZelStep(state, {&Pics().rgb}, [](Images& in) {
        Zel::GrayScaleImage* parts[3];
        // Separate fills parts with three newly created gray images. The next line moves each one
        // into out, which then owns it.
        UtilityProcessor::RgbSeparator::Separate(static_cast<Zel::RgbColorImage&>(*in[0]), parts);
        Images out;
        for (Zel::GrayScaleImage* part : parts) out.emplace_back(part);
        return out;
    });
}
void BM_RgbSeparator_OpenCV(benchmark::State& state) {
    CvStep(state, {&Pics().cvRgb}, [](Mats& in) {
        Mats planes;
        cv::split(in[0], planes);
        return planes;
    });
}

void BM_RgbCombiner_Zel(benchmark::State& state) {
    ZelStep(state, {&Pics().gray, &Pics().gray, &Pics().gray}, [](Images& in) {
        Images out;
        // The three inputs are copies of the same gray picture, so the combined result has equal
        // channels. The timing depends only on size, not on the values.
        out.emplace_back(UtilityProcessor::RgbCombiner::Combine(static_cast<Zel::GrayScaleImage&>(*in[0]),
                                                                static_cast<Zel::GrayScaleImage&>(*in[1]),
                                                                static_cast<Zel::GrayScaleImage&>(*in[2])));
        return out;
    });
}
void BM_RgbCombiner_OpenCV(benchmark::State& state) {
    CvStep(state, {&Pics().cvGray, &Pics().cvGray, &Pics().cvGray}, [](Mats& in) {
        // merge writes into rgb[0], which is a single slot prepared for the 3-channel matrix, so
        // results.back() refers to it.
        Mats rgb(1);
        cv::merge(in, rgb[0]);
        return rgb;
    });
}

void BM_ComplexSeparator_Zel(benchmark::State& state) {
    ZelStep(state, {&Pics().complex}, [](Images& in) {
        Zel::RealImage* parts[2];
        UtilityProcessor::ComplexSeparator::Separate(static_cast<Zel::ComplexImage&>(*in[0]), parts);
        Images out;
        for (Zel::RealImage* part : parts) out.emplace_back(part);
        return out;
    });
}
void BM_ComplexSeparator_OpenCV(benchmark::State& state) {
    CvStep(state, {&Pics().cvComplex}, [](Mats& in) {
        Mats planes;
        cv::split(in[0], planes);
        return planes;
    });
}

void BM_ComplexCombiner_Zel(benchmark::State& state) {
    // Both parts are copies of the real picture, so the combined result has an imaginary part
    // equal to its real part. Only the data volume matters for the timing.
    ZelStep(state, {&Pics().real, &Pics().real}, [](Images& in) {
        Images out;
        out.emplace_back(UtilityProcessor::ComplexCombiner::Combine(static_cast<Zel::RealImage&>(*in[0]),
                                                                    static_cast<Zel::RealImage&>(*in[1])));
        return out;
    });
}
void BM_ComplexCombiner_OpenCV(benchmark::State& state) {
    CvStep(state, {&Pics().cvReal, &Pics().cvReal}, [](Mats& in) {
        Mats complex(1);
        cv::merge(in, complex[0]);
        return complex;
    });
}

// The channel loops alone, into results made once, for each build this
// processor runs, beside OpenCV's split and merge into matrices made once.
// Each side reads inputs of its own and writes results of its own, all
// written once before (a page never written reads as the kernel's one page
// of zeros, which would make a loop that reads it look fast), so neither
// side's loop reads what the other left in cache or sent past it.
struct Planes {
    // Separate input and output images for each loop, copied from the shared pictures so that
    // every page has already been written before any timing starts.
    Zel::GrayScaleImage grayIn[3], grayOut[3];
    Zel::RgbColorImage rgbOut;
    Zel::RealImage realIn[2], realOut[2];
    Zel::ComplexImage complexOut;
    std::vector<cv::Mat> cvGrayIn, cvGrayOut, cvRealIn, cvRealOut;
    cv::Mat cvRgbOut, cvComplexOut;
    // The vectors are sized in the initializer list so the loop can assign clones into each slot
    // by index: three gray planes and two real planes.
    Planes() : cvGrayIn(3), cvGrayOut(3), cvRealIn(2), cvRealOut(2) {
        for (unsigned i = 0; i < 3; ++i) {
            grayIn[i].Copy(Pics().gray);
            grayOut[i].Copy(Pics().gray);
            cvGrayIn[i] = Pics().cvGray.clone();
            cvGrayOut[i] = Pics().cvGray.clone();
        }
        for (unsigned i = 0; i < 2; ++i) {
            realIn[i].Copy(Pics().real);
            realOut[i].Copy(Pics().real);
            cvRealIn[i] = Pics().cvReal.clone();
            cvRealOut[i] = Pics().cvReal.clone();
        }
        rgbOut.Copy(Pics().rgb);
        complexOut.Copy(Pics().complex);
        cvRgbOut = Pics().cvRgb.clone();
        cvComplexOut = Pics().cvComplex.clone();
    }
};
// Like Pics(), this builds the planes once, on first use, which happens inside the first loop
// benchmark to call it.
Planes& Made() {
    static Planes planes;
    return planes;
}
// The element count that every channel loop receives, not a byte count: split3 walks 4,194,304
// pixels, which is three times as many bytes of RGB.
constexpr size_t kPixels = size_t(kSide) * kSide;

// Reads the shared RGB picture and writes three gray planes of Made(). ClobberMemory makes those
// writes count as observed, so the compiler cannot drop the loop.
void Split3Loop(benchmark::State& state, const UtilityProcessor::ChannelLoops::Build* build) {
    for (auto _ : state) {
        build->split3(Pics().rgb.PixelContainer().Bytes(), Made().grayOut[0].PixelContainer().Bytes(),
                      Made().grayOut[1].PixelContainer().Bytes(), Made().grayOut[2].PixelContainer().Bytes(), kPixels);
        benchmark::ClobberMemory();
    }
}
void Merge3Loop(benchmark::State& state, const UtilityProcessor::ChannelLoops::Build* build) {
    for (auto _ : state) {
        build->merge3(Made().grayIn[0].PixelContainer().Bytes(), Made().grayIn[1].PixelContainer().Bytes(),
                      Made().grayIn[2].PixelContainer().Bytes(), Made().rgbOut.PixelContainer().Bytes(), kPixels);
        benchmark::ClobberMemory();
    }
}
// Splits the interleaved complex floats into two real planes, with kPixels float pairs going in
// and kPixels floats going to each output.
void Split2Loop(benchmark::State& state, const UtilityProcessor::ChannelLoops::Build* build) {
    for (auto _ : state) {
        build->split2(Pics().complex.PixelContainer().Reals(), Made().realOut[0].PixelContainer().Reals(),
                      Made().realOut[1].PixelContainer().Reals(), kPixels);
        benchmark::ClobberMemory();
    }
}
void Merge2Loop(benchmark::State& state, const UtilityProcessor::ChannelLoops::Build* build) {
    for (auto _ : state) {
        build->merge2(Made().realIn[0].PixelContainer().Reals(), Made().realIn[1].PixelContainer().Reals(),
                      Made().complexOut.PixelContainer().Reals(), kPixels);
        benchmark::ClobberMemory();
    }
}
// cv::split into the three matrices prepared in advance. Those matrices already match the size and
// type of the output, so no allocation happens inside the loop.
void BM_Split3Loop_OpenCV(benchmark::State& state) {
    for (auto _ : state) {
        cv::split(Pics().cvRgb, Made().cvGrayOut);
        benchmark::ClobberMemory();
    }
}
void BM_Merge3Loop_OpenCV(benchmark::State& state) {
    for (auto _ : state) {
        cv::merge(Made().cvGrayIn, Made().cvRgbOut);
        benchmark::ClobberMemory();
    }
}
void BM_Split2Loop_OpenCV(benchmark::State& state) {
    for (auto _ : state) {
        cv::split(Pics().cvComplex, Made().cvRealOut);
        benchmark::ClobberMemory();
    }
}
void BM_Merge2Loop_OpenCV(benchmark::State& state) {
    for (auto _ : state) {
        cv::merge(Made().cvRealIn, Made().cvComplexOut);
        benchmark::ClobberMemory();
    }
}

// Registers each build's loops; gives their pairs with OpenCV's.
ZelBench::Pairs RegisterLoops() {
    ZelBench::Pairs pairs;
    // Pairs each loop's name stem with the function to call. The stem builds both the Zel
    // benchmark name and the name of its OpenCV partner.
    const std::pair<const char*, void (*)(benchmark::State&, const UtilityProcessor::ChannelLoops::Build*)> loops[] = {
        {"Split3Loop", Split3Loop}, {"Merge3Loop", Merge3Loop}, {"Split2Loop", Split2Loop}, {"Merge2Loop", Merge2Loop}};
    for (const auto& loop : loops) {
        // Each build that Runnable() yields is registered, and a pointer to that build is passed
        // as the benchmark argument. For example, the loop "Split3Loop" and a build whose name is
        // N give "BM_Split3Loop_N", which is paired with "BM_Split3Loop_OpenCV".
        for (const UtilityProcessor::ChannelLoops::Build& build : UtilityProcessor::ChannelLoops::Runnable()) {
            const std::string name = std::string("BM_") + loop.first + "_" + build.name;
            benchmark::RegisterBenchmark(name.c_str(), loop.second, &build)->Unit(benchmark::kMicrosecond);
            pairs.emplace_back(name, std::string("BM_") + loop.first + "_OpenCV");
        }
    }
    // The list holds four pairs per runnable build, in loop order first and then build order.
    return pairs;
}

void BM_ConvertOverlayToImage_Zel(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<Zel::Image> binary(UtilityProcessor::ConvertOverlayToImage::MarksOf(Pics().rgb));
        benchmark::DoNotOptimize(binary.get());
    }
}
void BM_ConvertOverlayToImage_OpenCV(benchmark::State& state) {
    for (auto _ : state) {
        cv::Mat binary;
        // CMP_NE sets 255 where a mark byte is not zero and 0 elsewhere. A new binary matrix is
        // created on every iteration, just as Zel's MarksOf returns a new image.
        cv::compare(Pics().cvMarks, 0, binary, cv::CMP_NE);
        benchmark::DoNotOptimize(binary.data);
    }
}

// The histogram of the RGB picture, attached, and its bar picture.
void BM_HistogramGenerator_Zel(benchmark::State& state) {
    // One generator serves every iteration. The plot it returns is owned and deleted within each
    // iteration.
    UtilityProcessor::HistogramGenerator generator;
    for (auto _ : state) {
        std::unique_ptr<Zel::Image> plot(generator.ProcessImage(&Pics().rgb));
        benchmark::DoNotOptimize(plot.get());
    }
    // The generator attaches its histogram data to the shared RGB picture. Removing that data
    // afterwards means later benchmarks, including the display paints of rgb, see the picture
    // without it.
    Pics().rgb.MetaDataContainer().Remove(typeid(Zel::HistogramData));
}
void BM_HistogramGenerator_OpenCV(benchmark::State& state) {
    const int size = 256;
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::Mat hist;
    for (auto _ : state) {
        for (int c = 0; c < 3; ++c) {
            // calcHist is run once per channel index c, giving 256 bins over the range [0, 256).
            // Three histograms per iteration correspond to the one RGB histogram on the Zel side.
            cv::calcHist(&Pics().cvRgb, 1, &c, cv::Mat(), hist, 1, &size, ranges);
            benchmark::DoNotOptimize(hist.data);
        }
    }
}

// A display's paint of a gray picture into its box's picture (no canvas):
// the conversion to display form, the picture's block reused.
void BM_DisplayPaintGray_Zel(benchmark::State& state) {
    // Paint reuses the picture block of the painter, so after the first iteration only the
    // conversion is timed, not allocation.
    UtilityProcessor::DisplayImageAndPassItThrough display;
    for (auto _ : state) {
        display.Painter().Paint(display.VisualRepresentation(), Pics().gray);
        benchmark::DoNotOptimize(display.Painter().Picture().Data());
    }
}
void BM_DisplayPaintGray_OpenCV(benchmark::State& state) {
    cv::Mat rgb;
    for (auto _ : state) {
        cv::cvtColor(Pics().cvGray, rgb, cv::COLOR_GRAY2RGB);
        benchmark::DoNotOptimize(rgb.data);
    }
}

// The same with marks on every seventh pixel, and the other kinds a display
// shows most: an RGB picture with marks and a real one (green, scaled
// between its own smallest and largest value).
void BM_DisplayPaintGrayMarked_Zel(benchmark::State& state) {
    // The copy gets its own overlay, filled from the shared mask bytes, so the shared gray picture
    // itself stays unmarked for the other benchmarks.
    Zel::GrayScaleImage gray;
    gray.Copy(Pics().gray);
    std::memcpy(gray.Overlay().Data(), Pics().cvMarks.data, size_t(kSide) * kSide);
    UtilityProcessor::DisplayImageAndPassItThrough display;
    for (auto _ : state) {
        display.Painter().Paint(display.VisualRepresentation(), gray);
        benchmark::DoNotOptimize(display.Painter().Picture().Data());
    }
}
void BM_DisplayPaintGrayMarked_OpenCV(benchmark::State& state) {
    cv::Mat rgb;
    for (auto _ : state) {
        cv::cvtColor(Pics().cvGray, rgb, cv::COLOR_GRAY2RGB);
        // Sets every marked pixel to pure green (0, 255, 0) over the gray converted to RGB. The
        // mask is the same every-seventh-pixel pattern that the Zel copy carries.
        rgb.setTo(cv::Scalar(0, 255, 0), Pics().cvMarks);
        benchmark::DoNotOptimize(rgb.data);
    }
}

void BM_DisplayPaintRgbMarked_Zel(benchmark::State& state) {
    UtilityProcessor::DisplayImageAndPassItThrough display;
    for (auto _ : state) {
        display.Painter().Paint(display.VisualRepresentation(), Pics().rgb);
        benchmark::DoNotOptimize(display.Painter().Picture().Data());
    }
}
// The RGB matrix is copied into a matrix that is reused, then marked green. This matches painting
// an RGB picture that carries marks.
void BM_DisplayPaintRgbMarked_OpenCV(benchmark::State& state) {
    cv::Mat rgb;
    for (auto _ : state) {
        Pics().cvRgb.copyTo(rgb);
        rgb.setTo(cv::Scalar(0, 255, 0), Pics().cvMarks);
        benchmark::DoNotOptimize(rgb.data);
    }
}

void BM_DisplayPaintReal_Zel(benchmark::State& state) {
    UtilityProcessor::DisplayImageAndPassItThrough display;
    for (auto _ : state) {
        display.Painter().Paint(display.VisualRepresentation(), Pics().real);
        benchmark::DoNotOptimize(display.Painter().Picture().Data());
    }
}
void BM_DisplayPaintReal_OpenCV(benchmark::State& state) {
    // A matrix of zeros, built once outside the loop, fills the red and blue planes, so only the
    // green plane is computed for each iteration.
    const cv::Mat zero = cv::Mat::zeros(int(kSide), int(kSide), CV_8UC1);
    cv::Mat green, rgb;
    for (auto _ : state) {
        double lo = 0, hi = 0;
        cv::minMaxLoc(Pics().cvReal, &lo, &hi);
        // v maps to 255 - (v - lo) * scale. With lo = -20 and hi = 74.35, scale is about 2.703:
        // -20 becomes 255 and 74.35 becomes 0. The planes are then merged as zero, green, zero.
        const double scale = 255.0 / (hi - lo);
        Pics().cvReal.convertTo(green, CV_8U, -scale, 255.0 + lo * scale);
        const std::vector<cv::Mat> planes = {zero, green, zero};
        cv::merge(planes, rgb);
        benchmark::DoNotOptimize(rgb.data);
    }
}

// A display step as a running pipeline takes it: a new image arrives (made
// outside the timing, as the processor before it makes it), the display
// paints it into its box on the editor's immediate canvas and deletes it.
// Beside it, OpenCV makes the same picture of the same new image in a new
// matrix: a gray one to RGB, an RGB one turned upside down (the display's
// rows are stored bottom-up).
template <class Kind>
void DisplayStep(benchmark::State& state, Kind& source) {
    // This display deletes each image it consumes, so the cloned image needs no other owner.
    UtilityProcessor::DisplayImageAndDestroyIt display;
    TamsoImmediateCanvas canvas;
    // The canvas must be set before Setup lays out the box. If the box is not ready to draw, the
    // benchmark reports an error instead of timing paints that go nowhere.
    display.VisualRepresentation().SetImmediateCanvas(&canvas);
    display.VisualRepresentation().Setup(&display, true);
    if (!display.VisualRepresentation().IsReadyToDraw()) return state.SkipWithError("box not laid out");
    for (auto _ : state) {
        state.PauseTiming();
        Zel::Image* image = source.Clone(nullptr);
        state.ResumeTiming();
        // Consume takes ownership of image. Its painting and deletion are timed together, while
        // the clone made above is not.
        display.Consume(image);
    }
    // A check after the run that the paints actually reached the canvas. It turns an empty run
    // into a reported error rather than a fast time.
    if (canvas.NumberOfItems() == 0) state.SkipWithError("nothing painted");
}
template <class Convert>
void CvDisplayStep(benchmark::State& state, const cv::Mat& source, Convert convert) {
    for (auto _ : state) {
        state.PauseTiming();
        // The clone is made outside timing, as a new image arriving. The result matrix is declared
        // anew on each iteration, so its allocation is timed like the Zel side's work on a new
        // image.
        cv::Mat image = source.clone();
        state.ResumeTiming();
        cv::Mat rgb;
        convert(image, rgb);
        benchmark::DoNotOptimize(rgb.data);
    }
}
void GrayToRgb(const cv::Mat& gray, cv::Mat& rgb) { cv::cvtColor(gray, rgb, cv::COLOR_GRAY2RGB); }
// Flipping around axis 0 reverses the row order, so row 0 becomes row 479 in a 480-row picture.
// This matches a display whose rows are stored bottom-up.
void UpsideDown(const cv::Mat& rgb, cv::Mat& shown) { cv::flip(rgb, shown, 0); }

// A camera-sized gray picture beside the large ones.
struct SmallGray {
    // 640 * 480 = 307,200 pixels, about 1/13.7 of the large picture. This shows how the display
    // step scales down to camera-sized frames.
    static constexpr unsigned kWidth = 640, kHeight = 480;
    Zel::GrayScaleImage gray;
    cv::Mat cvGray;
    // cvGray is created in the initializer list, so its buffer already exists and is continuous
    // when the memcpy at the end copies the gray bytes into it.
    SmallGray() : cvGray(int(kHeight), int(kWidth), CV_8UC1) {
        gray.Allocate(kWidth, kHeight);
        for (unsigned y = 0; y < kHeight; ++y)
            for (unsigned x = 0; x < kWidth; ++x) gray.PixelContainer().Bytes()[y * kWidth + x] = Sample(x, y, 0);
        std::memcpy(cvGray.data, gray.PixelContainer().Bytes(), size_t(kWidth) * kHeight);
    }
};
SmallGray& Small() {
    static SmallGray pictures;
    return pictures;
}

void BM_DisplayStepGray_Zel(benchmark::State& state) { DisplayStep(state, Pics().gray); }
void BM_DisplayStepGray_OpenCV(benchmark::State& state) { CvDisplayStep(state, Pics().cvGray, GrayToRgb); }
void BM_DisplayStepRgb_Zel(benchmark::State& state) {
    Zel::RgbColorImage rgb;  // without the marks of the shared picture
    rgb.Allocate(kSide, kSide);
    std::memcpy(rgb.PixelContainer().Bytes(), Pics().rgb.PixelContainer().Bytes(), size_t(kSide) * kSide * 3);
    DisplayStep(state, rgb);
}
void BM_DisplayStepRgb_OpenCV(benchmark::State& state) { CvDisplayStep(state, Pics().cvRgb, UpsideDown); }
void BM_DisplayStepGraySmall_Zel(benchmark::State& state) { DisplayStep(state, Small().gray); }
void BM_DisplayStepGraySmall_OpenCV(benchmark::State& state) { CvDisplayStep(state, Small().cvGray, GrayToRgb); }

// Registration order is the order the benchmarks run in. Each one reports in microseconds, so
// every pair shares a unit when its ratio is taken.
BENCHMARK(BM_RgbSeparator_Zel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RgbSeparator_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RgbCombiner_Zel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RgbCombiner_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComplexSeparator_Zel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComplexSeparator_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComplexCombiner_Zel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComplexCombiner_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Split3Loop_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Merge3Loop_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Split2Loop_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Merge2Loop_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertOverlayToImage_Zel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertOverlayToImage_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistogramGenerator_Zel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistogramGenerator_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayStepGray_Zel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayStepGray_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayStepRgb_Zel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayStepRgb_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayStepGraySmall_Zel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayStepGraySmall_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayPaintGray_Zel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayPaintGray_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayPaintGrayMarked_Zel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayPaintGrayMarked_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayPaintRgbMarked_Zel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayPaintRgbMarked_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayPaintReal_Zel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayPaintReal_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rgb2GrayScale_Zel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rgb2GrayScale_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GrayScale2Real_Zel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GrayScale2Real_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Complex2Real_Zel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Complex2Real_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Real2GrayScale_Zel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Real2GrayScale_OpenCV)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DuplicatorClone_Zel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DuplicatorClone_OpenCV)->Unit(benchmark::kMicrosecond);

}  // namespace

// Limiting OpenCV to one thread here applies before Pics() is built and before any benchmark runs.
int main(int argc, char** argv) {
    cv::setNumThreads(1);
    // Builds the shared pictures now, before the benchmarks start, so the first timed benchmark
    // does not pay for the construction.
    Pics();
    // Each entry must spell the names exactly as the BENCHMARK macro registers them, which is the
    // function names. The ratios are looked up by these strings.
    ZelBench::Pairs pairs = {{"BM_Rgb2GrayScale_Zel", "BM_Rgb2GrayScale_OpenCV"},
                              {"BM_GrayScale2Real_Zel", "BM_GrayScale2Real_OpenCV"},
                              {"BM_Complex2Real_Zel", "BM_Complex2Real_OpenCV"},
                              {"BM_DuplicatorClone_Zel", "BM_DuplicatorClone_OpenCV"},
                              {"BM_RgbSeparator_Zel", "BM_RgbSeparator_OpenCV"},
                              {"BM_RgbCombiner_Zel", "BM_RgbCombiner_OpenCV"},
                              {"BM_ComplexSeparator_Zel", "BM_ComplexSeparator_OpenCV"},
                              {"BM_ComplexCombiner_Zel", "BM_ComplexCombiner_OpenCV"},
                              {"BM_ConvertOverlayToImage_Zel", "BM_ConvertOverlayToImage_OpenCV"},
                              {"BM_Real2GrayScale_Zel", "BM_Real2GrayScale_OpenCV"},
                              {"BM_HistogramGenerator_Zel", "BM_HistogramGenerator_OpenCV"},
                              {"BM_DisplayStepGray_Zel", "BM_DisplayStepGray_OpenCV"},
                              {"BM_DisplayStepRgb_Zel", "BM_DisplayStepRgb_OpenCV"},
                              {"BM_DisplayStepGraySmall_Zel", "BM_DisplayStepGraySmall_OpenCV"},
                              {"BM_DisplayPaintGray_Zel", "BM_DisplayPaintGray_OpenCV"},
                              {"BM_DisplayPaintGrayMarked_Zel", "BM_DisplayPaintGrayMarked_OpenCV"},
                              {"BM_DisplayPaintRgbMarked_Zel", "BM_DisplayPaintRgbMarked_OpenCV"},
                              {"BM_DisplayPaintReal_Zel", "BM_DisplayPaintReal_OpenCV"}};
    // The loop pairs depend on which builds Runnable() yields, so they are appended after the
    // fixed pairs rather than listed by hand.
    const ZelBench::Pairs loops = RegisterLoops();
    pairs.insert(pairs.end(), loops.begin(), loops.end());
    return ZelBench::RunWithRatios(argc, argv, pairs,
                                   "ours / OpenCV single-threaded, 2048x2048 unless named Small (640x480); "
                                   "goal 1.2, the separators and combiners 1.0, Real2GrayScale, "
                                   "HistogramGenerator, the display steps and the display's paint of a gray "
                                   "picture 1.5; the other paints are shown beside it");
}
