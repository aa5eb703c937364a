#include "Adt.h"

namespace Adt {

DataStructure::~DataStructure() {
    ThreadLibrary::Mutex* pLock = m_pLock.exchange(nullptr);
    if (pLock != nullptr) {
        if (pLock->IsLocked()) pLock->Unlock();
        delete pLock;
    }
}

void DataStructure::Lock() {
    ThreadLibrary::Mutex* pLock = m_pLock.load(std::memory_order_acquire);
    if (pLock == nullptr) {
        // Two first callers may race: one mutex wins, the other is dropped.
        ThreadLibrary::Mutex* pFresh = new ThreadLibrary::Mutex();
        if (m_pLock.compare_exchange_strong(pLock, pFresh, std::memory_order_acq_rel))
            pLock = pFresh;
        else
            delete pFresh;
    }
    pLock->Lock();
}

void DataStructure::Unlock() {
    ThreadLibrary::Mutex* pLock = m_pLock.load(std::memory_order_acquire);
    if (pLock != nullptr) pLock->Unlock();
}

template class Rectangle<int>;
template class Rectangle<unsigned>;

}  // namespace Adt
