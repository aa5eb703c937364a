/*
 * Turns numeric data into drawings on a Graphics2D canvas. XyPlot maps a series of int or double
 * samples into pixel points inside a target rectangle, which its scatter, line and bar subclasses
 * then draw, skipping samples that aren't finite. SurfacePlot keeps a caller's float grid by
 * pointer together with its finite range. ContourPlot builds on it: it picks an odd number of
 * levels around the middle of that range and, in Draw, traces each level's segments cell by cell
 * over four triangles per cell. SetData must come before Draw, and the grid must stay valid until
 * then.
 */
#include "GraphPlotting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace GraphPlotting {

namespace {

// More levels would only repeat the minimum and maximum in double precision;
// the cap also bounds the level array a caller can ask for.
constexpr int kMaxContourLevels = 1025;

// One entry for each combination of three vertex signs, indexed in base 3 as in ContourPlot::Draw.
// Each ContourPlot copies it in its constructor.
const int kCaseTable[27] = {0, 0, 8, 0, 2, 5, 7, 6, 9, 0, 3, 4, 1, 3, 1, 4, 3, 0, 9, 6, 7, 5, 2, 0, 8, 0, 0};

template <typename T>
bool IsFinite(T v) {
    // Converts through double, so integer values are always finite.
    return std::isfinite(static_cast<double>(v));
}

// Truncates a coordinate already inside [lo, hi] (or NaN) toward zero.
int ClampToInt(double v, double lo, double hi) {
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return static_cast<int>(v);
}

// Finite minimum and maximum of n values; false when there is none.
template <typename T>
bool MinMax(const T* values, std::size_t n, T& minimum, T& maximum) {
    // The first finite value seeds both bounds, and null values end the loop at once. When it
    // returns false, minimum and maximum are left as they were.
    bool any = false;
    for (std::size_t i = 0; values && i < n; ++i) {
        const T v = values[i];
        if (!IsFinite(v))
            continue;
        if (!any) {
            minimum = maximum = v;
            any = true;
        }
        if (v > maximum) maximum = v;
        if (v < minimum) minimum = v;
    }
    return any;
}

}  // namespace

// Returns (T(), T()), that is zeros, when no value is finite, because MinMax's result is not
// checked here.
template <typename T>
Adt::Pair<T, T> FindMinMax(const T* values, unsigned n) {
    T minimum = T(), maximum = T();
    MinMax(values, n, minimum, maximum);
    return Adt::Pair<T, T>(minimum, maximum);
}

// Only these three element types are instantiated, since the template body lives in this file.
template Adt::Pair<float, float> FindMinMax<float>(const float*, unsigned);
template Adt::Pair<double, double> FindMinMax<double>(const double*, unsigned);
template Adt::Pair<int, int> FindMinMax<int>(const int*, unsigned);

// ---------------------------------------------------------------- XyPlot

XyPlot::XyPlot()
    : m_BackgroundColor(0, 0, 0),
      m_PenColor(0, 255, 0),
      m_bVertical(false),
      m_dMinimum(0),
      m_dMaximum(0),
      m_dScaleX(0),
      m_dScaleY(0),
      m_uCount(0) {}

XyPlot::~XyPlot() = default;

// The count is zeroed first, so a zero size or a failed allocation leaves an empty plot that Place
// and Draw skip.
void XyPlot::Resize(unsigned n, const Adt::Rectangle<int>& rect) {
    m_rTarget = Adt::Rectangle<int>(rect.TopLeft().x, rect.TopLeft().y, rect.BottomRight().x, rect.BottomRight().y);
    m_uCount = 0;
    if (n == 0 || !m_aPoints.Allocate(n) || !m_aBaselines.Allocate(n))
        return;
    try {
        m_aValid.assign(n, 1);
    } catch (const std::bad_alloc&) {
        return;
    }
    m_uCount = n;
}

void XyPlot::SetData(unsigned n, const Adt::Rectangle<int>& rect, const int* values) {
    // Null values resize to zero, so Place returns at once.
    Resize(values ? n : 0, rect);
    ScaleData(values, true);
}

void XyPlot::SetData(unsigned n, const Adt::Rectangle<int>& rect, const double* values) {
    Resize(values ? n : 0, rect);
    ScaleData(values, true);
}

void XyPlot::ScaleData(const int* values, bool computeScale) {
    Place(values, computeScale);
}

void XyPlot::ScaleData(const double* values, bool computeScale) {
    Place(values, computeScale);
}

// Horizontal plots give x pixels per sample and y pixels per unit of value. With a width of 200
// and 100 samples, each sample gets 2 px; with a height of 100 and values from 0 to 50, each unit
// gets 2 px. A zero range becomes 1, so constant data doesn't divide by zero.
void XyPlot::CalculateScale(double minimum, double maximum) {
    if (m_uCount == 0)
        return;
    const double w = double(m_rTarget.BottomRight().x) - m_rTarget.TopLeft().x;
    const double h = double(m_rTarget.BottomRight().y) - m_rTarget.TopLeft().y;
    double range = std::fabs(maximum - minimum);
    if (!(range > 0))  // zero, or NaN from non-finite bounds
        range = 1;
    if (m_bVertical) {
        m_dScaleX = w / range;
        m_dScaleY = h / m_uCount;
    } else {
        m_dScaleX = w / m_uCount;
        m_dScaleY = h / range;
    }
}

// Values are measured down from the maximum, so larger values sit nearer the top. With a maximum
// of 50, v = 10 and a y scale of 2, py = 80, which puts the point at top + 80.
template <typename T>
void XyPlot::Place(const T* values, bool computeScale) {
    if (!values || m_uCount == 0)
        return;
    if (computeScale) {
        const Adt::Pair<T, T> range = FindMinMax<T>(values, m_uCount);
        m_dMinimum = double(range.first);
        m_dMaximum = double(range.second);
        CalculateScale(m_dMinimum, m_dMaximum);
    }
    const int left = m_rTarget.TopLeft().x;
    const int top = m_rTarget.TopLeft().y;
    const double w = double(m_rTarget.BottomRight().x) - left;
    const double h = double(m_rTarget.BottomRight().y) - top;
    // Ordering the bounds lets a rectangle with a negative width or height still clamp.
    const double xLo = std::min(0.0, w), xHi = std::max(0.0, w);
    const double yLo = std::min(0.0, h), yHi = std::max(0.0, h);
    for (unsigned i = 0; i < m_uCount; ++i) {
        const double v = double(values[i]);
        double px, py;
        if (m_bVertical) {
            px = (m_dMaximum - v) * m_dScaleX;
            py = i * m_dScaleY;
        } else {
            px = i * m_dScaleX;
            py = (m_dMaximum - v) * m_dScaleY;
        }
        // Samples that aren't finite are marked invalid and parked at the top-left, and the Draw
        // methods skip them.
        if (!std::isfinite(v) || std::isnan(px) || std::isnan(py)) {
            m_aValid[i] = 0;
            m_aPoints.At(int(i)) = Adt::Point<int>(left, top);
            m_aBaselines.At(int(i)) = Adt::Point<int>(left, top);
            continue;
        }
        m_aValid[i] = 1;
        const int x = ClampToInt(px, xLo, xHi);
        const int y = ClampToInt(py, yLo, yHi);
        // The sum is formed in 64 bits before it is narrowed back to int.
        m_aPoints.At(int(i)) = Adt::Point<int>(int(left + int64_t(x)), int(top + int64_t(y)));
        if (m_bVertical)
            m_aBaselines.At(int(i)) = Adt::Point<int>(left, int(top + int64_t(y)));
        else
            m_aBaselines.At(int(i)) = Adt::Point<int>(int(left + int64_t(x)), int(top + int64_t(h)));
    }
}

// The pen colour is set last, so the subclass drawing that follows uses it.
void XyPlot::DrawBackground(Graphics2D::Canvas* canvas) {
    canvas->SetFillColor(m_BackgroundColor);
    canvas->DrawSolidRectangle(m_rTarget);
    canvas->SetDrawColor(m_PenColor, 1);
}

void SimpleScatter::Draw(Graphics2D::Canvas* canvas) {
    if (!canvas)
        return;
    DrawBackground(canvas);
    for (unsigned i = 0; i < m_uCount; ++i)
        if (m_aValid[i])
            canvas->DrawPixel(m_aPoints.At(int(i)));
}

void SimpleLine::Draw(Graphics2D::Canvas* canvas) {
    if (!canvas)
        return;
    DrawBackground(canvas);
    // A segment is drawn only when both ends are valid, so one invalid sample breaks the line into
    // two pieces.
    for (unsigned i = 1; i < m_uCount; ++i)
        if (m_aValid[i - 1] && m_aValid[i])
            canvas->DrawLine(m_aPoints.At(int(i - 1)), m_aPoints.At(int(i)));
}

void SimpleBar::Draw(Graphics2D::Canvas* canvas) {
    if (!canvas)
        return;
    DrawBackground(canvas);
    // Each bar runs from its baseline to its point.
    for (unsigned i = 0; i < m_uCount; ++i)
        if (m_aValid[i])
            canvas->DrawLine(m_aBaselines.At(int(i)), m_aPoints.At(int(i)));
}

// ---------------------------------------------------------------- SurfacePlot

SurfacePlot::SurfacePlot() : m_uWidth(0), m_uHeight(0), m_pGrid(nullptr), m_dMinimum(0), m_dMaximum(0) {}

SurfacePlot::~SurfacePlot() = default;

// The grid is kept by pointer, not copied, and Draw reads it again. The product width × height is
// taken in size_t so it cannot wrap around in unsigned. A null grid leaves the range at 0.
void SurfacePlot::SetData(unsigned width, unsigned height, const Adt::Rectangle<int>& rect, const float* grid) {
    m_uWidth = width;
    m_uHeight = height;
    m_pGrid = grid;
    m_rTarget = Adt::Rectangle<int>(rect.TopLeft().x, rect.TopLeft().y, rect.BottomRight().x, rect.BottomRight().y);
    m_dMinimum = m_dMaximum = 0;
    if (!grid)
        return;
    float minimum = 0, maximum = 0;
    MinMax(grid, std::size_t(width) * height, minimum, maximum);
    m_dMinimum = minimum;
    m_dMaximum = maximum;
}

// ---------------------------------------------------------------- ContourPlot

ContourPlot::ContourPlot()
    : m_h(), m_sh(), m_xh(), m_yh(), m_im{0, 1, 1, 0}, m_jm{0, 0, 1, 1}, m_castab(), m_nLevels(0),
      m_nFirstColumn(0), m_nLastColumn(-1), m_nFirstRow(0), m_nLastRow(-1), m_bDataSet(false) {
    // The constructor starts with five levels; its data is not set yet, so no levels are computed.
    std::copy(kCaseTable, kCaseTable + 27, m_castab);
    SetNumberOfContourLevel(5);
}

void ContourPlot::SetNumberOfContourLevel(int n) {
    // The count is clamped to [0, 1025], and even counts are raised to odd so that a middle level
    // exists: 0 becomes 1, 4 becomes 5, 1024 becomes 1025. A failed allocation leaves no levels.
    n = std::clamp(n, 0, kMaxContourLevels);
    if (n % 2 == 0)
        ++n;
    m_nLevels = m_aLevels.Allocate(unsigned(n)) ? n : 0;
    if (m_bDataSet)
        UpdateZ();
}

void ContourPlot::SetData(unsigned width, unsigned height, const Adt::Rectangle<int>& rect, const float* grid) {
    // The data is marked unset before any check, so a grid that is rejected leaves Draw doing
    // nothing.
    m_bDataSet = false;
    m_nLastColumn = m_nLastRow = -1;
    SurfacePlot::SetData(width, height, rect, grid);
    // A dimension above INT32_MAX is refused because cells are indexed with int.
    if (!grid || width == 0 || height == 0 || width > unsigned(INT32_MAX) || height > unsigned(INT32_MAX))
        return;
    if (!m_aX.Allocate(width) || !m_aY.Allocate(height))
        return;
    // The x and y coordinates are just the column and row indices, so segments are drawn in grid
    // units.
    for (unsigned i = 0; i < width; ++i)
        m_aX.At(int(i)) = i;
    for (unsigned j = 0; j < height; ++j)
        m_aY.At(int(j)) = j;
    m_nFirstColumn = 0;
    m_nLastColumn = int(width) - 1;
    m_nFirstRow = 0;
    m_nLastRow = int(height) - 1;
    UpdateZ();
    m_bDataSet = true;
}

void ContourPlot::UpdateZ() {
    if (m_nLevels <= 0)
        return;
    // The middle index m and the widening pairs around it fill all n levels. With 5 levels and a
    // range from 0 to 8: m = 2, level 2 is 4, d = 4 gives levels 1 and 3 as 2 and 6, and d = 8
    // gives levels 0 and 4 as 1 and 7.
    const int m = (m_nLevels - 1) / 2;
    double lo = m_dMinimum, hi = m_dMaximum;
    double range = hi - lo;
    if (!(range > 0)) {
        // No range: spread the levels over 1 around the value.
        const double middle = (hi + lo) * 0.5;
        lo = middle - 0.5;
        hi = middle + 0.5;
        range = 1;
    }
    // The middle level uses the real bounds, so for a flat grid it equals the grid's value.
    m_aLevels.At(m) = (m_dMaximum + m_dMinimum) * 0.5;
    double d = 4;
    for (int k = 1; k <= m; ++k, d *= 2) {
        m_aLevels.At(m - k) = lo + range / d;
        m_aLevels.At(m + k) = hi - range / d;
    }
}

void ContourPlot::Draw(Graphics2D::Canvas* canvas) {
    // A flat grid, where the maximum is not above the minimum, draws nothing.
    if (!canvas || !m_bDataSet || m_nLevels <= 0 || !m_pGrid || !(m_dMaximum > m_dMinimum))
        return;
    const std::size_t width = m_uWidth;
    const int nc = m_nLevels;
    const double zLowest = m_aLevels.At(0);
    const double zHighest = m_aLevels.At(nc - 1);
    auto value = [&](int i, int j) { return double(m_pGrid[std::size_t(i) + std::size_t(j) * width]); };
    // The zero crossing is found by linear interpolation along an edge whose ends have heights of
    // opposite sign: with h = -1 at x = 0 and h = 3 at x = 4, it gives (3·0 + 1·4) / 4 = 1.
    auto xsect = [&](int p1, int p2) { return (m_h[p2] * m_xh[p1] - m_h[p1] * m_xh[p2]) / (m_h[p2] - m_h[p1]); };
    auto ysect = [&](int p1, int p2) { return (m_h[p2] * m_yh[p1] - m_h[p1] * m_yh[p2]) / (m_h[p2] - m_h[p1]); };

    // Each cell spans columns i to i + 1 and rows j to j + 1, so the loops stop one short of the
    // last column and row.
    for (int j = m_nLastRow - 1; j >= m_nFirstRow; --j) {
        for (int i = m_nFirstColumn; i <= m_nLastColumn - 1; ++i) {
            // The corners are listed in the order of m_im and m_jm: (i,j), (i+1,j), (i+1,j+1),
            // (i,j+1).
            const double c[4] = {value(i, j), value(i + 1, j), value(i + 1, j + 1), value(i, j + 1)};
            if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2]) || !std::isfinite(c[3]))
                continue;
            const double dmin = std::min(std::min(c[0], c[1]), std::min(c[2], c[3]));
            const double dmax = std::max(std::max(c[0], c[1]), std::max(c[2], c[3]));
            // Cells lying wholly outside the level range are skipped before the per-level work.
            if (dmax < zLowest || dmin > zHighest)
                continue;
            for (int k = 0; k < nc; ++k) {
                const double z = m_aLevels.At(k);
                if (z < dmin || z > dmax)
                    continue;
                // The loop runs downward so that the centre, index 0, is computed after the four
                // corners it averages. m_sh records each vertex's sign as -1, 0 or 1.
                for (int m = 4; m >= 0; --m) {
                    if (m > 0) {
                        m_h[m] = value(i + m_im[m - 1], j + m_jm[m - 1]) - z;
                        m_xh[m] = m_aX.At(i + m_im[m - 1]);
                        m_yh[m] = m_aY.At(j + m_jm[m - 1]);
                    } else {
                        m_h[0] = 0.25 * (m_h[1] + m_h[2] + m_h[3] + m_h[4]);
                        m_xh[0] = 0.5 * (m_aX.At(i) + m_aX.At(i + 1));
                        m_yh[0] = 0.5 * (m_aY.At(j) + m_aY.At(j + 1));
                    }
                    m_sh[m] = m_h[m] > 0 ? 1 : (m_h[m] < 0 ? -1 : 0);
                }
                // Four triangles: corner m, the centre, corner m + 1.
                for (int m = 1; m <= 4; ++m) {
                    const int m1 = m, m2 = 0, m3 = m != 4 ? m + 1 : 1;
                    // Each sign is shifted to 0..2 and read as one base-3 digit; signs (-1, 0, 1)
                    // give 0·9 + 1·3 + 2 = 5.
                    const int caseValue = m_castab[(m_sh[m1] + 1) * 9 + (m_sh[m2] + 1) * 3 + (m_sh[m3] + 1)];
                    double x1, y1, x2, y2;
                    switch (caseValue) {
                    case 1:  // vertices 1 and 2
                        x1 = m_xh[m1]; y1 = m_yh[m1]; x2 = m_xh[m2]; y2 = m_yh[m2];
                        break;
                    case 2:  // vertices 2 and 3
                        x1 = m_xh[m2]; y1 = m_yh[m2]; x2 = m_xh[m3]; y2 = m_yh[m3];
                        break;
                    case 3:  // vertices 3 and 1
                        x1 = m_xh[m3]; y1 = m_yh[m3]; x2 = m_xh[m1]; y2 = m_yh[m1];
                        break;
                    case 4:  // vertex 1 and side 2-3
                        x1 = m_xh[m1]; y1 = m_yh[m1]; x2 = xsect(m2, m3); y2 = ysect(m2, m3);
                        break;
                    case 5:  // vertex 2 and side 3-1
                        x1 = m_xh[m2]; y1 = m_yh[m2]; x2 = xsect(m3, m1); y2 = ysect(m3, m1);
                        break;
                    case 6:  // vertex 3 and side 1-2
                        x1 = m_xh[m3]; y1 = m_yh[m3]; x2 = xsect(m1, m2); y2 = ysect(m1, m2);
                        break;
                    case 7:  // sides 1-2 and 2-3
                        x1 = xsect(m1, m2); y1 = ysect(m1, m2); x2 = xsect(m2, m3); y2 = ysect(m2, m3);
                        break;
                    case 8:  // sides 2-3 and 3-1
                        x1 = xsect(m2, m3); y1 = ysect(m2, m3); x2 = xsect(m3, m1); y2 = ysect(m3, m1);
                        break;
                    case 9:  // sides 3-1 and 1-2
                        x1 = xsect(m3, m1); y1 = ysect(m3, m1); x2 = xsect(m1, m2); y2 = ysect(m1, m2);
                        break;
                    // Cases that yield no segment draw nothing for this triangle.
                    default:
                        continue;
                    }
                    // Coordinates are truncated to int when drawn.
                    canvas->DrawLine(Adt::Point<int>(int(x1), int(y1)), Adt::Point<int>(int(x2), int(y2)));
                }
            }
        }
    }
}

}  // namespace GraphPlotting
