/*
 * Implements the edge kernels on row-major byte and float buffers. Each first-derivative operator
 * is a small struct whose X and Y read three rows around one column. WithMethod turns the runtime
 * method into one of these types, and ForInteriorRows hands every interior row with its neighbours
 * to a row loop, so the four gradient functions are compositions of the two. Laplace and Sobel-3x3
 * walk one linear index range instead of rows, so at the edge columns their left and right
 * neighbours come from the adjacent rows. Canny fills its border from inner pixels afterwards, and
 * ZeroCrossingOf marks sign changes in two passes and then thins the marks by gradient.
 */
#include "EdgeKernels.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "MathLibrary.h"

namespace EdgeDetectorProcessor {

namespace {

using Row = const std::uint8_t* __restrict;

// One operator's two components at column x, from the rows above (a), at
// (c) and below (b) the pixel.
template <int Method>
struct Op;

template <>
struct Op<eFinite> {
    // Backward differences reading column x - 1, so x must be at least 1, which every row loop
    // keeps. For example, c[x - 1] = 10 and c[x] = 30 give X = 20.
    static int X(Row, Row c, Row, int x) { return c[x] - c[x - 1]; }
    static int Y(Row a, Row c, Row, int x) { return c[x] - a[x]; }
};

template <>
struct Op<eRoberts> {
    // Diagonal differences that read only the row above and the current row, never the row below.
    static int X(Row a, Row c, Row, int x) { return c[x] - a[x - 1]; }
    static int Y(Row a, Row c, Row, int x) { return a[x] - c[x - 1]; }
};

// Sobel (weight 2, divisor 8) and Cubic (4, 12); C++ division truncates
// toward zero, as the operators want.
template <int Weight, int Divisor>
struct Weighted {
    static int X(Row a, Row c, Row b, int x) {
        // For example, a left column of 0s and a right column of 80s give (80 + 160 + 80) / 8 = 40
        // for Sobel. A sum of -13 gives -1, since integer division truncates toward zero.
        return (a[x + 1] + Weight * c[x + 1] + b[x + 1] - a[x - 1] - Weight * c[x - 1] - b[x - 1]) / Divisor;
    }
    static int Y(Row a, Row, Row b, int x) {
        // Y ignores the middle row; it is the row below minus the row above, each weighted 1,
        // Weight, 1.
        return (b[x - 1] + Weight * b[x] + b[x + 1] - a[x - 1] - Weight * a[x] - a[x + 1]) / Divisor;
    }
};

template <>
struct Op<eSobel> : Weighted<2, 8> {};
// With Cubic's weights, the same 0 | 80 step gives (80 + 320 + 80) / 12 = 40.
template <>
struct Op<eCubic> : Weighted<4, 12> {};

// Calls fn with the operator of method; false for a method outside 0..3.
template <class Fn>
bool WithMethod(int method, Fn fn) {
    // The generic lambda is instantiated once for each operator type. The bool result is ignored
    // by the callers, so an unknown method simply writes nothing.
    switch (method) {
        case eFinite: fn(Op<eFinite>()); return true;
        case eRoberts: fn(Op<eRoberts>()); return true;
        case eSobel: fn(Op<eSobel>()); return true;
        case eCubic: fn(Op<eCubic>()); return true;
        default: return false;
    }
}

// body(above, row, below, offset of the row) for rows 1 to height - 2.
template <class Body>
void ForInteriorRows(const std::uint8_t* p, int width, int height, Body body) {
    // Under 3 pixels on a side there is no pixel with neighbours on every side.
    if (width < 3 || height < 3) return;
    for (int y = 1; y < height - 1; ++y) {
        // The offset is formed in ptrdiff_t, so y * width cannot overflow int on large images.
        const std::ptrdiff_t row = std::ptrdiff_t(y) * width;
        body(p + row - width, p + row, p + row + width, row);
    }
}

template <class O>
ZEL_PIXEL_LOOP void XRow(Row a, Row c, Row b, int width, int* __restrict out) {
    // Columns 0 and width - 1 are never written, because the operators read up to x - 1 and x + 1.
    for (int x = 1; x < width - 1; ++x) out[x] = O::X(a, c, b, x);
}

template <class O>
void YRow(Row a, Row c, Row b, int width, int* __restrict out) {
    for (int x = 1; x < width - 1; ++x) out[x] = O::Y(a, c, b, x);
}

template <class O>
void EdgeRow(Row a, Row c, Row b, int width, float* __restrict out) {
    for (int x = 1; x < width - 1; ++x) {
        // The components are widened to double, so the square root is taken in double and narrowed
        // only at the store.
        const double gx = O::X(a, c, b, x);
        const double gy = O::Y(a, c, b, x);
        out[x] = static_cast<float>(std::sqrt(gx * gx + gy * gy));
    }
}

template <class O>
void ComponentsRow(Row a, Row c, Row b, int width, float* __restrict gx, float* __restrict gy) {
    for (int x = 1; x < width - 1; ++x) {
        gx[x] = static_cast<float>(O::X(a, c, b, x));
        gy[x] = static_cast<float>(O::Y(a, c, b, x));
    }
}

ZEL_PIXEL_LOOP void LaplaceRange(Row p, std::ptrdiff_t from, std::ptrdiff_t to, std::ptrdiff_t width,
                  std::uint8_t* __restrict out) {
    for (std::ptrdiff_t i = from; i < to; ++i) {
        // For example, centre 100 with four neighbours of 0 gives 400, which saturates to 255; abs
        // makes negative responses positive.
        const int v = std::abs(4 * p[i] - p[i - 1] - p[i + 1] - p[i - width] - p[i + width]);
        out[i] = static_cast<std::uint8_t>(v < 256 ? v : 255);
    }
}

ZEL_PIXEL_LOOP void SobelRange(Row p, std::ptrdiff_t from, std::ptrdiff_t to, std::ptrdiff_t w, int* __restrict dx,
                int* __restrict dy, float* __restrict magnitude) {
    for (std::ptrdiff_t i = from; i < to; ++i) {
        const int nw = p[i - w - 1], n = p[i - w], ne = p[i - w + 1];
        const int west = p[i - 1], east = p[i + 1];
        const int sw = p[i + w - 1], s = p[i + w], se = p[i + w + 1];
        // Left undivided, so dx and dy each lie in -1020..1020; the magnitude is therefore at most
        // 2040 / 3 = 680.
        const int x = (ne + 2 * east + se) - (nw + 2 * west + sw);
        const int y = (sw + 2 * s + se) - (nw + 2 * n + ne);
        dx[i] = x;
        dy[i] = y;
        // Exact integers below 2^24: the float quotient equals the double one.
        magnitude[i] = static_cast<float>(std::abs(x) + std::abs(y)) / 3.0f;
    }
}

// The Sobel step at one linear index whose neighbours may fall outside the
// image (they read 0).
void SobelAt(const std::uint8_t* p, std::ptrdiff_t count, std::ptrdiff_t i, std::ptrdiff_t w, int* dx, int* dy,
             float* magnitude) {
    // Only two indices need this guard: the first, where i - w - 1 = -1, and the last, where i + w
    // + 1 equals count.
    auto at = [&](std::ptrdiff_t k) -> int { return k < 0 || k >= count ? 0 : p[k]; };
    const int x = (at(i - w + 1) + 2 * at(i + 1) + at(i + w + 1)) - (at(i - w - 1) + 2 * at(i - 1) + at(i + w - 1));
    const int y = (at(i + w - 1) + 2 * at(i + w) + at(i + w + 1)) - (at(i - w - 1) + 2 * at(i - w) + at(i - w + 1));
    dx[i] = x;
    dy[i] = y;
    magnitude[i] = static_cast<float>(std::abs(x) + std::abs(y)) / 3.0f;
}

void CannyRow(Row a, Row c, Row b, int width, float* __restrict edge, float* __restrict gradient) {
    for (int x = 1; x < width - 1; ++x) {
        const int nw = a[x - 1], n = a[x], ne = a[x + 1];
        const int west = c[x - 1], centre = c[x], east = c[x + 1];
        const int sw = b[x - 1], s = b[x], se = b[x + 1];
        // The multiplication by 0.125 divides the Sobel sums by 8 in float, without the truncation
        // that Weighted applies.
        const float gx = static_cast<float>((ne + 2 * east + se) - (nw + 2 * west + sw)) * 0.125f;
        const float gy = static_cast<float>((sw + 2 * s + se) - (nw + 2 * n + ne)) * 0.125f;
        const float m = std::sqrt(gx * gx + gy * gy);
        gradient[x] = m;
        const int corners = nw + ne + sw + se;
        // dxx weights the second x-difference of the three rows by 1, 2, 1; dyy does the same
        // across columns; dxy is the cross difference of the corners.
        const float dxx = static_cast<float>(corners + 2 * west + 2 * east - 2 * n - 2 * s - 4 * centre) * 0.25f;
        const float dyy = static_cast<float>(corners + 2 * n + 2 * s - 2 * west - 2 * east - 4 * centre) * 0.25f;
        const float dxy = static_cast<float>(nw - ne - sw + se) * 0.25f;
        // The added 0.01 keeps the quotient finite in flat regions, where m is 0 and the result is
        // 0.
        edge[x] = (dxx * gx * gx + 2.0f * dxy * gx * gy + dyy * gy * gy) / (m + 0.01f);
    }
}

// Marks the one of a pair across a sign change that lies nearer to zero
// (the non-negative one on a tie).
inline void MarkCrossing(const float* f, std::uint8_t* marks, std::ptrdiff_t i, std::ptrdiff_t j) {
    const float u = f[i], v = f[j];
    // A pair with the same sign (both negative, or both zero or positive) is no crossing; a zero
    // counts as non-negative.
    if ((u < 0.0f) == (v < 0.0f)) return;
    const float au = std::fabs(u), av = std::fabs(v);
    if (au < av)
        marks[i] = 1;
    else if (av < au)
        marks[j] = 1;
    else
        marks[u < 0.0f ? j : i] = 1;
}

}  // namespace

void GradientXOf(const std::uint8_t* gray, int width, int height, int method, int* gx) {
    WithMethod(method, [&](auto op) {
        ForInteriorRows(gray, width, height, [&](Row a, Row c, Row b, std::ptrdiff_t row) {
            // decltype(op) gives the operator type; the offset gx + row lines the output row up
            // with c.
            XRow<decltype(op)>(a, c, b, width, gx + row);
        });
    });
}

void GradientYOf(const std::uint8_t* gray, int width, int height, int method, int* gy) {
    WithMethod(method, [&](auto op) {
        ForInteriorRows(gray, width, height, [&](Row a, Row c, Row b, std::ptrdiff_t row) {
            YRow<decltype(op)>(a, c, b, width, gy + row);
        });
    });
}

void GradientEdgeOf(const std::uint8_t* gray, int width, int height, int method, float* edge) {
    WithMethod(method, [&](auto op) {
        ForInteriorRows(gray, width, height, [&](Row a, Row c, Row b, std::ptrdiff_t row) {
            EdgeRow<decltype(op)>(a, c, b, width, edge + row);
        });
    });
}

void GradientComponentsOf(const std::uint8_t* gray, int width, int height, int method, float* gx, float* gy) {
    WithMethod(method, [&](auto op) {
        ForInteriorRows(gray, width, height, [&](Row a, Row c, Row b, std::ptrdiff_t row) {
            ComponentsRow<decltype(op)>(a, c, b, width, gx + row, gy + row);
        });
    });
}

void LaplaceOf(const std::uint8_t* gray, int width, int height, std::uint8_t* result) {
    if (width < 3 || height < 3) return;
    const std::ptrdiff_t w = width;
    // The range runs from row 1, column 0, to the end of row height - 2. At row ends, i - 1 and i
    // + 1 reach into the neighbouring rows, while i - width and i + width stay inside the buffer.
    LaplaceRange(gray, w, std::ptrdiff_t(height - 1) * w, w, result);
}

void Sobel3x3Of(const std::uint8_t* gray, int width, int height, int* dx, int* dy, float* magnitude) {
    if (width < 3 || height < 3) return;
    const std::ptrdiff_t w = width;
    // first is column 0 of row 1 and last is the final column of row height - 2; only these two
    // have a neighbour outside the buffer, so only they go through SobelAt.
    const std::ptrdiff_t first = w, last = std::ptrdiff_t(height - 1) * w - 1;
    const std::ptrdiff_t count = std::ptrdiff_t(height) * w;
    SobelAt(gray, count, first, w, dx, dy, magnitude);
    SobelRange(gray, first + 1, last, w, dx, dy, magnitude);
    SobelAt(gray, count, last, w, dx, dy, magnitude);
}

void CannyOf(const std::uint8_t* gray, int width, int height, float* edge, float* gradient) {
    ForInteriorRows(gray, width, height, [&](Row a, Row c, Row b, std::ptrdiff_t row) {
        CannyRow(a, c, b, width, edge + row, gradient + row);
    });
    if (width < 2 || height < 2) return;
    const std::ptrdiff_t w = width;
    const std::ptrdiff_t lastRow = std::ptrdiff_t(height - 1) * w;
    for (std::ptrdiff_t x = 0; x < w; ++x) {
        // Rows are copied first, then columns. The column copy therefore reads rows already
        // filled, so each corner takes the diagonal inner value: edge[0] = edge[1] = edge[w + 1].
        edge[x] = edge[w + x];
        edge[lastRow + x] = edge[lastRow - w + x];
    }
    // The condition row <= lastRow includes both the top and bottom rows.
    for (std::ptrdiff_t row = 0; row <= lastRow; row += w) {
        edge[row] = edge[row + 1];
        edge[row + w - 1] = edge[row + w - 2];
    }
}

void ZeroCrossingOf(const float* f, const float* g, int width, int height, std::uint8_t* marks) {
    // Without interior pixels no mark could be checked against the gradient.
    if (width < 3 || height < 3) return;
    const std::ptrdiff_t w = width;
    // Horizontal pairs cover rows 1 to height - 2 and every adjacent column pair, including those
    // that touch columns 0 and width - 1.
    for (int y = 1; y < height - 1; ++y)
        for (int x = 0; x < width - 1; ++x) {
            const std::ptrdiff_t i = y * w + x;
            MarkCrossing(f, marks, i, i + 1);
        }
    // Vertical pairs cover columns 1 to width - 2, pairing each row from 0 to height - 3 with the
    // row below.
    for (int y = 0; y < height - 2; ++y)
        for (int x = 1; x < width - 1; ++x) {
            const std::ptrdiff_t i = y * w + x;
            MarkCrossing(f, marks, i, i + w);
        }
    for (int y = 1; y < height - 1; ++y)
        for (int x = 1; x < width - 1; ++x) {
            const std::ptrdiff_t i = y * w + x;
            if (!marks[i]) continue;
            double sum = 0.0;
            // Sums the 3 x 3 block of rows i - w, i and i + w in double.
            for (std::ptrdiff_t r = i - w; r <= i + w; r += w) sum += double(g[r - 1]) + g[r] + g[r + 1];
            // A mark survives only if g[i] is at least the block mean and at least 10. With g = 30
            // everywhere the mean is 30, so the mark is kept; with g = 9 everywhere, the 10 floor
            // drops it.
            if (g[i] < sum / 9.0 || g[i] < 10.0f) marks[i] = 0;
        }
}

}  // namespace EdgeDetectorProcessor
