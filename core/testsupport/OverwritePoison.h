// Tests of code that allocates images for overwriting: storage left
// uncleared is filled with a poison byte, so a pixel or mark the code fails
// to write changes the result with the poison.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Image.h"

namespace ZelTest {

// Poisons every AllocateForOverwrite while it lives.
class OverwritePoison {
public:
    explicit OverwritePoison(int poison) { Zel::Image::SetOverwritePoison(poison); }
    ~OverwritePoison() { Zel::Image::SetOverwritePoison(-1); }
    OverwritePoison(const OverwritePoison&) = delete;
    OverwritePoison& operator=(const OverwritePoison&) = delete;
};

// Size, kind, pixel bytes and marks of an image (null: empty), to compare
// results bit for bit.
inline std::string BytesOf(Zel::Image* image) {
    if (!image) return "null";
    std::string bytes = image->TypeName() + " " + std::to_string(image->Width()) + "x" +
                        std::to_string(image->Height()) + "x" + std::to_string(image->ChannelPerPixel()) + ":";
    Zel::ContainerOfPixel& pixels = image->PixelContainer();
    const Zel::TypeOfPixel type = pixels.Type();
    if (type == Zel::eByte || type == Zel::eBool || type == Zel::eInteger || type == Zel::eReal) {
        if (const void* p = pixels.MemoryPointer()) bytes.append(static_cast<const char*>(p), pixels.RawSize());
    }
    bytes += "|marks:";
    if (const unsigned char* marks = image->Overlay().MarksIfAny())
        bytes.append(reinterpret_cast<const char*>(marks), image->Overlay().MarkCount());
    else
        bytes.append(image->Overlay().MarkCount(), '\0');
    return bytes;
}

// kind (a new, empty image, taken over) allocated w x h, its stored values
// varied by seed and position: bits, bytes, ints in -1000..1000, reals in
// -100..100.
inline std::unique_ptr<Zel::Image> Varied(Zel::Image* kind, unsigned w, unsigned h, unsigned seed) {
    std::unique_ptr<Zel::Image> image(kind);
    EXPECT_TRUE(image->Allocate(w, h));
    Zel::ContainerOfPixel& c = image->PixelContainer();
    unsigned state = seed;
    auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
    for (unsigned i = 0; i < c.Size(); ++i) {
        switch (c.Type()) {
            case Zel::eBool: c.Bytes()[i] = next() & 1; break;
            case Zel::eByte: c.Bytes()[i] = static_cast<unsigned char>(next()); break;
            case Zel::eInteger: c.Ints()[i] = static_cast<int>(next() % 2001) - 1000; break;
            case Zel::eReal: c.Reals()[i] = static_cast<float>(next() % 2001) / 10.0f - 100.0f; break;
            default: break;
        }
    }
    return image;
}

// run() makes results and returns BytesOf each; they must not depend on what
// the storage held before: the same without poison and under two poisons.
template <class Run>
void ExpectNoStaleBytes(Run run) {
    const std::vector<std::string> plain = run();
    for (int poison : {0xA5, 0x5A}) {
        OverwritePoison hold(poison);
        const std::vector<std::string> poisoned = run();
        ASSERT_EQ(poisoned.size(), plain.size());
        for (std::size_t i = 0; i < plain.size(); ++i) {
            if (poisoned[i] == plain[i]) continue;
            std::size_t at = 0;
            while (at < plain[i].size() && at < poisoned[i].size() && plain[i][at] == poisoned[i][at]) ++at;
            ADD_FAILURE() << "result " << i << " differs under poison " << poison << " at byte " << at << " of "
                          << plain[i].size();
        }
    }
}

}  // namespace ZelTest
