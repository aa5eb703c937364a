// Tolvek: small string and array helpers shared by the libraries.
//
// ArrayOfObject keeps object pointers at stable indices: a freed slot stays
// in place (null) and is reused by the next Put. It owns the objects only
// in the sense that Free/FreeAll delete them when asked to. It is not
// locked; its owner locks around it.
//
// FormatString, IntegerToString and SearchAndReplace may be called from any
// thread; every call builds its own result.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Tolvek {

template <class T>
class ArrayOfObject {
public:
    explicit ArrayOfObject(bool bDeleteOnFree = false) : m_bDeleteOnFree(bDeleteOnFree) {}
    ~ArrayOfObject() {
        FreeAll();
        std::vector<T*>().swap(m_Slots);
    }
    ArrayOfObject(const ArrayOfObject&) = delete;
    ArrayOfObject& operator=(const ArrayOfObject&) = delete;

    // Index of the object: its existing slot when bUnique and already held,
    // else the lowest empty slot, else a new slot at the end.
    unsigned Put(T* pObject, bool bUnique) {
        if (bUnique) {
            for (size_t i = 0; i < m_Slots.size(); ++i)
                if (m_Slots[i] == pObject && pObject != nullptr) return static_cast<unsigned>(i);
        }
        for (size_t i = 0; i < m_Slots.size(); ++i) {
            if (m_Slots[i] == nullptr) {
                m_Slots[i] = pObject;
                return static_cast<unsigned>(i);
            }
        }
        m_Slots.push_back(pObject);
        return static_cast<unsigned>(m_Slots.size() - 1);
    }

    // Empties the slot (deleting its object when bDelete); the array keeps
    // its length. Indices past the end are ignored.
    void Free(unsigned index, bool bDelete) {
        if (index >= m_Slots.size() || m_Slots[index] == nullptr) return;
        T* pObject = m_Slots[index];
        m_Slots[index] = nullptr;
        if (bDelete) delete pObject;
    }

    void FreeAll() {
        for (size_t i = 0; i < m_Slots.size(); ++i) Free(static_cast<unsigned>(i), m_bDeleteOnFree);
    }

    // Slot count, empty slots included.
    unsigned Size() const { return static_cast<unsigned>(m_Slots.size()); }
    // The object at index, null for an empty slot or an index past the end.
    T* At(unsigned index) const { return index < m_Slots.size() ? m_Slots[index] : nullptr; }
    T* operator[](unsigned index) const { return At(index); }
    // Slot of the object, or -1.
    int IndexOf(const T* pObject) const {
        for (size_t i = 0; i < m_Slots.size(); ++i)
            if (m_Slots[i] == pObject && pObject != nullptr) return static_cast<int>(i);
        return -1;
    }

    bool DeleteOnFree() const { return m_bDeleteOnFree; }
    void SetDeleteOnFree(bool bDelete) { m_bDeleteOnFree = bDelete; }

private:
    std::vector<T*> m_Slots;
    bool m_bDeleteOnFree;
};

// printf-style formatting; the result holds at most 4999 characters.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Decimal text of the value.
std::string IntegerToString(int value);

// Replaces every occurrence of search in text by replacement, left to
// right; the next search starts behind the inserted text. An empty search
// text changes nothing.
template <class S>
void SearchAndReplace(S& text, const S& search, const S& replacement);

extern template void SearchAndReplace<std::string>(std::string&, const std::string&, const std::string&);

}  // namespace Tolvek
