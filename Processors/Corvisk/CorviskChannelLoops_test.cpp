// Every build of the channel loops this processor runs, against their
// definition: lengths around the vector widths (64 bytes, 16 floats), a
// length long enough for the streaming stores, buffers at offsets that
// start on a cache line, off it, and off it each by another amount; floats
// of every bit pattern (NaN payloads, zeros of both signs, denormals) kept
// bit for bit; and nothing written outside the results.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ChannelLoops.h"

namespace {

using UtilityProcessor::ChannelLoops::Build;
using UtilityProcessor::ChannelLoops::Runnable;

constexpr unsigned char kUntouched = 0xA7;
constexpr std::size_t kGuard = 256;

// n elements of T that start `shift` elements past a cache line, between
// guard bytes that must stay as they were.
template <class T>
class Guarded {
public:
    Guarded(std::size_t n, std::size_t shift) : m_n(n), m_bytes(n * sizeof(T) + shift * sizeof(T) + 2 * kGuard + 64) {
        std::memset(m_bytes.data(), kUntouched, m_bytes.size());
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(m_bytes.data()) + kGuard;
        m_pData = reinterpret_cast<T*>(((at + 63) & ~std::uintptr_t(63)) + shift * sizeof(T));
    }
    T* Data() { return m_pData; }
    void Load(const std::vector<T>& values) {
        if (!values.empty()) std::memcpy(m_pData, values.data(), values.size() * sizeof(T));
    }
    bool GuardsKept() const {
        const unsigned char* begin = reinterpret_cast<const unsigned char*>(m_pData);
        const unsigned char* end = begin + m_n * sizeof(T);
        for (const unsigned char* p = m_bytes.data(); p < begin; ++p)
            if (*p != kUntouched) return false;
        for (const unsigned char* p = end; p < m_bytes.data() + m_bytes.size(); ++p)
            if (*p != kUntouched) return false;
        return true;
    }
    bool Same(const std::vector<T>& expected) const {
        return expected.size() == m_n && (m_n == 0 || std::memcmp(m_pData, expected.data(), m_n * sizeof(T)) == 0);
    }

private:
    std::size_t m_n;
    std::vector<unsigned char> m_bytes;
    T* m_pData;
};

// n elements of any bytes (for floats: NaNs of any payload, infinities,
// denormals, zeros of both signs).
template <class T>
std::vector<T> Pattern(std::size_t n, std::uint32_t seed) {
    std::vector<T> values(n);
    unsigned char* p = reinterpret_cast<unsigned char*>(values.data());
    for (std::size_t i = 0; i < n * sizeof(T); ++i) {
        seed = seed * 1664525u + 1013904223u;
        p[i] = static_cast<unsigned char>(seed >> 24);
    }
    return values;
}

// Lengths in pixels: every one up to three vectors of 64 pixels and a few
// (so every tail a vector leaves), a longer one, and one above the size
// that streams (4 MiB written).
constexpr std::size_t kShortest = 200, kLonger = 4133;
constexpr std::size_t kStreamingBytePixels = 1400037;  // x 3 bytes
constexpr std::size_t kStreamingComplexPixels = 524309;  // x 8 bytes

// Offsets (in elements) of the input and of up to three outputs: on a line,
// off it by one amount (which streams after a few pixels through masks),
// off it by different ones (which cannot stream).
struct Layout {
    std::size_t in, out[3];
};
const Layout kLayouts[] = {{0, {0, 0, 0}}, {5, {3, 3, 2}}, {0, {1, 2, 34}}, {7, {61, 0, 17}}, {2, {6, 6, 6}}};

std::vector<std::size_t> Lengths(std::size_t streaming) {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= kShortest; ++n) lengths.push_back(n);
    lengths.push_back(kLonger);
    lengths.push_back(streaming);
    return lengths;
}

std::string Where(const Build& build, std::size_t n, const Layout& l) {
    return std::string(build.name) + " n=" + std::to_string(n) + " offsets " + std::to_string(l.in) + "/" +
           std::to_string(l.out[0]) + "," + std::to_string(l.out[1]) + "," + std::to_string(l.out[2]);
}

// The builds listed are those the processor runs, widest first, so each of
// them is tested wherever the machine has it.
TEST(ChannelLoops, EveryBuildTheProcessorRunsIsListedWidestFirst) {
    std::vector<std::string> names;
    for (const Build& build : Runnable()) names.push_back(build.name);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "baseline");
    EXPECT_EQ(&UtilityProcessor::ChannelLoops::Chosen(), &Runnable().front());
#if defined(__x86_64__)
    std::vector<std::string> expected;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vbmi"))
        expected.push_back("avx512vbmi");
    if (__builtin_cpu_supports("avx2")) expected.push_back("avx2");
    expected.push_back("baseline");
    EXPECT_EQ(names, expected);
#endif
}

TEST(ChannelLoops, BytesSplitIntoThreePlanesAndMergeBack) {
    for (std::size_t n : Lengths(kStreamingBytePixels)) {
        const std::vector<unsigned char> rgb = Pattern<unsigned char>(3 * n, std::uint32_t(n) + 1);
        std::vector<unsigned char> planes[3] = {std::vector<unsigned char>(n), std::vector<unsigned char>(n),
                                                std::vector<unsigned char>(n)};
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) planes[c][i] = rgb[3 * i + c];
        for (const Build& build : Runnable())
            for (const Layout& l : kLayouts) {
                SCOPED_TRACE(Where(build, n, l));
                Guarded<unsigned char> in(3 * n, l.in), a(n, l.out[0]), b(n, l.out[1]), c(n, l.out[2]);
                in.Load(rgb);
                build.split3(in.Data(), a.Data(), b.Data(), c.Data(), n);
                ASSERT_TRUE(a.Same(planes[0]) && b.Same(planes[1]) && c.Same(planes[2]));
                ASSERT_TRUE(a.GuardsKept() && b.GuardsKept() && c.GuardsKept() && in.GuardsKept());

                // Merging the planes again; the output at the input's offset.
                Guarded<unsigned char> out(3 * n, l.out[0] + l.in);
                build.merge3(a.Data(), b.Data(), c.Data(), out.Data(), n);
                ASSERT_TRUE(out.Same(rgb));
                ASSERT_TRUE(out.GuardsKept() && a.GuardsKept() && b.GuardsKept() && c.GuardsKept());
            }
    }
}

TEST(ChannelLoops, ComplexValuesSplitIntoTwoPlanesAndMergeBackBitForBit) {
    for (std::size_t n : Lengths(kStreamingComplexPixels)) {
        const std::vector<float> complex = Pattern<float>(2 * n, std::uint32_t(n) + 7);
        std::vector<float> parts[2] = {std::vector<float>(n), std::vector<float>(n)};
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c) std::memcpy(&parts[c][i], &complex[2 * i + c], sizeof(float));
        for (const Build& build : Runnable())
            for (const Layout& l : kLayouts) {
                SCOPED_TRACE(Where(build, n, l));
                Guarded<float> in(2 * n, l.in), re(n, l.out[0]), im(n, l.out[1]);
                in.Load(complex);
                build.split2(in.Data(), re.Data(), im.Data(), n);
                ASSERT_TRUE(re.Same(parts[0]) && im.Same(parts[1]));
                ASSERT_TRUE(re.GuardsKept() && im.GuardsKept() && in.GuardsKept());

                Guarded<float> out(2 * n, l.out[2]);
                build.merge2(re.Data(), im.Data(), out.Data(), n);
                ASSERT_TRUE(out.Same(complex));
                ASSERT_TRUE(out.GuardsKept() && re.GuardsKept() && im.GuardsKept());
            }
    }
}

}  // namespace
