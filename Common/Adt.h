// Adt: small value types and containers every other library builds on.
//
// Every Adt class is a DataStructure: it can lock itself with a mutex that
// it creates on first Lock() (thread-safely) and owns. Nothing locks
// itself implicitly: a caller that shares an Adt object between threads
// brackets its use with Lock() and Unlock(). Copying an Adt object never
// copies or shares its mutex; the copy starts without one.
//
// FactoryOfClass owns its prototypes and keeps one per exact class.
// DynamicArray owns its element storage. StaticArray holds its elements.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "MemoryLibrary.h"
#include "StorageLibrary.h"
#include "ThreadLibrary.h"

namespace Adt {

class DataStructure : public ThreadLibrary::LockableObject {
public:
    DataStructure() = default;
    DataStructure(const DataStructure&) : ThreadLibrary::LockableObject() {}
    DataStructure& operator=(const DataStructure&) { return *this; }
    ~DataStructure() override;

    void Lock() override;    // creates the mutex on first use
    void Unlock() override;  // nothing when there is no mutex yet

private:
    std::atomic<ThreadLibrary::Mutex*> m_pLock{nullptr};
};

template <class A, class B>
class Pair : public DataStructure {
public:
    Pair() : first(), second() {}
    Pair(const A& a, const B& b) : first(a), second(b) {}
    A first;
    B second;
};

template <class T>
class Size : public Pair<T, T> {
public:
    Size() = default;
    Size(T width, T height) : Pair<T, T>(width, height) {}
    T& Width() { return this->first; }
    T& Height() { return this->second; }
    const T& Width() const { return this->first; }
    const T& Height() const { return this->second; }
};

template <class T>
class Point : public DataStructure {
public:
    Point() : x(), y() {}
    Point(T px, T py) : x(px), y(py) {}
    bool operator==(const Point& other) const { return x == other.x && y == other.y; }
    bool operator!=(const Point& other) const { return !(*this == other); }
    T x;
    T y;
};

// A rectangle given by its corners; top-left is never right of or below
// bottom-right after construction or ReadSelf. Width and height have no +1.
// Archives itself as a "Rectangle" section (version 1).
template <class T>
class Rectangle : public DataStructure, public StorageLibrary::ArchivableObject {
public:
    Rectangle();
    Rectangle(T x1, T y1, T x2, T y2);
    Rectangle(const Rectangle& other);
    Rectangle& operator=(const Rectangle& other);
    ~Rectangle() override = default;

    // A "Rectangle" section: "Version", then the two corners.
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    // Reads the section (a missing one raises Debug::ErrorReport); missing
    // coordinates read as 0; the corners are then ordered.
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;

    // Sets both corners and orders them as the four-value constructor does.
    void Set(T x1, T y1, T x2, T y2);
    Point<T>& TopLeft() { return m_TopLeft; }
    Point<T>& BottomRight() { return m_BottomRight; }
    const Point<T>& TopLeft() const { return m_TopLeft; }
    const Point<T>& BottomRight() const { return m_BottomRight; }
    T Width() const { return m_BottomRight.x - m_TopLeft.x; }
    T Height() const { return m_BottomRight.y - m_TopLeft.y; }
    // ((left + right) / 2, (top + bottom) / 2) in integer division.
    const Point<T>& Center();

private:
    void Order();

    Point<T> m_TopLeft;
    Point<T> m_BottomRight;
    Point<T> m_Reserved1;  // carried with the rectangle, without a meaning
    Point<T> m_Reserved2;
    Point<T> m_Center;
    T m_tReserved1;
    T m_tReserved2;
};

template <class T>
class IndexableObject : public DataStructure {
public:
    virtual void Setup(unsigned n) { m_uSize = n; }
    virtual unsigned Size() const { return m_uSize; }
    virtual size_t RawSize() const { return static_cast<size_t>(Size()) * sizeof(T); }
    virtual T& At(int i) = 0;

private:
    unsigned m_uSize = 0;
};

// Heap array of T (malloc allocator). At() has no range check.
template <class T>
class DynamicArray : public IndexableObject<T> {
public:
    DynamicArray() = default;
    DynamicArray(const DynamicArray& other);
    DynamicArray& operator=(const DynamicArray& other);

    T& At(int i) override { return (*m_pBuffer)[static_cast<size_t>(i)]; }
    // n zeroed elements; the block is kept (and zeroed again) when the
    // count is unchanged. False for n = 0 and when the storage cannot be
    // had; the array is then unchanged.
    bool Allocate(unsigned n);
    T* Data() const { return m_pBuffer ? m_pBuffer->Data() : nullptr; }

private:
    std::unique_ptr<MemoryLibrary::IndexableBuffer<T>> m_pBuffer;
};

// N elements inside the object, value-initialised. At() has no range check.
template <class T, unsigned N>
class StaticArray : public IndexableObject<T> {
public:
    StaticArray() : m_Data() { IndexableObject<T>::Setup(N); }
    T& At(int i) override { return m_Data[i]; }
    T* Data() { return m_Data; }

private:
    T m_Data[N];
};

// The prototypes of a family of classes, one per exact (dynamic) class.
// A derived factory names each prototype's kind and makes fresh objects.
template <class P>
class FactoryOfClass : public DataStructure {
    static_assert(std::is_pointer<P>::value, "FactoryOfClass is instantiated over a pointer type");

public:
    using Object = typename std::remove_pointer<P>::type;

    FactoryOfClass() = default;
    FactoryOfClass(const FactoryOfClass&) = delete;
    FactoryOfClass& operator=(const FactoryOfClass&) = delete;
    ~FactoryOfClass() override { RemoveAll(); }

    // Appends the prototype and takes it over. A further object of a
    // registered class is deleted; the registered pointer itself and null
    // are ignored. True when the prototype was appended.
    bool Add(P prototype) {
        if (prototype == nullptr) return false;
        for (P p : m_Prototypes)
            if (p == prototype) return false;
        for (P p : m_Prototypes) {
            if (typeid(*p) == typeid(*prototype)) {
                delete prototype;
                return false;
            }
        }
        m_Prototypes.push_back(prototype);
        return true;
    }

    // A fresh object from the first prototype whose kind name is name
    // (exact, case-sensitive); null when none matches.
    P Create(const char* name) {
        if (name == nullptr) return nullptr;
        for (P p : m_Prototypes)
            if (KindName(*p) == name) return NewFrom(*p);
        return nullptr;
    }

    // Deletes the prototype of the same exact class as kind (a plug-in's kind
    // leaves with its library). True when one was removed.
    bool Remove(const Object& kind) {
        for (auto it = m_Prototypes.begin(); it != m_Prototypes.end(); ++it) {
            if (typeid(**it) == typeid(kind)) {
                P p = *it;
                m_Prototypes.erase(it);
                delete p;
                return true;
            }
        }
        return false;
    }

    void RemoveAll() {
        std::vector<P> prototypes;
        prototypes.swap(m_Prototypes);
        for (P p : prototypes) delete p;
    }

    unsigned Count() const { return static_cast<unsigned>(m_Prototypes.size()); }
    P At(unsigned i) const { return i < m_Prototypes.size() ? m_Prototypes[i] : nullptr; }

protected:
    virtual std::string KindName(Object& prototype) = 0;
    virtual P NewFrom(Object& prototype) = 0;

private:
    std::vector<P> m_Prototypes;
};

// ---------------------------------------------------------------------------

template <class T>
Rectangle<T>::Rectangle() : m_tReserved1(), m_tReserved2() {
    SetVersion(1);
}

template <class T>
Rectangle<T>::Rectangle(T x1, T y1, T x2, T y2) : m_tReserved1(), m_tReserved2() {
    SetVersion(1);
    Set(x1, y1, x2, y2);
}

template <class T>
Rectangle<T>::Rectangle(const Rectangle& other)
    : DataStructure(other),
      StorageLibrary::ArchivableObject(other),
      m_TopLeft(other.m_TopLeft),
      m_BottomRight(other.m_BottomRight),
      m_Reserved1(other.m_Reserved1),
      m_Reserved2(other.m_Reserved2),
      m_Center(other.m_Center),
      m_tReserved1(other.m_tReserved1),
      m_tReserved2(other.m_tReserved2) {}

template <class T>
Rectangle<T>& Rectangle<T>::operator=(const Rectangle& other) {
    if (this != &other) {
        SetVersion(other.Version());
        m_TopLeft = other.m_TopLeft;
        m_BottomRight = other.m_BottomRight;
        m_Reserved1 = other.m_Reserved1;
        m_Reserved2 = other.m_Reserved2;
        m_Center = other.m_Center;
        m_tReserved1 = other.m_tReserved1;
        m_tReserved2 = other.m_tReserved2;
    }
    return *this;
}

template <class T>
void Rectangle<T>::Set(T x1, T y1, T x2, T y2) {
    m_TopLeft.x = x1;
    m_TopLeft.y = y1;
    m_BottomRight.x = x2;
    m_BottomRight.y = y2;
    Order();
}

template <class T>
void Rectangle<T>::Order() {
    if (m_TopLeft.x > m_BottomRight.x) std::swap(m_TopLeft.x, m_BottomRight.x);
    if (m_TopLeft.y > m_BottomRight.y) std::swap(m_TopLeft.y, m_BottomRight.y);
}

template <class T>
const Point<T>& Rectangle<T>::Center() {
    m_Center.x = (m_TopLeft.x + m_BottomRight.x) / 2;
    m_Center.y = (m_TopLeft.y + m_BottomRight.y) / 2;
    return m_Center;
}

template <class T>
DynamicArray<T>::DynamicArray(const DynamicArray& other) : IndexableObject<T>(other) {
    if (other.m_pBuffer) m_pBuffer.reset(new MemoryLibrary::IndexableBuffer<T>(*other.m_pBuffer));
    if (!m_pBuffer || m_pBuffer->Size() != other.Size()) IndexableObject<T>::Setup(m_pBuffer ? m_pBuffer->Size() : 0);
}

template <class T>
DynamicArray<T>& DynamicArray<T>::operator=(const DynamicArray& other) {
    if (this != &other) {
        DynamicArray copy(other);
        m_pBuffer = std::move(copy.m_pBuffer);
        IndexableObject<T>::Setup(copy.Size());
    }
    return *this;
}

template <class T>
bool DynamicArray<T>::Allocate(unsigned n) {
    if (n == 0) return false;
    if (m_pBuffer && m_pBuffer->Size() == n) {
        if (!m_pBuffer->Allocate(n, true)) return false;  // same block, zeroed again
    } else {
        std::unique_ptr<MemoryLibrary::IndexableBuffer<T>> fresh(new MemoryLibrary::IndexableBuffer<T>());
        if (!fresh->Allocate(n, true)) return false;
        m_pBuffer = std::move(fresh);
    }
    IndexableObject<T>::Setup(n);
    return true;
}

extern template class Rectangle<int>;
extern template class Rectangle<unsigned>;

}  // namespace Adt
