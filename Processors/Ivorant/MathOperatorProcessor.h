// Per-pixel operators: sixteen binary operators that combine two images of
// one kind and size element by element into a new image, and seven unary
// ones that change an image in place.
//
// Promises: every stored value (all channels of all pixels) goes through the
// operator's rule for the image's pixel type: the real rule for real and
// complex images, the integer rule for the others. Bytes saturate into
// 0..255 in binary operators and wrap in unary ones; a binary image keeps
// 0 and 1 (binary operators: 1 for a result above 0; unary ones: 1 for a
// result of -1 or more, so Negate inverts). Integer arithmetic wraps as two's
// complement (Diff, a distance, saturates at INT_MAX instead) and never
// traps (INT_MIN / -1 gives INT_MIN, INT_MIN % -1 gives 0, division and
// remainder by 0 give a and 0). Doubles become ints through
// Zel::DoubleToInt (NaN 0, infinities saturated). Images of any other pixel
// type pass unchanged (unary) or give the result as allocated (binary).
//
// The loops run over the typed buffers, one instantiation per operator and
// pixel type (BinaryOf / UnaryOf below); the virtual Calculate functions
// answer single values for callers that want one.
//
// Ownership: as the family bases (Zel::BinaryOperatorProcessor returns a new
// image, Zel::InPlaceProcessor keeps the one it got).
// Threads: ProcessImage runs on the processor's own thread.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ByteLoops.h"
#include "Image.h"
#include "Pixel.h"
#include "ProcessorFamilies.h"

namespace MathOperatorProcessor {

// Two's complement wrap of a 64-bit result into an int.
inline int Wrap(std::int64_t v) { return static_cast<int>(static_cast<std::uint32_t>(v)); }

class Binary : public Zel::BinaryOperatorProcessor {
public:
    Binary();
    Zel::Image* ProcessImage(Zel::Image* lhs, Zel::Image* rhs) override;
    virtual float Calculate(float a, float b) = 0;
    virtual int Calculate(int a, int b) = 0;

protected:
    // n elements of a and b into r, by the rule for bytes, binary images,
    // ints and reals.
    virtual void CombineBytes(const unsigned char* a, const unsigned char* b, unsigned char* r, std::size_t n) = 0;
    virtual void CombineBools(const unsigned char* a, const unsigned char* b, unsigned char* r, std::size_t n) = 0;
    virtual void CombineInts(const int* a, const int* b, int* r, std::size_t n) = 0;
    virtual void CombineReals(const float* a, const float* b, float* r, std::size_t n) = 0;
};

class Unary : public Zel::InPlaceProcessor {
public:
    Unary();
    void ProcessImage(Zel::Image* image) override;
    virtual float Calculate(float a) = 0;
    virtual int Calculate(int a) = 0;

protected:
    virtual void ApplyBytes(unsigned char* v, std::size_t n) = 0;
    virtual void ApplyBools(unsigned char* v, std::size_t n) = 0;
    virtual void ApplyInts(int* v, std::size_t n) = 0;
    virtual void ApplyReals(float* v, std::size_t n) = 0;
};

// An operator Op supplies kName; its Rule (Op itself unless another
// operator's rules serve) supplies static int Int(int, int) and static float
// Real(float, float), which the loops inline. Where SSE2 has the byte rule
// (saturating add, subtract, ...) the Rule may also supply
// static __m128i Bytes16(__m128i, __m128i) with kBytes16 true, which must
// give exactly what the int rule limited to 0..255 gives, sixteen bytes at
// a time, or with kByteLoop true a whole loop ByteLoop(a, b, r, n).
template <class Op, class Rule = Op>
class BinaryOf : public Binary {
public:
    static constexpr bool kBytes16 = false;
    static constexpr bool kByteLoop = false;

    BinaryOf() {
        Name() = Op::kName;
        VisualRepresentation().Setup(this, false);
    }
    Zel::Processor* New() override { return new Op; }
    float Calculate(float a, float b) override { return Rule::Real(a, b); }
    int Calculate(int a, int b) override { return Rule::Int(a, b); }

protected:
    // Defined with the explicit instantiations in MathOperatorProcessor.cpp,
    // so every user runs the one optimised copy of each loop.
    void CombineBytes(const unsigned char* a, const unsigned char* b, unsigned char* r, std::size_t n) override;
    void CombineBools(const unsigned char* a, const unsigned char* b, unsigned char* r, std::size_t n) override;
    void CombineInts(const int* a, const int* b, int* r, std::size_t n) override;
    void CombineReals(const float* a, const float* b, float* r, std::size_t n) override;
};

// An operator Op supplies kName, static int Int(int) and static float
// Real(float).
template <class Op>
class UnaryOf : public Unary {
public:
    UnaryOf() {
        Name() = Op::kName;
        VisualRepresentation().Setup(this, false);
    }
    Zel::Processor* New() override { return new Op; }
    float Calculate(float a) override { return Op::Real(a); }
    int Calculate(int a) override { return Op::Int(a); }

protected:
    void ApplyBytes(unsigned char* v, std::size_t n) override;
    void ApplyBools(unsigned char* v, std::size_t n) override;
    void ApplyInts(int* v, std::size_t n) override;
    void ApplyReals(float* v, std::size_t n) override;
};

// ---------------------------------------------------------------- binary operators

class Add : public BinaryOf<Add> {
public:
    static constexpr const char* kName = "Add";
    static int Int(int a, int b) { return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b)); }
    static float Real(float a, float b) { return a + b; }
#if defined(__SSE2__)
    static constexpr bool kBytes16 = true;
    static __m128i Bytes16(__m128i a, __m128i b) { return _mm_adds_epu8(a, b); }
#endif
};

class Subtract : public BinaryOf<Subtract> {
public:
    static constexpr const char* kName = "Subtract";
    static int Int(int a, int b) { return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b)); }
    static float Real(float a, float b) { return a - b; }
#if defined(__SSE2__)
    static constexpr bool kBytes16 = true;
    static __m128i Bytes16(__m128i a, __m128i b) { return _mm_subs_epu8(a, b); }
#endif
};

class Multiply : public BinaryOf<Multiply> {
public:
    static constexpr const char* kName = "Multiply";
    static int Int(int a, int b) { return static_cast<int>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b)); }
    static float Real(float a, float b) { return a * b; }
#if defined(__SSE2__)
    static constexpr bool kBytes16 = true;
    // Products of two bytes fit in 16 unsigned bits; 256 and above become 255.
    static __m128i Bytes16(__m128i a, __m128i b) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i low = _mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high = _mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        return _mm_packus_epi16(Limit(low), Limit(high));
    }
    static __m128i Limit(__m128i p) {
        const __m128i small = _mm_cmpeq_epi16(_mm_srli_epi16(p, 8), _mm_setzero_si128());
        return _mm_or_si128(_mm_and_si128(small, p), _mm_andnot_si128(small, _mm_set1_epi16(255)));
    }
#endif
};

class Devide : public BinaryOf<Devide> {
public:
    static constexpr const char* kName = "Devide";
    static int Int(int a, int b) {
        if (b == 0) return a;
        if (b == -1) return Wrap(-std::int64_t(a));  // INT_MIN stays INT_MIN
        return a / b;
    }
    static float Real(float a, float b) { return b == 0.0f ? a : a / b; }
};

class Diff : public BinaryOf<Diff> {
public:
    static constexpr const char* kName = "Diff";
    // Never negative: a distance past INT_MAX saturates instead of wrapping.
    static int Int(int a, int b) {
        const std::int64_t d = std::int64_t(a) - b;
        const std::int64_t distance = d < 0 ? -d : d;
        return distance > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(distance);
    }
    static float Real(float a, float b) { return std::fabs(a - b); }
    // Bytes through the libraries' shared loop.
    static constexpr bool kByteLoop = true;
    static void ByteLoop(const unsigned char* a, const unsigned char* b, unsigned char* r, std::size_t n) {
        ProcessorShared::AbsDiffBytes(a, b, r, n);
    }
};

class Xor : public BinaryOf<Xor> {
public:
    static constexpr const char* kName = "Xor";
    static int Int(int a, int b) { return a ^ b; }
    static float Real(float a, float b) { return a - b; }
#if defined(__SSE2__)
    static constexpr bool kBytes16 = true;
    static __m128i Bytes16(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
#endif
};

class Or : public BinaryOf<Or> {
public:
    static constexpr const char* kName = "Or";
    static int Int(int a, int b) { return a | b; }
    static float Real(float a, float) { return a; }
#if defined(__SSE2__)
    static constexpr bool kBytes16 = true;
    static __m128i Bytes16(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
#endif
};

class And : public BinaryOf<And> {
public:
    static constexpr const char* kName = "And";
    static int Int(int a, int b) { return a & b; }
    static float Real(float a, float) { return a; }
#if defined(__SSE2__)
    static constexpr bool kBytes16 = true;
    static __m128i Bytes16(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
#endif
};

// A count of 32 or more shifts every bit out; a negative count shifts
// nothing.
class LeftShift : public BinaryOf<LeftShift> {
public:
    static constexpr const char* kName = "LeftShift";
    static int Int(int a, int b) {
        if (b < 0) return a;
        if (b >= 32) return 0;
        return static_cast<int>(static_cast<std::uint32_t>(a) << b);
    }
    static float Real(float a, float) { return a; }
};

class RightShift : public BinaryOf<RightShift> {
public:
    static constexpr const char* kName = "RightShift";
    static int Int(int a, int b) {
        if (b < 0) return a;
        if (b >= 32) return a < 0 ? -1 : 0;
        return a >> b;
    }
    static float Real(float a, float) { return a; }
};

class Modulo : public BinaryOf<Modulo> {
public:
    static constexpr const char* kName = "Modulo";
    static int Int(int a, int b) {
        if (b == 0 || b == -1) return 0;  // INT_MIN % -1 would trap
        return a % b;
    }
    static float Real(float a, float b) { return static_cast<float>(Int(Zel::DoubleToInt(a), Zel::DoubleToInt(b))); }
};

class LessThan : public BinaryOf<LessThan> {
public:
    static constexpr const char* kName = "LessThan";
    static int Int(int a, int b) { return a < b ? a : b; }
    static float Real(float a, float b) { return a < b ? a : b; }
#if defined(__SSE2__)
    static constexpr bool kBytes16 = true;
    static __m128i Bytes16(__m128i a, __m128i b) { return _mm_min_epu8(a, b); }
#endif
};

class GreaterThan : public BinaryOf<GreaterThan> {
public:
    static constexpr const char* kName = "GreaterThan";
    static int Int(int a, int b) { return a > b ? a : b; }
    static float Real(float a, float b) { return a > b ? a : b; }
#if defined(__SSE2__)
    static constexpr bool kBytes16 = true;
    static __m128i Bytes16(__m128i a, __m128i b) { return _mm_max_epu8(a, b); }
#endif
};

class Equal : public BinaryOf<Equal> {
public:
    static constexpr const char* kName = "Equal";
    static int Int(int a, int b) { return a == b ? a : 0; }
    static float Real(float a, float b) { return std::fabs(a - b) <= 1e-7f ? a : 0.0f; }
};

// The same rules as LessThan and GreaterThan under names of their own.
class Mininum : public BinaryOf<Mininum, LessThan> {
public:
    static constexpr const char* kName = "Mininum";
};

class Maxinum : public BinaryOf<Maxinum, GreaterThan> {
public:
    static constexpr const char* kName = "Maxinum";
};

// ---------------------------------------------------------------- unary operators

class Negate : public UnaryOf<Negate> {
public:
    static constexpr const char* kName = "Negate";
    static int Int(int a) { return ~a; }
    static float Real(float a) { return a == 0.0f ? 1.0f : 0.0f; }
};

class IncreaseByOne : public UnaryOf<IncreaseByOne> {
public:
    static constexpr const char* kName = "IncreaseByOne";
    static int Int(int a) { return static_cast<int>(static_cast<std::uint32_t>(a) + 1u); }
    static float Real(float a) { return a + 1.0f; }
};

class DecreaseByOne : public UnaryOf<DecreaseByOne> {
public:
    static constexpr const char* kName = "DecreaseByOne";
    static int Int(int a) { return static_cast<int>(static_cast<std::uint32_t>(a) - 1u); }
    static float Real(float a) { return a - 1.0f; }
};

class Cosine : public UnaryOf<Cosine> {
public:
    static constexpr const char* kName = "Cosine";
    static int Int(int a) { return Zel::DoubleToInt(std::cos(static_cast<double>(a))); }
    static float Real(float a) { return std::cos(a); }
};

class Sine : public UnaryOf<Sine> {
public:
    static constexpr const char* kName = "Sine";
    static int Int(int a) { return Zel::DoubleToInt(std::sin(static_cast<double>(a))); }
    static float Real(float a) { return std::sin(a); }
};

class Tangent : public UnaryOf<Tangent> {
public:
    static constexpr const char* kName = "Tangent";
    static int Int(int a) { return Zel::DoubleToInt(std::tan(static_cast<double>(a))); }
    static float Real(float a) { return std::tan(a); }
};

class NaturalLogarithm : public UnaryOf<NaturalLogarithm> {
public:
    static constexpr const char* kName = "NaturalLogarithm";
    static int Int(int a) { return Zel::DoubleToInt(std::log(static_cast<double>(a))); }
    static float Real(float a) { return std::log(a); }
};

// The loops of every operator live in MathOperatorProcessor.cpp.
extern template class BinaryOf<Add>;
extern template class BinaryOf<Subtract>;
extern template class BinaryOf<Multiply>;
extern template class BinaryOf<Devide>;
extern template class BinaryOf<Diff>;
extern template class BinaryOf<Xor>;
extern template class BinaryOf<Or>;
extern template class BinaryOf<And>;
extern template class BinaryOf<LeftShift>;
extern template class BinaryOf<RightShift>;
extern template class BinaryOf<Modulo>;
extern template class BinaryOf<LessThan>;
extern template class BinaryOf<GreaterThan>;
extern template class BinaryOf<Equal>;
extern template class BinaryOf<Mininum, LessThan>;
extern template class BinaryOf<Maxinum, GreaterThan>;
extern template class UnaryOf<Negate>;
extern template class UnaryOf<IncreaseByOne>;
extern template class UnaryOf<DecreaseByOne>;
extern template class UnaryOf<Cosine>;
extern template class UnaryOf<Sine>;
extern template class UnaryOf<Tangent>;
extern template class UnaryOf<NaturalLogarithm>;

}  // namespace MathOperatorProcessor
