// MathLibrary: a uniform numeric view of pixel data and a few numeric
// services.
//
// Matrix<T> is a rows x columns array, row-major, over its own block or over
// storage lent by someone else (never freed here). Vector<T> is one row or
// one column of a matrix: of its own matrix (owned, deleted with the
// vector) or of someone else's (Host, borrowed). Copies are deep for owned
// storage; a copy of a borrowed view views the same matrix.
// Matrix::At checks its indices: an index out of range is traced and the
// call answers element 0 (the neighbourhood processors rely on it); on a
// matrix without elements it answers a scratch element. It never throws.
//
// RandomNumber is a lagged generator of its own design; the process-wide
// one (RandomNumberGenerator()) has no lock: one thread at a time. The
// trigonometry table (TrigTable()) is filled once and read-only after, any
// thread may read it. Vectors, matrices, transforms and evaluators are used
// by one thread at a time.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>
#include <vector>

#include "Adt.h"
#include "MemoryLibrary.h"

// Marks a function whose pixel loops are worth building for AVX2 as well as
// for the baseline on x86-64; the loader picks the build the machine runs.
// Loops vectorise only in sources built with zel_vectorized_sources (CMake).
// Use it only where the builds cannot differ in their values (integer work,
// single correctly rounded float operations: "avx2" brings no fused
// multiply-add). Not in sanitizer builds, whose programs crash in the
// loader's choice.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__)
#define ZEL_PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
// The same with an AVX-512 build (x86-64-v4) too, for loops that stream more
// memory than they compute: a whole cache line per store lets them keep up.
// Same rule on values (ISO C++ builds keep floating-point contraction off).
#define ZEL_PIXEL_LOOP_WIDE __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define ZEL_PIXEL_LOOP
#define ZEL_PIXEL_LOOP_WIDE
#endif

namespace MathLibrary {

// Defined conversion of a computed value into an element type: NaN gives 0
// and values beyond the type saturate for integer types; integer results
// truncate toward zero.
template <class T>
inline T ConvertTo(double value) {
    if (std::is_floating_point<T>::value) return static_cast<T>(value);
    if (std::isnan(value)) return T(0);
    if (value >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    if (value <= static_cast<double>(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
    return static_cast<T>(value);
}

template <class T>
class Matrix;

template <class T>
class Vector {
public:
    Vector() = default;
    ~Vector();
    Vector(const Vector& other);
    Vector& operator=(const Vector& other);

    // Element i: matrix element (i, index) of a column, (index, i) of a row.
    T& At(unsigned i) {
        if (m_pMatrix == nullptr) return NoMatrix();
        return m_bColumn ? m_pMatrix->At(i, m_uIndex) : m_pMatrix->At(m_uIndex, i);
    }
    const T& At(unsigned i) const { return const_cast<Vector*>(this)->At(i); }
    unsigned Size() const { return m_uSize; }

    // Makes the vector a column of its own n x 1 matrix (elements not
    // initialised); false (and size 0) when the storage cannot be had.
    bool SetSize(unsigned n);
    // Views row or column index of m, which stays its owner's.
    void Host(Matrix<T>* m, bool bColumn, unsigned index);
    // An n-element column over the caller's storage; nothing copied or freed.
    void UseExternalBuffer(unsigned n, T* data);

    unsigned MaxElementIndex() const;  // first largest; 0 below 2 elements
    unsigned MinElementIndex() const;  // first smallest; 0 below 2 elements
    double Magnitute() const;          // Euclidean norm, summed in double
    // Divides every element by the magnitude; a zero vector stays as it is.
    void Normalize();

    Matrix<T>* HostMatrix() const { return m_pMatrix; }
    bool IsColumn() const { return m_bColumn; }
    bool IsBorrowed() const { return m_bBorrowed; }
    unsigned Index() const { return m_uIndex; }
    // First element and distance between elements when every element of the
    // view lies inside its matrix; false otherwise (use At then).
    bool Span(T*& base, size_t& stride) const;

private:
    T& NoMatrix();
    void DropOwnMatrix();

    Matrix<T>* m_pMatrix = nullptr;
    bool m_bColumn = false;
    bool m_bBorrowed = false;
    unsigned m_uIndex = 0;
    unsigned m_uSize = 0;
    T m_tScratch = T();
};

template <class T>
class Matrix {
public:
    Matrix() = default;
    Matrix(unsigned rows, unsigned columns) { Allocate(rows, columns); }
    ~Matrix() { Free(); }
    Matrix(const Matrix& other);  // deep: the copy owns its elements
    Matrix& operator=(const Matrix& other);

    // Own block of rows x columns elements, not initialised (kept when the
    // size is unchanged). False, and an empty matrix, when it cannot be had.
    bool Allocate(unsigned rows, unsigned columns);
    // Views the caller's storage; nothing is copied or freed.
    void UseExternalBuffer(unsigned rows, unsigned columns, T* data);
    void Free();

    T& At(unsigned r, unsigned c) {
        if (r < m_uRows && c < m_uColumns) return m_pData[static_cast<size_t>(r) * m_uColumns + c];
        return OutOfRange(r, c);
    }
    const T& At(unsigned r, unsigned c) const { return const_cast<Matrix*>(this)->At(r, c); }

    unsigned Rows() const { return m_uRows; }
    unsigned Columns() const { return m_uColumns; }
    T* Data() const { return m_pData; }
    bool Owns() const { return m_pData != nullptr && m_pData == m_Storage.Data(); }
    // A vector that algorithms point at one row at a time.
    Vector<T>& RowView() { return m_RowView; }

private:
    T& OutOfRange(unsigned r, unsigned c);

    T* m_pData = nullptr;
    unsigned m_uRows = 0;
    unsigned m_uColumns = 0;
    MemoryLibrary::DynamicBuffer m_Storage;
    Vector<T> m_RowView;
    T m_tScratch = T();
};

template <class T>
struct Identity {
    using Type = T;
};

// Indices of the first smallest and first largest elements; 0 and 0 below
// two elements.
template <class T>
void MinAndMaxElementIndexOfVector(const Vector<T>& v, int& minIndex, int& maxIndex);

// Maps the source range linearly onto low..high into the destination.
// Nothing happens when low >= high, for a constant source, or when the
// destination is smaller than the source (traced). Infinities and NaN stay
// out of the range and give low.
template <class S, class D>
void ScaleVectorOutOfPlace(const Vector<S>& source, Vector<D>& destination, typename Identity<D>::Type low,
                           typename Identity<D>::Type high);

// Solves a.x = b in place by Gaussian elimination with partial pivoting:
// afterwards b holds x, a the factors, determinant the determinant and
// precision an estimate of the trustworthy bits of x (53 at most). A
// singular matrix is not detected.
void LinearEquationSolver(Matrix<double>& a, Vector<double>& b, double& determinant, int& precision);

// The number of leading bits a and b share (53 when equal).
double SimilarityBits(double a, double b, double scale);

// Logarithm of x to the given base.
double Log(double base, double x);

// Per coordinate the smaller value plus half the distance (integer division).
template <class T>
Adt::Point<T> MidPointBetweenTwoPoints(const Adt::Point<T>& p1, const Adt::Point<T>& p2);

// ---------------------------------------------------------------------------
// Random numbers, trigonometry table, Haar wavelet.

class RandomNumber {
public:
    explicit RandomNumber(float seed);
    double Util();                              // next value in [0, 1)
    double Generate(double low, double high);   // low + (high - low) * next
    int Generate(int low, int high);            // low..high, low when low >= high
    void NextSequence();                        // one refresh pass
    float Seed() const { return m_fSeed; }      // the seed the table was built from

private:
    int m_nPosition = 0;
    double m_A[55];
    float m_fSeed;
};

// The process-wide generator, seeded with 10.0 (hence 0.1) on first use.
RandomNumber& RandomNumberGenerator();
// The process-wide fallback seed for unusable seeds (0.7123152 at start).
float InitialSeed();

class TrigonometryTable {
public:
    TrigonometryTable();
    // Entry for whole degree d (taken modulo 360) of x = d * kDegree.
    double Cos(unsigned d) const { return m_Cos[d % 360]; }
    double Sin(unsigned d) const { return m_Sin[d % 360]; }
    double Tan(unsigned d) const { return m_Tan[d % 360]; }
    double ArcCos(unsigned d) const { return m_ArcCos[d % 360]; }
    double ArcSin(unsigned d) const { return m_ArcSin[d % 360]; }
    double ArcTan(unsigned d) const { return m_ArcTan[d % 360]; }
    static constexpr double kDegree = 0.01745329251944;

private:
    double m_Cos[360];
    double m_Sin[360];
    double m_Tan[360];
    double m_ArcCos[360];
    double m_ArcSin[360];
    double m_ArcTan[360];
};

const TrigonometryTable& TrigTable();

enum TransformDirection { eForward = 0, eBackward = 1 };

template <class T>
class KernelTransform {
public:
    virtual ~KernelTransform() = default;
    virtual bool Run(TransformDirection direction) = 0;
    // The vector the next Run transforms (not owned).
    void Bind(Vector<T>* pVector) { m_pVector = pVector; }
    Vector<T>* Bound() const { return m_pVector; }

protected:
    Vector<T>* m_pVector = nullptr;
};

class HaarWaveletTransform : public KernelTransform<float> {
public:
    // False when no vector is bound; else transforms it in place.
    bool Run(TransformDirection direction) override;
    void Forward(Vector<float>& v);
    void Backward(Vector<float>& v);
    // Every row (column) of m, each as Run transforms it bound to that row
    // (column), bit for bit. Columns go through kColumnBlock at a time,
    // copied side by side into a scratch block, so each cache line of m is
    // read and written once per block rather than once per column.
    void RunOnRows(Matrix<float>& m, TransformDirection direction);
    void RunOnColumns(Matrix<float>& m, TransformDirection direction);

    static constexpr unsigned kColumnBlock = 32;

private:
    Vector<float> m_Averages;
    Vector<float> m_Details;
    Vector<float> m_Backward;
    std::vector<float> m_Line;   // a column gathered for the passes
    std::vector<float> m_Block;  // kColumnBlock columns gathered, then the work of their passes
};

// ---------------------------------------------------------------------------
// Expression evaluator.

class ExpressionEvaluator {
public:
    enum { kMaxText = 79, kStackSize = 500 };
    enum ResultCode { eError = 10, eValidWithCell = 11, eValid = 12 };

    ExpressionEvaluator();
    // Value of the expression in text (at most 79 characters); the result
    // code is 10 (error, value 0), 11 (valid, with cell references) or 12.
    // On success the text is replaced by its upper-case form.
    double Parse(char* text, int* resultCode);

    int NextToken();
    bool IsFunction(const char* name);
    bool IsFormular(char** cursor, int* column, int* row);
    void Reduce(int production);

private:
    struct Record {
        unsigned char state = 0;
        double value = 0.0;
        int row = 0;
        int column = 0;
        char function[6] = {};
    };
    bool Push(const Record& record, int state);

    Record m_Stack[kStackSize];
    Record m_Token;
    int m_nTop = 0;
    int m_nTokenKind = 0;
    bool m_bError = false;
    char* m_pCursor = nullptr;
    bool m_bFormula = false;
    char m_szWork[kMaxText + 1];
};

// Value of the expression (0 on any error).
double EvaluateExpression(const char* text);

// ---------------------------------------------------------------------------

template <class T>
Vector<T>::~Vector() {
    DropOwnMatrix();
    m_uSize = 0;
}

template <class T>
void Vector<T>::DropOwnMatrix() {
    if (m_pMatrix != nullptr && !m_bBorrowed) delete m_pMatrix;
    m_pMatrix = nullptr;
    m_bBorrowed = false;
}

template <class T>
Vector<T>::Vector(const Vector& other) {
    *this = other;
}

template <class T>
Vector<T>& Vector<T>::operator=(const Vector& other) {
    if (this == &other) return *this;
    if (other.m_pMatrix == nullptr || other.m_bBorrowed) {
        DropOwnMatrix();
        m_pMatrix = other.m_pMatrix;
        m_bBorrowed = other.m_bBorrowed;
        m_bColumn = other.m_bColumn;
        m_uIndex = other.m_uIndex;
        m_uSize = other.m_uSize;
        return *this;
    }
    const unsigned n = other.m_uSize;
    if (!SetSize(n)) return *this;
    for (unsigned i = 0; i < n; ++i) At(i) = other.At(i);
    return *this;
}

template <class T>
bool Vector<T>::SetSize(unsigned n) {
    if (m_pMatrix == nullptr || m_bBorrowed) {
        m_pMatrix = new Matrix<T>();
        m_bBorrowed = false;
    }
    m_bColumn = true;
    m_uIndex = 0;
    const bool ok = m_pMatrix->Allocate(n, 1);
    m_uSize = ok ? n : 0;
    return ok;
}

template <class T>
void Vector<T>::Host(Matrix<T>* m, bool bColumn, unsigned index) {
    DropOwnMatrix();
    m_pMatrix = m;
    m_bBorrowed = true;
    m_bColumn = bColumn;
    m_uIndex = index;
    m_uSize = m == nullptr ? 0 : (bColumn ? m->Rows() : m->Columns());
}

template <class T>
void Vector<T>::UseExternalBuffer(unsigned n, T* data) {
    if (m_pMatrix == nullptr || m_bBorrowed) {
        m_pMatrix = new Matrix<T>();
        m_bBorrowed = false;
    }
    m_pMatrix->UseExternalBuffer(data ? n : 0, 1, data);
    m_bColumn = true;
    m_uIndex = 0;
    m_uSize = data ? n : 0;
}

template <class T>
bool Vector<T>::Span(T*& base, size_t& stride) const {
    if (m_pMatrix == nullptr || m_pMatrix->Data() == nullptr) return false;
    const size_t rows = m_pMatrix->Rows(), columns = m_pMatrix->Columns();
    if (m_bColumn) {
        if (m_uIndex >= columns || m_uSize > rows) return false;
        base = m_pMatrix->Data() + m_uIndex;
        stride = columns;
    } else {
        if (m_uIndex >= rows || m_uSize > columns) return false;
        base = m_pMatrix->Data() + m_uIndex * columns;
        stride = 1;
    }
    return true;
}

template <class T>
unsigned Vector<T>::MaxElementIndex() const {
    unsigned best = 0;
    for (unsigned i = 1; i < m_uSize; ++i)
        if (At(i) > At(best)) best = i;
    return best;
}

template <class T>
unsigned Vector<T>::MinElementIndex() const {
    unsigned best = 0;
    for (unsigned i = 1; i < m_uSize; ++i)
        if (At(i) < At(best)) best = i;
    return best;
}

template <class T>
double Vector<T>::Magnitute() const {
    double sum = 0.0;
    for (unsigned i = 0; i < m_uSize; ++i) {
        const double x = static_cast<double>(At(i));
        sum += x * x;
    }
    return std::sqrt(sum);
}

template <class T>
void Vector<T>::Normalize() {
    const double magnitude = Magnitute();
    if (magnitude == 0.0) return;
    for (unsigned i = 0; i < m_uSize; ++i) At(i) = ConvertTo<T>(static_cast<double>(At(i)) / magnitude);
}

template <class T>
Matrix<T>::Matrix(const Matrix& other) {
    *this = other;
}

template <class T>
Matrix<T>& Matrix<T>::operator=(const Matrix& other) {
    if (this == &other) return *this;
    if (other.m_pData == nullptr) {
        Free();
        return *this;
    }
    if (!Allocate(other.m_uRows, other.m_uColumns)) return *this;
    const size_t n = static_cast<size_t>(m_uRows) * m_uColumns;
    for (size_t i = 0; i < n; ++i) m_pData[i] = other.m_pData[i];
    return *this;
}

template <class T>
bool Matrix<T>::Allocate(unsigned rows, unsigned columns) {
    m_pData = nullptr;
    m_uRows = m_uColumns = 0;
    const size_t count = static_cast<size_t>(rows) * columns;  // cannot overflow: both fit in 32 bits
    if (count > SIZE_MAX / sizeof(T)) {
        m_Storage.Free();
        return false;
    }
    if (!m_Storage.Allocate(count * sizeof(T), m_Storage.DefaultAllocator())) return false;
    if (count == 0) return true;
    m_pData = static_cast<T*>(m_Storage.Data());
    m_uRows = rows;
    m_uColumns = columns;
    return true;
}

template <class T>
void Matrix<T>::UseExternalBuffer(unsigned rows, unsigned columns, T* data) {
    m_Storage.Free();
    const bool usable = data != nullptr && rows > 0 && columns > 0;
    m_pData = usable ? data : nullptr;
    m_uRows = usable ? rows : 0;
    m_uColumns = usable ? columns : 0;
}

template <class T>
void Matrix<T>::Free() {
    m_pData = nullptr;
    m_uRows = m_uColumns = 0;
    m_Storage.Free();
}

extern template class Vector<unsigned char>;
extern template class Vector<int>;
extern template class Vector<float>;
extern template class Vector<double>;
extern template class Matrix<unsigned char>;
extern template class Matrix<int>;
extern template class Matrix<float>;
extern template class Matrix<double>;

}  // namespace MathLibrary
