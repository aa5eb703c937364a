// Zel::Pixel: the cursor every image embeds, typed access to the channels of
// one pixel whatever the storage type, values crossing as doubles.
//
// Promises: reads and writes go through the accessors chosen by Setup; a
// channel outside the pixel, a cursor without accessors or a wrong value
// count traces and throws the int -1 (nothing is read or written then).
// Conversions of NaN and out-of-range values are defined (see the helpers
// below). Owns nothing: it points into its image's pixel container.
// Threads: used by the thread that holds the image.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "Adt.h"

namespace Zel {

class Image;
class ContainerOfPixel;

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

    void GetAt(unsigned int iWhichChannel, double* v) {
        if (iWhichChannel >= m_uChannels || !m_pGetter)
            RefuseChannel(iWhichChannel, "Zel::Pixel::GetAt(unsigned int iWhichChannel, double* v)");
        *v = (this->*m_pGetter)(iWhichChannel);
    }
    void GetAt(unsigned int iWhichChannel, int* v) {
        if (iWhichChannel >= m_uChannels || !m_pGetter)
            RefuseChannel(iWhichChannel, "GetAt(unsigned int iWhichChannel, int* v)");
        *v = DoubleToInt((this->*m_pGetter)(iWhichChannel));
    }
    void SetAt(unsigned int iWhichChannel, double v) {
        if (iWhichChannel >= m_uChannels || !m_pSetter)
            RefuseChannel(iWhichChannel, "SetAt(unsigned int iWhichChannel, double v)");
        (this->*m_pSetter)(iWhichChannel, v);
    }
    void SetAt(unsigned int iWhichChannel, int v) {
        if (iWhichChannel >= m_uChannels || !m_pSetter)
            RefuseChannel(iWhichChannel, "SetAt(unsigned int iWhichChannel, int v)");
        (this->*m_pSetter)(iWhichChannel, static_cast<double>(v));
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
        m_uEnd = m_uFirst + m_uChannels < m_uFirst ? 0xFFFFFFFFu : m_uFirst + m_uChannels;
    }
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
    unsigned int m_uEnd;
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
