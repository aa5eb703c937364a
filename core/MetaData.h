// Zel::MetaData: the typed attachments of an image (strings, histograms,
// rectangles, bounding boxes, coordinates, polylines), their container and
// the global metadata factory.
//
// Promises: a container holds at most one entry of each dynamic kind and
// owns its entries; it copies itself by writing to an in-memory archive and
// reading it back. Counts read from archives are capped and reading stops at
// the first missing element; out-of-range element access throws
// std::out_of_range.
// Owns: the container owns every entry; the factory owns its prototypes.
// Threads: a container belongs to its image (one thread at a time); the
// factory is filled once and only read afterwards.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "Adt.h"
#include "Graphics2D.h"
#include "StorageLibrary.h"

namespace Zel {

class Image;

// The largest element count an archive may ask a metadata kind to hold.
constexpr unsigned int kMaxMetaDataCount = 1u << 20;

class MetaData {
public:
    explicit MetaData(Image* owner = nullptr);
    virtual ~MetaData();
    virtual MetaData* New() = 0;
    virtual bool WriteSelf(StorageLibrary::ArchiveWriter& ar) = 0;
    virtual bool ReadSelf(StorageLibrary::ArchiveReader& ar) = 0;

    const std::string& TypeName() const { return m_strTypeName; }
    Image* Owner() const { return m_pOwner; }

protected:
    Image* m_pOwner;
    std::string m_strTypeName;
};

class StringData : public MetaData {
public:
    StringData();
    explicit StringData(const std::string& text);
    MetaData* New() override;
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;
    std::string& String() { return m_strData; }

private:
    std::string m_strData;
};

class HistogramData : public MetaData {
public:
    using Bins = Adt::StaticArray<int, 256>;
    HistogramData();
    ~HistogramData() override;
    HistogramData(const HistogramData&) = delete;
    HistogramData& operator=(const HistogramData&) = delete;
    MetaData* New() override;
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;

    bool Allocate(unsigned int n);
    void Free();
    bool Copy(HistogramData& other);
    unsigned int NumberOfChannels() const { return static_cast<unsigned int>(m_Channels.size()); }
    Bins& Data(unsigned int iWhichChannel);
    Graphics2D::Color& Color(unsigned int iWhichChannel);
    int* Counts(unsigned int iWhichChannel);  // the 256 counts as a plain array
    void SetValue(int bin, unsigned int iWhichChannel);  // adds one
    int GetValue(int bin, unsigned int iWhichChannel);

private:
    void CheckChannel(unsigned int iWhichChannel, const char* text) const;
    void CheckBin(int bin) const;
    struct Channel {
        Bins bins;
        Graphics2D::Color color;
    };
    std::vector<Channel*> m_Channels;
};

class RectangleArrayData : public MetaData {
public:
    RectangleArrayData();
    MetaData* New() override;
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;
    bool SetSize(unsigned int n);  // n = 0 changes nothing
    unsigned int Count() const { return static_cast<unsigned int>(m_Rectangles.size()); }
    Adt::Rectangle<int>& At(unsigned int i);

private:
    std::vector<Adt::Rectangle<int>> m_Rectangles;
};

// Reports "Zel::ObjectTemplateArrayMetaData::At(i) i -> %d is out of range".
void ReportOutOfRange(unsigned int i);

template <typename T>
class ObjectTemplateArrayMetaData : public MetaData {
public:
    ObjectTemplateArrayMetaData() { m_strTypeName = "Zel.ObjectTemplateArrayMetaData"; }
    void SetSize(unsigned int n) { m_Objects.resize(n); }
    unsigned int Count() const { return static_cast<unsigned int>(m_Objects.size()); }
    T& At(unsigned int i);
    std::vector<T>& Objects() { return m_Objects; }

protected:
    std::vector<T> m_Objects;
};

class BoundingBoxArrayData : public ObjectTemplateArrayMetaData<Adt::Rectangle<int>> {
public:
    BoundingBoxArrayData();
    MetaData* New() override;
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;
};

class CoordinateArrayData : public ObjectTemplateArrayMetaData<Adt::Point<int>> {
public:
    CoordinateArrayData();
    MetaData* New() override;
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;
};

class LineArrayData : public ObjectTemplateArrayMetaData<std::vector<Adt::Point<int>>> {
public:
    LineArrayData();
    MetaData* New() override;
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar) override;
    bool ReadSelf(StorageLibrary::ArchiveReader& ar) override;
    // Leaves box unchanged for a missing or empty line.
    void ComputeBoundingBox(unsigned int iWhichLine, Adt::Rectangle<int>& box);
};

class ContainerOfMetaData {
public:
    ContainerOfMetaData();
    ~ContainerOfMetaData();
    ContainerOfMetaData(const ContainerOfMetaData&) = delete;
    ContainerOfMetaData& operator=(const ContainerOfMetaData&) = delete;

    void Put(MetaData* m);
    MetaData* Get(const std::type_info& type);
    template <typename T>
    T* Get() {
        return static_cast<T*>(Get(typeid(T)));
    }
    void Remove(const std::type_info& type);
    void RemoveAll();
    const std::string& Storage(bool refresh);
    void SyncWithStorage();
    void Copy(ContainerOfMetaData& other);
    unsigned int Count() const;  // entries present
    bool WriteSelf(StorageLibrary::ArchiveWriter& ar);
    bool ReadSelf(StorageLibrary::ArchiveReader& ar);

private:
    std::string m_strStorage;
    std::vector<MetaData*> m_Entries;
    bool m_bModified;
};

class FactoryOfMetaData : public Adt::FactoryOfClass<MetaData*> {
public:
    FactoryOfMetaData();
    ~FactoryOfMetaData() override;

protected:
    std::string KindName(MetaData& prototype) override;
    MetaData* NewFrom(MetaData& prototype) override;
};

FactoryOfMetaData& GlobalFactoryOfMetaData();

template <typename T>
T& ObjectTemplateArrayMetaData<T>::At(unsigned int i) {
    if (i >= m_Objects.size()) {
        ReportOutOfRange(i);
    }
    return m_Objects.at(i);
}


}  // namespace Zel
