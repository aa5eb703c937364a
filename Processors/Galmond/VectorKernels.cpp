/*
 * Pixel kernels for the vector operators, all writing into buffers the caller provides. DoSmooth
 * smooths packed gray bytes with a cross-shaped 5 x 5 kernel into ints. IntegralOf builds a
 * summed-area table in floats, and Reduce3x3 takes a 3 x 3 mean, median, sum, max or min into
 * floats. IntegralOf and Reduce3x3 read channel 0 of interleaved pixels, stride elements apart,
 * and write width x height packed floats. Byte integrals take a 16-pixel SSE2 path for packed rows
 * where it is compiled in; the other cases go through Summed. Reduce3x3 keeps three zero-padded
 * rows and a row of zeros and calls a byte or float ReduceRow for each output row. Int pixels are
 * reduced as float cells.
 */
#include "VectorKernels.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VectorOperatorProcessor {

void DoSmooth(const std::uint8_t* gray, int* result, int width, int height) {
    // Smaller images are left as the caller gave them. Otherwise only pixels at least 2 from every
    // edge are written, and the border keeps what the caller put there.
    if (width < 5 || height < 5) return;
    // w is ptrdiff_t so that y * w and the row offsets are computed outside int.
    const std::ptrdiff_t w = width;
    for (int y = 2; y < height - 2; ++y) {
        const std::uint8_t* __restrict c = gray + y * w;
        const std::uint8_t* __restrict n2 = c - 2 * w;
        const std::uint8_t* __restrict n1 = c - w;
        const std::uint8_t* __restrict s1 = c + w;
        const std::uint8_t* __restrict s2 = c + 2 * w;
        int* __restrict out = result + y * w;
        for (int x = 2; x < width - 2; ++x) {
            const int centre = 6 * c[x];
            const int across = c[x - 2] + 4 * c[x - 1] + centre + 4 * c[x + 1] + c[x + 2];
            const int down = n2[x] + 4 * n1[x] + centre + 4 * s1[x] + s2[x];
            // Each pass weighs 16 in all, so the two together give 32 x v / 8 = 4v on a flat image
            // (10 gives 40). The sum stays at most 32 x 255, well inside int, and as it is never
            // negative the division floors it.
            out[x] = (across + down) / 8;
        }
    }
}

namespace {

// Row by row: each row's running sum (in Acc) added to the result row above.
// Equal to the four-term recurrence whenever the partial sums are exact
// floats, and closer to the true sums where they are not.
template <class Acc, class T>
void Summed(const T* pixels, std::size_t stride, int width, int height, float* result) {
    // An empty image writes nothing.
    if (width <= 0 || height <= 0) return;
    const std::size_t w = std::size_t(width);
    for (int y = 0; y < height; ++y) {
        const T* __restrict in = pixels + std::size_t(y) * w * stride;
        float* __restrict out = result + std::size_t(y) * w;
        // The first row has no row above; its separate loop spares the load.
        const float* __restrict above = y > 0 ? out - w : nullptr;
        Acc row = 0;
        if (above) {
            for (std::size_t x = 0; x < w; ++x) {
                row += static_cast<Acc>(in[x * stride]);
                out[x] = above[x] + static_cast<float>(row);
            }
        } else {
            for (std::size_t x = 0; x < w; ++x) {
                // For rows {1, 2} and {3, 4}: row 0 gives 1, 3, and row 1 gives running sums 3, 7
                // plus 1, 3 above, so 4, 10.
                row += static_cast<Acc>(in[x * stride]);
                out[x] = static_cast<float>(row);
            }
        }
    }
}

#if defined(__SSE2__)
// Running sums of eight 16-bit lanes (small enough: at most 16 x 255).
inline __m128i PrefixOfEight(__m128i v) {
    // Shifts of one, two and four lanes (2, 4 and 8 bytes) add in ever longer runs, so lane i ends
    // holding lanes 0..i.
    v = _mm_add_epi16(v, _mm_slli_si128(v, 2));
    v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
    return _mm_add_epi16(v, _mm_slli_si128(v, 8));
}

// One row of bytes (stride 1): its running sum, sixteen pixels at a time
// (their own running sums in 16 bits, then the row's sum so far added in
// int32, exact as the row is narrow enough), plus the row above when there
// is one.
template <bool WithAbove>
void SummedByteRow(const std::uint8_t* __restrict in, int width, const float* __restrict above,
                   float* __restrict out) {
    const __m128i zero = _mm_setzero_si128();
    __m128i carry = zero;  // the row's sum so far, in every lane
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        const __m128i low = PrefixOfEight(_mm_unpacklo_epi8(bytes, zero));
        __m128i high = PrefixOfEight(_mm_unpackhi_epi8(bytes, zero));
        // Lane 7 of low, the sum of the first eight bytes, is copied into lanes 4..7. Unpacking
        // the upper halves then spreads it over all eight lanes, and adding it to high makes
        // high's prefixes cover all sixteen bytes.
        const __m128i lowTotal = _mm_shufflehi_epi16(low, _MM_SHUFFLE(3, 3, 3, 3));
        high = _mm_add_epi16(high, _mm_unpackhi_epi64(lowTotal, lowTotal));
        // Widened to 32 bits before adding the row's earlier sum, which may exceed 16 bits.
        const __m128i q0 = _mm_add_epi32(_mm_unpacklo_epi16(low, zero), carry);
        const __m128i q1 = _mm_add_epi32(_mm_unpackhi_epi16(low, zero), carry);
        const __m128i q2 = _mm_add_epi32(_mm_unpacklo_epi16(high, zero), carry);
        const __m128i q3 = _mm_add_epi32(_mm_unpackhi_epi16(high, zero), carry);
        // The last lane of q3 is the row's sum through x + 15, broadcast as the carry for the next
        // block.
        carry = _mm_shuffle_epi32(q3, _MM_SHUFFLE(3, 3, 3, 3));
        __m128 f0 = _mm_cvtepi32_ps(q0), f1 = _mm_cvtepi32_ps(q1);
        __m128 f2 = _mm_cvtepi32_ps(q2), f3 = _mm_cvtepi32_ps(q3);
        if (WithAbove) {
            f0 = _mm_add_ps(_mm_loadu_ps(above + x), f0);
            f1 = _mm_add_ps(_mm_loadu_ps(above + x + 4), f1);
            f2 = _mm_add_ps(_mm_loadu_ps(above + x + 8), f2);
            f3 = _mm_add_ps(_mm_loadu_ps(above + x + 12), f3);
        }
        _mm_storeu_ps(out + x, f0);
        _mm_storeu_ps(out + x + 4, f1);
        _mm_storeu_ps(out + x + 8, f2);
        _mm_storeu_ps(out + x + 12, f3);
    }
    // Every lane of carry holds the same sum, so lane 0 carries it into the scalar tail.
    std::int32_t row = _mm_cvtsi128_si32(carry);
    for (; x < width; ++x) {
        row += in[x];
        out[x] = WithAbove ? above[x] + static_cast<float>(row) : static_cast<float>(row);
    }
}
#endif

// Bytes: row sums in integers.
void SummedBytes(const std::uint8_t* pixels, std::size_t stride, int width, int height, float* result) {
#if defined(__SSE2__)
    // int32 holds a row's sum while width * 255 stays below 2^31.
    if (stride == 1 && width > 0 && width <= (1 << 23)) {
        const std::size_t w = std::size_t(width);
        for (int y = 0; y < height; ++y) {
            float* out = result + std::size_t(y) * w;
            if (y > 0)
                SummedByteRow<true>(pixels + std::size_t(y) * w, width, out - w, out);
            else
                SummedByteRow<false>(pixels, width, nullptr, out);
        }
        return;
    }
#endif
    // Strided bytes, or builds without SSE2, sum in 64-bit integers, which are exact.
    Summed<std::int64_t>(pixels, stride, width, height, result);
}

// ---------------------------------------------------------------- 3 x 3 reducers

// Rows of width + 2 cells, 0 at both ends; a row outside the image is all 0.
template <class Cell, class T>
void LoadRow(const T* row, std::size_t stride, int width, Cell* padded) {
    padded[0] = 0;
    padded[width + 1] = 0;
    // Bytes into byte cells and floats into float cells are copied whole when packed. Ints into
    // float cells, or strided pixels, take the converting loop.
    if (stride == 1 && sizeof(T) == sizeof(Cell) && std::is_same<T, Cell>::value) {
        std::memcpy(padded + 1, row, std::size_t(width) * sizeof(Cell));
        return;
    }
    for (int x = 0; x < width; ++x) padded[x + 1] = static_cast<Cell>(row[std::size_t(x) * stride]);
}

template <class V>
inline void Order(V& a, V& b) {
    // Afterwards a holds the smaller and b the larger.
    const V lo = std::min(a, b), hi = std::max(a, b);
    a = lo;
    b = hi;
}

// The median of nine by the 19-exchange network.
template <class V>
inline V MedianOfNine(V p0, V p1, V p2, V p3, V p4, V p5, V p6, V p7, V p8) {
    Order(p1, p2); Order(p4, p5); Order(p7, p8);
    Order(p0, p1); Order(p3, p4); Order(p6, p7);
    Order(p1, p2); Order(p4, p5); Order(p7, p8);
    Order(p0, p3); Order(p5, p8); Order(p4, p7);
    Order(p3, p6); Order(p1, p4); Order(p2, p5);
    Order(p4, p7); Order(p4, p2); Order(p6, p4);
    Order(p4, p2);
    // After these exchanges p4 holds the fifth smallest of the nine; the other values are only
    // partly ordered.
    return p4;
}

// Per-column results of the three rows (width + 2 columns), reused row
// after row.
struct Columns {
    // The float ReduceRow ignores these, so Reduce sizes them 0 for float cells.
    explicit Columns(std::size_t n) : low(n), middle(n), high(n), sum(n) {}
    std::vector<std::uint8_t> low, middle, high;
    std::vector<std::uint16_t> sum;
};

inline std::uint8_t Median3(std::uint8_t p, std::uint8_t q, std::uint8_t r) {
    // For 5, 1, 3: min(5, 1) = 1, min(max(5, 1), 3) = 3, and the larger of those is 3.
    return std::max(std::min(p, q), std::min(std::max(p, q), r));
}

// Byte cells, in two passes that vectorise: first down each column, then
// across three columns. Sums are exact in integers, so they equal the float
// sums; the median of nine is the median of the largest column minimum, the
// median column median and the smallest column maximum.
template <Reduction R>
void ReduceRow(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b, const std::uint8_t* __restrict c,
               int width, float* __restrict out, Columns& columns) {
    // n counts the two pad columns; output x uses padded columns x..x+2, centred on x + 1.
    const int n = width + 2;
    std::uint8_t* __restrict low = columns.low.data();
    std::uint8_t* __restrict middle = columns.middle.data();
    std::uint8_t* __restrict high = columns.high.data();
    if constexpr (R == Reduction::eSum || R == Reduction::eMean) {
        std::uint16_t* __restrict sum = columns.sum.data();
        // A column holds at most 3 x 255 = 765 and three columns 2295, which fits 16 bits and is
        // exact in float.
        for (int x = 0; x < n; ++x) sum[x] = std::uint16_t(a[x] + b[x] + c[x]);
        for (int x = 0; x < width; ++x) {
            const float s = static_cast<float>(sum[x] + sum[x + 1] + sum[x + 2]);
            out[x] = R == Reduction::eSum ? s : s / 9.0f;
        }
    } else if constexpr (R == Reduction::eMax) {
        for (int x = 0; x < n; ++x) high[x] = std::max(std::max(a[x], b[x]), c[x]);
        for (int x = 0; x < width; ++x) out[x] = std::max(std::max(high[x], high[x + 1]), high[x + 2]);
    } else if constexpr (R == Reduction::eMin) {
        for (int x = 0; x < n; ++x) low[x] = std::min(std::min(a[x], b[x]), c[x]);
        for (int x = 0; x < width; ++x) out[x] = std::min(std::min(low[x], low[x + 1]), low[x + 2]);
    } else {
        for (int x = 0; x < n; ++x) {
            const std::uint8_t p = a[x], q = b[x], r = c[x];
            low[x] = std::min(std::min(p, q), r);
            high[x] = std::max(std::max(p, q), r);
            middle[x] = Median3(p, q, r);
        }
        for (int x = 0; x < width; ++x) {
            const std::uint8_t lows = std::max(std::max(low[x], low[x + 1]), low[x + 2]);
            const std::uint8_t highs = std::min(std::min(high[x], high[x + 1]), high[x + 2]);
            out[x] = Median3(lows, Median3(middle[x], middle[x + 1], middle[x + 2]), highs);
        }
    }
}

// Float cells: summed and compared in the neighbour vector's order.
template <Reduction R>
void ReduceRow(const float* __restrict a, const float* __restrict b, const float* __restrict c, int width,
               float* __restrict out, Columns&) {
    for (int x = 0; x < width; ++x) {
        if constexpr (R == Reduction::eSum || R == Reduction::eMean) {
            // Float addition is not associative, so the nine values are added row by row, left to
            // right, to match the neighbour vector's bits.
            float s = a[x];
            s += a[x + 1];
            s += a[x + 2];
            s += b[x];
            s += b[x + 1];
            s += b[x + 2];
            s += c[x];
            s += c[x + 1];
            s += c[x + 2];
            out[x] = R == Reduction::eSum ? s : s / 9.0f;
        } else if constexpr (R == Reduction::eMax || R == Reduction::eMin) {
            const float v[9] = {a[x], a[x + 1], a[x + 2], b[x], b[x + 1], b[x + 2], c[x], c[x + 1], c[x + 2]};
            float best = v[0];
            for (int k = 1; k < 9; ++k) {
                if constexpr (R == Reduction::eMax)
                    best = v[k] > best ? v[k] : best;
                else
                    best = v[k] < best ? v[k] : best;
            }
            out[x] = best;
        } else {
            out[x] = MedianOfNine<float>(a[x], a[x + 1], a[x + 2], b[x], b[x + 1], b[x + 2], c[x], c[x + 1], c[x + 2]);
        }
    }
}

template <Reduction R, class Cell, class T>
void Reduce(const T* pixels, std::size_t stride, int width, int height, float* result) {
    if (width <= 0 || height <= 0) return;
    const std::size_t cells = std::size_t(width) + 2;
    // The zero row is never loaded, so it stays 0 for the rows outside the image.
    std::vector<Cell> buffer(cells * 4, Cell(0));  // three rows and one of zeros
    // Only byte cells use the per-column scratch.
    Columns columns(std::is_same<Cell, std::uint8_t>::value ? cells : 0);
    Cell* zeros = buffer.data() + 3 * cells;
    Cell* rows[3] = {buffer.data(), buffer.data() + cells, buffer.data() + 2 * cells};
    const std::size_t rowElements = std::size_t(width) * stride;
    // rows[0] above, rows[1] at, rows[2] below the current row.
    LoadRow(pixels, stride, width, rows[1]);
    for (int y = 0; y < height; ++y) {
        if (y + 1 < height) LoadRow(pixels + std::size_t(y + 1) * rowElements, stride, width, rows[2]);
        // At the top and bottom the zero row stands in; a 1-high image has zeros on both sides.
        const Cell* above = y > 0 ? rows[0] : zeros;
        const Cell* below = y + 1 < height ? rows[2] : zeros;
        ReduceRow<R>(above, rows[1], below, width, result + std::size_t(y) * std::size_t(width), columns);
        // The swaps rotate the pointers, so the middle row becomes above, below becomes middle,
        // and the old row above is the slot the next load overwrites, with no copying.
        std::swap(rows[0], rows[1]);
        std::swap(rows[1], rows[2]);
    }
}

template <class Cell, class T>
void ReduceAny(Reduction reduction, const T* pixels, std::size_t stride, int width, int height, float* result) {
    switch (reduction) {
        // All five reductions are handled, each as its own instantiation.
        case Reduction::eMean: Reduce<Reduction::eMean, Cell>(pixels, stride, width, height, result); break;
        case Reduction::eMedian: Reduce<Reduction::eMedian, Cell>(pixels, stride, width, height, result); break;
        case Reduction::eSum: Reduce<Reduction::eSum, Cell>(pixels, stride, width, height, result); break;
        case Reduction::eMax: Reduce<Reduction::eMax, Cell>(pixels, stride, width, height, result); break;
        case Reduction::eMin: Reduce<Reduction::eMin, Cell>(pixels, stride, width, height, result); break;
    }
}

}  // namespace

void IntegralOf(const std::uint8_t* pixels, std::size_t stride, int width, int height, float* result) {
    SummedBytes(pixels, stride, width, height, result);
}

void IntegralOf(const int* pixels, std::size_t stride, int width, int height, float* result) {
    // Int pixels are summed in float, so sums beyond 2^24 are rounded.
    Summed<float>(pixels, stride, width, height, result);
}

void IntegralOf(const float* pixels, std::size_t stride, int width, int height, float* result) {
    Summed<float>(pixels, stride, width, height, result);
}

void Reduce3x3(Reduction reduction, const std::uint8_t* pixels, std::size_t stride, int width, int height,
               float* result) {
    ReduceAny<std::uint8_t>(reduction, pixels, stride, width, height, result);
}

void Reduce3x3(Reduction reduction, const int* pixels, std::size_t stride, int width, int height, float* result) {
    // Ints become float cells on loading, so values beyond 2^24 in size are rounded before the
    // reduction.
    ReduceAny<float>(reduction, pixels, stride, width, height, result);
}

void Reduce3x3(Reduction reduction, const float* pixels, std::size_t stride, int width, int height, float* result) {
    ReduceAny<float>(reduction, pixels, stride, width, height, result);
}

}  // namespace VectorOperatorProcessor
