/*
 * Applies per-pixel arithmetic operators to image buffers. Binary::ProcessImage allocates a result
 * the size of the left image and checks that all three images and their containers share one pixel
 * type. It then dispatches to the typed Combine loop, which each BinaryOf instantiation supplies
 * from its rule class, and clears whatever the loop left unwritten. Unary::ProcessImage does the
 * same in place through the Apply loops. The explicit instantiations at the end build each loop
 * once for every operator declared in the header.
 */
#include "MathOperatorProcessor.h"

#include <algorithm>
#include <cstring>

namespace MathOperatorProcessor {

namespace {

// Elements the typed loop may touch: the base hands over images of one kind
// and pixel count, but a plug-in kind's storage is not ours to trust.
std::size_t Common(unsigned a, unsigned b, unsigned r) { return std::min({a, b, r}); }

// The result was taken without clearing: the values from the first one the
// loops did not write on are cleared, as a newly allocated image would be.
void ClearFrom(Zel::ContainerOfPixel& r, std::size_t written) {
    // The element size is chosen from the container's own type, so 'written' counts elements, not
    // bytes.
    std::size_t size = 0;
    switch (r.Type()) {
        case Zel::eByte:
        case Zel::eBool: size = sizeof(unsigned char); break;
        case Zel::eInteger: size = sizeof(int); break;
        case Zel::eReal: size = sizeof(float); break;
        default: return;  // not storage of ours
    }
    // For example, an integer image with 10 elements written and a raw size of 48 bytes clears
    // bytes 40 through 47; with nothing written the whole buffer is cleared.
    const std::size_t bytes = r.RawSize(), done = written * size;
    if (done < bytes) std::memset(static_cast<char*>(r.MemoryPointer()) + done, 0, bytes - done);
}

}  // namespace

Binary::Binary() { Name() = "Binary"; }

Zel::Image* Binary::ProcessImage(Zel::Image* lhs, Zel::Image* rhs) {
    // The result takes the left image's kind and dimensions, so the right image's size only limits
    // n through Common.
    Zel::Image* result = lhs->New(0, 0);
    if (!result) return nullptr;
    // The loops write every value; clearing first would cost a pass.
    result->AllocateForOverwrite(lhs->Width(), lhs->Height(), false);
    Zel::ContainerOfPixel& a = lhs->PixelContainer();
    Zel::ContainerOfPixel& b = rhs->PixelContainer();
    Zel::ContainerOfPixel& r = result->PixelContainer();
    const Zel::TypeOfPixel type = result->PixelType();
    std::size_t n = 0;
    // On any mismatch of pixel type, n stays 0, so ClearFrom zeroes the entire result.
    if (type != lhs->PixelType() || type != rhs->PixelType() || a.Type() != r.Type() || b.Type() != r.Type()) {
        ClearFrom(r, n);
        return result;
    }
    switch (type) {
        case Zel::eByte:
            n = Common(a.ByteCount(), b.ByteCount(), r.ByteCount());
            CombineBytes(a.Bytes(), b.Bytes(), r.Bytes(), n);
            break;
        case Zel::eBool:
            n = Common(a.ByteCount(), b.ByteCount(), r.ByteCount());
            CombineBools(a.Bytes(), b.Bytes(), r.Bytes(), n);
            break;
        case Zel::eInteger:
            n = Common(a.IntCount(), b.IntCount(), r.IntCount());
            CombineInts(a.Ints(), b.Ints(), r.Ints(), n);
            break;
        case Zel::eReal:
            n = Common(a.RealCount(), b.RealCount(), r.RealCount());
            CombineReals(a.Reals(), b.Reals(), r.Reals(), n);
            break;
        default:
            break;
    }
    // This also covers the default case, where n is 0.
    ClearFrom(r, n);
    return result;
}

Unary::Unary() { Name() = "Unary"; }

void Unary::ProcessImage(Zel::Image* image) {
    Zel::ContainerOfPixel& v = image->PixelContainer();
    // A container whose type differs from the declared pixel type is left unchanged rather than
    // read through the wrong accessor.
    if (v.Type() != image->PixelType()) return;
    switch (image->PixelType()) {
        case Zel::eByte:
            ApplyBytes(v.Bytes(), v.ByteCount());
            break;
        case Zel::eBool:
            ApplyBools(v.Bytes(), v.ByteCount());
            break;
        case Zel::eInteger:
            ApplyInts(v.Ints(), v.IntCount());
            break;
        case Zel::eReal:
            ApplyReals(v.Reals(), v.RealCount());
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------- the loops

template <class Op, class Rule>
void BinaryOf<Op, Rule>::CombineBytes(const unsigned char* a, const unsigned char* b, unsigned char* r, std::size_t n) {
    // A rule that supplies its own whole loop, such as Diff, takes precedence over both the vector
    // and scalar paths.
    if constexpr (Rule::kByteLoop) {
        Rule::ByteLoop(a, b, r, n);
        return;
    }
    // For n = 35 the SSE2 path handles elements 0 to 31 in two passes, and the scalar loop
    // finishes elements 32 to 34.
    std::size_t i = 0;
#if defined(__SSE2__)
    if constexpr (Rule::kBytes16) {
        for (; i + 16 <= n; i += 16) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i), Rule::Bytes16(va, vb));
        }
    }
#endif
    for (; i < n; ++i) {
        const int v = Rule::Int(a[i], b[i]);
        // Saturate into 0..255: Subtract with 10 and 20 gives -10, which is stored as 0; Add with
        // 200 and 100 gives 300, stored as 255.
        r[i] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

template <class Op, class Rule>
void BinaryOf<Op, Rule>::CombineBools(const unsigned char* a, const unsigned char* b, unsigned char* r, std::size_t n) {
    // Only a positive rule result yields 1: Subtract gives 1-0 = 1 and 1-1 = 0, and 0-1 = -1 also
    // becomes 0.
    for (std::size_t i = 0; i < n; ++i) r[i] = Rule::Int(a[i], b[i]) > 0 ? 1 : 0;
}

template <class Op, class Rule>
void BinaryOf<Op, Rule>::CombineInts(const int* a, const int* b, int* r, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) r[i] = Rule::Int(a[i], b[i]);
}

template <class Op, class Rule>
void BinaryOf<Op, Rule>::CombineReals(const float* a, const float* b, float* r, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) r[i] = Rule::Real(a[i], b[i]);
}

template <class Op>
void UnaryOf<Op>::ApplyBytes(unsigned char* v, std::size_t n) {
    // The cast wraps instead of saturating: DecreaseByOne on 0 gives -1, which is stored as 255.
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(Op::Int(v[i]));
}

template <class Op>
void UnaryOf<Op>::ApplyBools(unsigned char* v, std::size_t n) {
    // A result of -1 or more yields 1, so Negate maps 0 (~0 = -1) to 1 and 1 (~1 = -2) to 0.
    for (std::size_t i = 0; i < n; ++i) v[i] = Op::Int(v[i]) >= -1 ? 1 : 0;
}

template <class Op>
void UnaryOf<Op>::ApplyInts(int* v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) v[i] = Op::Int(v[i]);
}

template <class Op>
void UnaryOf<Op>::ApplyReals(float* v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) v[i] = Op::Real(v[i]);
}

// Mininum and Maxinum are instantiated with LessThan and GreaterThan as their Rule, so they share
// those rules' integer, real and byte behaviour.
template class BinaryOf<Add>;
template class BinaryOf<Subtract>;
template class BinaryOf<Multiply>;
template class BinaryOf<Devide>;
template class BinaryOf<Diff>;
template class BinaryOf<Xor>;
template class BinaryOf<Or>;
template class BinaryOf<And>;
template class BinaryOf<LeftShift>;
template class BinaryOf<RightShift>;
template class BinaryOf<Modulo>;
template class BinaryOf<LessThan>;
template class BinaryOf<GreaterThan>;
template class BinaryOf<Equal>;
template class BinaryOf<Mininum, LessThan>;
template class BinaryOf<Maxinum, GreaterThan>;
template class UnaryOf<Negate>;
template class UnaryOf<IncreaseByOne>;
template class UnaryOf<DecreaseByOne>;
template class UnaryOf<Cosine>;
template class UnaryOf<Sine>;
template class UnaryOf<Tangent>;
template class UnaryOf<NaturalLogarithm>;

}  // namespace MathOperatorProcessor
