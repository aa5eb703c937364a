/*
 * Binds the per-image pixel cursor to its image's storage and holds the cursor's out-of-line
 * parts. Setup reads the channel count, width and pixel type from the image, picks a getter and
 * setter pair for that type, and sets the usable channel count that the inline GetAt and SetAt
 * test. After MoveToIndex, Position works out x and y only when asked. Assignment and comparison
 * pass channels as doubles, but CopyAlike moves raw elements when both cursors store alike. Every
 * refusal traces through Debug and then throws the int -1.
 */
#include "Pixel.h"

#include "Debug.h"
#include "Image.h"

namespace Zel {

// Pairs of (dx, dy) with y growing down, read at entries n and n + 1 for each TypeOfNeighbor value
// n: eUpperLeft (0) gives (-1, -1), eRight (6) gives (1, 0) and eLeft (14) gives (-1, 0).
const std::int16_t NeighborDir[16] = {-1, -1, 0, -1, 1, -1, 1, 0, 1, 1, 0, 1, -1, 1, -1, 0};

namespace {
// The message is traced before the throw, so a caller that catches -1 still leaves the reason in
// the trace.
[[noreturn]] void Fail(const char* text) {
    Debug::Trace("%s", text);
    throw -1;
}

// Element c of the pixel whose first element is `first`, checked against the
// buffer's element count.
template <class T>
T& ElementAt(T* data, std::uint64_t count, unsigned int first, unsigned int c, const char* outside) {
    // The sum is done in 64 bits. A first index saturated to 0xFFFFFFFF by SetFirst, plus a
    // channel, therefore cannot wrap round to a small index inside the buffer.
    const std::uint64_t i = std::uint64_t(first) + c;
    if (i >= count) Fail(outside);
    return data[i];
}
}  // namespace

// Unbound: m_uUsable is zero, so every channel access is refused until Setup runs.
Pixel::Pixel()
    : m_pContainer(nullptr),
      m_uFirst(0),
      m_uChannels(0),
      m_uUsable(0),
      m_Type(eNULL),
      m_pOwner(nullptr),
      m_Position(0, 0),
      m_pAdapter(nullptr),
      m_pSetter(nullptr),
      m_pGetter(nullptr) {}

// Everything is reset first, so a rebind or a null image keeps no accessor, index or position from
// the previous binding.
void Pixel::Setup(Image* image, PixelAccessAdapter* adapter) {
    m_pOwner = image;
    m_pAdapter = adapter;
    m_pSetter = nullptr;
    m_pGetter = nullptr;
    m_uFirst = 0;
    m_uUsable = 0;
    m_Position = Adt::Point<unsigned int>(0, 0);
    m_bPositionStale = false;
    // A null image leaves the cursor as unbound as the constructor does, so every access throws.
    if (!image) {
        m_pContainer = nullptr;
        m_uChannels = 0;
        m_uWidth = 0;
        m_Type = eNULL;
        return;
    }
    // These values are cached when the cursor is bound. Element accesses still check against the
    // container's current counts, so a first index that has gone stale is refused rather than
    // read.
    m_pContainer = &image->PixelContainer();
    m_uChannels = image->ChannelPerPixel();
    m_uWidth = image->Width();
    m_Type = image->PixelType();
    switch (m_Type) {
        case eByte:
            m_pGetter = &Pixel::GetFromByteType;
            m_pSetter = &Pixel::SetToByteType;
            break;
        case eInteger:
            m_pGetter = &Pixel::GetFromIntType;
            m_pSetter = &Pixel::SetToIntType;
            break;
        case eReal:
            m_pGetter = &Pixel::GetFromRealType;
            m_pSetter = &Pixel::SetToRealType;
            break;
        case eBool:
            m_pGetter = &Pixel::GetFromBoolType;
            m_pSetter = &Pixel::SetToBoolType;
            break;
        case eUserDefined:
            // Only this type calls through the adapter, so only here does a missing adapter leave
            // the accessors null.
            if (!adapter) {
                // Without an adapter the cursor stays without accessors and
                // every read or write throws -1.
                Debug::Assert(true, "Pixel::SetUp PixelAdapter is NULL");
                break;
            }
            m_pGetter = &Pixel::GetFromUserDefinedType;
            m_pSetter = &Pixel::SetToUserDefinedType;
            break;
        default:
            // eNULL and any unlisted value end up here with both accessors still null.
            Debug::Trace("void Pixel::Setup PixelType == eNULL, incorrect pixel type");
            break;
    }
    // m_uUsable is the only gate the inline accessors test. It stays zero when either accessor is
    // missing, so an eNULL cursor, or one without an adapter, refuses even channel 0.
    if (m_pGetter && m_pSetter) m_uUsable = m_uChannels;
}

Adt::Point<unsigned int>& Pixel::Position() {
    // Only MoveToIndex marks the position stale, so the division is paid on the first ask rather
    // than on every move. For example, width 3 and index 5 give (5 % 3, 5 / 3) = (2, 1). A zero
    // width yields (0, 0) instead of dividing by zero.
    if (m_bPositionStale) {
        m_Position = m_uWidth ? Adt::Point<unsigned int>(m_uIndex % m_uWidth, m_uIndex / m_uWidth)
                              : Adt::Point<unsigned int>(0, 0);
        m_bPositionStale = false;
    }
    return m_Position;
}

// The traced failure of a channel access: the range message when the
// channel is outside the pixel, else a cursor without accessors.
void Pixel::RefuseChannel(unsigned int iWhichChannel, const char* text) const {
    // The range check runs only when there is at least one channel, where m_uChannels - 1 cannot
    // wrap below zero.
    if (m_uChannels > 0) Debug::CheckUpperBoundRange(m_uChannels - 1, iWhichChannel, text);
    if (m_uChannels == 0) Debug::Trace("%s pixel has no channel", text);
    else Debug::Trace("%s pixel is not set up", text);
    // This is reached only when the channel is at or past m_uUsable, so it ends every refused
    // GetAt or SetAt before Read or Write touches storage.
    throw -1;
}

// The variadic Get and Set call this before their loops, so a wrong count throws with nothing read
// or written. For example, Set(1, 2) on a three-channel pixel traces "passes 2 values for 3
// channels".
void Pixel::CheckCount(unsigned int count, const char* where) const {
    if (count != m_uChannels) {
        Debug::Trace("%s passes %u values for %u channels", where, count, m_uChannels);
        throw -1;
    }
}

Pixel& Pixel::operator=(Pixel& p) {
    if (&p == this) return *this;
    // These two asserts only report a mismatch of type or channel count; the copy goes on
    // regardless. The tests show that Debug::Assert traces when its condition holds.
    Debug::Assert(p.Type() != Type(), "Zel::Pixel& Zel::Pixel::operator=(Zel::Pixel& p) p.Type() != this->Type()");
    Debug::Assert(p.NumberOfChannel() != NumberOfChannel(),
                  "Zel::Pixel& Zel::Pixel::operator=(Zel::Pixel& p) p.NumberOfChannel() != this->NumberOfChannel()");
    // When the pixels are not alike, each channel crosses as a double and this cursor's count
    // drives the loop. A gray target copies channel 0 of an RGB source. An RGB target asks a gray
    // source for channel 1, and p.GetAt throws -1.
    if (CopyAlike(p)) return *this;
    for (unsigned int c = 0; c < m_uChannels; ++c) {
        double v = 0.0;
        p.GetAt(c, &v);
        SetAt(c, v);
    }
    return *this;
}

bool Pixel::CopyAlike(Pixel& p) {
    // Both cursors need the same type and channel count and the accessors in use. The container
    // tests cover cursors that were never set up.
    if (p.m_Type != m_Type || p.m_uChannels != m_uChannels || !m_pSetter || !p.m_pGetter || !m_pContainer ||
        !p.m_pContainer)
        return false;
    const unsigned int n = m_uChannels;
    // True when all n elements starting at first fit in count, summed in 64 bits. For example,
    // with n 3 and count 12, first 9 fits but first 10 does not.
    auto inside = [n](unsigned int first, unsigned int count) { return std::uint64_t(first) + n <= count; };
    switch (m_Type) {
        case eByte:
        case eBool: {
            if (!inside(p.m_uFirst, p.m_pContainer->ByteCount()) || !inside(m_uFirst, m_pContainer->ByteCount()))
                return false;  // the checked path traces and throws
            const unsigned char* s = p.m_pContainer->Bytes() + p.m_uFirst;
            unsigned char* d = m_pContainer->Bytes() + m_uFirst;
            // A bool element other than 0 or 1 reads as its value and is
            // stored by the > 0 rule, as the double path would.
            if (m_Type == eBool)
                for (unsigned int c = 0; c < n; ++c) d[c] = s[c] != 0 ? 1 : 0;
            else
                for (unsigned int c = 0; c < n; ++c) d[c] = s[c];
            return true;
        }
        case eInteger: {
            if (!inside(p.m_uFirst, p.m_pContainer->IntCount()) || !inside(m_uFirst, m_pContainer->IntCount()))
                return false;
            const int* s = p.m_pContainer->Ints() + p.m_uFirst;
            int* d = m_pContainer->Ints() + m_uFirst;
            for (unsigned int c = 0; c < n; ++c) d[c] = s[c];
            return true;
        }
        case eReal: {
            if (!inside(p.m_uFirst, p.m_pContainer->RealCount()) || !inside(m_uFirst, m_pContainer->RealCount()))
                return false;
            const float* s = p.m_pContainer->Reals() + p.m_uFirst;
            float* d = m_pContainer->Reals() + m_uFirst;
            for (unsigned int c = 0; c < n; ++c) d[c] = s[c];
            return true;
        }
        default:
            return false;
    }
}

void Pixel::OutsideTheImage() const { Fail("Zel::Pixel element is outside the image"); }

// Pixels with a different type or channel count are unequal without any read. Otherwise channels
// are compared as doubles, and a channel refused by GetAt throws -1 out of the comparison.
bool operator==(Pixel& a, Pixel& b) {
    if (a.Type() != b.Type() || a.NumberOfChannel() != b.NumberOfChannel()) return false;
    for (unsigned int c = 0; c < a.NumberOfChannel(); ++c) {
        double va = 0.0, vb = 0.0;
        a.GetAt(c, &va);
        b.GetAt(c, &vb);
        // Written as a negated equality, so a NaN on either side counts as a difference and a NaN
        // pixel is unequal even to itself.
        if (!(va == vb)) return false;
    }
    return true;
}

void Pixel::SetWithVectorOfBYTE(unsigned char* v, unsigned int n) {
    // Zero bytes is a no-op. It returns before the range and storage checks, so even a non-byte
    // pixel accepts it.
    if (n == 0) return;
    // n may be up to the channel count. On an RGB pixel, n 2 writes red and green and leaves blue,
    // while n 4 is refused.
    Debug::CheckUpperBoundRange(m_uChannels, n, "Zel::Pixel::SetWithVectorOfBYTE(unsigned char* v, unsigned int n)");
    if ((m_Type != eByte && m_Type != eBool) || !m_pContainer || !v)
        Fail("Zel::Pixel::SetWithVectorOfBYTE(unsigned char* v, unsigned int n) pixel is not of byte storage");
    // All n bytes from m_uFirst must lie inside the byte buffer, summed in 64 bits so a saturated
    // index cannot wrap.
    if (std::uint64_t(m_uFirst) + n > m_pContainer->ByteCount())
        Fail("Zel::Pixel::SetWithVectorOfBYTE(unsigned char* v, unsigned int n) pixel is outside the image");
    unsigned char* p = m_pContainer->Bytes() + m_uFirst;
    // The bytes are copied raw, with neither DoubleToByte nor DoubleToBool applied.
    for (unsigned int i = 0; i < n; ++i) p[i] = v[i];
}

Pixel& Pixel::NeighborAt(TypeOfNeighbor n) {
    // The neighbour lookup belongs to the owner and needs its width, so an unbound cursor is
    // refused here.
    if (!m_pOwner) Fail("Zel::Pixel::NeighborAt(TypeOfNeighbor n) pixel is not set up");
    // Position() is called first, so a cursor moved by index has its x and y worked out before the
    // owner resolves the neighbour.
    Adt::Point<unsigned int>& at = Position();
    return m_pOwner->NeighborOfPixelAt(at.x, at.y, n);
}

// Accessors: the element index is checked against the buffer, so a cursor
// moved without PixelAt or left over from a re-allocation cannot reach
// outside it.
double Pixel::GetFromByteType(unsigned int c) {
    return ElementAt(m_pContainer->Bytes(), m_pContainer->ByteCount(), m_uFirst, c,
                     "Zel::Pixel::GetFromByteType element is outside the image");
}

double Pixel::GetFromIntType(unsigned int c) {
    return ElementAt(m_pContainer->Ints(), m_pContainer->IntCount(), m_uFirst, c,
                     "Zel::Pixel::GetFromIntType element is outside the image");
}

double Pixel::GetFromRealType(unsigned int c) {
    return ElementAt(m_pContainer->Reals(), m_pContainer->RealCount(), m_uFirst, c,
                     "Zel::Pixel::GetFromRealType element is outside the image");
}

double Pixel::GetFromBoolType(unsigned int c) {
    return ElementAt(m_pContainer->Bytes(), m_pContainer->ByteCount(), m_uFirst, c,
                     "Zel::Pixel::GetFromBoolType element is outside the image");
}

// User-defined storage is addressed by x and y rather than by element index. That is why
// Position() is called here, refreshing a stale position after MoveToIndex.
double Pixel::GetFromUserDefinedType(unsigned int c) {
    Adt::Point<unsigned int>& at = Position();
    return m_pAdapter->Value(at.x, at.y, c);
}

// Goes through DoubleToByte, which keeps the low 8 bits of the truncated value, so 300 is stored
// as 44.
void Pixel::SetToByteType(unsigned int c, double v) {
    ElementAt(m_pContainer->Bytes(), m_pContainer->ByteCount(), m_uFirst, c,
              "Zel::Pixel::SetToByteType element is outside the image") = DoubleToByte(v);
}

void Pixel::SetToIntType(unsigned int c, double v) {
    ElementAt(m_pContainer->Ints(), m_pContainer->IntCount(), m_uFirst, c,
              "Zel::Pixel::SetToIntType element is outside the image") = DoubleToInt(v);
}

void Pixel::SetToRealType(unsigned int c, double v) {
    ElementAt(m_pContainer->Reals(), m_pContainer->RealCount(), m_uFirst, c,
              "Zel::Pixel::SetToRealType element is outside the image") = static_cast<float>(v);
}

void Pixel::SetToBoolType(unsigned int c, double v) {
    ElementAt(m_pContainer->Bytes(), m_pContainer->ByteCount(), m_uFirst, c,
              "Zel::Pixel::SetToBoolType element is outside the image") = DoubleToBool(v);
}

// m_pAdapter is not null here, because Setup chooses this setter only when an adapter was given.
void Pixel::SetToUserDefinedType(unsigned int c, double v) {
    Adt::Point<unsigned int>& at = Position();
    m_pAdapter->SetValue(at.x, at.y, c, v);
}

}  // namespace Zel
