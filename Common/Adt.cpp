/*
 * Gives every DataStructure a mutex that is created on the first Lock() and deleted with the
 * object. Rectangle corners are archived as four named values inside a "Rectangle" section and
 * read back in the same order. Set then orders the corners that were read. The two Rectangle
 * instantiations are compiled here.
 */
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
        // Only the winning compare_exchange stores its mutex. On failure, pLock is reloaded with
        // the winner's pointer, so both racing callers lock the same mutex.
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

template <class T>
bool Rectangle<T>::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    StorageLibrary::AutoArchiveSection section(&ar, "Rectangle");
    StorageLibrary::ArchivableObject::WriteSelf(ar);
    ar.Write("TopLeft-x", m_TopLeft.x);
    ar.Write("TopLeft-y", m_TopLeft.y);
    ar.Write("BottomRight-x", m_BottomRight.x);
    ar.Write("BottomRight-y", m_BottomRight.y);
    return true;
}

template <class T>
bool Rectangle<T>::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    // The section is opened before anything else. When it is missing and throws, the corners stay
    // as they were.
    StorageLibrary::AutoArchiveSection section(&ar, "Rectangle");
    const bool ok = StorageLibrary::ArchivableObject::ReadSelf(ar);
    T left = 0, top = 0, right = 0, bottom = 0;  // a missing value reads as 0
    ar.Read("TopLeft-x", left);
    ar.Read("TopLeft-y", top);
    ar.Read("BottomRight-x", right);
    ar.Read("BottomRight-y", bottom);
    // Set orders the corners that were read, so 30,5 and 10,50 become a top-left of 10,5 and a
    // bottom-right of 30,50.
    Set(left, top, right, bottom);
    return ok;
}

// Together with the header's extern declarations, these are the only Rectangle instantiations
// other files link against.
template class Rectangle<int>;
template class Rectangle<unsigned>;

}  // namespace Adt
