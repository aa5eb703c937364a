// zel-test-labels: threads
// Image storage: overlay planes made on the first mark, and pixel and mark
// blocks recycled between images of one size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "Image.h"
#include "MemoryLibrary.h"
#include "StorageLibrary.h"
#include "testsupport/OverwritePoison.h"

namespace {

using Zel::GrayScaleImage;
using Zel::RgbColorImage;

bool AllZero(const unsigned char* p, std::size_t n) {
    return std::all_of(p, p + n, [](unsigned char b) { return b == 0; });
}

TEST(ImageOverlayPlane, ReadsAsClearBeforeTheFirstMarkWhateverTheBlockHeldBefore) {
    // Leave a fully marked plane and filled pixels of this size behind.
    {
        GrayScaleImage used;
        ASSERT_TRUE(used.Allocate(300, 200));
        std::memset(used.Overlay().Data(), 1, 300 * 200);
        std::memset(used.PixelContainer().Bytes(), 0xAB, 300 * 200);
    }
    GrayScaleImage image;
    ASSERT_TRUE(image.Allocate(300, 200));
    Zel::OverlayOfAnImage& overlay = image.Overlay();
    EXPECT_EQ(overlay.MarksIfAny(), nullptr);  // nothing made yet
    EXPECT_EQ(overlay.MarkCount(), 300u * 200u);
    EXPECT_EQ(overlay.GetPixel(299, 199), 0);
    EXPECT_EQ(overlay.Data(300 * 200 - 1), 0);
    EXPECT_TRUE(AllZero(image.PixelContainer().Bytes(), 300 * 200));

    // A clone and a copy of an unmarked image stay unmarked.
    std::unique_ptr<Zel::Image> clone(image.Clone());
    ASSERT_TRUE(clone);
    EXPECT_TRUE(AllZero(clone->Overlay().Data(), 300 * 200));
    overlay.ErasePixel(3, 3);  // erasing makes nothing
    EXPECT_EQ(overlay.MarksIfAny(), nullptr);

    // Every reader of Data() sees the clear plane, also through a const
    // overlay.
    const Zel::OverlayOfAnImage& constant = overlay;
    ASSERT_NE(constant.Data(), nullptr);
    EXPECT_TRUE(AllZero(constant.Data(), 300 * 200));

    overlay.DrawPixel(5, 7);
    EXPECT_EQ(overlay.GetPixel(5, 7), 1);
    EXPECT_EQ(std::count(overlay.Data(), overlay.Data() + 300 * 200, 1), 1);

    // Re-allocating clears the marks again.
    ASSERT_TRUE(image.Allocate(300, 200));
    EXPECT_EQ(overlay.GetPixel(5, 7), 0);
    EXPECT_TRUE(AllZero(overlay.Data(), 300 * 200));
}

TEST(ImageOverlayPlane, FilesAndCopiesCarryTheClearPlaneAndTheMarks) {
    RgbColorImage plain, marked;
    ASSERT_TRUE(plain.Allocate(9, 4));
    ASSERT_TRUE(marked.Allocate(9, 4));
    marked.Overlay().DrawPixel(8, 3);
    for (RgbColorImage* source : {&plain, &marked}) {
        std::ostringstream text;
        StorageLibrary::ArchiveWriter writer;
        writer.Open(text, "ZelImageFile");
        ASSERT_TRUE(source->WriteSelf(writer));
        writer.Close();
        const std::string bytes = text.str();
        StorageLibrary::ArchiveReader reader;
        ASSERT_TRUE(reader.Open(bytes.data(), static_cast<unsigned>(bytes.size())));
        RgbColorImage back;
        back.Overlay().DrawPixel(0, 0);  // earlier marks do not survive a read
        ASSERT_TRUE(back.ReadSelf(reader));
        EXPECT_EQ(back.Overlay().GetPixel(0, 0), 0);
        EXPECT_EQ(back.Overlay().GetPixel(8, 3), source == &marked ? 1 : 0);

        RgbColorImage copy;
        copy.Allocate(9, 4);
        copy.Overlay().DrawPixel(1, 1);
        ASSERT_TRUE(copy.Copy(*source));
        EXPECT_EQ(copy.Overlay().GetPixel(1, 1), 0);
        EXPECT_EQ(copy.Overlay().GetPixel(8, 3), source == &marked ? 1 : 0);
    }
}

// The blocks of live images, pixels and marks, never overlap.
void ExpectNoSharedBlocks(const std::vector<std::unique_ptr<GrayScaleImage>>& images, std::size_t bytes) {
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> blocks;
    for (const auto& image : images) {
        for (const unsigned char* p : {static_cast<const unsigned char*>(image->PixelContainer().Bytes()),
                                       image->Overlay().MarksIfAny()}) {
            if (p) blocks.emplace_back(reinterpret_cast<std::uintptr_t>(p), reinterpret_cast<std::uintptr_t>(p) + bytes);
        }
    }
    std::sort(blocks.begin(), blocks.end());
    for (std::size_t i = 1; i < blocks.size(); ++i) EXPECT_LE(blocks[i - 1].second, blocks[i].first) << i;
}

TEST(ImageBlocks, RecycledBlocksAreNeverSharedByTwoLiveImages) {
    constexpr unsigned kSide = 256;  // 64 KiB: large enough to be recycled
    constexpr std::size_t kBytes = kSide * kSide;
    std::vector<std::unique_ptr<GrayScaleImage>> live;
    // More images than the allocator keeps blocks, freed and made in turns.
    for (int round = 0; round < 4; ++round) {
        while (live.size() < 48) {
            live.emplace_back(new GrayScaleImage);
            ASSERT_TRUE(live.back()->Allocate(kSide, kSide));
            ASSERT_TRUE(AllZero(live.back()->PixelContainer().Bytes(), kBytes));
            ASSERT_TRUE(AllZero(live.back()->Overlay().Data(), kBytes));
        }
        for (std::size_t i = 0; i < live.size(); ++i) {
            std::memset(live[i]->PixelContainer().Bytes(), int(i + 1), kBytes);
            if (i % 2) live[i]->Overlay().DrawPixel(int(i), 0);
        }
        ExpectNoSharedBlocks(live, kBytes);
        for (std::size_t i = 0; i < live.size(); ++i) {
            const unsigned char* p = live[i]->PixelContainer().Bytes();
            ASSERT_TRUE(std::all_of(p, p + kBytes, [i](unsigned char b) { return b == i + 1; })) << i;
        }
        // Drop every third (a different set each round as the list shifts).
        for (std::size_t i = live.size(); i-- > 0;)
            if ((i + round) % 3 == 0) live.erase(live.begin() + long(i));
    }
}

TEST(ImageBlocks, ImagesFreedOnAnotherThreadAreRecycledWhole) {
    // Two threads make images, hand half of them over, and each ends what it
    // holds; every image keeps its own contents until it is deleted.
    constexpr unsigned kSide = 200;
    constexpr std::size_t kBytes = kSide * kSide;
    std::vector<GrayScaleImage*> handed[2];
    std::thread workers[2];
    for (int t = 0; t < 2; ++t) {
        workers[t] = std::thread([t, &handed] {
            std::vector<GrayScaleImage*> mine;
            for (int i = 0; i < 200; ++i) {
                auto* image = new GrayScaleImage;
                if (!image->Allocate(kSide, kSide)) {
                    delete image;
                    continue;
                }
                const unsigned char value = static_cast<unsigned char>(t * 100 + i % 100 + 1);
                EXPECT_TRUE(AllZero(image->PixelContainer().Bytes(), kBytes));
                std::memset(image->PixelContainer().Bytes(), value, kBytes);
                (i % 2 ? handed[t] : mine).push_back(image);
                if (mine.size() > 4) {
                    GrayScaleImage* old = mine.front();
                    mine.erase(mine.begin());
                    delete old;
                }
            }
            for (GrayScaleImage* image : mine) delete image;
        });
    }
    for (std::thread& w : workers) w.join();
    std::thread enders[2];
    for (int t = 0; t < 2; ++t) {
        enders[t] = std::thread([t, &handed] {
            for (GrayScaleImage* image : handed[t]) {
                const unsigned char* p = image->PixelContainer().Bytes();
                EXPECT_TRUE(std::all_of(p, p + kBytes, [p](unsigned char b) { return b == p[0]; }));
                delete image;
            }
        });
    }
    for (std::thread& e : enders) e.join();
}

// Images sharing one plane of marks go to threads of their own, as a
// separator's parts do: each changes or drops its marks while the others
// still read theirs, and the last one out frees the plane.
TEST(ImageOverlayPlane, ImagesSharingMarksOnManyThreadsEachKeepTheirOwn) {
    constexpr unsigned kSide = 200;
    constexpr int kHolders = 4;
    for (int round = 0; round < 50; ++round) {
        auto* source = new RgbColorImage;
        ASSERT_TRUE(source->Allocate(kSide, kSide));
        source->Overlay().DrawLine(0, 0, kSide - 1, kSide - 1);
        const std::vector<unsigned char> marks(source->Overlay().MarksIfAny(),
                                               source->Overlay().MarksIfAny() + kSide * kSide);
        std::vector<GrayScaleImage*> parts;
        for (int i = 0; i < kHolders; ++i) {
            parts.push_back(new GrayScaleImage);
            ASSERT_TRUE(parts.back()->Allocate(kSide, kSide));
            parts.back()->Overlay().Share(source->Overlay());
        }
        std::vector<std::thread> holders;
        for (int i = 0; i < kHolders; ++i)
            holders.emplace_back([i, part = parts[i], &marks] {
                Zel::OverlayOfAnImage& own = part->Overlay();
                const unsigned char* seen = own.MarksIfAny();
                EXPECT_TRUE(seen && std::equal(marks.begin(), marks.end(), seen));
                if (i % 2) own.DrawPixel(i, 0);  // a plane of its own now
                if (i == 2) own.Clear();
                const unsigned char* now = own.MarksIfAny();
                for (unsigned k = 0; k < kSide * kSide; ++k) {
                    const unsigned char want = i == 2 ? 0 : (i % 2 && k == unsigned(i)) ? 1 : marks[k];
                    if ((now ? now[k] : 0) != want) {
                        ADD_FAILURE() << "holder " << i << " mark " << k;
                        break;
                    }
                }
                delete part;
            });
        delete source;
        for (std::thread& t : holders) t.join();
    }
}

TEST(RecyclingAllocator, HandsOutKeptBlocksOfTheSameSizeOnlyAndClearsThem) {
    MemoryLibrary::RecyclingAllocator blocks;
    const std::size_t large = MemoryLibrary::RecyclingAllocator::kSmallest;
    auto* a = static_cast<unsigned char*>(blocks.Allocate(large));
    ASSERT_NE(a, nullptr);
    std::memset(a, 0x5A, large);
    blocks.Free(a);
    EXPECT_EQ(blocks.KeptBytes(), large);
    auto* other = static_cast<unsigned char*>(blocks.AllocateZeroed(large + 16));  // another size: a fresh block
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(AllZero(other, large + 16));
    EXPECT_EQ(blocks.KeptBytes(), large);
    auto* again = static_cast<unsigned char*>(blocks.AllocateZeroed(large));
    EXPECT_EQ(again, a);  // the kept one
    EXPECT_TRUE(AllZero(again, large));
    EXPECT_EQ(blocks.KeptBytes(), 0u);

    // Small blocks are not kept, and neither is more than the cap.
    void* small = blocks.Allocate(64);
    blocks.Free(small);
    EXPECT_EQ(blocks.KeptBytes(), 0u);
    std::vector<void*> many;
    for (int i = 0; i < MemoryLibrary::RecyclingAllocator::kKeptBlocks + 4; ++i) many.push_back(blocks.Allocate(large));
    for (void* p : many) blocks.Free(p);
    EXPECT_EQ(blocks.KeptBytes(), large * MemoryLibrary::RecyclingAllocator::kKeptBlocks);
    blocks.Free(again);
    blocks.Free(other);
}

// Blocks of a size no longer made give way to the ones freed now: a chain
// of images of a new size is recycled even after other sizes filled the
// room, and the oldest kept go first.
TEST(RecyclingAllocator, ANewlyFreedBlockPushesOutTheLongestKept) {
    MemoryLibrary::RecyclingAllocator blocks;
    const std::size_t old = 4u << 20, now = 8u << 20, cap = MemoryLibrary::RecyclingAllocator::kKeptBytes;
    std::vector<void*> olds;
    for (std::size_t kept = 0; kept + old <= cap - old; kept += old) olds.push_back(blocks.Allocate(old));
    for (void* p : olds) blocks.Free(p);
    ASSERT_EQ(blocks.KeptBytes(), olds.size() * old);  // one block short of the cap
    void* fresh = blocks.Allocate(now);
    blocks.Free(fresh);
    EXPECT_EQ(blocks.KeptBytes(), cap);  // the first of the old ones gave way
    EXPECT_EQ(blocks.Allocate(now), fresh);
    EXPECT_EQ(blocks.KeptBytes(), cap - now);
    // The newest of the old size comes back first; the first freed is gone.
    EXPECT_EQ(blocks.Allocate(old), olds.back());
    blocks.Free(fresh);
    blocks.Free(olds.back());
}

// Vector loops store whole cache lines; a block that starts inside a line
// makes each of their stores touch two.
TEST(RecyclingAllocator, EveryBlockStartsOnACacheLine) {
    MemoryLibrary::RecyclingAllocator blocks;
    const std::size_t line = 64, large = MemoryLibrary::RecyclingAllocator::kSmallest;
    auto onLine = [line](const void* p) { return reinterpret_cast<std::uintptr_t>(p) % line == 0; };
    for (std::size_t size : {std::size_t(1), std::size_t(63), large, large + 1, std::size_t(3) << 20}) {
        SCOPED_TRACE(size);
        for (bool zeroed : {false, true}) {
            for (int round = 0; round < 2; ++round) {  // fresh, then kept
                auto* p = static_cast<unsigned char*>(zeroed ? blocks.AllocateZeroed(size) : blocks.Allocate(size));
                ASSERT_NE(p, nullptr);
                EXPECT_TRUE(onLine(p)) << static_cast<void*>(p);
                if (zeroed) {
                    EXPECT_TRUE(AllZero(p, size));
                }
                std::memset(p, 0xC3, size);  // the whole block is ours
                blocks.Free(p);
            }
        }
    }
    RgbColorImage image;
    ASSERT_TRUE(image.Allocate(2048, 2048));
    image.Overlay().DrawPixel(1, 1);
    EXPECT_TRUE(onLine(image.PixelContainer().Bytes()));
    EXPECT_TRUE(onLine(image.Overlay().MarksIfAny()));
}


TEST(ImageOverwrite, OnlyStorageTakenForOverwritingIsPoisonedAndCopiesWriteAllOfIt) {
    {
        ZelTest::OverwritePoison poison(0xA5);
        GrayScaleImage plain, pixels, both;
        ASSERT_TRUE(plain.Allocate(40, 3));
        ASSERT_TRUE(pixels.AllocateForOverwrite(40, 3, false));
        ASSERT_TRUE(both.AllocateForOverwrite(40, 3, true));
        EXPECT_TRUE(AllZero(plain.PixelContainer().Bytes(), 120));
        EXPECT_EQ(std::count(pixels.PixelContainer().Bytes(), pixels.PixelContainer().Bytes() + 120, 0xA5), 120);
        EXPECT_EQ(pixels.Overlay().MarksIfAny(), nullptr);  // marks stay clear
        EXPECT_EQ(std::count(both.Overlay().Data(), both.Overlay().Data() + 120, 0xA5), 120);
        Zel::RealImage real;
        ASSERT_TRUE(real.AllocateForOverwrite(2, 2, false));
        unsigned bits;
        std::memcpy(&bits, real.PixelContainer().Reals() + 3, sizeof bits);
        EXPECT_EQ(bits, 0xA5A5A5A5u);
    }
    // The core's own copies write all they take: whole, a part, resized, copied.
    ZelTest::ExpectNoStaleBytes([] {
        std::vector<std::string> results;
        for (Zel::Image* (*kind)() : {+[]() -> Zel::Image* { return new GrayScaleImage; },
                                      +[]() -> Zel::Image* { return new RgbColorImage; },
                                      +[]() -> Zel::Image* { return new Zel::IntegerImage; },
                                      +[]() -> Zel::Image* { return new Zel::ComplexImage; }}) {
            std::unique_ptr<Zel::Image> source = ZelTest::Varied(kind(), 37, 11, 5);
            for (bool marked : {false, true}) {
                if (marked) source->Overlay().DrawLine(0, 0, 36, 10);
                Adt::Rectangle<unsigned int> part(3, 2, 30, 9);
                std::unique_ptr<Zel::Image> whole(source->Clone()), cut(source->Clone(&part));
                std::unique_ptr<Zel::Image> resized(source->Resize(50, 7)), copy(kind());
                EXPECT_TRUE(copy->Copy(*source));
                for (Zel::Image* r : {whole.get(), cut.get(), resized.get(), copy.get()})
                    results.push_back(ZelTest::BytesOf(r));
            }
        }
        return results;
    });
}

}  // namespace
