// The Ivorant bundle through the roster: its prototypes, every operator's
// rules on each pixel type, and the byte operators against OpenCV's.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "BuiltinsTestKit.h"
#include "Image.h"
#include "PluginTestKit.h"
#include "ProcessorFamilies.h"
#include "testsupport/OverwritePoison.h"

using BuiltinsTest::ImagePtr;

namespace {

using ProcessorPtr = std::unique_ptr<Zel::Processor>;

ProcessorPtr Make(const char* name) { return PluginTest::NewProcessor("Ivorant", name); }

// The four pixel storages the operator rules differ by. Grey and binary images both store bytes.
enum class Kind { eGray, eInt, eReal, eBool };

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::eGray: return "gray";
        case Kind::eInt: return "int";
        case Kind::eReal: return "real";
        default: return "bool";
    }
}

// A 1 x 1 image of kind holding v.
Zel::Image* One(Kind kind, double v) {
    Zel::Image* image = nullptr;
    switch (kind) {
        case Kind::eGray: image = new Zel::GrayScaleImage; break;
        case Kind::eInt: image = new Zel::IntegerImage; break;
        case Kind::eReal: image = new Zel::RealImage; break;
        case Kind::eBool: image = new Zel::BinaryImage; break;
    }
    EXPECT_TRUE(image->Allocate(1, 1));
    Zel::ContainerOfPixel& c = image->PixelContainer();
    if (kind == Kind::eInt)
        c.Ints()[0] = static_cast<int>(v);
    else if (kind == Kind::eReal)
        c.Reals()[0] = static_cast<float>(v);
    else
        c.Bytes()[0] = static_cast<unsigned char>(v);
    return image;
}

// Reads pixel 0 back from the storage that One wrote it to.
double ValueOf(Zel::Image& image, Kind kind) {
    Zel::ContainerOfPixel& c = image.PixelContainer();
    if (kind == Kind::eInt) return c.Ints()[0];
    if (kind == Kind::eReal) return c.Reals()[0];
    return c.Bytes()[0];
}

// NaN never compares equal, so an expected NaN is checked with isnan instead.
void ExpectValue(double got, double expected) {
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(got)) << got;
    else
        EXPECT_EQ(got, expected);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct BinaryCase {
    const char* op;
    Kind kind;
    double a, b, expected;
};

// Two-input and one-input operators must appear in the order Ivorant's start function adds them.
TEST(Ivorant, RegistersTheOperatorsInOrder) {
    std::vector<PluginTest::PrototypeFacts> facts;
    for (const char* name : {"Add", "Subtract", "Multiply", "Devide", "Diff", "Xor", "Or", "And", "LeftShift",
                             "RightShift", "Modulo", "LessThan", "GreaterThan", "Equal", "Mininum", "Maxinum"})
        facts.push_back({name, 2, 1, false, true});
    for (const char* name :
         {"Negate", "IncreaseByOne", "DecreaseByOne", "Cosine", "Sine", "Tangent", "NaturalLogarithm"})
        facts.push_back({name, 1, 1, false, true});
    PluginTest::ExpectPrototypes("Ivorant", facts);

    ProcessorPtr add = Make("Add");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->InputPortNumber(0)->Name(), "Lhs");
    EXPECT_EQ(add->InputPortNumber(1)->Name(), "Rhs");
    EXPECT_EQ(add->OutputPortNumber(0)->Name(), ">");
    Zel::FactoryOfProcessor& factory = PluginTest::OpenedLibrary("Ivorant")->Factory();
    EXPECT_EQ(factory.IndexOfPrototype("Binary"), -1);
    EXPECT_EQ(factory.IndexOfPrototype("Unary"), -1);
}

TEST(Ivorant, BinaryOperatorsFollowTheirRulesOnEveryPixelType) {
    // Rules traced by the cases: division by zero keeps lhs and modulo by zero gives 0. INT_MIN /
    // -1 wraps to INT_MIN. Out-of-range shifts give 0 or the sign fill, while negative ones leave
    // lhs. LessThan and GreaterThan give the min and max. Equal gives the value or 0; for reals it
    // has a tolerance (1e-8 matches 5e-8 but not 2e-7). Real modulo acts on truncated operands:
    // 7.9, 3.2 gives 7 % 3 = 1, and 0.5 truncates to a zero divisor, giving 0.
    const BinaryCase cases[] = {
        // Bytes saturate.
        {"Add", Kind::eGray, 200, 100, 255},
        {"Subtract", Kind::eGray, 100, 200, 0},
        {"Multiply", Kind::eGray, 20, 20, 255},
        {"Devide", Kind::eGray, 7, 0, 7},
        {"Devide", Kind::eGray, 7, 2, 3},
        {"Diff", Kind::eGray, 3, 10, 7},
        {"Xor", Kind::eGray, 12, 10, 6},
        {"Or", Kind::eGray, 12, 10, 14},
        {"And", Kind::eGray, 12, 10, 8},
        {"LeftShift", Kind::eGray, 200, 1, 255},
        {"RightShift", Kind::eGray, 200, 40, 0},
        {"Modulo", Kind::eGray, 7, 0, 0},
        {"Modulo", Kind::eGray, 7, 4, 3},
        {"LessThan", Kind::eGray, 3, 10, 3},
        {"GreaterThan", Kind::eGray, 3, 10, 10},
        {"Equal", Kind::eGray, 5, 5, 5},
        {"Equal", Kind::eGray, 5, 6, 0},
        {"Mininum", Kind::eGray, 3, 10, 3},
        {"Maxinum", Kind::eGray, 3, 10, 10},
        // Ints wrap and never trap.
        {"Add", Kind::eInt, INT_MAX, 1, INT_MIN},
        {"Subtract", Kind::eInt, INT_MIN, 1, INT_MAX},
        {"Multiply", Kind::eInt, 65536, 65536, 0},
        {"Multiply", Kind::eInt, -3, 7, -21},
        {"Devide", Kind::eInt, INT_MIN, -1, INT_MIN},
        {"Devide", Kind::eInt, -7, 2, -3},
        {"Devide", Kind::eInt, 9, 0, 9},
        {"Modulo", Kind::eInt, INT_MIN, -1, 0},
        {"Modulo", Kind::eInt, -7, 3, -1},
        {"Modulo", Kind::eInt, 5, 0, 0},
        {"Diff", Kind::eInt, -5, 3, 8},
        // An absolute difference is never negative: past INT_MAX it saturates.
        {"Diff", Kind::eInt, INT_MIN, 0, INT_MAX},
        {"Diff", Kind::eInt, INT_MIN, 1, INT_MAX},
        {"Diff", Kind::eInt, 1, INT_MIN, INT_MAX},
        {"Diff", Kind::eInt, INT_MAX, INT_MIN, INT_MAX},
        {"Diff", Kind::eInt, INT_MIN, -1, INT_MAX},
        {"Diff", Kind::eInt, -1, INT_MAX, INT_MAX},
        {"Diff", Kind::eInt, INT_MIN, INT_MIN, 0},
        {"Xor", Kind::eInt, -1, 5, -6},
        {"LeftShift", Kind::eInt, 1, 40, 0},
        {"LeftShift", Kind::eInt, 5, -3, 5},
        {"LeftShift", Kind::eInt, -1, 31, INT_MIN},
        {"RightShift", Kind::eInt, -8, 40, -1},
        {"RightShift", Kind::eInt, 8, 32, 0},
        {"RightShift", Kind::eInt, -8, 1, -4},
        {"RightShift", Kind::eInt, 5, -3, 5},
        {"Equal", Kind::eInt, 4, 4, 4},
        {"Equal", Kind::eInt, 4, 5, 0},
        {"LessThan", Kind::eInt, -4, 5, -4},
        {"Maxinum", Kind::eInt, -4, 5, 5},
        // Reals: the logic operators do not apply.
        {"Devide", Kind::eReal, 1, 0, 1},
        {"Devide", Kind::eReal, 1, 4, 0.25},
        {"Diff", Kind::eReal, 1, 3.5, 2.5},
        {"Xor", Kind::eReal, 5, 3, 2},
        {"Or", Kind::eReal, 5, 3, 5},
        {"And", Kind::eReal, 5, 3, 5},
        {"LeftShift", Kind::eReal, 5, 3, 5},
        {"RightShift", Kind::eReal, 5, 3, 5},
        {"Modulo", Kind::eReal, 7.9, 3.2, 1},
        {"Modulo", Kind::eReal, -7.9, 3.2, -1},
        {"Modulo", Kind::eReal, kNaN, 3, 0},
        {"Modulo", Kind::eReal, 7, 0.5, 0},
        {"Equal", Kind::eReal, 1e-8, 5e-8, static_cast<float>(1e-8)},
        {"Equal", Kind::eReal, 1e-8, 2e-7, 0},
        {"Mininum", Kind::eReal, -1.5, 2, -1.5},
        {"GreaterThan", Kind::eReal, -1.5, 2, 2},
        // Binary images keep 0 and 1: 1 for a result above 0.
        {"And", Kind::eBool, 1, 0, 0},
        {"Or", Kind::eBool, 1, 0, 1},
        {"Add", Kind::eBool, 1, 1, 1},
        {"Subtract", Kind::eBool, 0, 1, 0},
        {"Xor", Kind::eBool, 1, 1, 0},
        {"Xor", Kind::eBool, 1, 0, 1},
        {"Equal", Kind::eBool, 1, 1, 1},
        {"LeftShift", Kind::eBool, 1, 1, 1},
    };
    // Every case gets a fresh processor and fresh 1 x 1 inputs.
    for (const BinaryCase& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + KindName(c.kind) + " " + std::to_string(c.a) + ", " +
                     std::to_string(c.b));
        ProcessorPtr p = Make(c.op);
        auto* op = dynamic_cast<Zel::BinaryOperatorProcessor*>(p.get());
        ASSERT_NE(op, nullptr);
        ImagePtr lhs(One(c.kind, c.a)), rhs(One(c.kind, c.b));
        ImagePtr result(op->ProcessImage(lhs.get(), rhs.get()));
        ASSERT_NE(result, nullptr);
        // Binary operators work out of place: the result must be a new image of lhs's type.
        ASSERT_NE(result.get(), lhs.get());
        EXPECT_EQ(typeid(*result), typeid(*lhs));
        ExpectValue(ValueOf(*result, c.kind), c.expected);
        // lhs must be untouched. A real is compared as the float it was stored as.
        ExpectValue(ValueOf(*lhs, c.kind), c.kind == Kind::eReal ? static_cast<float>(c.a) : c.a);
    }
}

TEST(Ivorant, UnaryOperatorsChangeTheImageInPlace) {
    struct UnaryCase {
        const char* op;
        Kind kind;
        double a, expected;
    };
    // One-input operators cast double results back into the pixel type. For example, ln 255 = 5.54
    // becomes 5 in bytes, ln 0 becomes INT_MIN for ints, and ln -1 (NaN) becomes 0. Int Negate is
    // bitwise (5 gives -6), while real Negate gives 1 only for 0.
    const UnaryCase cases[] = {
        // Bytes wrap.
        {"Negate", Kind::eGray, 0, 255},
        {"Negate", Kind::eGray, 200, 55},
        {"IncreaseByOne", Kind::eGray, 255, 0},
        {"DecreaseByOne", Kind::eGray, 0, 255},
        {"Cosine", Kind::eGray, 0, 1},
        {"NaturalLogarithm", Kind::eGray, 255, 5},
        {"NaturalLogarithm", Kind::eGray, 0, 0},
        // Ints: doubles truncated, NaN 0, infinities saturated.
        {"Negate", Kind::eInt, 5, -6},
        {"IncreaseByOne", Kind::eInt, INT_MAX, INT_MIN},
        {"DecreaseByOne", Kind::eInt, INT_MIN, INT_MAX},
        {"Cosine", Kind::eInt, 0, 1},
        {"Cosine", Kind::eInt, 3, 0},
        {"Sine", Kind::eInt, 2, 0},
        {"Tangent", Kind::eInt, 1, 1},
        {"NaturalLogarithm", Kind::eInt, 100, 4},
        {"NaturalLogarithm", Kind::eInt, 0, INT_MIN},
        {"NaturalLogarithm", Kind::eInt, -1, 0},
        // Reals.
        {"Negate", Kind::eReal, 0, 1},
        {"Negate", Kind::eReal, 2.5, 0},
        {"IncreaseByOne", Kind::eReal, 1.5, 2.5},
        {"DecreaseByOne", Kind::eReal, 1.5, 0.5},
        {"Cosine", Kind::eReal, 0, 1},
        {"Sine", Kind::eReal, 0, 0},
        {"NaturalLogarithm", Kind::eReal, 0, -kInf},
        {"NaturalLogarithm", Kind::eReal, -1, kNaN},
        // Binary images: 1 for a result of -1 or more.
        {"Negate", Kind::eBool, 0, 1},
        {"Negate", Kind::eBool, 1, 0},
        {"IncreaseByOne", Kind::eBool, 1, 1},
        {"DecreaseByOne", Kind::eBool, 0, 1},
    };
    for (const UnaryCase& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + KindName(c.kind) + " " + std::to_string(c.a));
        ProcessorPtr p = Make(c.op);
        auto* op = dynamic_cast<Zel::InPlaceProcessor*>(p.get());
        ASSERT_NE(op, nullptr);
        ImagePtr image(One(c.kind, c.a));
        // The return value is ignored; the check reads the same image afterwards.
        op->ProcessImage(image.get());
        ExpectValue(ValueOf(*image, c.kind), c.expected);
    }
}

TEST(Ivorant, EveryChannelOfMultiChannelImagesIsCombined) {
    ProcessorPtr p = Make("Subtract");
    auto* op = dynamic_cast<Zel::BinaryOperatorProcessor*>(p.get());
    ASSERT_NE(op, nullptr);
    // Two complex pixels hold four floats, and all four are subtracted: 1 - 0.5, 2 - 4, 3 - (-1)
    // and 4 - 4.
    ImagePtr a(new Zel::ComplexImage), b(new Zel::ComplexImage);
    ASSERT_TRUE(a->Allocate(2, 1));
    ASSERT_TRUE(b->Allocate(2, 1));
    const float av[] = {1, 2, 3, 4}, bv[] = {0.5f, 4, -1, 4};
    std::memcpy(a->PixelContainer().Reals(), av, sizeof av);
    std::memcpy(b->PixelContainer().Reals(), bv, sizeof bv);
    ImagePtr r(op->ProcessImage(a.get(), b.get()));
    ASSERT_NE(dynamic_cast<Zel::ComplexImage*>(r.get()), nullptr);
    const float* rv = r->PixelContainer().Reals();
    EXPECT_EQ(std::vector<float>(rv, rv + 4), (std::vector<float>{0.5f, -2, 4, 0}));
}

TEST(Ivorant, CosineOfAnIntegerImageHoldsOnlyMinusOneZeroAndOne) {
    ProcessorPtr p = Make("Cosine");
    auto* op = dynamic_cast<Zel::InPlaceProcessor*>(p.get());
    ASSERT_NE(op, nullptr);
    ImagePtr image(new Zel::IntegerImage);
    ASSERT_TRUE(image->Allocate(2001, 1));
    int* v = image->PixelContainer().Ints();
    for (int i = 0; i < 2001; ++i) v[i] = i - 1000;
    // The extreme input must land in -1..1 too.
    v[0] = INT_MIN;
    op->ProcessImage(image.get());
    bool seen[3] = {};
    for (int i = 0; i < 2001; ++i) {
        ASSERT_TRUE(v[i] >= -1 && v[i] <= 1) << i << ": " << v[i];
        // seen is indexed by v + 1, covering -1, 0 and 1.
        seen[v[i] + 1] = true;
    }
    // Truncation leaves 1 at 0 only; cos of a whole number is never -1.
    EXPECT_TRUE(seen[1] && seen[2]);
}

// Random bytes of a w x h image with ch channels, as a Mat and as an image.
struct ByteImages {
    cv::Mat a, b;
    ImagePtr lhs, rhs;
};

// The seeded RNG makes the bytes repeatable. The upper bound 256 is exclusive, giving 0..255. The
// memcpy relies on the image holding its w * h * ch bytes contiguously in the Mat's row order.
ByteImages RandomBytes(int w, int h, int ch, unsigned seed) {
    ByteImages r;
    cv::RNG rng(seed);
    r.a.create(h, w, CV_8UC(ch));
    r.b.create(h, w, CV_8UC(ch));
    rng.fill(r.a, cv::RNG::UNIFORM, 0, 256);
    rng.fill(r.b, cv::RNG::UNIFORM, 0, 256);
    for (auto [mat, image] : {std::make_pair(&r.a, &r.lhs), std::make_pair(&r.b, &r.rhs)}) {
        if (ch == 1)
            image->reset(new Zel::GrayScaleImage);
        else
            image->reset(new Zel::RgbColorImage);
        EXPECT_TRUE((*image)->Allocate(static_cast<unsigned>(w), static_cast<unsigned>(h)));
        std::memcpy((*image)->PixelContainer().Bytes(), mat->data, mat->total() * mat->elemSize());
    }
    return r;
}

// The Mat wraps the image's bytes without copying, so the image must outlive it.
cv::Mat AsMat(Zel::Image& image, int ch) {
    return cv::Mat(static_cast<int>(image.Height()), static_cast<int>(image.Width()), CV_8UC(ch),
                   image.PixelContainer().Bytes());
}

TEST(Ivorant, ByteOperatorsEqualOpenCv) {
    using Peer = void (*)(const cv::Mat&, const cv::Mat&, cv::Mat&);
    // OpenCV's byte arithmetic saturates like the grey rules. LessThan and GreaterThan are checked
    // against min and max.
    const std::pair<const char*, Peer> peers[] = {
        {"Add", [](const cv::Mat& a, const cv::Mat& b, cv::Mat& r) { cv::add(a, b, r); }},
        {"Subtract", [](const cv::Mat& a, const cv::Mat& b, cv::Mat& r) { cv::subtract(a, b, r); }},
        {"Multiply", [](const cv::Mat& a, const cv::Mat& b, cv::Mat& r) { cv::multiply(a, b, r); }},
        {"Diff", [](const cv::Mat& a, const cv::Mat& b, cv::Mat& r) { cv::absdiff(a, b, r); }},
        {"Mininum", [](const cv::Mat& a, const cv::Mat& b, cv::Mat& r) { cv::min(a, b, r); }},
        {"LessThan", [](const cv::Mat& a, const cv::Mat& b, cv::Mat& r) { cv::min(a, b, r); }},
        {"Maxinum", [](const cv::Mat& a, const cv::Mat& b, cv::Mat& r) { cv::max(a, b, r); }},
        {"GreaterThan", [](const cv::Mat& a, const cv::Mat& b, cv::Mat& r) { cv::max(a, b, r); }},
        {"And", [](const cv::Mat& a, const cv::Mat& b, cv::Mat& r) { cv::bitwise_and(a, b, r); }},
        {"Or", [](const cv::Mat& a, const cv::Mat& b, cv::Mat& r) { cv::bitwise_or(a, b, r); }},
        {"Xor", [](const cv::Mat& a, const cv::Mat& b, cv::Mat& r) { cv::bitwise_xor(a, b, r); }},
    };
    for (int ch : {1, 3}) {
        // An odd width leaves tails after every vector step.
        ByteImages images = RandomBytes(67, 13, ch, 20 + ch);
        for (const auto& [name, peer] : peers) {
            SCOPED_TRACE(std::string(name) + " channels " + std::to_string(ch));
            ProcessorPtr p = Make(name);
            auto* op = dynamic_cast<Zel::BinaryOperatorProcessor*>(p.get());
            ASSERT_NE(op, nullptr);
            ImagePtr result(op->ProcessImage(images.lhs.get(), images.rhs.get()));
            cv::Mat expected;
            peer(images.a, images.b, expected);
            // An infinity-norm of 0 means every byte matches.
            EXPECT_EQ(cv::norm(AsMat(*result, ch), expected, cv::NORM_INF), 0.0);
        }
        // Negate changes lhs in place, so it runs only after every binary operator has read lhs.
        ProcessorPtr p = Make("Negate");
        auto* negate = dynamic_cast<Zel::InPlaceProcessor*>(p.get());
        ASSERT_NE(negate, nullptr);
        negate->ProcessImage(images.lhs.get());
        cv::Mat expected;
        cv::bitwise_not(images.a, expected);
        EXPECT_EQ(cv::norm(AsMat(*images.lhs, ch), expected, cv::NORM_INF), 0.0);
    }
}



// Each binary operator yields six same-type results plus one mixed result: 16 * 7 results in all.
TEST(Ivorant, BinaryResultsDoNotDependOnWhatTheirStorageHeldBefore) {
    Zel::LibraryOfProcessor* library = PluginTest::OpenedLibrary("Ivorant");
    ASSERT_NE(library, nullptr);
    std::vector<std::string> names = PluginTest::PrototypeNames(*library);
    using Maker = Zel::Image* (*)();
    const Maker kinds[] = {
        [] { return static_cast<Zel::Image*>(new Zel::GrayScaleImage); },
        [] { return static_cast<Zel::Image*>(new Zel::RgbColorImage); },
        [] { return static_cast<Zel::Image*>(new Zel::BinaryImage); },
        [] { return static_cast<Zel::Image*>(new Zel::IntegerImage); },
        [] { return static_cast<Zel::Image*>(new Zel::RealImage); },
        [] { return static_cast<Zel::Image*>(new Zel::ComplexImage); },
    };
    // 37 x 5 leaves tails after every vector step.
    ZelTest::ExpectNoStaleBytes([&] {
        std::vector<std::string> results;
        for (const std::string& name : names) {
            ProcessorPtr p = Make(name.c_str());
            auto* op = dynamic_cast<Zel::BinaryOperatorProcessor*>(p.get());
            if (!op) continue;  // a unary one
            for (Maker kind : kinds) {
                ImagePtr a = ZelTest::Varied(kind(), 37, 5, 1), b = ZelTest::Varied(kind(), 37, 5, 2);
                ImagePtr r(op->ProcessImage(a.get(), b.get()));
                results.push_back(name + " " + ZelTest::BytesOf(r.get()));
            }
            // Inputs of two storage types: the result as allocated, all 0.
            ImagePtr gray = ZelTest::Varied(kinds[0](), 37, 5, 3), ints = ZelTest::Varied(kinds[3](), 37, 5, 4);
            ImagePtr r(op->ProcessImage(gray.get(), ints.get()));
            // For a grey and an int input, all 37 * 5 result bytes must be 0.
            EXPECT_EQ(std::count(r->PixelContainer().Bytes(), r->PixelContainer().Bytes() + 37 * 5, 0), 37 * 5) << name;
            results.push_back(name + " mixed " + ZelTest::BytesOf(r.get()));
        }
        EXPECT_EQ(results.size(), 16u * 7u);
        return results;
    });
}

}  // namespace
