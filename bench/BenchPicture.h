// The deterministic picture the image benchmarks share, so that ours and the
// peer's run on the same values: gradients with a little hash noise.
#pragma once

namespace ZelBench {

// Channel c of pixel (x, y).
inline unsigned char Sample(unsigned int x, unsigned int y, unsigned int c) {
    const unsigned int h = (x * 73856093u) ^ (y * 19349663u) ^ (c * 83492791u);
    return static_cast<unsigned char>((x + 2 * y + 50 * c + (h >> 28)) & 0xFF);
}

}  // namespace ZelBench
