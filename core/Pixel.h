// Zel::Pixel: the cursor every image embeds, typed access to the channels of
// one pixel whatever the storage type, values crossing as doubles; and
// Zel::ContainerOfPixel, the typed storage it reads.
//
// Promises: byte, int and float storage is read and written inline (the
// type Setup saw picks the element type); user-defined storage goes through
// the accessors chosen by Setup. A channel outside the pixel, an element
// outside the buffer, a cursor without accessors or a wrong value count
// traces and throws the int -1 (nothing is read or written then). Copying
// between pixels that store alike moves the elements, not doubles.
// Conversions of NaN and out-of-range values are defined (see the helpers
// below). Owns nothing: it points into its image's pixel container.
// Threads: used by the thread that holds the image.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "Adt.h"
#include "MemoryLibrary.h"

namespace Zel {

class Image;

// How the pixels of an image are stored.
enum TypeOfPixel : std::int32_t {
    eNULL = -1,
    eByte = 0,
    eInteger = 1,
    eReal = 2,
    eBool = 3,
    eUserDefined = 4,
};

// The eight neighbours, above-left first then clockwise (y grows down). The
// k-th value is 2k: the lookup reads entries n and n + 1 of NeighborDir.
enum TypeOfNeighbor : std::int32_t {
    eUpperLeft = 0,
    eUpper = 2,
    eUpperRight = 4,
    eRight = 6,
    eLowerRight = 8,
    eLower = 10,
    eLowerLeft = 12,
    eLeft = 14,
};
extern const std::int16_t NeighborDir[16];

// Storage outside the image's own buffers, for image kinds of plug-ins. The
// image kind owns its adapter; it is never deleted through this interface.
class PixelAccessAdapter {
public:
    virtual void SetValue(unsigned int x, unsigned int y, unsigned int channel, double value) = 0;
    virtual double Value(unsigned int x, unsigned int y, unsigned int channel) = 0;

protected:
    ~PixelAccessAdapter() = default;
};

// Value conversions shared by the cursor and the typed loops. NaN gives 0;
// anything else is truncated toward zero and saturated into 64 bits first.
inline std::int64_t SaturateToInt64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}
// Bytes keep the low 8 bits of the truncated value (300 -> 44, -1.5 -> 255).
inline unsigned char DoubleToByte(double v) {
    // Inside the int64 range (NaN is not) one conversion does.
    if (v > -9223372036854775808.0 && v < 9223372036854775807.0)
        return static_cast<unsigned char>(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)) & 0xFFu);
    return static_cast<unsigned char>(static_cast<std::uint64_t>(SaturateToInt64(v)) & 0xFFu);
}
// Ints saturate into their own range.
inline int DoubleToInt(double v) {
    std::int64_t t = SaturateToInt64(v);
    if (t > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (t < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}
inline unsigned char DoubleToBool(double v) { return v > 0.0 ? 1 : 0; }

// The pixel storage of an image: one buffer per element type, the one of the
// current type in use (eByte and eBool share the byte buffer).
class ContainerOfPixel {
public:
    ContainerOfPixel();
    ~ContainerOfPixel();
    ContainerOfPixel(const ContainerOfPixel&) = delete;
    ContainerOfPixel& operator=(const ContainerOfPixel&) = delete;

    // zero = false leaves the elements unset, for callers that overwrite
    // every one.
    bool Allocate(TypeOfPixel p, unsigned int iSize, unsigned int nChannel, bool zero = true);
    unsigned int Size();      // elements of the current buffer
    unsigned int RawSize();   // bytes of the current buffer
    void* MemoryPointer();    // start of the current buffer
    bool Copy(ContainerOfPixel& other);
    void Free();

    TypeOfPixel Type() const { return m_Type; }
    // Typed buffers for the hot paths; null when that buffer is empty.
    unsigned char* Bytes() { return m_Bytes.Data(); }
    int* Ints() { return m_Ints.Data(); }
    float* Reals() { return m_Reals.Data(); }
    unsigned int ByteCount() const { return m_Bytes.Size(); }
    unsigned int IntCount() const { return m_Ints.Size(); }
    unsigned int RealCount() const { return m_Reals.Size(); }

private:
    MemoryLibrary::IndexableBuffer<unsigned char> m_Bytes;
    MemoryLibrary::IndexableBuffer<int> m_Ints;
    MemoryLibrary::IndexableBuffer<float> m_Reals;
    TypeOfPixel m_Type;
};


class Pixel {
public:
    Pixel();

    void Setup(Image* image, PixelAccessAdapter* adapter);
    // Unchecked: Image::PixelAt checks. Out-of-plane positions saturate the
    // element index, which the accessors then refuse.
    void MoveTo(unsigned int x, unsigned int y) {
        SetFirst((std::uint64_t(m_uWidth) * y + x) * m_uChannels);
        m_Position.x = x;
        m_Position.y = y;
        m_bPositionStale = false;
    }
    // The same by linear index; the position is worked out when first asked.
    void MoveToIndex(unsigned int i) {
        SetFirst(std::uint64_t(i) * m_uChannels);
        m_uIndex = i;
        m_bPositionStale = true;
    }

    Image* Owner() const { return m_pOwner; }
    unsigned int NumberOfChannel() const { return m_uChannels; }
    TypeOfPixel Type() const { return m_Type; }
    Adt::Point<unsigned int>& Position();

    // The byte, int and float storage is read and written right here; only
    // user-defined storage goes through the accessor Setup chose.
    void GetAt(unsigned int iWhichChannel, double* v) {
        if (iWhichChannel >= m_uUsable)
            RefuseChannel(iWhichChannel, "Zel::Pixel::GetAt(unsigned int iWhichChannel, double* v)");
        *v = Read(iWhichChannel);
    }
    void GetAt(unsigned int iWhichChannel, int* v) {
        if (iWhichChannel >= m_uUsable)
            RefuseChannel(iWhichChannel, "GetAt(unsigned int iWhichChannel, int* v)");
        *v = DoubleToInt(Read(iWhichChannel));
    }
    void SetAt(unsigned int iWhichChannel, double v) {
        if (iWhichChannel >= m_uUsable)
            RefuseChannel(iWhichChannel, "SetAt(unsigned int iWhichChannel, double v)");
        Write(iWhichChannel, v);
    }
    void SetAt(unsigned int iWhichChannel, int v) {
        if (iWhichChannel >= m_uUsable)
            RefuseChannel(iWhichChannel, "SetAt(unsigned int iWhichChannel, int v)");
        Write(iWhichChannel, static_cast<double>(v));
    }

    // One pointer or value per channel, channel 0 first; any other count
    // traces and throws -1 before anything is read or written.
    template <typename... Rest>
    void Get(double* first, Rest*... rest) {
        CheckCount(1 + sizeof...(Rest), "Zel::Pixel::Get(double* first, ...)");
        double* all[] = {first, rest...};
        for (unsigned int c = 0; c < m_uChannels; ++c) GetAt(c, all[c]);
    }
    template <typename... Rest>
    void Get(int* first, Rest*... rest) {
        CheckCount(1 + sizeof...(Rest), "Zel::Pixel::Get(int* first, ...)");
        int* all[] = {first, rest...};
        for (unsigned int c = 0; c < m_uChannels; ++c) GetAt(c, all[c]);
    }
    template <typename... Rest>
    void Set(double first, Rest... rest) {
        CheckCount(1 + sizeof...(Rest), "Zel::Pixel::Set(double first, ...)");
        double all[] = {first, static_cast<double>(rest)...};
        for (unsigned int c = 0; c < m_uChannels; ++c) SetAt(c, all[c]);
    }
    template <typename... Rest>
    void Set(int first, Rest... rest) {
        CheckCount(1 + sizeof...(Rest), "Zel::Pixel::Set(int first, ...)");
        double all[] = {static_cast<double>(first), static_cast<double>(rest)...};
        for (unsigned int c = 0; c < m_uChannels; ++c) SetAt(c, all[c]);
    }

    Pixel& operator=(Pixel& p);
    friend bool operator==(Pixel& a, Pixel& b);
    friend bool operator!=(Pixel& a, Pixel& b) { return !(a == b); }

    // n raw bytes into the byte elements of this pixel; n at most the channel
    // count (else traced, -1 thrown).
    void SetWithVectorOfBYTE(unsigned char* v, unsigned int n);

    Pixel& NeighborAt(TypeOfNeighbor n);

private:
    void SetFirst(std::uint64_t first) {
        m_uFirst = first > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned int>(first);
    }
    // Channel c of the current pixel, the element checked against the
    // buffer so a cursor left over from a re-allocation cannot reach outside.
    double Read(unsigned int c) {
        const std::uint64_t i = std::uint64_t(m_uFirst) + c;
        switch (m_Type) {
            case eByte:
            case eBool:
                if (i >= m_pContainer->ByteCount()) OutsideTheImage();
                return m_pContainer->Bytes()[i];
            case eInteger:
                if (i >= m_pContainer->IntCount()) OutsideTheImage();
                return m_pContainer->Ints()[i];
            case eReal:
                if (i >= m_pContainer->RealCount()) OutsideTheImage();
                return m_pContainer->Reals()[i];
            default:
                return (this->*m_pGetter)(c);
        }
    }
    void Write(unsigned int c, double v) {
        const std::uint64_t i = std::uint64_t(m_uFirst) + c;
        switch (m_Type) {
            case eByte:
                if (i >= m_pContainer->ByteCount()) OutsideTheImage();
                m_pContainer->Bytes()[i] = DoubleToByte(v);
                return;
            case eBool:
                if (i >= m_pContainer->ByteCount()) OutsideTheImage();
                m_pContainer->Bytes()[i] = DoubleToBool(v);
                return;
            case eInteger:
                if (i >= m_pContainer->IntCount()) OutsideTheImage();
                m_pContainer->Ints()[i] = DoubleToInt(v);
                return;
            case eReal:
                if (i >= m_pContainer->RealCount()) OutsideTheImage();
                m_pContainer->Reals()[i] = static_cast<float>(v);
                return;
            default:
                (this->*m_pSetter)(c, v);
                return;
        }
    }
    [[noreturn]] void OutsideTheImage() const;
    // Channels of p into this cursor when both store alike: elements move
    // without the round trip through double. False when they do not.
    bool CopyAlike(Pixel& p);
    void CheckCount(unsigned int count, const char* where) const;
    [[noreturn]] void RefuseChannel(unsigned int iWhichChannel, const char* text) const;

    double GetFromByteType(unsigned int c);
    double GetFromIntType(unsigned int c);
    double GetFromRealType(unsigned int c);
    double GetFromBoolType(unsigned int c);
    double GetFromUserDefinedType(unsigned int c);
    void SetToByteType(unsigned int c, double v);
    void SetToIntType(unsigned int c, double v);
    void SetToRealType(unsigned int c, double v);
    void SetToBoolType(unsigned int c, double v);
    void SetToUserDefinedType(unsigned int c, double v);

    ContainerOfPixel* m_pContainer;
    unsigned int m_uFirst;
    unsigned int m_uChannels;
    unsigned int m_uUsable;  // channels once Setup chose accessors, else 0: one check per access
    TypeOfPixel m_Type;
    Image* m_pOwner;
    Adt::Point<unsigned int> m_Position;
    PixelAccessAdapter* m_pAdapter;
    void (Pixel::*m_pSetter)(unsigned int, double);
    double (Pixel::*m_pGetter)(unsigned int);
    // Set by MoveToIndex: m_Position is out of date until Position().
    bool m_bPositionStale = false;
    unsigned int m_uIndex = 0;
    unsigned int m_uWidth = 0;  // the owner's width when bound
};

}  // namespace Zel
