/*
 * Checks the MathLibrary numeric types and services with GoogleTest, each case building its own
 * values and comparing them with expected numbers worked out by hand or with a second computation.
 * Fill and Values move values into and out of any Vector through At, so the same checks work for
 * owned, hosted and external storage. The random-number cases compare MathLibrary's generator with
 * PlainGenerator, a separate reference written out in full. The process-wide generator is checked
 * in a fresh process so its first values are unused. The cases that change the process-wide
 * initial seed read it before and after each step instead of assuming its value.
 */
#include "MathLibrary.h"

#include <gtest/gtest.h>

#include "CapturingOutput.h"
#include "FreshProcess.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace Adt {
// GoogleTest finds this PrintTo next to Point's namespace and uses it to print points as "(x, y)"
// in failure messages.
void PrintTo(const Point<int>& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
}  // namespace Adt

namespace {

using MathLibrary::Matrix;
using MathLibrary::Vector;

// SetSize turns the vector into its own column before the writes. An ASSERT failure here returns
// only from Fill, so the calling case goes on with a vector of size 0.
template <class T>
void Fill(Vector<T>& v, std::vector<T> values) {
    ASSERT_TRUE(v.SetSize(static_cast<unsigned>(values.size())));
    for (unsigned i = 0; i < values.size(); ++i) v.At(i) = values[i];
}

// Reads through At, so a hosted row or column gives the matrix elements it views.
template <class T>
std::vector<T> Values(const Vector<T>& v) {
    std::vector<T> out;
    for (unsigned i = 0; i < v.Size(); ++i) out.push_back(v.At(i));
    return out;
}

// ---------------------------------------------------------------------------
// Matrices and vectors

TEST(Matrix, OutOfRangeIndexTracesAndAnswersElementZero) {
    // The trace collected here is searched with Contains and emptied with Clear between the two
    // checks.
    ZelTest::CaptureTrace trace;
    Matrix<int> m(3, 3);
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c) m.At(r, c) = static_cast<int>(10 * r + c);
    // Element (r, c) holds 10 * r + c, so (1, 2) is 12.
    EXPECT_EQ(12, m.At(1, 2));

    // Row 3 is past the last row of a 3 x 3 matrix, so the trace names the upper bound 2. The
    // answer is element 0, which holds 10 * 0 + 0.
    EXPECT_EQ(0, m.At(3, 0));
    EXPECT_TRUE(trace.Contains("Range Check fail valueToCheck(3) > upperBound(2) at T& MathLibrary::Matrix::At(r, c) checking r"));
    trace.Clear();
    // A write through a bad index changes element (0, 0) and stays inside the block, as the read
    // of 99 that follows shows.
    m.At(0, 7) = 99;  // lands in element 0
    EXPECT_TRUE(trace.Contains("Range Check fail valueToCheck(7) > upperBound(2) at T& MathLibrary::Matrix::At(r, c) checking c"));
    EXPECT_EQ(99, m.At(0, 0));
}

TEST(Matrix, EmptyMatrixAnswersAScratchElement) {
    ZelTest::CaptureTrace trace;
    Matrix<float> empty;
    // With no elements At answers the scratch element, so this write stays inside the matrix
    // object.
    empty.At(0, 0) = 5.0f;  // must not write through a null pointer
    // Expects 0 right after 5 was written, so the earlier write does not show in a later
    // out-of-range read.
    EXPECT_EQ(0.0f, empty.At(2, 3));
    EXPECT_TRUE(trace.Contains("matrix without elements"));
    Vector<double> none;
    // A vector with no matrix goes through NoMatrix instead of Matrix::At.
    EXPECT_EQ(0.0, none.At(4));
}

TEST(Vector, HostedViewsReadAndWriteTheMatrix) {
    Matrix<int> m(2, 3);
    // Row-major 2 x 3: row 1 is 3, 4, 5 and column 2 is 2, 5.
    for (unsigned i = 0; i < 6; ++i) m.Data()[i] = static_cast<int>(i);
    Vector<int> row;
    row.Host(&m, false, 1);
    EXPECT_EQ(3u, row.Size());
    // Row 1 has as many elements as m has columns (3), and element 2 is m's element 1 * 3 + 2 = 5.
    EXPECT_EQ(5, row.At(2));  // element (1, 2)
    row.At(0) = 30;
    EXPECT_EQ(30, m.At(1, 0));

    Vector<int> column;
    // A column view has as many elements as m has rows, here 2.
    column.Host(&m, true, 2);
    EXPECT_EQ(2u, column.Size());
    EXPECT_EQ(2, column.At(0));
    EXPECT_EQ(5, column.At(1));

    // Sizing a borrowed view gives it a matrix of its own, leaving m alone.
    ASSERT_TRUE(column.SetSize(4));
    // SetSize replaces a borrowed matrix with a new one of its own, so m keeps its 2 rows and the
    // 30 written before.
    EXPECT_FALSE(column.IsBorrowed());
    EXPECT_NE(&m, column.HostMatrix());
    EXPECT_EQ(2u, m.Rows());
    EXPECT_EQ(30, m.At(1, 0));
}

TEST(Vector, ExternalBufferIsNeitherCopiedNorFreed) {
    std::vector<float> storage = {1.0f, 2.0f, 3.0f};
    {
        Vector<float> v;
        v.UseExternalBuffer(3, storage.data());
        EXPECT_EQ(3u, v.Size());
        EXPECT_EQ(storage.data(), v.HostMatrix()->Data());
        v.At(1) = 20.0f;
        // Owns compares the data pointer with the matrix's own storage, and an external buffer is
        // never that storage.
        EXPECT_FALSE(v.HostMatrix()->Owns());
    }
    EXPECT_EQ(20.0f, storage[1]);
}

TEST(Vector, CopiesAreDeepForOwnedStorage) {
    Vector<double> a;
    Fill(a, {1.0, 2.0});
    // An owned source is copied element by element into a matrix of b's own, so writing b leaves a
    // alone.
    Vector<double> b(a);
    b.At(0) = 7.0;
    EXPECT_EQ(1.0, a.At(0));
    EXPECT_NE(a.HostMatrix(), b.HostMatrix());

    Matrix<double> m(2, 2);
    m.At(0, 0) = 4.0;
    Vector<double> view;
    view.Host(&m, false, 0);
    // A borrowed source copies only the view fields, so both vectors point at m.
    Vector<double> viewCopy(view);  // a view of the same matrix
    EXPECT_EQ(&m, viewCopy.HostMatrix());
    EXPECT_EQ(4.0, viewCopy.At(0));

    // Matrix copies always allocate, so the copy owns its block even though m was filled in place.
    Matrix<double> copy(m);
    copy.At(0, 0) = 1.0;
    EXPECT_EQ(4.0, m.At(0, 0));
    EXPECT_TRUE(copy.Owns());
}

TEST(Vector, ExtremeIndicesAndMinMax) {
    Vector<unsigned char> v;
    // Ties keep the earlier index because both searches replace only on a strict comparison: the
    // 1s at 1 and 2 give 1, the 9s at 3 and 4 give 3.
    Fill<unsigned char>(v, {5, 1, 1, 9, 9});
    int minIndex = -1, maxIndex = -1;
    MathLibrary::MinAndMaxElementIndexOfVector(v, minIndex, maxIndex);
    EXPECT_EQ(1, minIndex);
    EXPECT_EQ(3, maxIndex);

    Vector<int> single;
    Fill(single, {42});
    MathLibrary::MinAndMaxElementIndexOfVector(single, minIndex, maxIndex);
    EXPECT_EQ(0, minIndex);
    EXPECT_EQ(0, maxIndex);

    Vector<float> f;
    // The same rule for floats: -1 first at index 1, 7 first at index 2.
    Fill(f, {2.0f, -1.0f, 7.0f, -1.0f, 7.0f});
    EXPECT_EQ(1u, f.MinElementIndex());
    EXPECT_EQ(2u, f.MaxElementIndex());
    Vector<float> one;
    Fill(one, {3.0f});
    EXPECT_EQ(0u, one.MaxElementIndex());
}

TEST(Vector, MagnitudeAndNormalize) {
    Vector<int> i;
    Fill(i, {3, 4});
    // sqrt(3 * 3 + 4 * 4) = 5.
    EXPECT_EQ(5.0, i.Magnitute());
    i.Normalize();
    // 3 / 5 and 4 / 5 pass through ConvertTo<int>, which cuts 0.6 and 0.8 to 0.
    EXPECT_EQ((std::vector<int>{0, 0}), Values(i));  // 0.6 and 0.8 truncated

    Vector<float> f;
    Fill(f, {3.0f, -4.0f});
    f.Normalize();
    EXPECT_FLOAT_EQ(0.6f, f.At(0));
    EXPECT_FLOAT_EQ(-0.8f, f.At(1));

    Vector<unsigned char> zero;
    Fill<unsigned char>(zero, {0, 0, 0});
    // A magnitude of 0 makes Normalize return before dividing, so the bytes stay 0.
    zero.Normalize();  // no division by zero
    EXPECT_EQ((std::vector<unsigned char>{0, 0, 0}), Values(zero));

    Vector<unsigned char> bytes;
    Fill<unsigned char>(bytes, {200, 200});
    // Each 200 is squared as a double (40000) before summing; sqrt(80000) is about 282.84.
    EXPECT_NEAR(282.84, bytes.Magnitute(), 0.01);  // summed in double, no byte overflow
}

TEST(ScaleVectorOutOfPlace, MapsTheRangeOntoLowHigh) {
    Vector<float> source;
    Fill(source, {-1.0f, 0.0f, 1.0f});
    Vector<unsigned char> destination;
    Fill<unsigned char>(destination, {9, 9, 9});
    MathLibrary::ScaleVectorOutOfPlace(source, destination, 0, 255);
    // -1 maps to 0 and 1 to 255. 0 lies halfway, at 127.5, and is stored as 127.
    EXPECT_EQ((std::vector<unsigned char>{0, 127, 255}), Values(destination));

    Vector<float> constant;
    Fill(constant, {2.0f, 2.0f, 2.0f});
    Fill<unsigned char>(destination, {9, 9, 9});
    // A constant source has no range to map, so the 9s placed by Fill are untouched.
    MathLibrary::ScaleVectorOutOfPlace(constant, destination, 0, 255);
    EXPECT_EQ((std::vector<unsigned char>{9, 9, 9}), Values(destination));

    MathLibrary::ScaleVectorOutOfPlace(source, destination, 200, 100);  // low >= high
    EXPECT_EQ((std::vector<unsigned char>{9, 9, 9}), Values(destination));

    Vector<int> extremes;
    // The span INT_MAX - INT_MIN, 4294967295, does not fit in int. 0 sits 2147483648 above
    // INT_MIN, about 127.5 of 255, and is expected as 127.
    Fill(extremes, {INT_MIN, 0, INT_MAX});
    MathLibrary::ScaleVectorOutOfPlace(extremes, destination, 0, 255);
    EXPECT_EQ(0, destination.At(0));
    EXPECT_EQ(127, destination.At(1));
    EXPECT_EQ(255, destination.At(2));

    Vector<int> ints;
    Fill(ints, {10, 20, 30, 40});
    Vector<unsigned char> small;
    Fill<unsigned char>(small, {1, 2});
    {
        ZelTest::CaptureTrace trace;
        // Four source elements against two in the destination: the call is traced and writes
        // nothing, as the check after the block confirms.
        MathLibrary::ScaleVectorOutOfPlace(ints, small, 0, 255);
        EXPECT_TRUE(trace.Contains("ScaleVectorOutOfPlace"));
    }
    EXPECT_EQ((std::vector<unsigned char>{1, 2}), Values(small));

    // Non-finite values neither widen the range nor land on it.
    Vector<float> odd;
    // The range comes from the finite -1 and 1 only. NaN and both infinities are written as low
    // (0), and 0 lands at 127 as before.
    Fill(odd, {NAN, -1.0f, INFINITY, 0.0f, 1.0f, -INFINITY});
    Vector<unsigned char> six;
    Fill<unsigned char>(six, {9, 9, 9, 9, 9, 9});
    MathLibrary::ScaleVectorOutOfPlace(odd, six, 0, 255);
    EXPECT_EQ((std::vector<unsigned char>{0, 0, 0, 127, 255, 0}), Values(six));
}

// ---------------------------------------------------------------------------
// Solver and numeric helpers

TEST(LinearEquationSolver, SwapsRowsForThePivot) {
    // a = [[0, 1], [1, 0]] has a zero first pivot, so elimination must swap the rows. Row 0 gives
    // x1 = 2 and row 1 gives x0 = 3.
    Matrix<double> a(2, 2);
    a.At(0, 0) = 0;
    a.At(0, 1) = 1;
    a.At(1, 0) = 1;
    a.At(1, 1) = 0;
    Vector<double> b;
    Fill(b, {2.0, 3.0});
    double determinant = 0;
    int precision = 0;
    MathLibrary::LinearEquationSolver(a, b, determinant, precision);
    EXPECT_EQ(3.0, b.At(0));
    EXPECT_EQ(2.0, b.At(1));
    // The single row swap gives the determinant -1, and the exact solution keeps all 53 bits.
    EXPECT_EQ(-1.0, determinant);
    EXPECT_EQ(53, precision);
}

TEST(LinearEquationSolver, RandomWellConditionedSystemsHaveSmallResiduals) {
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (unsigned n = 1; n <= 24; ++n) {
        Matrix<double> a(n, n), original(n, n);
        std::vector<double> rhs(n);
        for (unsigned r = 0; r < n; ++r) {
            for (unsigned c = 0; c < n; ++c) a.At(r, c) = uniform(random);
            // Adding plus or minus n to each diagonal element makes the system diagonally
            // dominant. The alternating sign also checks negative pivots.
            a.At(r, r) += (r % 2 ? -1.0 : 1.0) * n;  // diagonally dominant, mixed signs
            rhs[r] = uniform(random) * 10.0;
        }
        // The solver overwrites a with its factors, so the residuals are taken against this copy.
        original = a;
        Vector<double> b;
        Fill(b, rhs);
        double determinant = 0;
        int precision = 0;
        MathLibrary::LinearEquationSolver(a, b, determinant, precision);
        for (unsigned r = 0; r < n; ++r) {
            double sum = 0;
            for (unsigned c = 0; c < n; ++c) sum += original.At(r, c) * b.At(c);
            EXPECT_NEAR(rhs[r], sum, 1e-10) << "n=" << n << " row " << r;
        }
        EXPECT_NE(0.0, determinant);
        EXPECT_LE(precision, 53);
        EXPECT_GT(precision, 30) << n;
    }
}

TEST(LinearEquationSolver, DeterminantOfAKnownMatrix) {
    // [[2, 1, 0], [4, 3, 1], [0, 2, 5]]: det = 2(15 - 2) - 1(20 - 0) = 6.
    const double values[3][3] = {{2, 1, 0}, {4, 3, 1}, {0, 2, 5}};
    Matrix<double> a(3, 3);
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c) a.At(r, c) = values[r][c];
    Vector<double> b;
    // Row sums of the matrix (3, 8, 7) make x = (1, 1, 1) the solution.
    Fill(b, {3.0, 8.0, 7.0});  // x = (1, 1, 1)
    double determinant = 0;
    int precision = 0;
    MathLibrary::LinearEquationSolver(a, b, determinant, precision);
    EXPECT_NEAR(6.0, determinant, 1e-12);
    for (unsigned i = 0; i < 3; ++i) EXPECT_NEAR(1.0, b.At(i), 1e-12);
}

TEST(LinearEquationSolver, TooSmallMatrixIsRefused) {
    ZelTest::CaptureTrace trace;
    Matrix<double> a(2, 2);
    Vector<double> b;
    // A 3-element b does not fit a 2 x 2 matrix. The solver sets the determinant to 0, traces the
    // call and leaves b as it was.
    Fill(b, {1.0, 2.0, 3.0});
    double determinant = 5;
    int precision = 5;
    MathLibrary::LinearEquationSolver(a, b, determinant, precision);
    EXPECT_EQ(0.0, determinant);
    EXPECT_EQ((std::vector<double>{1.0, 2.0, 3.0}), Values(b));
    EXPECT_TRUE(trace.Contains("LinearEquationSolver"));
}

TEST(NumericHelpers, SimilarityBitsLogAndMidPoint) {
    struct {
        double a, b, scale, bits;
    } cases[] = {
        {1.0, 1.0, 0, 53}, {1.0, 1.5, 0, 1}, {1.0, 1.0 + 1.0 / 1024, 0, 10}, {1.0, 3.0, 0, 0},
        {1.0, 1.5, 8.0, 4}, {-2.0, 2.0, 0, 0}, {NAN, 1.0, 0, 0},
    };
    // Equal values give 53 bits, values of opposite sign or NaN give 0, and the same pair 1 and
    // 1.5 gives 1 bit without a scale and 4 with scale 8.
    for (const auto& c : cases) EXPECT_EQ(c.bits, MathLibrary::SimilarityBits(c.a, c.b, c.scale)) << c.a << " " << c.b;

    EXPECT_DOUBLE_EQ(3.0, MathLibrary::Log(2.0, 8.0));
    EXPECT_DOUBLE_EQ(3.0, MathLibrary::Log(10.0, 1000.0));

    using P = Adt::Point<int>;
    // 0 + (10 - 0) / 2 = 5 and 0 + 5 / 2 = 2, and the order of the points does not change the
    // result.
    EXPECT_EQ(P(5, 2), MathLibrary::MidPointBetweenTwoPoints(P(0, 0), P(10, 5)));
    EXPECT_EQ(P(5, 2), MathLibrary::MidPointBetweenTwoPoints(P(10, 5), P(0, 0)));
    // For x, -7 + 8 / 2 = -3. For y, -3 + 3 / 2 = -2, since integer division drops the half.
    EXPECT_EQ(P(-3, -2), MathLibrary::MidPointBetweenTwoPoints(P(-7, -3), P(1, 0)));
    // INT_MIN plus half of 4294967295 (2147483647) is -1. The distance must therefore be taken
    // without wrapping in int.
    EXPECT_EQ(P(-1, 0), MathLibrary::MidPointBetweenTwoPoints(P(INT_MIN, 0), P(INT_MAX, 0)));
}

TEST(ConvertTo, NanGivesZeroAndOthersSaturate) {
    EXPECT_EQ(0, MathLibrary::ConvertTo<int>(NAN));
    EXPECT_EQ(INT_MAX, MathLibrary::ConvertTo<int>(INFINITY));
    EXPECT_EQ(INT_MIN, MathLibrary::ConvertTo<int>(-1e300));
    EXPECT_EQ(255, MathLibrary::ConvertTo<unsigned char>(300.0));
    EXPECT_EQ(0, MathLibrary::ConvertTo<unsigned char>(-3.0));
    // Truncation toward zero: -2.9 becomes -2 and 200.7 becomes 200. Values past a type's limits
    // give the limit instead (300 gives 255, -3 gives 0).
    EXPECT_EQ(-2, MathLibrary::ConvertTo<int>(-2.9));
    EXPECT_EQ(200, MathLibrary::ConvertTo<unsigned char>(200.7));
}

// ---------------------------------------------------------------------------
// Random numbers

// A plain second rendering of the generator, for golden sequences.
class PlainGenerator {
public:
    // Builds the 55-entry table: 0.1 + 0.016 * i for the first 54, then the seed last. The 540
    // steps write only indices below 54 (the index is taken modulo 54), so the seed entry is
    // changed only by the refresh passes. Each written value is a difference wrapped into [0, 1).
    explicit PlainGenerator(double seed) : a(55) {
        for (int i = 0; i < 54; ++i) a[i] = i == 0 ? 0.1 : 0.1 + 0.016 * i;
        a[54] = seed;
        double t = 1e-9, q = seed;
        for (int step = 1; step <= 540; ++step) {
            a[(21 * step) % 54] = t;
            double u = q - t;
            q = t;
            t = u < 0 ? u + 1.0 : u;
        }
        for (int i = 0; i < 4; ++i) Refresh();
    }
    // The position runs 1..54 and wraps to 1 with a refresh, so entry 0 is never returned.
    double Next() {
        position += 1;
        if (position == 55) {
            position = 1;
            Refresh();
        }
        return a[position];
    }

private:
    // Subtracts the entry 31 ahead, or for i >= 24 the one 24 behind, and adds 1 to a negative
    // difference.
    void Refresh() {
        for (int i = 0; i < 55; ++i) {
            a[i] -= i < 24 ? a[i + 31] : a[i - 24];
            if (a[i] < 0) a[i] += 1.0;
        }
    }
    std::vector<double> a;
    int position = 0;
};

// The process-wide generator's first values can be seen once only: checked
// in a fresh process, so a repeated or reordered run sees them too.
TEST(RandomNumber, StartUpGeneratorUsesSeedPointOne) {
    // The lambda runs in a new process and reports success with an empty string, or otherwise the
    // text of the failure.
    ZelTest::ExpectInFreshProcess([]() -> std::string {
        MathLibrary::RandomNumber& global = MathLibrary::RandomNumberGenerator();
        if (global.Seed() != 0.1f) return "seed " + std::to_string(global.Seed());
        if (&global != &MathLibrary::RandomNumberGenerator()) return "a second generator";
        MathLibrary::RandomNumber twin(0.1f);
        // Seed() is a float, so the reference is built from 0.1f widened to double, which is not
        // exactly 0.1.
        PlainGenerator plain(static_cast<double>(0.1f));
        // 300 values cover several refresh passes (54 values each). The global generator, a new
        // generator with the same seed and the reference must agree on each one.
        for (int i = 0; i < 300; ++i) {
            const double expected = plain.Next();
            if (twin.Util() != expected || global.Util() != expected) return "value " + std::to_string(i) + " differs";
        }
        return "";
    });
}

TEST(RandomNumber, GoldenSequencesForReducedSeeds) {
    struct {
        float seed;
        float used;
    } cases[] = {{0.5f, 0.5f}, {-0.25f, 0.25f}, {42.0f, static_cast<float>(static_cast<float>(42.0f * 0.1) * 0.1)},
                 {7.5f, static_cast<float>(7.5f * 0.1)}, {0.998f, 0.998f}, {0.999f, static_cast<float>(0.999f * 0.1)}};
    for (const auto& c : cases) {
        MathLibrary::RandomNumber generator(c.seed);
        EXPECT_EQ(c.used, generator.Seed()) << c.seed;
        PlainGenerator plain(c.used);
        for (int i = 0; i < 500; ++i) ASSERT_EQ(plain.Next(), generator.Util()) << c.seed << " #" << i;
    }
}

TEST(RandomNumber, UnusableSeedsComeFromTheInitialSeed) {
    // Each of these seeds is replaced by InitialSeed() * 0.9842134 rounded to float, and every
    // construction moves the process-wide seed too.
    for (float seed : {0.005f, 5000.0f, 0.0f}) {
        const float before = MathLibrary::InitialSeed();
        const float expectedSeed = static_cast<float>(before * 0.9842134);
        MathLibrary::RandomNumber generator(seed);
        EXPECT_EQ(expectedSeed, generator.Seed()) << seed;
        const float after = MathLibrary::InitialSeed();
        // The new seed becomes the initial seed, and below 0.1 it is also multiplied by 0.99991.
        EXPECT_EQ(expectedSeed < 0.1 ? static_cast<float>(expectedSeed * 0.99991) : expectedSeed, after);
        EXPECT_NE(before, after);
    }
    // Driven far enough, the initial seed drops below 0.1 and shrinks twice.
    for (int i = 0; i < 200 && MathLibrary::InitialSeed() >= 0.1; ++i) MathLibrary::RandomNumber(0.0f);
    const float before = MathLibrary::InitialSeed();
    MathLibrary::RandomNumber generator(0.0f);
    const float seed = static_cast<float>(before * 0.9842134);
    EXPECT_EQ(seed, generator.Seed());
    EXPECT_EQ(static_cast<float>(seed * 0.99991), MathLibrary::InitialSeed());
}

TEST(RandomNumber, IntegerAndRealRanges) {
    MathLibrary::RandomNumber generator(0.3f), twin(0.3f);
    // With high <= low the answer is low and no value is drawn, as the following comparison with
    // twin shows.
    EXPECT_EQ(3, generator.Generate(3, 3));  // consumes nothing
    EXPECT_EQ(5, generator.Generate(5, 1));
    EXPECT_EQ(twin.Util(), generator.Util());

    std::vector<int> seen(10, 0);
    for (int i = 0; i < 2000; ++i) {
        const double v = twin.Util();
        // Both generators stay in step, one value per call. Generate(0, 9) must equal floor(10 *
        // v) for the value twin draws.
        const int x = generator.Generate(0, 9);
        ASSERT_EQ(static_cast<int>(std::floor(10 * v)), x);
        ++seen[x];
    }
    for (int count : seen) EXPECT_GT(count, 100);

    for (int i = 0; i < 2000; ++i) {
        const double v = twin.Util();
        const int x = generator.Generate(-5, -1);  // rounds down, not toward zero
        // Rounding down matters here: v = 0.1 gives 5 * 0.1 - 5 = -4.5, which must become -5, not
        // -4.
        ASSERT_EQ(static_cast<int>(std::floor(5 * v - 5)), x);
        ASSERT_GE(x, -5);
        ASSERT_LE(x, -1);
    }
    for (int i = 0; i < 1000; ++i) {
        // The span INT_MAX - INT_MIN + 1 = 2^32 needs 64 bits. Only the call is checked here, not
        // its value.
        const int x = generator.Generate(INT_MIN, INT_MAX);  // 64-bit span
        (void)x;
        const double d = generator.Generate(2.0, 4.0);
        ASSERT_GE(d, 2.0);
        ASSERT_LT(d, 4.0);
    }
    // 200000 draws pass through thousands of refresh passes, and every value must stay inside [0,
    // 1).
    for (int i = 0; i < 200000; ++i) {
        const double u = generator.Util();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
}

// ---------------------------------------------------------------------------
// Trigonometry table

TEST(TrigonometryTable, EntriesUseTheTableConstant) {
    const MathLibrary::TrigonometryTable& table = MathLibrary::TrigTable();
    EXPECT_EQ(&table, &MathLibrary::TrigTable());
    // 90 * kDegree is not exactly pi / 2, so Cos(90) is a tiny nonzero value and not 0.
    EXPECT_NE(0.0, table.Cos(90));
    EXPECT_LT(std::fabs(table.Cos(90)), 1e-10);
    EXPECT_DOUBLE_EQ(1.0, table.Sin(90));
    for (unsigned d : {0u, 1u, 45u, 57u, 58u, 180u, 359u}) {
        // Each entry must equal the std function of d times the table constant exactly, so the
        // table is built from that constant and not from pi / 180.
        const double x = d * 0.01745329251944;
        EXPECT_EQ(std::cos(x), table.Cos(d));
        EXPECT_EQ(std::sin(x), table.Sin(d));
        EXPECT_EQ(std::tan(x), table.Tan(d));
        EXPECT_EQ(std::atan(x), table.ArcTan(d));
    }
    // 57 * kDegree is about 0.995, inside the domain of asin. 58 * kDegree is about 1.012, outside
    // it, so both inverse sines give NaN.
    EXPECT_FALSE(std::isnan(table.ArcSin(57)));
    EXPECT_TRUE(std::isnan(table.ArcSin(58)));
    EXPECT_TRUE(std::isnan(table.ArcCos(58)));
    // Degrees are taken modulo 360, so 370 reads the entry for 10.
    EXPECT_EQ(table.Cos(10), table.Cos(370));
}

// ---------------------------------------------------------------------------
// Haar wavelet

TEST(HaarWavelet, KnownPairs) {
    MathLibrary::HaarWaveletTransform haar;
    // No vector is bound yet, so Run refuses.
    EXPECT_FALSE(haar.Run(MathLibrary::eForward));
    Vector<float> v;
    Fill(v, {8.0f, 6.0f, 2.0f, 4.0f});
    haar.Bind(&v);
    ASSERT_TRUE(haar.Run(MathLibrary::eForward));
    // Pairs (8, 6) and (2, 4) give averages 7, 3 and details (a - b) / 2 = 1, -1. The next round
    // on (7, 3) gives 5 and 2. The overall average comes first and the finest details last.
    EXPECT_EQ((std::vector<float>{5, 2, 1, -1}), Values(v));
    ASSERT_TRUE(haar.Run(MathLibrary::eBackward));
    EXPECT_EQ((std::vector<float>{8, 6, 2, 4}), Values(v));

    // Six elements: rounds of 3 and 1 pairs; position 2 keeps its value
    // in the second round.
    Fill(v, {1.0f, 3.0f, 5.0f, 7.0f, 10.0f, 20.0f});
    haar.Forward(v);
    // Averages 2, 6, 15 and details -1, -1, -5. The second round pairs only 2 and 6 (average 4,
    // detail -2), and 15 stays at position 2.
    EXPECT_EQ((std::vector<float>{4, -2, 15, -1, -1, -5}), Values(v));
}

TEST(HaarWavelet, PowerOfTwoRoundTrip) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-100.0f, 100.0f);
    for (unsigned n : {1u, 2u, 64u, 1024u}) {
        std::vector<float> original(n);
        for (float& x : original) x = uniform(random);
        Vector<float> v;
        Fill(v, original);
        MathLibrary::HaarWaveletTransform haar;
        haar.Bind(&v);
        haar.Run(MathLibrary::eForward);
        haar.Run(MathLibrary::eBackward);
        // The float averages and halves are not exact, hence the tolerance. Length 1 is a
        // one-element round trip.
        for (unsigned i = 0; i < n; ++i) ASSERT_NEAR(original[i], v.At(i), 1e-3) << n << " #" << i;
    }
}

TEST(HaarWavelet, RowsAndColumnsOfAMatrixThroughViews) {
    const unsigned size = 8;
    Matrix<float> m(size, size);
    for (unsigned i = 0; i < size * size; ++i) m.Data()[i] = static_cast<float>((i * 37) % 11);
    const Matrix<float> original(m);
    MathLibrary::HaarWaveletTransform haar;
    auto pass = [&](bool column, MathLibrary::TransformDirection direction) {
        for (unsigned i = 0; i < size; ++i) {
            // RowView of the same matrix is pointed at each row or column in turn, so the wavelet
            // works on m in place.
            m.RowView().Host(&m, column, i);
            haar.Bind(&m.RowView());
            haar.Run(direction);
        }
    };
    pass(false, MathLibrary::eForward);
    pass(true, MathLibrary::eForward);
    float mean = 0;
    for (unsigned i = 0; i < size * size; ++i) mean += original.Data()[i];
    // For an 8 x 8 matrix, averaging rows and then columns leaves the overall mean in (0, 0).
    EXPECT_NEAR(mean / (size * size), m.At(0, 0), 1e-4);  // the overall average
    // Backward runs in reverse order, columns first, to undo the forward passes.
    pass(true, MathLibrary::eBackward);
    pass(false, MathLibrary::eBackward);
    for (unsigned i = 0; i < size * size; ++i) ASSERT_NEAR(original.Data()[i], m.Data()[i], 1e-4);
}

TEST(HaarWavelet, WholeRowsAndColumnBlocksEqualOneViewAtATimeBitForBit) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> uniform(-1000.0f, 1000.0f);
    // Widths around the column block, heights odd, even and powers of two.
    const unsigned widths[] = {1, 3, 15, 16, 17, 33, 40};
    const unsigned heights[] = {1, 2, 5, 6, 64, 100};
    // Both transforms keep their scratch vectors across all sizes, so the sizes must change
    // between runs without affecting results.
    MathLibrary::HaarWaveletTransform blocks, views;  // reused across sizes, as a processor's is
    for (unsigned w : widths)
        for (unsigned h : heights)
            for (auto direction : {MathLibrary::eForward, MathLibrary::eBackward}) {
                Matrix<float> a(h, w);
                for (unsigned i = 0; i < w * h; ++i) a.Data()[i] = uniform(random);
                Matrix<float> b(a);
                blocks.RunOnRows(a, direction);
                blocks.RunOnColumns(a, direction);
                Vector<float> line;
                for (unsigned y = 0; y < h; ++y) {
                    line.Host(&b, false, y);
                    views.Bind(&line);
                    views.Run(direction);
                }
                for (unsigned x = 0; x < w; ++x) {
                    line.Host(&b, true, x);
                    views.Bind(&line);
                    views.Run(direction);
                }
                // memcmp compares every bit, so any difference in rounding or order between block
                // and view runs fails.
                ASSERT_EQ(std::memcmp(a.Data(), b.Data(), sizeof(float) * w * h), 0)
                    << w << " x " << h << (direction == MathLibrary::eForward ? " forward" : " backward");
            }
}

// ---------------------------------------------------------------------------
// Expression evaluator

struct EvalCase {
    const char* text;
    int code;
    double value;
};

// Parse rewrites the text it gets, so each case is copied into a writable buffer. Infinities are
// compared exactly, NaN by isnan, and other values with a relative tolerance of 1e-12.
void ExpectEvaluates(const EvalCase& c) {
    MathLibrary::ExpressionEvaluator evaluator;
    char text[128];
    snprintf(text, sizeof text, "%s", c.text);
    int code = -1;
    const double value = evaluator.Parse(text, &code);
    EXPECT_EQ(c.code, code) << c.text;
    if (std::isinf(c.value))
        EXPECT_EQ(c.value, value) << c.text;
    else if (std::isnan(c.value))
        EXPECT_TRUE(std::isnan(value)) << c.text;
    else
        EXPECT_NEAR(c.value, value, 1e-12 * std::max(1.0, std::fabs(c.value))) << c.text;
}

TEST(ExpressionEvaluator, Table) {
    // 2^3^2 = 512 shows that ^ groups to the right, and -2^2 = 4 that unary minus binds tighter
    // than ^. Cells run from A1 to CV100, and a range must stay in one row or column in ascending
    // order. ROUND gives 1 for the pair 2.5 and -2.5, where rounding halves away from zero would
    // give 0. LOG is the natural logarithm, since LOG(EXP(2)) is 2. Code 11 always comes with the
    // value 0.
    const EvalCase cases[] = {
        {"1+2*3", 12, 7},
        {"2^3^2", 12, 512},
        {"-2^2", 12, 4},
        {"(1+2)*3", 12, 9},
        {"1/0", 12, INFINITY},
        {"-1/0", 12, INFINITY},
        {"sqrt(16)+abs(-2)", 12, 6},
        {"1.5E3", 12, 1500},
        {"2E1234", 10, 0},
        {"A1+B2", 11, 0},
        {"A1:A5", 11, 0},
        {"B1:A1", 10, 0},
        {"A5:A1", 10, 0},
        {"A1:C1", 11, 0},
        {"A1:B2", 10, 0},
        {"A0", 10, 0},
        {"--2", 10, 0},
        {"1+", 10, 0},
        {"", 10, 0},
        {"  1 +  2 ", 12, 3},
        {"8-2-1", 12, 5},
        {"8/4/2", 12, 1},
        {"2^-1", 12, 0.5},
        {"2*-3", 12, -6},
        {".5+.25", 12, 0.75},
        {".", 10, 0},
        {"1.2.3", 10, 0},
        {"1E-2", 12, 0.01},
        {"((((1))))", 12, 1},
        {"(1", 10, 0},
        {"1)", 10, 0},
        {"SIN 1", 10, 0},
        {"1 $ 2", 10, 0},
        {"A100", 11, 0},
        {"A101", 10, 0},
        {"Z1+AA1+CV1", 11, 0},
        {"CW1", 10, 0},
        {"A1B", 10, 0},
        {"A99999999999999999999", 10, 0},
        {"ABC1", 10, 0},
        {"COSH(0)+COS(0)", 12, 2},
        {"LOG10(1000)+LOG(EXP(2))", 12, 5},
        {"POW10(2)", 12, 100},
        {"ROUND(2.5)+ROUND(-2.5)", 12, 1},
        {"TRUNC(-2.7)", 12, -2},
        {"SQR(3)", 12, 9},
        {"SINH(0)+SIN(0)+TANH(0)+TAN(0)+ATAN(0)+ASIN(0)", 12, 0},
        {"ACOS(1)", 12, 0},
        {"SQRT(-1)", 12, NAN},
        {"LOG(0)", 12, -INFINITY},
    };
    for (const EvalCase& c : cases) ExpectEvaluates(c);
}

TEST(ExpressionEvaluator, TextLengthAndUpperCasing) {
    MathLibrary::ExpressionEvaluator evaluator;
    int code = 0;
    char lower[] = "sqrt(a1)+1";
    // A success that uses cell references (code 11) still upper-cases the text.
    evaluator.Parse(lower, &code);
    EXPECT_EQ(11, code);
    EXPECT_STREQ("SQRT(A1)+1", lower);

    char failing[] = "sqrt(";
    evaluator.Parse(failing, &code);
    EXPECT_EQ(10, code);
    // On failure the text stays in its original case.
    EXPECT_STREQ("sqrt(", failing);

    std::string longest = "1";
    while (longest.size() < 79) longest += "+1";  // 79 characters
    ASSERT_EQ(79u, longest.size());
    EXPECT_EQ(40.0, evaluator.Parse(&longest[0], &code));
    EXPECT_EQ(12, code);
    std::string tooLong = longest + "1";  // 80: refused, never cut
    EXPECT_EQ(0.0, evaluator.Parse(&tooLong[0], &code));
    EXPECT_EQ(10, code);

    // A null text is an error with the value 0.
    EXPECT_EQ(0.0, evaluator.Parse(nullptr, &code));
    EXPECT_EQ(10, code);
    EXPECT_EQ(7.0, MathLibrary::EvaluateExpression("1+2*3"));
    EXPECT_EQ(0.0, MathLibrary::EvaluateExpression("1+"));
    EXPECT_EQ(0.0, MathLibrary::EvaluateExpression(tooLong.c_str()));
}

TEST(ExpressionEvaluator, RandomInputNeverMisbehaves) {
    const char alphabet[] = "0123456789.E+-*/^:() ABCZabsqrtlogn$e\t";
    std::mt19937 random(99);
    MathLibrary::ExpressionEvaluator evaluator;
    for (int i = 0; i < 20000; ++i) {
        // Lengths up to 89 go past the 79-character limit. The alphabet mixes operators, cell
        // letters, lower case, tab and a stray $.
        std::string text(random() % 90, ' ');
        for (char& ch : text) ch = alphabet[random() % (sizeof alphabet - 1)];
        std::string copy = text;
        int code = 0;
        // Parse runs on a copy so that the failure message shows the text as generated. One
        // evaluator handles all 20000 texts, so no state from one parse can affect the next.
        const double value = evaluator.Parse(&copy[0], &code);
        ASSERT_TRUE(code == 10 || code == 11 || code == 12) << text;
        if (code == 10) {
            ASSERT_EQ(0.0, value) << text;
        }
        if (text.size() > 79) {
            ASSERT_EQ(10, code) << text;
        }
    }
}

}  // namespace
