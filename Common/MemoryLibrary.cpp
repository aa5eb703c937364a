#include "MemoryLibrary.h"

#include <cstdlib>

namespace MemoryLibrary {

void* MallocAllocator::Allocate(size_t size) { return malloc(size); }

void MallocAllocator::Free(void* block) { free(block); }

void* MallocAllocator::AllocateZeroed(size_t size) { return calloc(1, size); }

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

void DynamicBuffer::Free() {
    if (m_pData != nullptr) m_pAllocator->Free(m_pData);
    m_pData = nullptr;
    m_Size = 0;
}

}  // namespace MemoryLibrary
