#include "MemoryLibrary.h"

#include <cstdlib>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ZEL_KEEP_POISONED(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ZEL_KEEP_UNPOISONED(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ZEL_KEEP_POISONED(p, n) ((void)(p), (void)(n))
#define ZEL_KEEP_UNPOISONED(p, n) ((void)(p), (void)(n))
#endif

namespace MemoryLibrary {

void* MallocAllocator::Allocate(size_t size) { return malloc(size); }

void MallocAllocator::Free(void* block) { free(block); }

void* MallocAllocator::AllocateZeroed(size_t size) { return calloc(1, size); }

void* MallocAllocator::Reallocate(void* block, size_t, size_t newSize) {
    return realloc(block, newSize ? newSize : 1);  // realloc frees for 0
}

// ---------------------------------------------------------------- RecyclingAllocator

namespace {
// Each block starts on a cache line, so a vector loop's full-width stores
// each fill one line instead of straddling two; the size and the address
// malloc gave sit in the 16 bytes in front, so Free knows where it belongs.
constexpr size_t kHeader = 16;
constexpr size_t kLine = RecyclingAllocator::kAlignment;
constexpr size_t kExtra = kHeader + kLine - alignof(std::max_align_t);
static_assert(kHeader >= sizeof(size_t) + sizeof(void*), "header holds the size and the address");
static_assert(kLine % alignof(std::max_align_t) == 0, "lines keep malloc's alignment");

void* Wrap(void* raw, size_t size) {
    if (raw == nullptr) return nullptr;
    const uintptr_t at = (reinterpret_cast<uintptr_t>(raw) + kHeader + kLine - 1) & ~uintptr_t(kLine - 1);
    unsigned char* block = reinterpret_cast<unsigned char*>(at);
    memcpy(block - kHeader, &size, sizeof size);
    memcpy(block - kHeader + sizeof size, &raw, sizeof raw);
    return block;
}
void* RawOf(void* block) {
    void* raw;
    memcpy(&raw, static_cast<unsigned char*>(block) - kHeader + sizeof(size_t), sizeof raw);
    return raw;
}
size_t SizeOf(void* block) {
    size_t size;
    memcpy(&size, static_cast<unsigned char*>(block) - kHeader, sizeof size);
    return size;
}
}  // namespace

static_assert(RecyclingAllocator::kLargest <= RecyclingAllocator::kKeptBytes, "any block kept fits alone");

struct RecyclingAllocator::State {
    std::mutex lock;
    Kept kept[kKeptBlocks];
    int count = 0;
    size_t bytes = 0;
};

RecyclingAllocator::RecyclingAllocator() : m_pState(new State) {}

RecyclingAllocator::~RecyclingAllocator() {
    Drop();
    delete m_pState;
}

void RecyclingAllocator::Drop() {
    std::lock_guard<std::mutex> hold(m_pState->lock);
    for (int i = 0; i < m_pState->count; ++i) {
        ZEL_KEEP_UNPOISONED(m_pState->kept[i].block, m_pState->kept[i].size);
        free(RawOf(m_pState->kept[i].block));
    }
    m_pState->count = 0;
    m_pState->bytes = 0;
}

void* RecyclingAllocator::Take(size_t size) {
    if (size < kSmallest || size > kLargest) return nullptr;
    std::lock_guard<std::mutex> hold(m_pState->lock);
    // The most recently kept block first: its pages are the likeliest to be
    // in cache.
    for (int i = m_pState->count - 1; i >= 0; --i) {
        if (m_pState->kept[i].size != size) continue;
        void* block = m_pState->kept[i].block;
        // The rest keep the order they were kept in.
        memmove(m_pState->kept + i, m_pState->kept + i + 1, (m_pState->count - i - 1) * sizeof(Kept));
        --m_pState->count;
        m_pState->bytes -= size;
        ZEL_KEEP_UNPOISONED(block, size);
        return block;
    }
    return nullptr;
}

void* RecyclingAllocator::Allocate(size_t size) {
    if (size > SIZE_MAX - kExtra) return nullptr;
    if (void* block = Take(size)) return block;
    return Wrap(malloc(size + kExtra), size);
}

void* RecyclingAllocator::AllocateZeroed(size_t size) {
    if (size > SIZE_MAX - kExtra) return nullptr;
    if (void* block = Take(size)) {
        memset(block, 0, size);
        return block;
    }
    return Wrap(calloc(size + kExtra, 1), size);
}

void RecyclingAllocator::Free(void* block) {
    if (block == nullptr) return;
    const size_t size = SizeOf(block);
    if (size < kSmallest || size > kLargest) {
        free(RawOf(block));
        return;
    }
    // A block that does not fit makes room by dropping the longest kept:
    // blocks of the sizes in use now are the likeliest to be asked for
    // again, and those of sizes no longer made would hold the room for ever.
    Kept dropped[kKeptBlocks];
    int nDropped = 0;
    {
        std::lock_guard<std::mutex> hold(m_pState->lock);
        State& s = *m_pState;
        while (s.count > 0 && (s.count == kKeptBlocks || s.bytes + size > kKeptBytes)) {
            dropped[nDropped++] = s.kept[0];
            s.bytes -= s.kept[0].size;
            memmove(s.kept, s.kept + 1, (--s.count) * sizeof(Kept));
        }
        s.kept[s.count++] = Kept{size, block};
        s.bytes += size;
        ZEL_KEEP_POISONED(block, size);
    }
    for (int i = 0; i < nDropped; ++i) {  // back to the system outside the lock
        ZEL_KEEP_UNPOISONED(dropped[i].block, dropped[i].size);
        free(RawOf(dropped[i].block));
    }
}

RecyclingAllocator& SharedRecyclingAllocator() {
    static RecyclingAllocator* shared = new RecyclingAllocator;
    return *shared;
}

size_t RecyclingAllocator::KeptBytes() {
    std::lock_guard<std::mutex> hold(m_pState->lock);
    return m_pState->bytes;
}

bool DynamicBuffer::Allocate(size_t size, Allocator* pAllocator) { return Allocate(size, pAllocator, false); }

bool DynamicBuffer::AllocateZeroed(size_t size, Allocator* pAllocator) { return Allocate(size, pAllocator, true); }

bool DynamicBuffer::Allocate(size_t size, Allocator* pAllocator, bool zero) {
    if (pAllocator != nullptr && pAllocator != m_pAllocator) {
        Free();
        m_pAllocator = pAllocator;
    }
    if (size == m_Size) {
        if (zero && size > 0) memset(m_pData, 0, size);
        return true;
    }
    Free();
    if (size == 0) return true;
    void* block = zero ? m_pAllocator->AllocateZeroed(size) : m_pAllocator->Allocate(size);
    if (block == nullptr) return false;
    m_pData = block;
    m_Size = size;
    return true;
}

bool DynamicBuffer::Resize(size_t size) {
    if (size == m_Size) return true;
    if (size == 0 || m_pData == nullptr) return Allocate(size);
    void* block = m_pAllocator->Reallocate(m_pData, m_Size, size);
    if (block == nullptr) return false;
    m_pData = block;
    m_Size = size;
    return true;
}

void DynamicBuffer::Free() {
    if (m_pData != nullptr) m_pAllocator->Free(m_pData);
    m_pData = nullptr;
    m_Size = 0;
}

}  // namespace MemoryLibrary
