// MemoryLibrary: raw and typed heap buffers with pluggable allocators.
//
// A DynamicBuffer owns its block and returns it to the allocator it took it
// from. An IndexableBuffer<T> is either empty, owning (after Allocate or
// Copy) or lent (Lend: storage of someone else, never freed here). Byte
// sizes are computed in size_t with overflow checks; a size that cannot be
// had leaves the buffer empty and the call returns false. Elements of a
// non-trivial type are constructed by Allocate and destroyed by Free.
//
// Allocators are not owned by the buffers that use them. No buffer locks
// itself: one thread at a time per buffer. The recycling allocator locks
// its own list and may be shared by every thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace MemoryLibrary {

class Allocator {
public:
    virtual ~Allocator() = default;
    virtual void* Allocate(size_t size) = 0;  // a block or null
    virtual void Free(void* block) = 0;
    // A block of zero bytes or null. The malloc allocator takes it from
    // calloc, whose fresh pages are zero already and not touched until used.
    virtual void* AllocateZeroed(size_t size) {
        void* block = Allocate(size);
        if (block != nullptr && size > 0) memset(block, 0, size);
        return block;
    }
    // A block of newSize bytes that starts with the first bytes of block
    // (oldSize long), which is freed; null, and block untouched, when there
    // is none.
    virtual void* Reallocate(void* block, size_t oldSize, size_t newSize) {
        void* grown = Allocate(newSize);
        if (grown == nullptr) return nullptr;
        if (block != nullptr) {
            memcpy(grown, block, oldSize < newSize ? oldSize : newSize);
            Free(block);
        }
        return grown;
    }
};

class MallocAllocator : public Allocator {
public:
    void* Allocate(size_t size) override;
    void* AllocateZeroed(size_t size) override;
    void Free(void* block) override;
    void* Reallocate(void* block, size_t oldSize, size_t newSize) override;  // realloc
};

// Keeps a few freed large blocks and hands them out again to requests of
// exactly the same size, so a chain of images of one size stops going to
// the system (and faulting fresh pages in) for every frame. Blocks below
// kSmallest go straight to malloc, and at most kKeptBytes are kept: a freed
// block that does not fit pushes out the longest kept ones. Any
// thread may allocate or free, a block freed on another thread than the
// one that had it included; a block is handed to one caller at a time.
// Every block starts on a kAlignment boundary (a cache line). kLargest
// takes in a 12-megapixel colour picture (36 MB) and a few more: faulting
// its pages in costs a copy of it several times the copy itself.
class RecyclingAllocator : public Allocator {
public:
    static constexpr size_t kAlignment = 64;
    static constexpr size_t kSmallest = 32 * 1024;
    static constexpr size_t kLargest = 64u << 20;
    static constexpr size_t kKeptBytes = 128u << 20;
    static constexpr int kKeptBlocks = 32;

    RecyclingAllocator();
    ~RecyclingAllocator() override;  // returns the kept blocks
    RecyclingAllocator(const RecyclingAllocator&) = delete;
    RecyclingAllocator& operator=(const RecyclingAllocator&) = delete;

    void* Allocate(size_t size) override;
    void Free(void* block) override;
    void* AllocateZeroed(size_t size) override;
    size_t KeptBytes();  // for tests and figures

private:
    void* Take(size_t size);
    void Drop();  // frees every kept block
    struct Kept {
        size_t size;
        void* block;
    };
    struct State;
    State* m_pState;
};

// The process-wide recycling allocator behind image pixels and marks; it
// lives until the process ends, so images in static storage may free into
// it at exit.
RecyclingAllocator& SharedRecyclingAllocator();

// A block of bytes and its size.
class Buffer {
public:
    Buffer() = default;
    virtual ~Buffer() { m_pData = nullptr, m_Size = 0; }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    virtual bool Allocate(size_t size, Allocator* pAllocator) = 0;
    virtual void Free() = 0;

    void* Data() const { return m_pData; }
    size_t Size() const { return m_Size; }

protected:
    void* m_pData = nullptr;
    size_t m_Size = 0;
};

// Allocates through an allocator (its own malloc allocator unless told
// otherwise) and reallocates only when the size changes. The content of a
// new block is not initialised.
class DynamicBuffer : public Buffer {
public:
    DynamicBuffer() : m_pAllocator(&m_OwnAllocator) {}
    ~DynamicBuffer() override { Free(); }

    // A given allocator that differs from the one in use frees the block
    // and is used from then on. The same size keeps the block (true). Size
    // 0 frees the block (true). Otherwise a new block: false when the
    // allocator has none, the buffer is then empty.
    bool Allocate(size_t size, Allocator* pAllocator = nullptr) override;
    // The same, and the block's bytes are zero.
    bool AllocateZeroed(size_t size, Allocator* pAllocator = nullptr);
    // The block becomes size bytes long and keeps the bytes it had, as far
    // as they fit; false, and the block unchanged, when there is no memory.
    bool Resize(size_t size);
    void Free() override;

    Allocator* CurrentAllocator() const { return m_pAllocator; }
    Allocator* DefaultAllocator() { return &m_OwnAllocator; }

private:
    bool Allocate(size_t size, Allocator* pAllocator, bool zero);

    MallocAllocator m_OwnAllocator;
    Allocator* m_pAllocator;
};

// A typed, indexable view of a buffer: the pixel storage of every image.
template <class T>
class IndexableBuffer {
public:
    IndexableBuffer() = default;
    virtual ~IndexableBuffer() { Free(); }
    IndexableBuffer(const IndexableBuffer& other) : m_pAllocator(other.m_pAllocator) { Copy(other.m_pData, other.m_uCount); }
    IndexableBuffer& operator=(const IndexableBuffer& other) {
        if (this != &other) {
            if (other.m_uCount == 0)
                Free();
            else
                Copy(other.m_pData, other.m_uCount);
        }
        return *this;
    }

    // n elements of owned storage, zero bytes first when bZero, then
    // constructed when T is not trivial. False (and empty) when n elements
    // cannot be had.
    virtual bool Allocate(unsigned n, bool bZero);
    // Owned storage goes back to the allocator; lent storage is forgotten.
    virtual void Free();
    // Allocate(n, true), then n elements copied from source.
    bool Copy(const T* source, unsigned n);
    // Views storage lent by someone else; nothing is copied or freed.
    void Lend(T* data, unsigned n);
    // Null selects the malloc allocator; takes effect with the next Allocate.
    void SetAllocator(Allocator* pAllocator) { m_pAllocator = pAllocator; }

    T* Data() const { return m_pData; }
    unsigned Size() const { return m_uCount; }
    size_t RawSize() const { return static_cast<size_t>(m_uCount) * sizeof(T); }
    bool Owns() const { return m_bOwns; }
    T& operator[](size_t i) { return m_pData[i]; }
    const T& operator[](size_t i) const { return m_pData[i]; }

private:
    static constexpr bool kTrivial = std::is_trivially_default_constructible<T>::value &&
                                     std::is_trivially_destructible<T>::value;
    void DestroyOwnedElements() {
        if (!kTrivial && m_bOwns && m_pData != nullptr)
            for (unsigned i = 0; i < m_uCount; ++i) m_pData[i].~T();
    }

    bool m_bOwns = false;
    Allocator* m_pAllocator = nullptr;
    DynamicBuffer m_Buffer;
    T* m_pData = nullptr;
    unsigned m_uCount = 0;
};

template <class T>
bool IndexableBuffer<T>::Allocate(unsigned n, bool bZero) {
    DestroyOwnedElements();
    m_pData = nullptr;
    m_uCount = 0;
    m_bOwns = true;
    if (static_cast<size_t>(n) > SIZE_MAX / sizeof(T)) {
        m_Buffer.Free();
        return false;
    }
    const size_t bytes = static_cast<size_t>(n) * sizeof(T);
    Allocator* pAllocator = m_pAllocator ? m_pAllocator : m_Buffer.DefaultAllocator();
    if (!(bZero ? m_Buffer.AllocateZeroed(bytes, pAllocator) : m_Buffer.Allocate(bytes, pAllocator))) return false;
    if (n == 0) return true;
    T* data = static_cast<T*>(m_Buffer.Data());
    if (!kTrivial) {
        unsigned built = 0;
        try {
            for (; built < n; ++built) new (data + built) T();
        } catch (...) {
            while (built > 0) data[--built].~T();
            m_Buffer.Free();
            throw;
        }
    }
    m_pData = data;
    m_uCount = n;
    return true;
}

template <class T>
void IndexableBuffer<T>::Free() {
    if (m_bOwns) {
        DestroyOwnedElements();
        m_Buffer.Free();
    }
    m_pData = nullptr;
    m_uCount = 0;
}

template <class T>
bool IndexableBuffer<T>::Copy(const T* source, unsigned n) {
    if (n > 0 && source == nullptr) return false;
    if (source != nullptr && source >= m_pData && source < m_pData + m_uCount) {
        // Copying from our own storage: go through a second buffer.
        IndexableBuffer<T> temporary;
        temporary.SetAllocator(m_pAllocator);
        if (!temporary.Copy(source, n)) return false;
        return Copy(temporary.m_pData, n);
    }
    if (!Allocate(n, true)) return false;
    if (kTrivial && std::is_trivially_copyable<T>::value) {
        if (n > 0) memcpy(static_cast<void*>(m_pData), source, RawSize());
    } else {
        for (unsigned i = 0; i < n; ++i) m_pData[i] = source[i];
    }
    return true;
}

template <class T>
void IndexableBuffer<T>::Lend(T* data, unsigned n) {
    Free();
    m_bOwns = false;
    m_pData = data;
    m_uCount = data ? n : 0;
}

}  // namespace MemoryLibrary
