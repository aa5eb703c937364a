// A PNG cut short, for tests and benchmarks of picture readers: its header
// claims the full size, its data stops part way. A decoder allocates for the
// whole picture, inflates the part that is there, and only then fails, so
// the file costs much time to decode and nothing to look at. Kept whole, it
// is a large black picture that is quick to write.
//
// Needs zlib (link ZLIB::ZLIB). No state; any thread.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ZelTest {

// The bytes of a width x height 8-bit RGB PNG of black rows, only the first
// `kept` (0 to 1) of them, all at 1; empty when zlib fails.
inline std::string CutShortPng(unsigned width, unsigned height, double kept) {
    std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const std::vector<unsigned char>& data) {
        const auto length = static_cast<std::uint32_t>(data.size());
        for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<unsigned char>(length >> shift));
        const std::size_t typeAt = file.size();
        file.insert(file.end(), type, type + 4);
        file.insert(file.end(), data.begin(), data.end());
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, file.data() + typeAt, static_cast<uInt>(file.size() - typeAt)));
        for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<unsigned char>(crc >> shift));
    };
    std::vector<unsigned char> header;
    for (std::uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<unsigned char>(value >> shift));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
    chunk("IHDR", header);

    // Row by row (a filter byte, then the pixels), so the whole picture is
    // never in memory.
    std::vector<unsigned char> row(1 + std::size_t(width) * 3, 0), data, out(1 << 16);
    z_stream z{};
    // Runs of one byte: as small as the best compression, and quick.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, Z_RLE) != Z_OK) return "";
    for (unsigned y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = last ? nullptr : row.data();
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            data.insert(data.end(), out.data(), out.data() + (out.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk("IDAT", data);
    chunk("IEND", {});

    const auto keep = static_cast<std::size_t>(static_cast<double>(file.size()) * kept);
    return std::string(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(keep));
}

}  // namespace ZelTest
