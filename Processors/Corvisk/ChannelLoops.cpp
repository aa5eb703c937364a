/*
 * Supplies interchangeable builds of four layout conversions: three-byte pixels split into three
 * planes and merged back, and complex floats split into real and imaginary planes and merged back.
 * When Runnable is first called, Find probes the processor and lists the AVX-512 VBMI build, then
 * the AVX2 build, then the baseline build. The first entry is therefore the widest one available,
 * and the list is never empty. The AVX2 and baseline builds are the same plain loops compiled for
 * different targets. The AVX-512 build uses byte permutes, masked tails and, for large outputs,
 * streamed stores after an alignment prologue.
 */
#include "ChannelLoops.h"

#include <algorithm>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Only GCC or Clang on x86-64 get the vector builds, since these rely on the target attribute, the
// intrinsics and the CPU-feature builtins.
#define ZEL_CHANNEL_LOOPS_X86 1
#include <immintrin.h>
#endif

namespace UtilityProcessor {
namespace ChannelLoops {

namespace {

// The plain loops: each build compiles them for its own instruction set,
// and the compiler vectorises them there.
#define ZEL_PLAIN_LOOP inline __attribute__((always_inline))

// The __restrict qualifiers promise the compiler that input and planes do not overlap, which lets
// it vectorise. Callers must pass disjoint buffers of 3n input bytes and n bytes per plane.
ZEL_PLAIN_LOOP void PlainSplit3(const unsigned char* __restrict in, unsigned char* __restrict a,
                                unsigned char* __restrict b, unsigned char* __restrict c, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        a[i] = in[3 * i];
        b[i] = in[3 * i + 1];
        c[i] = in[3 * i + 2];
    }
}

ZEL_PLAIN_LOOP void PlainMerge3(const unsigned char* __restrict a, const unsigned char* __restrict b,
                                const unsigned char* __restrict c, unsigned char* __restrict out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        out[3 * i] = a[i];
        out[3 * i + 1] = b[i];
        out[3 * i + 2] = c[i];
    }
}

// Complex values are (re, im) float pairs: in holds 2n floats, and re and im hold n each.
ZEL_PLAIN_LOOP void PlainSplit2(const float* __restrict in, float* __restrict re, float* __restrict im,
                                std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        re[i] = in[2 * i];
        im[i] = in[2 * i + 1];
    }
}

ZEL_PLAIN_LOOP void PlainMerge2(const float* __restrict re, const float* __restrict im, float* __restrict out,
                                std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = re[i];
        out[2 * i + 1] = im[i];
    }
}

// These out-of-line wrappers give the plain loops addresses that can be stored in a Build.
void Split3Baseline(const unsigned char* in, unsigned char* a, unsigned char* b, unsigned char* c, std::size_t n) {
    PlainSplit3(in, a, b, c, n);
}
void Merge3Baseline(const unsigned char* a, const unsigned char* b, const unsigned char* c, unsigned char* out,
                    std::size_t n) {
    PlainMerge3(a, b, c, out, n);
}
void Split2Baseline(const float* in, float* re, float* im, std::size_t n) { PlainSplit2(in, re, im, n); }
void Merge2Baseline(const float* re, const float* im, float* out, std::size_t n) { PlainMerge2(re, im, out, n); }

#ifdef ZEL_CHANNEL_LOOPS_X86

#define ZEL_AVX2 __attribute__((target("avx2")))

// The target attribute compiles the inlined plain loop with AVX2 in this function alone; the rest
// of the file keeps the baseline instruction set.
ZEL_AVX2 void Split3Avx2(const unsigned char* in, unsigned char* a, unsigned char* b, unsigned char* c,
                         std::size_t n) {
    PlainSplit3(in, a, b, c, n);
}
ZEL_AVX2 void Merge3Avx2(const unsigned char* a, const unsigned char* b, const unsigned char* c, unsigned char* out,
                         std::size_t n) {
    PlainMerge3(a, b, c, out, n);
}
ZEL_AVX2 void Split2Avx2(const float* in, float* re, float* im, std::size_t n) { PlainSplit2(in, re, im, n); }
ZEL_AVX2 void Merge2Avx2(const float* re, const float* im, float* out, std::size_t n) { PlainMerge2(re, im, out, n); }

// AVX-512 with byte permutes: 64 pixels of three channels are three
// registers, and each output register is two two-source permutes of them
// (the first picks from the first two registers, lanes 0-63 and 64-127; the
// second keeps those lanes or takes the rest from the third): six permutes
// per 64 pixels, where the compiler's AVX2 loop takes some forty shuffles,
// blends and ors. Tails go through masked loads and stores, so a row of any
// length takes the same path and nothing past a buffer is touched.
#define ZEL_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// One 64-byte index vector for a byte permute.
struct Lanes {
    unsigned char v[64];
};

// Splitting: lane i of channel c is byte 3i + c of the three registers.
constexpr Lanes SplitFromFirstTwo(int c) {
    Lanes l{};
    // Lane i takes byte 3i + c while that byte lies in the first two registers. For c = 0, lanes 0
    // to 42 take bytes 0 to 126; lane 43 would need byte 129, so it gets a placeholder 0 that the
    // second permute replaces.
    for (int i = 0; i < 64; ++i) l.v[i] = static_cast<unsigned char>(3 * i + c < 128 ? 3 * i + c : 0);
    return l;
}
// Index i keeps lane i of the first permute's result, and an index of 64 or more takes from the
// third register. For channel 0, lane 43 gets 129 - 64 = 65, which is lane 1 of the third
// register, byte 129.
constexpr Lanes SplitWithThird(int c) {
    Lanes l{};
    for (int i = 0; i < 64; ++i) l.v[i] = static_cast<unsigned char>(3 * i + c < 128 ? i : 3 * i + c - 64);
    return l;
}

// Merging: byte t of output register j is channel k % 3 of pixel k / 3,
// k = 64j + t.
constexpr Lanes MergeFromFirstTwo(int j) {
    Lanes l{};
    for (int t = 0; t < 64; ++t) {
        const int k = 64 * j + t, pixel = k / 3, channel = k % 3;
        // Channel 0 indexes the pixel in the first plane, and channel 1 adds 64 to select the
        // second plane; channel 2 gets a placeholder. Example: j = 0, t = 3 is k = 3, channel 0 of
        // pixel 1, so the index is 1.
        l.v[t] = static_cast<unsigned char>(channel == 0 ? pixel : channel == 1 ? 64 + pixel : 0);
    }
    return l;
}
// Only channel-2 bytes change here. For j = 0, t = 2, k = 2 takes index 64 + 0, which is lane 0 of
// the third plane.
constexpr Lanes MergeWithThird(int j) {
    Lanes l{};
    for (int t = 0; t < 64; ++t) {
        const int k = 64 * j + t;
        l.v[t] = static_cast<unsigned char>(k % 3 == 2 ? 64 + k / 3 : t);
    }
    return l;
}

// The tables are built at compile time, so there is no startup work.
constexpr Lanes kSplitFirst[3] = {SplitFromFirstTwo(0), SplitFromFirstTwo(1), SplitFromFirstTwo(2)};
constexpr Lanes kSplitThird[3] = {SplitWithThird(0), SplitWithThird(1), SplitWithThird(2)};
constexpr Lanes kMergeFirst[3] = {MergeFromFirstTwo(0), MergeFromFirstTwo(1), MergeFromFirstTwo(2)};
constexpr Lanes kMergeThird[3] = {MergeWithThird(0), MergeWithThird(1), MergeWithThird(2)};

// An unaligned load, since Lanes has no alignment requirement.
ZEL_AVX512 inline __m512i LanesOf(const Lanes& l) { return _mm512_loadu_si512(l.v); }

// Masks of the first n bytes or floats (all of them from 64 or 16 on).
ZEL_AVX512 inline __mmask64 FirstBytes(std::size_t n) {
    // The test avoids shifting by 64 or more, which is undefined; n = 5 gives 0x1F.
    return n >= 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1;
}
ZEL_AVX512 inline __mmask16 FirstFloats(std::size_t n) {
    return n >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << n) - 1);
}

ZEL_AVX512 inline __m512i Pick(__m512i x, __m512i y, __m512i z, const Lanes& first, const Lanes& third) {
    return _mm512_permutex2var_epi8(_mm512_permutex2var_epi8(x, LanesOf(first), y), LanesOf(third), z);
}

// Calls that write more than this go past the core's own caches whatever
// they do: their stores stream to memory (whole aligned lines, no read of
// each line first), as OpenCV's merge does. Smaller results stay in cache
// for the processor that takes them next.
constexpr std::size_t kStreamBytes = std::size_t(4) << 20;

// Position of an address within its 64-byte line.
inline std::size_t LineOffset(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 64; }

// The streamed store needs a 64-byte aligned address, so the callers stream only after their
// prologue has aligned the destination.
template <bool kStream>
ZEL_AVX512 inline void Put(void* p, __m512i v) {
    if (kStream)
        _mm512_stream_si512(static_cast<__m512i*>(p), v);
    else
        _mm512_storeu_si512(p, v);
}
template <bool kStream>
ZEL_AVX512 inline void Put(float* p, __m512 v) {
    if (kStream)
        _mm512_stream_ps(p, v);
    else
        _mm512_storeu_ps(p, v);
}

// Up to 64 pixels, through masks.
ZEL_AVX512 void Split3Part(const unsigned char* in, unsigned char* a, unsigned char* b, unsigned char* c,
                           std::size_t left) {
    // left is at most 64, so at most 192 input bytes are read; masked-off lanes read as zero
    // without touching memory. Example: left = 10 needs 30 bytes, so only x is loaded and y and z
    // stay zero.
    const std::size_t bytes = 3 * left;
    const __m512i x = _mm512_maskz_loadu_epi8(FirstBytes(bytes), in);
    const __m512i y = bytes > 64 ? _mm512_maskz_loadu_epi8(FirstBytes(bytes - 64), in + 64) : _mm512_setzero_si512();
    const __m512i z = bytes > 128 ? _mm512_maskz_loadu_epi8(FirstBytes(bytes - 128), in + 128) : _mm512_setzero_si512();
    const __mmask64 written = FirstBytes(left);
    _mm512_mask_storeu_epi8(a, written, Pick(x, y, z, kSplitFirst[0], kSplitThird[0]));
    _mm512_mask_storeu_epi8(b, written, Pick(x, y, z, kSplitFirst[1], kSplitThird[1]));
    _mm512_mask_storeu_epi8(c, written, Pick(x, y, z, kSplitFirst[2], kSplitThird[2]));
}

// Whole blocks of 64 pixels from i on; gives where they end.
template <bool kStream>
ZEL_AVX512 std::size_t Split3Blocks(const unsigned char* in, unsigned char* a, unsigned char* b, unsigned char* c,
                                    std::size_t i, std::size_t n) {
    // Each pass reads 192 input bytes at any alignment and writes 64 bytes to each plane.
    for (; i + 64 <= n; i += 64) {
        const unsigned char* p = in + 3 * i;
        const __m512i x = _mm512_loadu_si512(p), y = _mm512_loadu_si512(p + 64), z = _mm512_loadu_si512(p + 128);
        Put<kStream>(a + i, Pick(x, y, z, kSplitFirst[0], kSplitThird[0]));
        Put<kStream>(b + i, Pick(x, y, z, kSplitFirst[1], kSplitThird[1]));
        Put<kStream>(c + i, Pick(x, y, z, kSplitFirst[2], kSplitThird[2]));
    }
    return i;
}

ZEL_AVX512 void Split3Avx512(const unsigned char* in, unsigned char* a, unsigned char* b, unsigned char* c,
                             std::size_t n) {
    std::size_t i = 0;
    // 3n is the total written to the three planes. The planes must share one line offset so that
    // one prologue aligns all three; for example, offset 16 sends 48 pixels through masks first.
    if (3 * n >= kStreamBytes && LineOffset(a) == LineOffset(b) && LineOffset(a) == LineOffset(c)) {
        // Streamed stores must start on a line: the pixels before the first
        // one go through masks.
        i = std::min((64 - LineOffset(a)) % 64, n);
        if (i > 0) Split3Part(in, a, b, c, i);
        i = Split3Blocks<true>(in, a, b, c, i, n);
        // The fence orders the weakly ordered streamed stores before any later store.
        _mm_sfence();
    } else {
        i = Split3Blocks<false>(in, a, b, c, i, n);
    }
    // Whatever remains, fewer than 64 pixels, goes through masks.
    if (i < n) Split3Part(in + 3 * i, a + i, b + i, c + i, n - i);
}

ZEL_AVX512 void Merge3Part(const unsigned char* a, const unsigned char* b, const unsigned char* c, unsigned char* out,
                           std::size_t left) {
    const std::size_t bytes = 3 * left;
    // Each plane contributes left bytes. The output spans up to three registers, and each is
    // stored only if some of its bytes lie within 3 * left.
    const __mmask64 read = FirstBytes(left);
    const __m512i x = _mm512_maskz_loadu_epi8(read, a), y = _mm512_maskz_loadu_epi8(read, b),
                  z = _mm512_maskz_loadu_epi8(read, c);
    _mm512_mask_storeu_epi8(out, FirstBytes(bytes), Pick(x, y, z, kMergeFirst[0], kMergeThird[0]));
    if (bytes > 64)
        _mm512_mask_storeu_epi8(out + 64, FirstBytes(bytes - 64), Pick(x, y, z, kMergeFirst[1], kMergeThird[1]));
    if (bytes > 128)
        _mm512_mask_storeu_epi8(out + 128, FirstBytes(bytes - 128), Pick(x, y, z, kMergeFirst[2], kMergeThird[2]));
}

template <bool kStream>
ZEL_AVX512 std::size_t Merge3Blocks(const unsigned char* a, const unsigned char* b, const unsigned char* c,
                                    unsigned char* out, std::size_t i, std::size_t n) {
    for (; i + 64 <= n; i += 64) {
        const __m512i x = _mm512_loadu_si512(a + i), y = _mm512_loadu_si512(b + i), z = _mm512_loadu_si512(c + i);
        unsigned char* o = out + 3 * i;
        Put<kStream>(o, Pick(x, y, z, kMergeFirst[0], kMergeThird[0]));
        Put<kStream>(o + 64, Pick(x, y, z, kMergeFirst[1], kMergeThird[1]));
        Put<kStream>(o + 128, Pick(x, y, z, kMergeFirst[2], kMergeThird[2]));
    }
    return i;
}

ZEL_AVX512 void Merge3Avx512(const unsigned char* a, const unsigned char* b, const unsigned char* c,
                             unsigned char* out, std::size_t n) {
    std::size_t i = 0;
    // Only the output is streamed, so only its offset matters; the inputs are loaded unaligned.
    if (3 * n >= kStreamBytes) {
        // 3 x 43 = 1 (mod 64): the pixels that bring the output to a line.
        i = std::min((64 - LineOffset(out)) % 64 * 43 % 64, n);
        if (i > 0) Merge3Part(a, b, c, out, i);
        i = Merge3Blocks<true>(a, b, c, out, i, n);
        _mm_sfence();
    } else {
        i = Merge3Blocks<false>(a, b, c, out, i, n);
    }
    if (i < n) Merge3Part(a + i, b + i, c + i, out + 3 * i, n - i);
}

// Complex values: 16 of them are two registers of floats.
ZEL_AVX512 inline __m512i EvenFloats() {
    // permutex2var_ps takes indices 0 to 15 from the first register and 16 to 31 from the second.
    // Even indices gather the 16 real parts, and odd indices the imaginary parts.
    return _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
}
ZEL_AVX512 inline __m512i OddFloats() {
    return _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
}
// LowPairs interleaves values 0 to 7 of the two planes, and HighPairs does the same for values 8
// to 15.
ZEL_AVX512 inline __m512i LowPairs() {
    return _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}
ZEL_AVX512 inline __m512i HighPairs() {
    return _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
}

// Example: left = 5 is 10 floats, all in the first register, so y stays zero and 5 lanes are
// stored to each plane.
ZEL_AVX512 void Split2Part(const float* in, float* re, float* im, std::size_t left) {
    const std::size_t floats = 2 * left;
    const __m512 x = _mm512_maskz_loadu_ps(FirstFloats(floats), in);
    const __m512 y = floats > 16 ? _mm512_maskz_loadu_ps(FirstFloats(floats - 16), in + 16) : _mm512_setzero_ps();
    _mm512_mask_storeu_ps(re, FirstFloats(left), _mm512_permutex2var_ps(x, EvenFloats(), y));
    _mm512_mask_storeu_ps(im, FirstFloats(left), _mm512_permutex2var_ps(x, OddFloats(), y));
}

template <bool kStream>
ZEL_AVX512 std::size_t Split2Blocks(const float* in, float* re, float* im, std::size_t i, std::size_t n) {
    for (; i + 16 <= n; i += 16) {
        const __m512 x = _mm512_loadu_ps(in + 2 * i), y = _mm512_loadu_ps(in + 2 * i + 16);
        Put<kStream>(re + i, _mm512_permutex2var_ps(x, EvenFloats(), y));
        Put<kStream>(im + i, _mm512_permutex2var_ps(x, OddFloats(), y));
    }
    return i;
}

ZEL_AVX512 void Split2Avx512(const float* in, float* re, float* im, std::size_t n) {
    std::size_t i = 0;
    // 8n bytes are written, 4n per plane. The shared offset must be a multiple of 4 so that whole
    // floats reach the line; offset 16 takes 12 floats first.
    if (8 * n >= kStreamBytes && LineOffset(re) == LineOffset(im) && LineOffset(re) % 4 == 0) {
        i = std::min((64 - LineOffset(re)) % 64 / 4, n);
        if (i > 0) Split2Part(in, re, im, i);
        i = Split2Blocks<true>(in, re, im, i, n);
        _mm_sfence();
    } else {
        i = Split2Blocks<false>(in, re, im, i, n);
    }
    if (i < n) Split2Part(in + 2 * i, re + i, im + i, n - i);
}

ZEL_AVX512 void Merge2Part(const float* re, const float* im, float* out, std::size_t left) {
    const std::size_t floats = 2 * left;
    const __m512 r = _mm512_maskz_loadu_ps(FirstFloats(left), re), m = _mm512_maskz_loadu_ps(FirstFloats(left), im);
    _mm512_mask_storeu_ps(out, FirstFloats(floats), _mm512_permutex2var_ps(r, LowPairs(), m));
    if (floats > 16)
        _mm512_mask_storeu_ps(out + 16, FirstFloats(floats - 16), _mm512_permutex2var_ps(r, HighPairs(), m));
}

template <bool kStream>
ZEL_AVX512 std::size_t Merge2Blocks(const float* re, const float* im, float* out, std::size_t i, std::size_t n) {
    for (; i + 16 <= n; i += 16) {
        const __m512 r = _mm512_loadu_ps(re + i), m = _mm512_loadu_ps(im + i);
        Put<kStream>(out + 2 * i, _mm512_permutex2var_ps(r, LowPairs(), m));
        Put<kStream>(out + 2 * i + 16, _mm512_permutex2var_ps(r, HighPairs(), m));
    }
    return i;
}

ZEL_AVX512 void Merge2Avx512(const float* re, const float* im, float* out, std::size_t n) {
    std::size_t i = 0;
    // Each complex value is 8 bytes, so an offset that is a multiple of 8 reaches a line after
    // whole values; offset 8 takes 7 values first.
    if (8 * n >= kStreamBytes && LineOffset(out) % 8 == 0) {
        i = std::min((64 - LineOffset(out)) % 64 / 8, n);
        if (i > 0) Merge2Part(re, im, out, i);
        i = Merge2Blocks<true>(re, im, out, i, n);
        _mm_sfence();
    } else {
        i = Merge2Blocks<false>(re, im, out, i, n);
    }
    if (i < n) Merge2Part(re + i, im + i, out + 2 * i, n - i);
}

#endif  // ZEL_CHANNEL_LOOPS_X86

std::vector<Build> Find() {
    std::vector<Build> builds;
#ifdef ZEL_CHANNEL_LOOPS_X86
    // Initialises the feature data so that the queries below are valid even if this runs before
    // static constructors.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi"))
        builds.push_back({"avx512vbmi", Split3Avx512, Merge3Avx512, Split2Avx512, Merge2Avx512});
    if (__builtin_cpu_supports("avx2")) builds.push_back({"avx2", Split3Avx2, Merge3Avx2, Split2Avx2, Merge2Avx2});
#endif
    // The baseline build is always appended last, so the list always has an entry.
    builds.push_back({"baseline", Split3Baseline, Merge3Baseline, Split2Baseline, Merge2Baseline});
    return builds;
}

}  // namespace

const std::vector<Build>& Runnable() {
    // The list is initialised once, on the first call, and the language makes that initialisation
    // thread-safe; the returned reference stays valid for the program's lifetime.
    static const std::vector<Build> builds = Find();
    return builds;
}

}  // namespace ChannelLoops
}  // namespace UtilityProcessor
