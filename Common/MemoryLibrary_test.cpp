/*
 * Tests the growth, release and zeroing rules of MemoryLibrary::DynamicBuffer and the element-wise
 * copying, lending and construction rules of IndexableBuffer. CountingAllocator stands between a
 * buffer and malloc. It counts every request in m_nCalls, refused ones included, and every block
 * still out in m_nLive, so a test can see when a buffer reallocates and whether every block came
 * back. Tracked counts its live instances in a static, so the expected counts show when a buffer
 * constructs, copies or destroys elements. Each test makes its own allocators and buffers, but
 * Tracked::s_nLive is shared by every test that uses Tracked.
 */
#include "MemoryLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Counts blocks and refuses sizes above a limit.
class CountingAllocator : public MemoryLibrary::Allocator {
public:
    // SIZE_MAX by default means no request is refused; a smaller limit lets a test force a failure
    // at a chosen byte count.
    explicit CountingAllocator(size_t limit = SIZE_MAX) : m_Limit(limit) {}
    void* Allocate(size_t size) override {
        ++m_nCalls;
        // A refusal still counts as a call but not as a live block, which the failure tests rely
        // on.
        if (size > m_Limit) return nullptr;
        ++m_nLive;
        return malloc(size);
    }
    void Free(void* block) override {
        --m_nLive;
        free(block);
    }
    int m_nCalls = 0;
    int m_nLive = 0;
    size_t m_Limit;
};

TEST(DynamicBuffer, ReallocatesOnlyWhenTheSizeChanges) {
    CountingAllocator allocator;
    {
        MemoryLibrary::DynamicBuffer buffer;
        EXPECT_TRUE(buffer.Allocate(0, nullptr));  // empty stays empty, nothing taken
        EXPECT_EQ(nullptr, buffer.Data());

        EXPECT_TRUE(buffer.Allocate(16, &allocator));
        void* first = buffer.Data();
        EXPECT_EQ(16u, buffer.Size());
        // A null allocator here keeps the one given before; with the size unchanged, the block and
        // the call count are expected to stay the same.
        EXPECT_TRUE(buffer.Allocate(16, nullptr));
        EXPECT_EQ(first, buffer.Data());
        EXPECT_EQ(1, allocator.m_nCalls);

        // The size changes, so a second request is expected, and m_nLive staying at 1 shows the
        // 16-byte block went back to the same allocator.
        EXPECT_TRUE(buffer.Allocate(32, nullptr));
        EXPECT_EQ(2, allocator.m_nCalls);
        EXPECT_EQ(1, allocator.m_nLive);

        EXPECT_TRUE(buffer.Allocate(0, nullptr));
        EXPECT_EQ(nullptr, buffer.Data());
        EXPECT_EQ(0, allocator.m_nLive);
        // The buffer still remembers the counting allocator after shrinking to nothing: this
        // 8-byte block comes from it (m_nLive 1), which the check after the scope relies on.
        EXPECT_TRUE(buffer.Allocate(8, nullptr));
    }
    EXPECT_EQ(0, allocator.m_nLive);  // the destructor gave the block back
}

TEST(DynamicBuffer, ChangingTheAllocatorReturnsTheBlockToTheOldOne) {
    CountingAllocator first, second;
    MemoryLibrary::DynamicBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(10, &first));
    ASSERT_TRUE(buffer.Allocate(10, &second));  // same size, but a new allocator
    // The old block is expected back in the allocator that gave it, not in the new one.
    EXPECT_EQ(0, first.m_nLive);
    EXPECT_EQ(1, second.m_nLive);
    EXPECT_EQ(&second, buffer.CurrentAllocator());
    buffer.Free();
    EXPECT_EQ(0, second.m_nLive);
}

TEST(DynamicBuffer, RefusedBlockLeavesTheBufferEmpty) {
    CountingAllocator allocator(100);
    MemoryLibrary::DynamicBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(50, &allocator));
    // 500 exceeds the limit of 100; unlike a refused Resize further down, a refused Allocate is
    // expected to drop the old 50-byte block as well.
    EXPECT_FALSE(buffer.Allocate(500, nullptr));
    EXPECT_EQ(nullptr, buffer.Data());
    EXPECT_EQ(0u, buffer.Size());
    EXPECT_EQ(0, allocator.m_nLive);
}

TEST(DynamicBuffer, ZeroedBlocksHoldZerosWhetherNewOrKept) {
    CountingAllocator allocator;  // zeroes through the default of the interface
    // Runs once with the counting allocator and once with no allocator given, so both allocation
    // paths are checked for zeroing.
    for (MemoryLibrary::Allocator* chosen : {static_cast<MemoryLibrary::Allocator*>(&allocator),
                                             static_cast<MemoryLibrary::Allocator*>(nullptr)}) {
        MemoryLibrary::DynamicBuffer buffer;
        ASSERT_TRUE(buffer.Allocate(64, chosen));
        // The 0xAB fill makes the zero check below fail if the kept block were not cleared.
        memset(buffer.Data(), 0xAB, 64);
        ASSERT_TRUE(buffer.AllocateZeroed(64, nullptr));  // the same block, cleared
        const unsigned char* kept = static_cast<const unsigned char*>(buffer.Data());
        EXPECT_EQ(std::vector<unsigned char>(kept, kept + 64), std::vector<unsigned char>(64, 0));
        ASSERT_TRUE(buffer.AllocateZeroed(1 << 20, nullptr));  // a new block
        const unsigned char* fresh = static_cast<const unsigned char*>(buffer.Data());
        EXPECT_EQ(std::vector<unsigned char>(fresh, fresh + (1 << 20)), std::vector<unsigned char>(1 << 20, 0));
    }
    EXPECT_EQ(0, allocator.m_nLive);
}

// Growing or shrinking keeps the bytes that fit, through realloc or through
// any allocator's new block; a refused size leaves the block as it was.
TEST(DynamicBuffer, ResizeKeepsTheBytesThatFit) {
    // A limit of 1000 bytes lets the 900-byte step through and refuses the 5000-byte one.
    CountingAllocator counting(1000);
    MemoryLibrary::RecyclingAllocator recycling;
    for (MemoryLibrary::Allocator* chosen : {static_cast<MemoryLibrary::Allocator*>(nullptr),
                                             static_cast<MemoryLibrary::Allocator*>(&counting),
                                             static_cast<MemoryLibrary::Allocator*>(&recycling)}) {
        MemoryLibrary::DynamicBuffer buffer;
        ASSERT_TRUE(buffer.Allocate(0, chosen));
        ASSERT_TRUE(buffer.Resize(10));  // from nothing
        memcpy(buffer.Data(), "0123456789", 10);
        ASSERT_TRUE(buffer.Resize(900));
        EXPECT_EQ(std::string(static_cast<const char*>(buffer.Data()), 10), "0123456789");
        ASSERT_TRUE(buffer.Resize(4));
        EXPECT_EQ(std::string(static_cast<const char*>(buffer.Data()), 4), "0123");
        // Only the counting allocator has a limit, so only it can refuse; the size and the first
        // four bytes are expected to survive that refusal.
        if (chosen == &counting) {
            EXPECT_FALSE(buffer.Resize(5000));
            EXPECT_EQ(4u, buffer.Size());
            EXPECT_EQ(std::string(static_cast<const char*>(buffer.Data()), 4), "0123");
        }
        ASSERT_TRUE(buffer.Resize(0));
        EXPECT_EQ(nullptr, buffer.Data());
    }
    EXPECT_EQ(0, counting.m_nLive);
}

TEST(IndexableBuffer, CopyCopiesElementsNotBytes) {
    const float floats[3] = {1.5f, -2.0f, 3.25f};
    MemoryLibrary::IndexableBuffer<float> f;
    ASSERT_TRUE(f.Copy(floats, 3));
    EXPECT_EQ(3u, f.Size());
    // RawSize is in bytes: 3 floats of 4 bytes give 12, while the byte buffer below gives 3.
    EXPECT_EQ(12u, f.RawSize());
    EXPECT_EQ(-2.0f, f[1]);
    EXPECT_NE(floats, f.Data());

    const unsigned char bytes[3] = {7, 8, 9};
    MemoryLibrary::IndexableBuffer<unsigned char> b;
    ASSERT_TRUE(b.Copy(bytes, 3));
    EXPECT_EQ(3u, b.RawSize());
    EXPECT_EQ(9, b[2]);

    MemoryLibrary::IndexableBuffer<float> copy(f);  // deep
    EXPECT_NE(f.Data(), copy.Data());
    EXPECT_EQ(3.25f, copy[2]);
    // Source and destination overlap: copying elements 1 and 2 onto elements 0 and 1 is expected
    // to give -2.0 then 3.25.
    ASSERT_TRUE(copy.Copy(copy.Data() + 1, 2));  // from its own storage
    EXPECT_EQ(-2.0f, copy[0]);
    EXPECT_EQ(3.25f, copy[1]);
}

TEST(IndexableBuffer, AllocateZeroesAndFreeEmpties) {
    MemoryLibrary::IndexableBuffer<int> buffer;
    // true asks for zeroed elements, which the loop below checks one by one.
    ASSERT_TRUE(buffer.Allocate(100, true));
    EXPECT_TRUE(buffer.Owns());
    for (unsigned i = 0; i < 100; ++i) ASSERT_EQ(0, buffer[i]);
    buffer.Free();
    EXPECT_EQ(nullptr, buffer.Data());
    EXPECT_EQ(0u, buffer.Size());
}

TEST(IndexableBuffer, LentStorageIsNeverFreed) {
    CountingAllocator allocator;
    std::vector<int> storage(5, 4);
    {
        MemoryLibrary::IndexableBuffer<int> buffer;
        buffer.SetAllocator(&allocator);
        ASSERT_TRUE(buffer.Allocate(8, false));
        buffer.Lend(storage.data(), 5);  // the owned block goes back first
        EXPECT_EQ(0, allocator.m_nLive);
        EXPECT_FALSE(buffer.Owns());
        EXPECT_EQ(5u, buffer.Size());
        buffer[0] = 9;
    }
    EXPECT_EQ(9, storage[0]);  // still ours, untouched by the destructor
}

TEST(IndexableBuffer, SizeThatCannotBeHadLeavesItEmpty) {
    CountingAllocator allocator(1000);
    MemoryLibrary::IndexableBuffer<double> buffer;
    buffer.SetAllocator(&allocator);
    ASSERT_TRUE(buffer.Allocate(10, true));
    // 1000 doubles need 8000 bytes, above the limit of 1000, while the 10 before needed only 80;
    // the buffer is expected to end up empty with the 80-byte block returned.
    EXPECT_FALSE(buffer.Allocate(1000, true));
    EXPECT_EQ(nullptr, buffer.Data());
    EXPECT_EQ(0u, buffer.Size());
    EXPECT_EQ(0, allocator.m_nLive);

    // A byte count that overflows size_t never reaches the allocator.
    struct Huge {
        // Each element is 2^33 bytes, so 0xFFFFFFFF elements need more than 2^64 bytes and the
        // count must be refused before any allocator call.
        char bytes[1ull << 33];
    };
    MemoryLibrary::IndexableBuffer<Huge> huge;
    CountingAllocator hugeAllocator;
    huge.SetAllocator(&hugeAllocator);
    EXPECT_FALSE(huge.Allocate(0xFFFFFFFFu, false));
    EXPECT_EQ(0, hugeAllocator.m_nCalls);
    EXPECT_EQ(nullptr, huge.Data());
}

// Counts live instances in s_nLive; the defaulted assignment copies the text without touching the
// count, so only construction and destruction change it.
struct Tracked {
    static int s_nLive;
    Tracked() : text("fresh") { ++s_nLive; }
    Tracked(const Tracked& other) : text(other.text) { ++s_nLive; }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --s_nLive; }
    std::string text;
};
int Tracked::s_nLive = 0;

TEST(IndexableBuffer, NonTrivialElementsAreConstructedAndDestroyed) {
    {
        MemoryLibrary::IndexableBuffer<Tracked> buffer;
        // Four default constructions: four live instances, each holding fresh.
        ASSERT_TRUE(buffer.Allocate(4, true));
        EXPECT_EQ(4, Tracked::s_nLive);
        EXPECT_EQ("fresh", buffer[3].text);
        buffer[1].text = std::string(100, 'z');  // heap-backed, must be released
        // The count stays at 4 while element 1 reads fresh again, so the old elements were
        // destroyed and new ones default-constructed.
        ASSERT_TRUE(buffer.Allocate(4, true));  // same size: rebuilt in place
        EXPECT_EQ(4, Tracked::s_nLive);
        EXPECT_EQ("fresh", buffer[1].text);

        MemoryLibrary::IndexableBuffer<Tracked> copy;
        buffer[2].text = "two";
        // Three copy constructions raise the count from 4 to 7; copy[2] carries the text two that
        // was set just before.
        ASSERT_TRUE(copy.Copy(buffer.Data(), 3));
        EXPECT_EQ(7, Tracked::s_nLive);
        EXPECT_EQ("two", copy[2].text);
        // Freeing the copy destroys its three elements, bringing the count back to 4; the end of
        // the scope destroys the last four.
        copy.Free();
        EXPECT_EQ(4, Tracked::s_nLive);
    }
    EXPECT_EQ(0, Tracked::s_nLive);
}

}  // namespace
