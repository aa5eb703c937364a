// GraphPlotting: arrays of numbers drawn on a Graphics2D::Canvas.
//
// XyPlot and its kinds (SimpleScatter, SimpleLine, SimpleBar) place one value
// per index inside a target rectangle, index along x and value along y (or
// the other way round when vertical). ContourPlot draws the contour lines of
// a grid of floats by the CONREC algorithm, in grid coordinates.
//
// Robustness: a value range of zero is treated as 1; a plot without data
// draws only its background; non-finite values are skipped and coordinates
// are clamped to the target rectangle; a failed allocation leaves the plot
// without data.
//
// Ownership: XyPlot copies what it needs from the values; SurfacePlot keeps
// the caller's grid pointer without owning it (the caller keeps it alive
// until the last Draw). Threads: one thread at a time per plot.
#pragma once

#include <cstddef>
#include <vector>

#include "Adt.h"
#include "Graphics2D.h"

namespace GraphPlotting {

// (minimum, maximum) of the n values. Non-finite values are passed over;
// (0, 0) when there is no finite value.
template <typename T>
Adt::Pair<T, T> FindMinMax(const T* values, unsigned n);

class XyPlot {
public:
    XyPlot();
    virtual ~XyPlot();
    XyPlot(const XyPlot&) = delete;
    XyPlot& operator=(const XyPlot&) = delete;

    // Copies rect's corners, sizes the point arrays to n and places the
    // values. n = 0, null values or a failed allocation leave no data.
    void SetData(unsigned n, const Adt::Rectangle<int>& rect, const int* values);
    void SetData(unsigned n, const Adt::Rectangle<int>& rect, const double* values);
    // Places the current count of values; with computeScale the minimum,
    // maximum and scales are found from them first.
    void ScaleData(const int* values, bool computeScale);
    void ScaleData(const double* values, bool computeScale);
    void CalculateScale(double minimum, double maximum);
    virtual void Draw(Graphics2D::Canvas* canvas) = 0;

    unsigned Count() const { return m_uCount; }
    bool IsValid(unsigned i) const { return m_aValid[i] != 0; }
    Adt::Point<int> PointAt(unsigned i) { return m_aPoints.At(int(i)); }
    Adt::Point<int> BaselineAt(unsigned i) { return m_aBaselines.At(int(i)); }
    double Minimum() const { return m_dMinimum; }
    double Maximum() const { return m_dMaximum; }
    double ScaleX() const { return m_dScaleX; }
    double ScaleY() const { return m_dScaleY; }

    Graphics2D::Color m_BackgroundColor;  // black
    Graphics2D::Color m_PenColor;         // green
    bool m_bVertical;                     // false: index along x, value along y

protected:
    // Background fill and pen; every kind starts with it.
    void DrawBackground(Graphics2D::Canvas* canvas);

    Adt::DynamicArray<Adt::Point<int> > m_aPoints;
    Adt::DynamicArray<Adt::Point<int> > m_aBaselines;
    Adt::Rectangle<int> m_rTarget;
    double m_dMinimum;
    double m_dMaximum;
    double m_dScaleX;
    double m_dScaleY;
    unsigned m_uCount;
    std::vector<unsigned char> m_aValid;  // 0 for values that were not finite

private:
    void Resize(unsigned n, const Adt::Rectangle<int>& rect);
    template <typename T>
    void Place(const T* values, bool computeScale);
};

class SimpleScatter : public XyPlot {
public:
    void Draw(Graphics2D::Canvas* canvas) override;
};

// A polyline through the points; it breaks at skipped values.
class SimpleLine : public XyPlot {
public:
    void Draw(Graphics2D::Canvas* canvas) override;
};

class SimpleBar : public XyPlot {
public:
    void Draw(Graphics2D::Canvas* canvas) override;
};

class SurfacePlot {
public:
    SurfacePlot();
    virtual ~SurfacePlot();
    SurfacePlot(const SurfacePlot&) = delete;
    SurfacePlot& operator=(const SurfacePlot&) = delete;

    // Keeps grid (width x height floats, element (i, j) at i + j * width),
    // rect's corners and the grid's finite minimum and maximum.
    virtual void SetData(unsigned width, unsigned height, const Adt::Rectangle<int>& rect, const float* grid);
    virtual void Draw(Graphics2D::Canvas* canvas) = 0;

    double Minimum() const { return m_dMinimum; }
    double Maximum() const { return m_dMaximum; }

protected:
    unsigned m_uWidth;
    unsigned m_uHeight;
    const float* m_pGrid;
    double m_dMinimum;
    double m_dMaximum;
    Adt::Rectangle<int> m_rTarget;
};

// Contour lines of the grid at an odd number of levels (5 at first) that
// crowd towards the minimum and maximum. Lines are drawn in grid coordinates
// (column, row) with the canvas's current draw colour; the target rectangle
// is not used. A grid whose finite values are all equal has no contour.
class ContourPlot : public SurfacePlot {
public:
    ContourPlot();

    void SetNumberOfContourLevel(int n);
    void SetData(unsigned width, unsigned height, const Adt::Rectangle<int>& rect, const float* grid) override;
    void UpdateZ();
    void Draw(Graphics2D::Canvas* canvas) override;

    int NumberOfContourLevel() const { return m_nLevels; }
    double Level(int k) { return m_aLevels.At(k); }

protected:
    Adt::DynamicArray<double> m_aX;
    Adt::DynamicArray<double> m_aY;
    Adt::DynamicArray<double> m_aLevels;
    double m_h[5];
    int m_sh[5];
    double m_xh[5];
    double m_yh[5];
    int m_im[4];
    int m_jm[4];
    int m_castab[27];
    int m_nLevels;
    int m_nFirstColumn;
    int m_nLastColumn;
    int m_nFirstRow;
    int m_nLastRow;
    bool m_bDataSet;
};

}  // namespace GraphPlotting
