// The channel loops of Corvisk's separators and combiners: interleaved RGB
// bytes split into three planes and merged back, complex floats (real,
// imaginary) split into two planes and merged back.
//
// Promises: every build of a loop gives the same bytes for any length,
// tails included. On x86-64 the widest build the processor can run is
// chosen on first use: AVX-512 with byte permutes (VBMI), AVX2, or the
// baseline; elsewhere only the baseline exists. Plain copies of values, so
// floats keep their bits. The AVX-512 build streams results of 4 MiB and
// more past the caches, as OpenCV's merge does (they would not stay in this
// core's caches anyway). The buffers of one call must not overlap.
//
// Threads: any thread may call the loops at any time; they touch only
// their arguments.
#pragma once

#include <cstddef>
#include <vector>

namespace UtilityProcessor {
namespace ChannelLoops {

// One build of the four loops (n pixels each).
struct Build {
    const char* name;
    // a[i], b[i], c[i] = in[3i], in[3i + 1], in[3i + 2]
    void (*split3)(const unsigned char* in, unsigned char* a, unsigned char* b, unsigned char* c, std::size_t n);
    // out[3i], out[3i + 1], out[3i + 2] = a[i], b[i], c[i]
    void (*merge3)(const unsigned char* a, const unsigned char* b, const unsigned char* c, unsigned char* out,
                   std::size_t n);
    // re[i], im[i] = in[2i], in[2i + 1]
    void (*split2)(const float* in, float* re, float* im, std::size_t n);
    // out[2i], out[2i + 1] = re[i], im[i]
    void (*merge2)(const float* re, const float* im, float* out, std::size_t n);
};

// The builds this processor can run, widest first (tests run each).
const std::vector<Build>& Runnable();

// The build the separators and combiners use: the widest.
inline const Build& Chosen() { return Runnable().front(); }

}  // namespace ChannelLoops
}  // namespace UtilityProcessor
