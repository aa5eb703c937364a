/*
 * Numeric helpers for the library: fallbacks for out-of-range Vector and Matrix access, min/max
 * search and linear rescaling of vectors into a byte range, a pivoted Gaussian solver that also
 * estimates lost precision, a lagged-subtraction random generator, a table of trigonometric
 * values, a Haar wavelet transform, and a table-driven shift-reduce parser for arithmetic
 * expressions with cell references. Rescaling first finds the finite range, then maps each
 * element, using raw pointers when both vectors are contiguous and At otherwise. The wavelet
 * object keeps scratch vectors and a column block between calls, so one instance reuses its
 * storage across rows and columns. The random generators share one fallback seed behind a mutex.
 * The parser keeps its stack, cursor, current token and error flag as members, so each Parse call
 * runs its whole state machine on that one object.
 */
#include "MathLibrary.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "Debug.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace MathLibrary {

// ---------------------------------------------------------------------------
// Vectors and matrices

template <class T>
T& Matrix<T>::OutOfRange(unsigned r, unsigned c) {
    if (m_pData == nullptr || m_uRows == 0 || m_uColumns == 0) {
        // The range check cannot express an empty matrix: answer a scratch
        // element so neither a read nor a write touches foreign memory.
        Debug::Trace("T& MathLibrary::Matrix::At(r, c) on a matrix without elements, r(%u) c(%u)", r, c);
        m_tScratch = T();
        return m_tScratch;
    }
    // With elements present, r and c are each checked against their last valid index (m_uRows - 1,
    // m_uColumns - 1); an int thrown by either check is absorbed here so the caller still receives
    // a reference.
    try {
        Debug::CheckUpperBoundRange(m_uRows - 1, r, "T& MathLibrary::Matrix::At(r, c) checking r");
        Debug::CheckUpperBoundRange(m_uColumns - 1, c, "T& MathLibrary::Matrix::At(r, c) checking c");
    } catch (int) {
    }
    return m_pData[0];
}

// Answers a scratch element reset to T() for a vector that has no matrix. A write through the
// reference is lost at the next such call.
template <class T>
T& Vector<T>::NoMatrix() {
    Debug::Trace("T& MathLibrary::Vector::At(i) on a vector without a matrix");
    m_tScratch = T();
    return m_tScratch;
}

// Explicit instantiations, so these element types are compiled in this file.
template class Vector<unsigned char>;
template class Vector<int>;
template class Vector<float>;
template class Vector<double>;
template class Matrix<unsigned char>;
template class Matrix<int>;
template class Matrix<float>;
template class Matrix<double>;

// Strict comparisons keep the first index on ties: for {3, 1, 1, 7, 7} minIndex is 1 and maxIndex
// is 3. An empty or one-element vector leaves both at 0.
template <class T>
void MinAndMaxElementIndexOfVector(const Vector<T>& v, int& minIndex, int& maxIndex) {
    minIndex = 0;
    maxIndex = 0;
    const unsigned n = v.Size();
    if (n < 2) return;
    T low = v.At(0), high = v.At(0);
    for (unsigned i = 1; i < n; ++i) {
        const T x = v.At(i);
        if (x < low) {
            low = x;
            minIndex = static_cast<int>(i);
        }
        if (x > high) {
            high = x;
            maxIndex = static_cast<int>(i);
        }
    }
}

template void MinAndMaxElementIndexOfVector<unsigned char>(const Vector<unsigned char>&, int&, int&);
template void MinAndMaxElementIndexOfVector<int>(const Vector<int>&, int&, int&);
template void MinAndMaxElementIndexOfVector<float>(const Vector<float>&, int&, int&);

namespace {
// Source value minus the minimum, exact for integer sources.
inline float Offset(int value, int minimum) {
    // Subtracting in 64 bits cannot overflow: for value INT_MAX and minimum INT_MIN the difference
    // 4294967295 is exact before the float conversion rounds it.
    return static_cast<float>(static_cast<int64_t>(value) - static_cast<int64_t>(minimum));
}
inline float Offset(float value, float minimum) { return value - minimum; }

// Infinities and NaN have no place on a linear scale.
inline bool Finite(int) { return true; }
// For a finite value the difference is 0; infinity minus infinity and anything involving NaN give
// NaN, which is not equal to 0.
inline bool Finite(float value) { return value - value == 0.0f; }

// The value truncated toward zero into D without branches, so that the
// loops around it vectorise: values beyond D (and NaN) saturate.
template <class D>
[[gnu::always_inline]] inline D Truncated(float value) {
    const float lo = static_cast<float>(std::numeric_limits<D>::lowest());
    const float hi = static_cast<float>(std::numeric_limits<D>::max());
    // Example for unsigned char: 300.7 truncates to 300 and clamps to 255; -3.2 truncates to -3
    // and clamps to 0. NaN fails t > lo, so it becomes lo and ends at the lowest value.
    float t = std::trunc(value);
    t = t > lo ? t : lo;
    t = t < hi ? t : hi;
    return static_cast<D>(t);
}

// The index of the first finite element, n when there is none.
template <class Get>
[[gnu::always_inline]] inline size_t FirstFinite(size_t n, const Get& get) {
    // For int sources Finite is always true, so this returns 0 unless n is 0.
    size_t first = 0;
    while (first < n && !Finite(get(first))) ++first;
    return first;
}

// Widens lo..hi to take in the finite elements i..n-1.
template <class S, class Get>
[[gnu::always_inline]] inline void WidenRange(size_t i, size_t n, const Get& get, S& lo, S& hi) {
    for (; i < n; ++i) {
        const S x = get(i);
        const bool finite = Finite(x);
        // The selects replace branches so the loop body has no jumps; non-finite elements leave lo
        // and hi unchanged.
        lo = finite && x < lo ? x : lo;
        hi = finite && x > hi ? x : hi;
    }
}

// The smallest and largest finite elements of n through element accessor
// get; false when there is none.
template <class S, class Get>
[[gnu::always_inline]] inline bool FiniteRange(size_t n, const Get& get, S& minimum, S& maximum) {
    // Seeding from the first finite element, not from element 0, keeps a leading infinity or NaN
    // out of the bounds.
    const size_t first = FirstFinite(n, get);
    if (first == n) return false;
    minimum = maximum = get(first);
    WidenRange(first + 1, n, get, minimum, maximum);
    return true;
}

// The same over contiguous floats, four at a time where the baseline has
// SSE2: compilers leave float minimum and maximum loops scalar.
[[gnu::always_inline]] inline bool FiniteRange(const float* from, size_t n, float& minimum, float& maximum) {
    const auto get = [from](size_t i) { return from[i]; };
    const size_t first = FirstFinite(n, get);
    if (first == n) return false;
    float lo = from[first], hi = lo;
    size_t i = first + 1;
#if defined(__SSE2__)
    // Non-finite elements are replaced by the first finite one.
    const __m128 seed = _mm_set1_ps(lo), zero = _mm_setzero_ps();
    __m128 lows = seed, highs = seed;
    for (; i + 4 <= n; i += 4) {
        const __m128 x = _mm_loadu_ps(from + i);
        // The mask is all ones in lanes where x - x equals zero, the same finiteness test as
        // Finite.
        const __m128 finite = _mm_cmpeq_ps(_mm_sub_ps(x, x), zero);
        const __m128 y = _mm_or_ps(_mm_and_ps(finite, x), _mm_andnot_ps(finite, seed));
        lows = _mm_min_ps(lows, y);
        highs = _mm_max_ps(highs, y);
    }
    // The four lane minima and four lane maxima are merged into lo and hi by the scalar widening;
    // the elements after the last whole group of four follow.
    float lanes[8];
    _mm_storeu_ps(lanes, lows);
    _mm_storeu_ps(lanes + 4, highs);
    WidenRange(0, 8, [&lanes](size_t j) { return lanes[j]; }, lo, hi);
#endif
    WidenRange(i, n, get, lo, hi);
    minimum = lo;
    maximum = hi;
    return true;
}

// Maps minimum..maximum onto low..high through element accessors, so that
// contiguous views run over plain pointers and the rest through At.
template <class S, class D, class Get, class Put>
[[gnu::always_inline]] inline void ScaleElements(size_t n, const Get& get, const Put& put, S minimum, S maximum, D low,
                                                 D high) {
    // A constant source (all finite elements equal) would divide by zero, so the destination is
    // left untouched.
    if (maximum == minimum) return;
    const float factor =
        std::fabs(static_cast<float>(high) - static_cast<float>(low)) / std::fabs(Offset(maximum, minimum));
    for (size_t i = 0; i < n; ++i) {
        const S x = get(i);
        // Example: source {10, 20, 30} to 0..255 gives factor 255 / 20 = 12.75, so 20 maps to
        // 127.5, truncated to 127, and 30 maps to 255.
        const float value = static_cast<float>(low) + Offset(x, minimum) * factor;
        // Non-finite source elements are written as low.
        put(i, Finite(x) ? Truncated<D>(value) : low);
    }
}

// The contiguous case over plain pointers.

ZEL_PIXEL_LOOP void ScaleContiguous(const float* from, unsigned char* to, size_t n, unsigned char low, unsigned char high) {
    float minimum = 0, maximum = 0;
    // With no finite element there is no range to map from and nothing is written.
    if (!FiniteRange(from, n, minimum, maximum)) return;
    ScaleElements<float, unsigned char>(
        n, [from](size_t i) { return from[i]; }, [to](size_t i, unsigned char v) { to[i] = v; }, minimum, maximum, low,
        high);
}

ZEL_PIXEL_LOOP void ScaleContiguous(const int* from, unsigned char* to, size_t n, unsigned char low, unsigned char high) {
    const auto get = [from](size_t i) { return from[i]; };
    int minimum = 0, maximum = 0;
    if (!FiniteRange<int>(n, get, minimum, maximum)) return;
    ScaleElements<int, unsigned char>(
        n, get, [to](size_t i, unsigned char v) { to[i] = v; }, minimum, maximum, low, high);
}

}  // namespace

template <class S, class D>
void ScaleVectorOutOfPlace(const Vector<S>& source, Vector<D>& destination, typename Identity<D>::Type low,
                           typename Identity<D>::Type high) {
    // An empty or inverted target range writes nothing.
    if (low >= high) return;
    const unsigned n = source.Size();
    if (n == 0) return;
    // The destination may be longer than the source; only its first n elements are written.
    if (destination.Size() < n) {
        Debug::Trace("MathLibrary::ScaleVectorOutOfPlace destination holds %u elements, source %u", destination.Size(),
                     n);
        return;
    }
    S* from = nullptr;
    D* to = nullptr;
    size_t fromStride = 0, toStride = 0;
    // The pointer path needs both vectors contiguous with stride 1; any other layout goes through
    // At below, one element at a time.
    if (source.Span(from, fromStride) && destination.Span(to, toStride) && fromStride == 1 && toStride == 1) {
        ScaleContiguous(from, to, n, low, high);
        return;
    }
    const auto get = [&source](size_t i) { return source.At(static_cast<unsigned>(i)); };
    S minimum = S(), maximum = S();
    if (!FiniteRange<S>(n, get, minimum, maximum)) return;
    ScaleElements<S, D>(
        n, get, [&destination](size_t i, D v) { destination.At(static_cast<unsigned>(i)) = v; }, minimum, maximum, low,
        high);
}

template void ScaleVectorOutOfPlace<int, unsigned char>(const Vector<int>&, Vector<unsigned char>&, unsigned char,
                                                        unsigned char);
template void ScaleVectorOutOfPlace<float, unsigned char>(const Vector<float>&, Vector<unsigned char>&,
                                                          unsigned char, unsigned char);

// Counts the leading bits a and b agree on, relative to scale or to the larger magnitude. Example:
// a = 1, b = 1.25 gives d = 0.25, s = 1.25, log2(5) ≈ 2.32, so 2. Equal inputs give 53, the bits
// in a double's significand.
double SimilarityBits(double a, double b, double scale) {
    if (a == b) return 53.0;
    const double d = std::fabs(a - b);
    const double s = scale > 0.0 ? scale : std::max(std::fabs(a), std::fabs(b));
    const double bits = std::floor(std::log2(s / d));
    return bits > 0.0 ? bits : 0.0;
}

// Solves a x = b in place by Gaussian elimination with partial pivoting: a ends holding the upper
// factor and the negated multipliers, b ends holding x. determinant is the product of the pivots
// with one sign flip per row swap, and precision starts at 53 and drops by the bits an elimination
// step shares with its result.
void LinearEquationSolver(Matrix<double>& a, Vector<double>& b, double& determinant, int& precision) {
    const unsigned n = b.Size();
    determinant = 1.0;
    precision = 53;
    if (a.Rows() < n || a.Columns() < n) {
        Debug::Trace("MathLibrary::LinearEquationSolver the matrix is %u x %u for %u unknowns", a.Rows(),
                     a.Columns(), n);
        determinant = 0.0;
        precision = 0;
        return;
    }
    // The sizes are checked: work on the rows directly. Every element sees
    // exactly the operations of the checked form, in the same order.
    const size_t stride = a.Columns();
    double* m = a.Data();
    // A(r, c) addresses the row-major storage directly, reusing a's column count as the row stride
    // even when a is larger than n by n.
    auto A = [m, stride](unsigned r, unsigned c) -> double& { return m[r * stride + c]; };
    std::vector<unsigned> p(n, 0);
    for (unsigned k = 0; k < n; ++k) {
        unsigned pivot = k;
        for (unsigned i = k + 1; i < n; ++i)
            if (std::fabs(A(i, k)) > std::fabs(A(pivot, k))) pivot = i;
        // p[k] records the row swapped into position k; the substitution below replays these swaps
        // on b in the same order.
        p[k] = pivot;
        const double v = A(pivot, k);

        determinant *= v;
        if (pivot != k) {
            determinant = -determinant;
            // Only columns k onwards are swapped: the multipliers already stored in earlier
            // columns stay in their rows, matching how the forward pass on b applies swap k before
            // column k's update.
            for (unsigned j = k; j < n; ++j) std::swap(A(k, j), A(pivot, j));
        }

        if (k == 0) {
            precision = 53;
        } else {
            const double t = -A(pivot, k - 1) * A(k - 1, k);
            // Example: t = 1.0 and A(k, k) = 2^-10 give d = 2^-10 and s ≈ 1.00098, so
            // SimilarityBits is 10 and precision falls by 10.
            precision -= static_cast<int>(SimilarityBits(t, t + A(k, k), 0.0));
        }

        // Multipliers are stored negated, so both the update below and the forward pass on b add
        // rather than subtract.
        for (unsigned i = k + 1; i < n; ++i) A(i, k) = -A(i, k) / v;
        // a(i, j) += a(i, k) * a(k, j) for j, i > k: no element feeds another,
        // so rows outer keeps the results and reads memory in order.
        for (unsigned i = k + 1; i < n; ++i) {
            const double factor = A(i, k);
            double* row = &A(i, 0);
            const double* pivotRow = &A(k, 0);
            for (unsigned j = k + 1; j < n; ++j) row[j] = row[j] + factor * pivotRow[j];
        }
    }
    // With no unknowns there is nothing to substitute; determinant stays 1 and precision 53.
    if (n == 0) return;
    double* xs = nullptr;
    size_t xStride = 0;
    const bool direct = b.Span(xs, xStride);
    // B reads b through its span when it has one, with the span's stride, and through At
    // otherwise.
    auto B = [&b, xs, xStride, direct](unsigned i) -> double& { return direct ? xs[i * xStride] : b.At(i); };
    // Forward pass: applies each recorded swap to b, then adds the stored multipliers of column k,
    // applying the lower factor.
    for (unsigned k = 0; k + 1 < n; ++k) {
        std::swap(B(k), B(p[k]));
        for (unsigned i = k + 1; i < n; ++i) B(i) = B(i) + A(i, k) * B(k);
    }
    // Back substitution from the last row up; k-- > 0 lets the unsigned counter reach 0 without
    // wrapping.
    for (unsigned k = n; k-- > 0;) {
        B(k) = B(k) / A(k, k);
        for (unsigned i = 0; i < k; ++i) B(i) = B(i) - A(i, k) * B(k);
    }
}

// Logarithm of x in the given base from the ratio of natural logarithms, e.g. Log(2, 8) = 3 up to
// rounding.
double Log(double base, double x) { return std::log(x) / std::log(base); }

// Each coordinate is halved in 64 bits from the smaller value, so large coordinates cannot
// overflow and odd gaps round toward the smaller one: mid(3, 8) = 5 and mid(-3, -8) = -6.
template <class T>
Adt::Point<T> MidPointBetweenTwoPoints(const Adt::Point<T>& p1, const Adt::Point<T>& p2) {
    auto mid = [](T u, T v) {
        const int64_t low = std::min<int64_t>(u, v), high = std::max<int64_t>(u, v);
        return static_cast<T>(low + (high - low) / 2);
    };
    return Adt::Point<T>(mid(p1.x, p2.x), mid(p1.y, p2.y));
}

template Adt::Point<int> MidPointBetweenTwoPoints<int>(const Adt::Point<int>&, const Adt::Point<int>&);

// ---------------------------------------------------------------------------
// Random numbers

namespace {

// Guards the shared fallback seed, which both InitialSeed and the RandomNumber constructor touch.
std::mutex& SeedLock() {
    static std::mutex lock;
    return lock;
}

// The fallback seed, shrunk by each constructor whose own seed is out of range.
float& InitialSeedValue() {
    static float seed = 0.7123152f;
    return seed;
}

}  // namespace

// Reads the current fallback seed under the lock; the value changes every time a constructor falls
// back to it.
float InitialSeed() {
    std::lock_guard<std::mutex> guard(SeedLock());
    return InitialSeedValue();
}

RandomNumber::RandomNumber(float seed) {
    float s = std::fabs(seed);
    // Up to two divisions by ten bring large seeds into range: 10.0f becomes about 1.0, still
    // above 0.999, then about 0.1.
    for (int i = 0; i < 2 && s > 0.999; ++i) s = static_cast<float>(s * 0.1);
    // A seed still out of range (for example 5000, which only reaches 50, or anything under 0.01)
    // takes the shared seed instead. Shrinking it each time gives every fallback generator a
    // different start.
    if (s > 0.999 || s < 0.01) {
        std::lock_guard<std::mutex> guard(SeedLock());
        float& initial = InitialSeedValue();
        initial = static_cast<float>(initial * 0.9842134);
        s = initial;
        if (initial < 0.1) initial = static_cast<float>(initial * 0.99991);
    }
    m_fSeed = s;

    // Entry 54 holds the seed and feeds the first step of the mixing loop through q; entries 0 to
    // 53 start on an evenly spaced ramp.
    m_A[54] = s;
    m_A[0] = 0.1;
    for (int i = 1; i <= 53; ++i) m_A[i] = 0.1 + 0.016 * i;

    double t = 1e-9;
    double q = m_A[54];
    // 540 steps of a wrapped subtraction chain, writing at index k % 54; since 21 and 54 share the
    // factor 3, only indices divisible by 3 are written, the others keeping their ramp values
    // until NextSequence mixes them in.
    for (int k = 21; k <= 11340; k += 21) {
        m_A[k % 54] = t;
        const double u = q - t;
        q = t;
        t = u < 0.0 ? u + 1.0 : u;
    }
    // Four full refreshes mix the seeded entries through the whole table before the first value is
    // served.
    for (int pass = 0; pass < 4; ++pass) NextSequence();
}

// Refreshes all 55 entries by lagged subtraction wrapped into [0, 1). The second loop reads
// entries the first loop has just updated, so the two loops must run in this order.
void RandomNumber::NextSequence() {
    for (int i = 0; i <= 23; ++i) {
        m_A[i] -= m_A[i + 31];
        if (m_A[i] < 0.0) m_A[i] += 1.0;
    }
    for (int i = 24; i <= 54; ++i) {
        m_A[i] -= m_A[i - 24];
        if (m_A[i] < 0.0) m_A[i] += 1.0;
    }
}

double RandomNumber::Util() {
    // Each time the position passes 54 it restarts at 1 and the table is refreshed first.
    if (++m_nPosition >= 55) {
        m_nPosition = 1;
        NextSequence();
    }
    // A tiny negative difference plus 1.0 rounds to 1.0 in the table; the
    // caller still gets a value below 1.
    const double value = m_A[m_nPosition];
    return value < 1.0 ? value : std::nextafter(1.0, 0.0);
}

double RandomNumber::Generate(double low, double high) { return low + (high - low) * Util(); }

// Returns an integer in [low, high], both ends included; low >= high returns low.
int RandomNumber::Generate(int low, int high) {
    if (low >= high) return low;
    const double v = Util();
    // The span is computed in 64 bits so that INT_MIN..INT_MAX does not overflow. Example: low 1,
    // high 6 gives span 6, and Util 0.999 gives floor(5.994 + 1) = 6; the clamp keeps rounding
    // inside the bounds.
    const int64_t span = static_cast<int64_t>(high) - static_cast<int64_t>(low) + 1;
    const int64_t value = static_cast<int64_t>(std::floor(static_cast<double>(span) * v + static_cast<double>(low)));
    return static_cast<int>(std::max<int64_t>(low, std::min<int64_t>(high, value)));
}

// A single generator built on first use from seed 10.0f, which the constructor reduces to about
// 0.1; every caller draws from the same sequence.
RandomNumber& RandomNumberGenerator() {
    static RandomNumber generator(10.0f);
    return generator;
}

// ---------------------------------------------------------------------------
// Trigonometry table

constexpr double TrigonometryTable::kDegree;

// Each table is indexed by whole degrees 0..359 and holds its function evaluated at d * kDegree.
TrigonometryTable::TrigonometryTable() {
    for (int d = 0; d < 360; ++d) {
        const double x = d * kDegree;
        m_Cos[d] = std::cos(x);
        m_Sin[d] = std::sin(x);
        m_Tan[d] = std::tan(x);
        m_ArcCos[d] = std::acos(x);
        m_ArcSin[d] = std::asin(x);
        m_ArcTan[d] = std::atan(x);
    }
}

// Built once, on the first call, and shared by all callers afterwards.
const TrigonometryTable& TrigTable() {
    static const TrigonometryTable table;
    return table;
}

// ---------------------------------------------------------------------------
// Haar wavelet

namespace {

// Only grows the vector; a vector already large enough keeps its size and contents.
void EnsureSize(Vector<float>& work, unsigned n) {
    if (work.Size() < n) work.SetSize(n);
}

// The passes on contiguous elements.
void ForwardLine(float* __restrict v, unsigned n, float* __restrict average, float* __restrict detail) {
    // Example n = 4, v = {4, 2, 6, 8}: h = 2 gives averages {3, 7} and details {1, -1}, so v = {3,
    // 7, 1, -1}; h = 1 gives {5, -2, 1, -1}. average and detail need n / 2 elements.
    unsigned h = n;
    while (h > 1) {
        h = h / 2;
        for (unsigned i = 0; i < h; ++i) {
            const float mean = (v[2 * i] + v[2 * i + 1]) * 0.5f;
            average[i] = mean;
            detail[i] = v[2 * i] - mean;
        }
        for (unsigned i = 0; i < h; ++i) {
            v[i] = average[i];
            v[h + i] = detail[i];
        }
    }
}

void BackwardLine(float* __restrict v, unsigned n, float* __restrict buffer) {
    // Undoes ForwardLine level by level: {5, -2, 1, -1} becomes {3, 7, 1, -1} and then {4, 2, 6,
    // 8}. s != 0 stops the loop if doubling wraps the unsigned counter to 0, which would otherwise
    // pass s <= n forever.
    for (unsigned s = 2; s <= n && s != 0; s *= 2) {
        const unsigned h = s / 2;
        for (unsigned i = 0; i < h; ++i) {
            buffer[2 * i] = v[i] + v[i + h];
            buffer[2 * i + 1] = v[i] - v[i + h];
        }
        for (unsigned i = 0; i < s; ++i) v[i] = buffer[i];
    }
}

// Runs a pass on the vector's elements: in place for a row, through a
// gathered copy for a column (same arithmetic, cache-friendly) and through
// the checked At when the view reaches outside its matrix.
template <class Pass>
void OnLine(Vector<float>& vector, std::vector<float>& line, Pass pass) {
    const unsigned n = vector.Size();
    float* base = nullptr;
    size_t stride = 0;
    const bool direct = vector.Span(base, stride);
    if (direct && stride == 1) {
        pass(base);
        return;
    }
    // The gathered copy is resized to the vector each call, so one std::vector serves lines of any
    // length.
    line.resize(n);
    for (unsigned i = 0; i < n; ++i) line[i] = direct ? base[i * stride] : vector.At(i);
    pass(line.data());
    for (unsigned i = 0; i < n; ++i) (direct ? base[i * stride] : vector.At(i)) = line[i];
}

}  // namespace

bool HaarWaveletTransform::Run(TransformDirection direction) {
    if (m_pVector == nullptr) return false;
    const unsigned n = m_pVector->Size();
    if (direction == eForward) {
        // Run sizes the scratch vectors to exactly n; Forward and Backward alone only grow them.
        if (m_Averages.Size() != n) m_Averages.SetSize(n);
        if (m_Details.Size() != n) m_Details.SetSize(n);
        Forward(*m_pVector);
    } else {
        if (m_Backward.Size() != n) m_Backward.SetSize(n);
        Backward(*m_pVector);
    }
    return true;
}

void HaarWaveletTransform::Forward(Vector<float>& vector) {
    const unsigned n = vector.Size();
    EnsureSize(m_Averages, n / 2);
    EnsureSize(m_Details, n / 2);
    if (m_Averages.Size() < n / 2 || m_Details.Size() < n / 2) return;  // no storage: leave the data
    if (n < 2) return;
    // The scratch vectors' storage is used as plain arrays: Forward needs n / 2 floats in each,
    // Backward n floats in the buffer.
    float* average = m_Averages.HostMatrix()->Data();
    float* detail = m_Details.HostMatrix()->Data();
    OnLine(vector, m_Line, [&](float* v) { ForwardLine(v, n, average, detail); });
}

void HaarWaveletTransform::Backward(Vector<float>& vector) {
    const unsigned n = vector.Size();
    EnsureSize(m_Backward, n);
    if (m_Backward.Size() < n) return;
    if (n < 2) return;
    float* buffer = m_Backward.HostMatrix()->Data();
    OnLine(vector, m_Line, [&](float* v) { BackwardLine(v, n, buffer); });
}

namespace {

// Number of columns transformed together; it fixes the block layout and the size of whole-block
// copies.
constexpr unsigned kBlock = HaarWaveletTransform::kColumnBlock;

// ForwardLine and BackwardLine on kBlock columns side by side: element i of
// column k at v[i * kBlock + k]; the same operations on every element.
ZEL_PIXEL_LOOP void ForwardBlock(float* __restrict v, unsigned n, float* __restrict average,
                                 float* __restrict detail) {
    unsigned h = n;
    while (h > 1) {
        h = h / 2;
        for (unsigned i = 0; i < h; ++i) {
            const float* pair = v + std::size_t(2 * i) * kBlock;
            for (unsigned k = 0; k < kBlock; ++k) {
                const float mean = (pair[k] + pair[kBlock + k]) * 0.5f;
                average[i * kBlock + k] = mean;
                detail[i * kBlock + k] = pair[k] - mean;
            }
        }
        // Copying whole levels with memcpy is valid because __restrict promises the scratch arrays
        // do not overlap v.
        std::memcpy(v, average, sizeof(float) * h * kBlock);
        std::memcpy(v + std::size_t(h) * kBlock, detail, sizeof(float) * h * kBlock);
    }
}

ZEL_PIXEL_LOOP void BackwardBlock(float* __restrict v, unsigned n, float* __restrict buffer) {
    // The same level order as BackwardLine, including the guard against s wrapping to 0; buffer
    // needs n * kBlock floats.
    for (unsigned s = 2; s <= n && s != 0; s *= 2) {
        const unsigned h = s / 2;
        for (unsigned i = 0; i < h; ++i) {
            const float* low = v + std::size_t(i) * kBlock;
            const float* high = v + std::size_t(i + h) * kBlock;
            float* out = buffer + std::size_t(2 * i) * kBlock;
            for (unsigned k = 0; k < kBlock; ++k) {
                out[k] = low[k] + high[k];
                out[kBlock + k] = low[k] - high[k];
            }
        }
        std::memcpy(v, buffer, sizeof(float) * s * kBlock);
    }
}

// count (at most kBlock) columns of n rows, row stride w, into the block and
// back; whole blocks copy a constant size, which the compiler inlines.
void Gather(const float* from, unsigned w, float* block, unsigned n, unsigned count) {
    // Copies n rows of count adjacent columns into a block whose rows are kBlock wide; lanes past
    // count keep whatever was there.
    const std::size_t bytes = sizeof(float) * count;
    if (count == kBlock)
        for (unsigned r = 0; r < n; ++r)
            std::memcpy(block + std::size_t(r) * kBlock, from + std::size_t(r) * w, sizeof(float) * kBlock);
    else
        for (unsigned r = 0; r < n; ++r) std::memcpy(block + std::size_t(r) * kBlock, from + std::size_t(r) * w, bytes);
}

// Writes back only the count valid lanes of each row, so a narrower last block never touches
// columns beyond the matrix width.
void Scatter(const float* block, float* to, unsigned w, unsigned n, unsigned count) {
    const std::size_t bytes = sizeof(float) * count;
    if (count == kBlock)
        for (unsigned r = 0; r < n; ++r)
            std::memcpy(to + std::size_t(r) * w, block + std::size_t(r) * kBlock, sizeof(float) * kBlock);
    else
        for (unsigned r = 0; r < n; ++r) std::memcpy(to + std::size_t(r) * w, block + std::size_t(r) * kBlock, bytes);
}

}  // namespace

void HaarWaveletTransform::RunOnRows(Matrix<float>& m, TransformDirection direction) {
    Vector<float> row;
    for (unsigned y = 0; y < m.Rows(); ++y) {
        // Each pass re-hosts the same view on row y before transforming it in place.
        row.Host(&m, false, y);
        if (direction == eForward)
            Forward(row);
        else
            Backward(row);
    }
}

void HaarWaveletTransform::RunOnColumns(Matrix<float>& m, TransformDirection direction) {
    const unsigned n = m.Rows(), w = m.Columns();
    float* data = m.Data();
    if (n < 2 || w == 0 || data == nullptr) return;
    // The block, then room for the averages and details (forward) or the
    // backward buffer: n rows each. The unused lanes of a last, narrower
    // block compute on what earlier blocks left there and are never written
    // back.
    const std::size_t cells = std::size_t(n) * kBlock;
    // The block persists between calls and is reallocated only when a taller matrix needs more
    // rows.
    if (m_Block.size() < 2 * cells) {
        try {
            m_Block.assign(2 * cells, 0.0f);
        } catch (const std::bad_alloc&) {
            // No room for a block: one column at a time.
            Vector<float> column;
            // Without the block each column is transformed through its own column view, one column
            // per pass.
            for (unsigned x = 0; x < w; ++x) {
                column.Host(&m, true, x);
                if (direction == eForward)
                    Forward(column);
                else
                    Backward(column);
            }
            return;
        }
    }
    float* block = m_Block.data();
    float* work = block + cells;
    for (unsigned x0 = 0; x0 < w; x0 += kBlock) {
        // If kBlock were 8 and w 20, blocks would start at columns 0, 8 and 16, the last with
        // count 4.
        const unsigned count = std::min(kBlock, w - x0);
        Gather(data + x0, w, block, n, count);
        if (direction == eForward)
            ForwardBlock(block, n, work, work + cells / 2);
        else
            BackwardBlock(block, n, work);
        Scatter(block, data + x0, w, n, count);
    }
}

// ---------------------------------------------------------------------------
// Expression evaluator

namespace {

// Token kinds produced by NextToken and tested by Parse's state switch; kFunction carries a name,
// kNumber a value and kCell a column and row.
enum Token {
    kPlus = 0,
    kMinus = 1,
    kTimes = 2,
    kDivide = 3,
    kPower = 4,
    kColon = 5,
    kOpen = 6,
    kClose = 7,
    kNumber = 8,
    kCell = 9,
    kFunction = 13,
    kEnd = 14,
    kBad = 15
};

// IsFunction matches these as prefixes in this order, so each longer name comes before its shorter
// prefix: COSH before COS, LOG10 before LOG, SQRT before SQR, SINH before SIN and TANH before TAN.
const char* const kFunctionNames[] = {"ABS",   "ACOS", "ASIN", "ATAN", "COSH", "COS",  "EXP",  "LOG10", "LOG",
                                      "POW10", "ROUND", "SINH", "SIN",  "SQRT", "SQR", "TANH", "TAN",   "TRUNC"};

double ApplyFunction(const char* name, double x) {
    const std::string f(name);
    if (f == "ABS") return std::fabs(x);
    if (f == "ACOS") return std::acos(x);
    if (f == "ASIN") return std::asin(x);
    if (f == "ATAN") return std::atan(x);
    if (f == "COSH") return std::cosh(x);
    if (f == "COS") return std::cos(x);
    if (f == "EXP") return std::exp(x);
    if (f == "LOG10") return std::log10(x);
    if (f == "LOG") return std::log(x);
    if (f == "POW10") return std::pow(10.0, x);
    // Rounds halves upward: 2.5 gives 3 and -2.5 gives -2.
    if (f == "ROUND") return std::floor(x + 0.5);
    if (f == "SINH") return std::sinh(x);
    if (f == "SIN") return std::sin(x);
    if (f == "SQRT") return std::sqrt(x);
    if (f == "SQR") return x * x;
    if (f == "TANH") return std::tanh(x);
    if (f == "TAN") return std::tan(x);
    if (f == "TRUNC") return std::trunc(x);
    return 0.0;
}

// Symbols popped by each production (index = production).
const int kProductionLength[17] = {0, 3, 3, 1, 3, 3, 1, 3, 1, 2, 1, 3, 1, 1, 3, 1, 4};

// Chooses the state after a reduction from the production's left-hand symbol and the state exposed
// by the pop, e.g. reducing production 15 over state 5 gives H and state 8. 30 marks a pair that
// cannot occur, which Parse treats as an error.
int Goto(int production, int state) {
    switch (production) {
    case 1: case 2: case 3:  // E
        if (state == 0) return 1;
        if (state == 9) return 19;
        if (state == 20) return 28;
        return 30;
    case 4: case 5: case 6:  // T
        if (state == 0 || state == 9 || state == 20) return 2;
        if (state == 12) return 21;
        if (state == 13) return 22;
        return 30;
    case 7: case 8:  // S
        if (state == 0 || state == 9 || state == 12 || state == 13 || state == 20) return 3;
        if (state == 14) return 23;
        if (state == 15) return 24;
        if (state == 16) return 25;
        return 30;
    case 9: case 10:  // F
        switch (state) {
        case 0: case 9: case 12: case 13: case 14: case 15: case 16: case 20: return 4;
        default: return 30;
        }
    case 11: case 12:  // G
        switch (state) {
        case 0: case 9: case 12: case 13: case 14: case 15: case 16: case 20: return 6;
        case 5: return 17;
        default: return 30;
        }
    default:  // H
        switch (state) {
        case 0: case 5: case 9: case 12: case 13: case 14: case 15: case 16: case 20: return 8;
        default: return 30;
        }
    }
}

}  // namespace

ExpressionEvaluator::ExpressionEvaluator() { m_szWork[0] = '\0'; }

// The record is copied onto the stack and stamped with its parser state; a full stack sets the
// error flag so the parse loop stops.
bool ExpressionEvaluator::Push(const Record& record, int state) {
    if (m_nTop + 1 >= kStackSize) {  // checked before writing
        m_bError = true;
        return false;
    }
    ++m_nTop;
    m_Stack[m_nTop] = record;
    m_Stack[m_nTop].state = static_cast<unsigned char>(state);
    return true;
}

// Matches name at the cursor as a prefix; on a match, copies it into the current token and moves
// the cursor past it.
bool ExpressionEvaluator::IsFunction(const char* name) {
    const size_t length = strlen(name);
    if (strncmp(m_pCursor, name, length) != 0) return false;
    strcpy(m_Token.function, name);
    m_pCursor += length;
    return true;
}

bool ExpressionEvaluator::IsFormular(char** cursor, int* column, int* row) {
    char* p = *cursor;
    if (!isupper(static_cast<unsigned char>(p[0]))) return false;
    int col;
    if (isupper(static_cast<unsigned char>(p[1]))) {
        // One letter gives columns 0..25; two letters continue from 26, e.g. AB = 26 + 0 + 1 = 27.
        // Columns above 99 are refused.
        col = 26 + 26 * (p[0] - 'A') + (p[1] - 'A');
        p += 2;
    } else {
        col = p[0] - 'A';
        p += 1;
    }
    if (col > 99) return false;
    if (!isdigit(static_cast<unsigned char>(*p))) return false;
    int number = 0;
    for (int digits = 0; digits < 1024 && isdigit(static_cast<unsigned char>(*p)); ++digits, ++p) {
        const int digit = *p - '0';
        // Saturating at INT_MAX keeps a long digit run from overflowing; it is then rejected by
        // the row limit below.
        number = number > (INT_MAX - digit) / 10 ? INT_MAX : number * 10 + digit;  // saturates
    }
    // Rows are written from 1, so B12 gives column 1, row 11; only rows 0..99 are accepted.
    const int r = number - 1;
    if (r < 0 || r >= 100) return false;
    *column = col;
    *row = r;
    *cursor = p;
    return true;
}

// Only spaces are skipped. Parse has already uppercased the text, so a lowercase exponent or cell
// reference arrives here as upper case.
int ExpressionEvaluator::NextToken() {
    m_Token = Record();
    while (*m_pCursor == ' ') ++m_pCursor;
    const char c = *m_pCursor;
    if (c == '\0') return m_nTokenKind = kEnd;

    if (isdigit(static_cast<unsigned char>(c)) || c == '.') {
        char number[kMaxText + 1];
        size_t length = 0;
        bool dot = false, digit = false;
        // At most one decimal point is taken, and at least one digit is required, so a lone dot is
        // a bad token.
        while (isdigit(static_cast<unsigned char>(*m_pCursor)) || (*m_pCursor == '.' && !dot)) {
            if (*m_pCursor == '.') dot = true;
            else digit = true;
            number[length++] = *m_pCursor++;
        }
        if (!digit) return m_nTokenKind = kBad;
        // An exponent takes an optional sign and up to three digits, e.g. 1.5E+3 is read as 1500.
        if (*m_pCursor == 'E') {
            number[length++] = *m_pCursor++;
            if (*m_pCursor == '+' || *m_pCursor == '-') number[length++] = *m_pCursor++;
            for (int i = 0; i < 3 && isdigit(static_cast<unsigned char>(*m_pCursor)); ++i)
                number[length++] = *m_pCursor++;
        }
        number[length] = '\0';
        m_Token.value = strtod(number, nullptr);
        return m_nTokenKind = kNumber;
    }

    // The cursor moves past the character even when it is not a known operator.
    if (!isupper(static_cast<unsigned char>(c))) {
        ++m_pCursor;
        switch (c) {
        case '+': return m_nTokenKind = kPlus;
        case '-': return m_nTokenKind = kMinus;
        case '*': return m_nTokenKind = kTimes;
        case '/': return m_nTokenKind = kDivide;
        case '^': return m_nTokenKind = kPower;
        case ':': return m_nTokenKind = kColon;
        case '(': return m_nTokenKind = kOpen;
        case ')': return m_nTokenKind = kClose;
        default: return m_nTokenKind = kBad;
        }
    }

    // Function names are tried before cell references, so text starting with a function name is
    // always read as that function.
    for (const char* name : kFunctionNames)
        if (IsFunction(name)) return m_nTokenKind = kFunction;
    if (IsFormular(&m_pCursor, &m_Token.column, &m_Token.row)) {
        m_bFormula = true;
        return m_nTokenKind = kCell;
    }
    return m_nTokenKind = kBad;
}

// Productions: 1 E = E + T, 2 E = E - T, 3 E = T, 4 T = T * S, 5 T = T / S, 6 T = S, 7 S = F ^ S,
// 8 S = F, 9 F = - G, 10 F = G, 11 G = cell : cell, 12 G = H, 13 H = cell, 14 H = ( E ), 15 H =
// number, 16 H = function ( E ).
void ExpressionEvaluator::Reduce(int production) {
    if (production < 1 || production > 16 || m_nTop < kProductionLength[production]) {
        m_bError = true;
        return;
    }
    // s[0] is the first symbol of the right-hand side, so s[2] is the third: for E + T these are
    // the E, the plus and the T.
    const Record* s = &m_Stack[m_nTop - kProductionLength[production] + 1];  // the popped symbols
    Record result;
    switch (production) {
    case 1: result.value = s[0].value + s[2].value; break;
    case 2: result.value = s[0].value - s[2].value; break;
    case 4: result.value = s[0].value * s[2].value; break;
    // Dividing by zero yields HUGE_VAL.
    case 5: result.value = s[2].value == 0.0 ? HUGE_VAL : s[0].value / s[2].value; break;
    case 7: result.value = std::pow(s[0].value, s[2].value); break;
    case 9: result.value = -s[1].value; break;
    case 11: {
        // A range must run forward along one row or one column: A1:A5 passes, while A5:A1 and
        // A1:B2 set the error flag. Ranges and single cells evaluate to 0.
        const bool sameRow = s[0].row == s[2].row && s[2].column >= s[0].column;
        const bool sameColumn = s[0].column == s[2].column && s[2].row >= s[0].row;
        if (!sameRow && !sameColumn) m_bError = true;
        result.value = 0.0;
        break;
    }
    case 13: result.value = 0.0; break;
    case 14: result.value = s[1].value; break;
    case 16: result.value = ApplyFunction(s[0].function, s[2].value); break;
    default: result.value = s[0].value; break;  // 3, 6, 8, 10, 12, 15
    }
    // The popped records are dropped and the result is pushed with the state Goto chooses from the
    // exposed record.
    m_nTop -= kProductionLength[production];
    Push(result, Goto(production, m_Stack[m_nTop].state));
}

// Example "1+2*3": 1 reduces up to E in state 1; after the plus, 2 reduces to T in state 21; the
// star keeps it there, 3 reduces to S in state 23 and T * S becomes 6; at the end E + T gives 7
// and the end token is accepted.
double ExpressionEvaluator::Parse(char* text, int* resultCode) {
    int unused;
    if (resultCode == nullptr) resultCode = &unused;
    *resultCode = eError;
    m_bError = false;
    m_bFormula = false;
    if (text == nullptr) return 0.0;
    // Text longer than kMaxText is refused whole, with the error code.
    const size_t length = strnlen(text, kMaxText + 1);
    if (length > kMaxText) return 0.0;  // refused, never silently cut
    // The terminator is copied as well (i runs through length), and every character is uppercased.
    for (size_t i = 0; i <= length; ++i) m_szWork[i] = static_cast<char>(toupper(static_cast<unsigned char>(text[i])));
    m_pCursor = m_szWork;

    m_nTop = 0;
    m_Stack[0] = Record();
    NextToken();

    // A token is consumed only when its record was pushed; a failed push leaves the error flag
    // set.
    auto shift = [this](int state) {
        if (Push(m_Token, state)) NextToken();
    };
    while (!m_bError) {
        const int state = m_Stack[m_nTop].state;
        const int token = m_nTokenKind;
        switch (state) {
        // States that expect the start of an operand: a number, a cell, a function, a unary minus
        // or an open parenthesis.
        case 0: case 9: case 12: case 13: case 14: case 15: case 16: case 20:
            if (token == kNumber) shift(10);
            else if (token == kCell) shift(7);
            else if (token == kFunction) shift(11);
            else if (token == kMinus) shift(5);
            else if (token == kOpen) shift(9);
            else m_bError = true;
            break;
        case 1:
            if (token == kEnd) {
                *resultCode = m_bFormula ? eValidWithCell : eValid;
                // On success the caller's text is overwritten with the uppercased copy.
                memcpy(text, m_szWork, length + 1);
                return m_Stack[m_nTop].value;
            }
            if (token == kPlus) shift(12);
            else if (token == kMinus) shift(13);
            else m_bError = true;
            break;
        case 2:
            if (token == kTimes) shift(14);
            else if (token == kDivide) shift(15);
            else Reduce(3);
            break;
        case 3: Reduce(6); break;
        // Shifting the caret instead of reducing makes power right-associative: 2^3^2 is 2^9.
        // Since unary minus binds inside F, -2^2 is (-2)^2 = 4.
        case 4:
            if (token == kPower) shift(16);
            else Reduce(8);
            break;
        // After a unary minus no second minus is accepted, so --1 is an error.
        case 5:
            if (token == kNumber) shift(10);
            else if (token == kCell) shift(7);
            else if (token == kFunction) shift(11);
            else if (token == kOpen) shift(9);
            else m_bError = true;
            break;
        case 6: Reduce(10); break;
        case 7:
            if (token == kColon) shift(18);
            else Reduce(13);
            break;
        case 8: Reduce(12); break;
        case 10: Reduce(15); break;
        case 11:
            if (token == kOpen) shift(20);
            else m_bError = true;
            break;
        case 17: Reduce(9); break;
        case 18:
            if (token == kCell) shift(26);
            else m_bError = true;
            break;
        // State 19 is a parenthesised expression and state 28 a function argument; each close
        // parenthesis leads to its own reduction (14 or 16).
        case 19: case 28:
            if (token == kPlus) shift(12);
            else if (token == kMinus) shift(13);
            else if (token == kClose) shift(state == 19 ? 27 : 29);
            else m_bError = true;
            break;
        case 21: case 22:
            if (token == kTimes) shift(14);
            else if (token == kDivide) shift(15);
            else Reduce(state == 21 ? 1 : 2);
            break;
        case 23: Reduce(4); break;
        case 24: Reduce(5); break;
        case 25: Reduce(7); break;
        case 26: Reduce(11); break;
        case 27: Reduce(14); break;
        case 29: Reduce(16); break;
        // Any other state, including 30 from Goto, ends the parse as an error.
        default: m_bError = true; break;  // 30
        }
    }
    *resultCode = eError;
    return 0.0;
}

double EvaluateExpression(const char* text) {
    if (text == nullptr) return 0.0;
    // Parsing a copy keeps the uppercase write-back away from the caller's const text; the result
    // code is discarded, so an error reads as 0.0.
    std::string copy(text);
    // One evaluator per call; its 500-record stack lives on the heap.
    std::unique_ptr<ExpressionEvaluator> evaluator(new ExpressionEvaluator());
    int code = 0;
    return evaluator->Parse(&copy[0], &code);
}

}  // namespace MathLibrary
