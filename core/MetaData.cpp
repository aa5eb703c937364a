/*
 * Implements the typed metadata kinds, the container that holds them, and the global factory that
 * rebuilds them by type name. Each kind writes and reads itself through an archive writer or
 * reader. The rectangle, point and line kinds share helpers that store a Count and then one text
 * value per element under the keys R0, R1, and so on. The container keeps at most one entry per
 * dynamic type and owns its entries. It caches its archive text until an entry is put or removed.
 * Reading a container reads a list of type names, asks the global factory for a fresh object per
 * name, and lets that object read its own section; copying is a write of the source followed by a
 * read into the target.
 */
#include "MetaData.h"

#include <cstdio>
#include <sstream>

#include "Debug.h"

namespace Zel {

namespace {

// Access to the dependency types, kept in one place.
int Left(Adt::Rectangle<int>& r) { return r.TopLeft().x; }
int Top(Adt::Rectangle<int>& r) { return r.TopLeft().y; }
int Right(Adt::Rectangle<int>& r) { return r.BottomRight().x; }
int Bottom(Adt::Rectangle<int>& r) { return r.BottomRight().y; }
int PointX(Adt::Point<int>& p) { return p.x; }
int PointY(Adt::Point<int>& p) { return p.y; }

// Rectangles are stored as given (left, top, right, bottom), not reordered.
Adt::Rectangle<int> MakeRectangle(int l, int t, int r, int b) {
    Adt::Rectangle<int> rect;
    rect.TopLeft().x = l;
    rect.TopLeft().y = t;
    rect.BottomRight().x = r;
    rect.BottomRight().y = b;
    return rect;
}

// Formats one int into a 64-byte buffer, and snprintf truncates anything longer. Key patterns such
// as "R%d", "Channel-%d" and "Data%d" with an int stay far below that size.
std::string Format(const char* format, int a) {
    char text[64];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

// Reserve no more than this up front; a count from a file may lie.
constexpr unsigned int kReserve = 4096;

// Reads a count and clamps it to kMaxMetaDataCount, tracing when it does, so 4000000000 becomes
// 1048576. Callers still stop at the first missing element, so the cap bounds the loop, not the
// final size.
unsigned int CappedCount(StorageLibrary::ArchiveReader& ar, const char* name) {
    unsigned int n = 0;
    ar.Read(name, n);
    if (n > kMaxMetaDataCount) {
        Debug::Trace("Zel::MetaData::ReadSelf %s %u is above the limit %u", name, n, kMaxMetaDataCount);
        n = kMaxMetaDataCount;
    }
    return n;
}

// "Count" rectangles "R%d" = "%d %d %d %d"; stops at the first missing or
// malformed one.
void WriteRectangles(StorageLibrary::ArchiveWriter& ar, std::vector<Adt::Rectangle<int>>& rects) {
    ar.Write("Count", static_cast<unsigned int>(rects.size()));
    for (std::size_t i = 0; i < rects.size(); ++i) {
        char text[80];
        // 80 bytes hold four ints of up to 11 characters each, plus separators.
        std::snprintf(text, sizeof text, "%d %d %d %d", Left(rects[i]), Top(rects[i]), Right(rects[i]),
                      Bottom(rects[i]));
        // Keys are R0, R1, and so on by index; ReadRectangles looks them up in the same order.
        ar.Write(Format("R%d", int(i)).c_str(), text);
    }
}

void ReadRectangles(StorageLibrary::ArchiveReader& ar, std::vector<Adt::Rectangle<int>>& rects) {
    unsigned int n = CappedCount(ar, "Count");
    rects.clear();
    // Reserves at most kReserve, so a false count that was capped to 1048576 allocates nothing
    // large up front; the vector grows only as real elements are parsed.
    rects.reserve(std::min(n, kReserve));
    for (unsigned int i = 0; i < n; ++i) {
        std::string text;
        ar.Read(Format("R%d", int(i)).c_str(), text);
        int l, t, r, b;
        // An empty or partly numeric value fails the four-field parse and ends reading. For
        // example, Count 4 with keys R0, R1 and R3 gives two rectangles.
        if (std::sscanf(text.c_str(), "%d %d %d %d", &l, &t, &r, &b) != 4) break;
        rects.push_back(MakeRectangle(l, t, r, b));
    }
}

void WritePoints(StorageLibrary::ArchiveWriter& ar, std::vector<Adt::Point<int>>& points) {
    ar.Write("Count", static_cast<unsigned int>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        char text[40];
        std::snprintf(text, sizeof text, "%d %d", PointX(points[i]), PointY(points[i]));
        // Points reuse the R%d keys that rectangles use, with two fields each.
        ar.Write(Format("R%d", int(i)).c_str(), text);
    }
}

void ReadPoints(StorageLibrary::ArchiveReader& ar, std::vector<Adt::Point<int>>& points) {
    unsigned int n = CappedCount(ar, "Count");
    points.clear();
    points.reserve(std::min(n, kReserve));
    for (unsigned int i = 0; i < n; ++i) {
        std::string text;
        ar.Read(Format("R%d", int(i)).c_str(), text);
        int x, y;
        // Ends reading at the first point that does not parse as two ints, keeping the points
        // before it.
        if (std::sscanf(text.c_str(), "%d %d", &x, &y) != 2) break;
        points.push_back(Adt::Point<int>(x, y));
    }
}

}  // namespace

// Out-of-range report shared by ObjectTemplateArrayMetaData::At. The template's own vector::at
// then throws std::out_of_range.
void ReportOutOfRange(unsigned int i) {
    Debug::Assert(true, "Zel::ObjectTemplateArrayMetaData::At(i) i -> %d is out of range", static_cast<int>(i));
}

// --------------------------------------------------------------- MetaData

MetaData::MetaData(Image* owner) : m_pOwner(owner), m_strTypeName("Zel.MetaData") {}

MetaData::~MetaData() { m_pOwner = nullptr; }

// ------------------------------------------------------------- StringData

StringData::StringData() { m_strTypeName = "Zel.StringData"; }

StringData::StringData(const std::string& text) : m_strData(text) { m_strTypeName = "Zel.StringData"; }

// Gives the factory a fresh default instance of the same kind; every kind below has the same New.
MetaData* StringData::New() { return new StringData; }

bool StringData::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    ar.Write("StringData", m_strData);
    return true;
}

// Passes the reader's result up. A false result makes ContainerOfMetaData::ReadSelf drop this
// entry and stop reading further entries.
bool StringData::ReadSelf(StorageLibrary::ArchiveReader& ar) { return ar.Read("StringData", m_strData); }

// ---------------------------------------------------------- HistogramData

HistogramData::HistogramData() { m_strTypeName = "Zel.HistogramData"; }

// Channels are raw owned pointers, so the destructor must free them.
HistogramData::~HistogramData() { Free(); }

MetaData* HistogramData::New() { return new HistogramData; }

// Replaces any channels with n new ones, each coloured white. An n of 0 or above 256 leaves the
// histogram with no channels and returns false.
bool HistogramData::Allocate(unsigned int n) {
    // Free runs before the checks, so even a refused request drops the old channels.
    Free();
    if (n == 0) return false;
    if (n > 256) {
        Debug::Trace("Zel::HistogramData::Allocate %u channels is above the limit", n);
        return false;
    }
    m_Channels.reserve(n);
    for (unsigned int i = 0; i < n; ++i) {
        Channel* c = new Channel;
        c->color = Graphics2D::Color(255, 255, 255);
        m_Channels.push_back(c);
    }
    return true;
}

void HistogramData::Free() {
    for (Channel* c : m_Channels) delete c;
    m_Channels.clear();
}

// Deep-copies counts and colours. Allocate(0) returns false, so copying an empty source succeeds
// and leaves this histogram empty. A 3-channel target copying a 1-channel source ends with one
// channel.
bool HistogramData::Copy(HistogramData& other) {
    if (&other == this) return true;
    if (!Allocate(other.NumberOfChannels())) return other.NumberOfChannels() == 0;
    for (unsigned int i = 0; i < NumberOfChannels(); ++i) {
        // Copies all 256 counts of each channel through the plain-array view.
        std::copy(other.Counts(i), other.Counts(i) + 256, Counts(i));
        m_Channels[i]->color = other.m_Channels[i]->color;
    }
    return true;
}

// Reports the text through Debug::Assert, then throws std::out_of_range carrying the same text.
void HistogramData::CheckChannel(unsigned int iWhichChannel, const char* text) const {
    if (iWhichChannel < m_Channels.size()) return;
    Debug::Assert(true, "%s", text);
    throw std::out_of_range(text);
}

// Bins run from 0 to 255 inclusive, so both 256 and -1 throw.
void HistogramData::CheckBin(int bin) const {
    if (bin >= 0 && bin < 256) return;
    Debug::Assert(true, "Zel::HistogramData::SetValue(value, iWhichChannel) value is out of range");
    throw std::out_of_range("Zel::HistogramData::SetValue(value, iWhichChannel) value is out of range");
}

HistogramData::Bins& HistogramData::Data(unsigned int iWhichChannel) {
    CheckChannel(iWhichChannel, "Zel::HistogramData::Data(unsigned int iWhichChannel) iWhichChannel is out of range");
    return m_Channels[iWhichChannel]->bins;
}

Graphics2D::Color& HistogramData::Color(unsigned int iWhichChannel) {
    CheckChannel(iWhichChannel, "Zel::HistogramData::Color(unsigned int iWhichChannel) iWhichChannel is out of range");
    return m_Channels[iWhichChannel]->color;
}

// Hands out the first bin's address; Copy and the archive code treat what follows as 256
// consecutive ints.
int* HistogramData::Counts(unsigned int iWhichChannel) { return &Data(iWhichChannel).At(0); }

void HistogramData::SetValue(int bin, unsigned int iWhichChannel) {
    CheckChannel(iWhichChannel, "Zel::HistogramData::SetValue(value, iWhichChannel) iWhichChannel is out of range");
    CheckBin(bin);
    // Adds one to the bin instead of storing a given value.
    ++m_Channels[iWhichChannel]->bins.At(bin);
}

int HistogramData::GetValue(int bin, unsigned int iWhichChannel) {
    CheckChannel(iWhichChannel, "Zel::HistogramData::SetValue(value, iWhichChannel) iWhichChannel is out of range");
    CheckBin(bin);
    return m_Channels[iWhichChannel]->bins.At(bin);
}

bool HistogramData::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    ar.BeginSection("HistogramData");
    ar.Write("NumberOfChannels", NumberOfChannels());
    for (unsigned int c = 0; c < NumberOfChannels(); ++c) {
        ar.BeginSection(Format("Channel-%d", int(c)).c_str());
        // Counts go out as raw bytes, 256 * sizeof(int) of them. ReadSelf reads them back byte for
        // byte, so the reader's int size and byte order must match the writer's.
        ar.Write("Data", reinterpret_cast<const unsigned char*>(Counts(c)), 256u * sizeof(int));
        Graphics2D::Color& color = m_Channels[c]->color;
        char text[40];
        // The colour is stored as the text "r g b".
        std::snprintf(text, sizeof text, "%d %d %d", color.Red(), color.Green(), color.Blue());
        ar.Write("Color", text);
        ar.EndSection();
    }
    ar.EndSection();
    return true;
}

// Starts from no channels. A channel count above 256 fails before any channel is read, and zero is
// accepted as an empty histogram. A missing Channel-%d section or an ErrorReport from the reader
// makes the result false. The channels allocated so far are kept.
bool HistogramData::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    Free();
    if (!ar.EnterSection("HistogramData")) return false;
    unsigned int n = 0;
    ar.Read("NumberOfChannels", n);
    bool ok = true;
    if (n > 256) {
        Debug::Trace("Zel::HistogramData::ReadSelf NumberOfChannels %u is above the limit", n);
        ok = false;
    } else if (n > 0) {
        // n is between 1 and 256 here, so Allocate cannot refuse it.
        Allocate(n);
        for (unsigned int c = 0; c < n && ok; ++c) {
            if (!ar.EnterSection(Format("Channel-%d", int(c)).c_str())) {
                ok = false;
                break;
            }
            try {
                ar.Read("Data", reinterpret_cast<unsigned char*>(Counts(c)), 256u * sizeof(int));
                std::string text;
                ar.Read("Color", text);
                // White is kept for any component that the colour text does not supply.
                int r = 255, g = 255, b = 255;
                std::sscanf(text.c_str(), "%d %d %d", &r, &g, &b);
                // Each component is converted to unsigned char, so values outside 0..255 wrap
                // modulo 256; for example, 300 becomes 44.
                m_Channels[c]->color = Graphics2D::Color(static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                                         static_cast<unsigned char>(b));
            } catch (Debug::ErrorReport&) {
                ok = false;
            }
            // Runs after a caught exception too, matching the EnterSection that succeeded.
            ar.LeaveSection();
        }
    }
    ar.LeaveSection();
    return ok;
}

// ----------------------------------------------------- RectangleArrayData

RectangleArrayData::RectangleArrayData() { m_strTypeName = "Zel.RectangleArrayData"; }

MetaData* RectangleArrayData::New() { return new RectangleArrayData; }

// An n of zero or above kMaxMetaDataCount is refused and leaves the rectangles as they were.
// Otherwise every rectangle is replaced by a default-constructed one.
bool RectangleArrayData::SetSize(unsigned int n) {
    if (n == 0) return false;
    if (n > kMaxMetaDataCount) return false;
    m_Rectangles.assign(n, Adt::Rectangle<int>());
    return true;
}

Adt::Rectangle<int>& RectangleArrayData::At(unsigned int i) {
    if (i >= m_Rectangles.size()) {
        Debug::Assert(true, "Zel::ObjectsLocationData::At(i) i -> %d is out of range", static_cast<int>(i));
        throw std::out_of_range("Zel::ObjectsLocationData::At(i) is out of range");
    }
    return m_Rectangles[i];
}

bool RectangleArrayData::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    WriteRectangles(ar, m_Rectangles);
    return true;
}

bool RectangleArrayData::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    // Returns true even when reading stopped early at a malformed rectangle.
    ReadRectangles(ar, m_Rectangles);
    return true;
}

// -------------------------------------------------- BoundingBoxArrayData

BoundingBoxArrayData::BoundingBoxArrayData() { m_strTypeName = "Zel.BoundingBoxArrayData"; }

MetaData* BoundingBoxArrayData::New() { return new BoundingBoxArrayData; }

bool BoundingBoxArrayData::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    WriteRectangles(ar, m_Objects);
    return true;
}

bool BoundingBoxArrayData::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    ReadRectangles(ar, m_Objects);
    return true;
}

// --------------------------------------------------- CoordinateArrayData

CoordinateArrayData::CoordinateArrayData() { m_strTypeName = "Zel.CoordinateArrayData"; }

MetaData* CoordinateArrayData::New() { return new CoordinateArrayData; }

bool CoordinateArrayData::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    WritePoints(ar, m_Objects);
    return true;
}

bool CoordinateArrayData::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    ReadPoints(ar, m_Objects);
    return true;
}

// --------------------------------------------------------- LineArrayData

LineArrayData::LineArrayData() { m_strTypeName = "Zel.LineArrayData"; }

MetaData* LineArrayData::New() { return new LineArrayData; }

bool LineArrayData::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    // Each line gets its own section named Line-0, Line-1, and so on, holding the Count and R%d
    // keys from WritePoints, so keys of different lines do not clash.
    ar.Write("Count", Count());
    for (unsigned int l = 0; l < Count(); ++l) {
        ar.BeginSection(Format("Line-%d", int(l)).c_str());
        WritePoints(ar, m_Objects[l]);
        ar.EndSection();
    }
    return true;
}

bool LineArrayData::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    // Lines are read until the first missing Line-%d section; within a line, ReadPoints stops at
    // the first point that does not parse.
    unsigned int n = CappedCount(ar, "Count");
    m_Objects.clear();
    m_Objects.reserve(std::min(n, kReserve));
    for (unsigned int l = 0; l < n; ++l) {
        if (!ar.EnterSection(Format("Line-%d", int(l)).c_str())) break;
        // The line is appended before its points are read, so a section with no valid points still
        // yields an empty line.
        m_Objects.emplace_back();
        ReadPoints(ar, m_Objects.back());
        ar.LeaveSection();
    }
    return true;
}

// Seeds the extremes from the first point, so the old contents of box play no part. For example,
// (5,9), (2,12) and (7,1) give left 2, top 1, right 7 and bottom 12. An out-of-range index traces
// and returns, and an empty line returns quietly; both leave box unchanged.
void LineArrayData::ComputeBoundingBox(unsigned int iWhichLine, Adt::Rectangle<int>& box) {
    if (iWhichLine >= m_Objects.size()) {
        Debug::Trace("LineArrayData::BoundingBox(unsigned int iWhichLine) iWhichLine == %d is out of range",
                     static_cast<int>(iWhichLine));
        return;
    }
    std::vector<Adt::Point<int>>& line = m_Objects[iWhichLine];
    if (line.empty()) return;
    int l = PointX(line[0]), t = PointY(line[0]), r = l, b = t;
    for (Adt::Point<int>& p : line) {
        l = std::min(l, PointX(p));
        r = std::max(r, PointX(p));
        t = std::min(t, PointY(p));
        b = std::max(b, PointY(p));
    }
    box = MakeRectangle(l, t, r, b);
}

// --------------------------------------------------- ContainerOfMetaData

ContainerOfMetaData::ContainerOfMetaData() : m_bModified(true) {}

// The container owns every entry, so destruction deletes them all.
ContainerOfMetaData::~ContainerOfMetaData() { RemoveAll(); }

// Takes ownership of m and ignores null. Passing a pointer already held does nothing. Otherwise m
// replaces and deletes an entry of the same dynamic type in its slot, or fills the first slot
// emptied by Remove, or is appended.
void ContainerOfMetaData::Put(MetaData* m) {
    if (!m) return;
    MetaData** empty = nullptr;
    for (MetaData*& slot : m_Entries) {
        if (slot == m) return;
        // typeid of the dereferenced pointers compares most-derived types. BoundingBoxArrayData
        // and CoordinateArrayData never match each other, even though they share a template base.
        if (slot && typeid(*slot) == typeid(*m)) {
            delete slot;
            slot = m;
            m_bModified = true;
            return;
        }
        // Only remembers the first empty slot and keeps scanning, because a same-type entry later
        // in the vector must still be replaced.
        if (!slot && !empty) empty = &slot;
    }
    if (empty)
        *empty = m;
    else
        m_Entries.push_back(m);
    m_bModified = true;
}

// Returns the first entry of exactly that dynamic type, or null; the container keeps ownership.
MetaData* ContainerOfMetaData::Get(const std::type_info& type) {
    for (MetaData* slot : m_Entries)
        if (slot && typeid(*slot) == type) return slot;
    return nullptr;
}

// Deletes the entry but leaves a null slot instead of erasing it. Count and WriteSelf skip null
// slots, and Put reuses them.
void ContainerOfMetaData::Remove(const std::type_info& type) {
    for (MetaData*& slot : m_Entries) {
        if (slot && typeid(*slot) == type) {
            delete slot;
            slot = nullptr;
            m_bModified = true;
            return;
        }
    }
}

// Also clears the cached archive text, so Storage(false) returns an empty string until the next
// refresh.
void ContainerOfMetaData::RemoveAll() {
    for (MetaData* slot : m_Entries) delete slot;
    m_Entries.clear();
    m_bModified = true;
    m_strStorage.clear();
}

// Counts only the non-null slots.
unsigned int ContainerOfMetaData::Count() const {
    unsigned int n = 0;
    for (MetaData* slot : m_Entries) n += slot != nullptr;
    return n;
}

// Rewrites the cache only when refresh is asked and an entry was put or removed since the last
// write. Otherwise it returns the cache as it is, which can be empty or miss changes made in place
// through entry pointers.
const std::string& ContainerOfMetaData::Storage(bool refresh) {
    if (refresh && m_bModified) {
        std::ostringstream text;
        StorageLibrary::ArchiveWriter ar;
        ar.Open(text, "ContainerOfMetaData-Storage");
        WriteSelf(ar);
        ar.Close();
        m_strStorage = text.str();
        m_bModified = false;
    }
    return m_strStorage;
}

void ContainerOfMetaData::SyncWithStorage() {
    // Reads from a local copy because ReadSelf starts with RemoveAll, which clears m_strStorage.
    std::string text = m_strStorage;
    StorageLibrary::ArchiveReader ar;
    if (ar.Open(text.c_str(), static_cast<unsigned int>(text.size()))) ReadSelf(ar);
}

void ContainerOfMetaData::Copy(ContainerOfMetaData& other) {
    // An empty source leaves this container untouched. Otherwise ReadSelf first removes every
    // entry here, so the target ends with exactly the source's kinds.
    if (&other == this || other.m_Entries.empty()) return;
    // Entries can change in place through the pointers Put and Get hand out,
    // which the modified flag cannot see: always copy what is there now.
    other.m_bModified = true;
    // text is the source's cache, so the RemoveAll on this container inside ReadSelf does not
    // clear it.
    const std::string& text = other.Storage(true);
    StorageLibrary::ArchiveReader ar;
    if (ar.Open(text.c_str(), static_cast<unsigned int>(text.size()))) ReadSelf(ar);
}

bool ContainerOfMetaData::WriteSelf(StorageLibrary::ArchiveWriter& ar) {
    // Empty slots are skipped: entries are numbered as they are written.
    std::vector<MetaData*> present;
    for (MetaData* slot : m_Entries)
        if (slot) present.push_back(slot);
    ar.BeginSection("ContainerOfMetaData");
    ar.Write("Count", static_cast<unsigned int>(present.size()));
    // All type names are written first, then one section per entry named by index and type. For
    // example, slots [StringData, empty, HistogramData] give names Data0 and Data1, and sections
    // Data0-Zel.StringData and Data1-Zel.HistogramData.
    for (std::size_t d = 0; d < present.size(); ++d)
        ar.Write(Format("Data%d", int(d)).c_str(), present[d]->TypeName());
    for (std::size_t d = 0; d < present.size(); ++d) {
        std::string name = Format("Data%d-", int(d)) + present[d]->TypeName();
        ar.BeginSection(name.c_str());
        // Each entry's own return value is not checked; the container's write always reports true.
        present[d]->WriteSelf(ar);
        ar.EndSection();
    }
    ar.EndSection();
    return true;
}

// Replaces every entry with what the archive holds, and traces and returns false without the
// section. Names are read up to the first empty one. Then each named section is entered and a
// fresh object from the global factory reads itself. An unknown type name is traced and skipped
// without failing. A kind whose ReadSelf returns false or throws ErrorReport is deleted and ends
// the loop, and earlier entries stay.
bool ContainerOfMetaData::ReadSelf(StorageLibrary::ArchiveReader& ar) {
    static const char* const kMalformed =
        "void ContainerOfMetaData::ReadSelf(StorageLibrary::ArchiveReader& ar) There is no meta data section or "
        "malformed xml";
    RemoveAll();
    if (!ar.EnterSection("ContainerOfMetaData")) {
        Debug::Trace("%s", kMalformed);
        return false;
    }
    unsigned int n = 0;
    ar.Read("Count", n);
    // At most one entry per kind; a larger count is malformed.
    constexpr unsigned int kMaxEntries = 64;
    // Above 64 nothing is read and the result is false, so Count 100000 leaves the container
    // empty.
    bool ok = n <= kMaxEntries;
    std::vector<std::string> names;
    for (unsigned int d = 0; ok && d < n; ++d) {
        std::string name;
        ar.Read(Format("Data%d", int(d)).c_str(), name);
        if (name.empty()) break;
        names.push_back(name);
    }
    // Entries up to the first missing name are still read.
    bool complete = ok && names.size() == n;
    for (std::size_t d = 0; ok && d < names.size(); ++d) {
        std::string section = Format("Data%d-", int(d)) + names[d];
        // A missing entry section ends reading; entries already put stay.
        if (!ar.EnterSection(section.c_str())) {
            ok = false;
            break;
        }
        MetaData* m = GlobalFactoryOfMetaData().Create(names[d].c_str());
        if (!m) {
            Debug::Trace(
                "void ContainerOfMetaData::ReadSelf(StorageLibrary::ArchiveReader& ar) Zel::GlobalFactoryOfMetaData() "
                "has no info about MetaData Type %s",
                Debug::Escaped(names[d]).c_str());
        } else {
            try {
                // Put takes ownership. Since the container was emptied first, a repeated type name
                // replaces the entry read earlier.
                if (m->ReadSelf(ar))
                    Put(m);
                else {
                    delete m;
                    ok = false;
                }
            } catch (Debug::ErrorReport&) {
                delete m;
                ok = false;
            }
        }
        // Leaves the section for unknown types as well, keeping enter and leave paired.
        ar.LeaveSection();
    }
    // A Count larger than the names present still yields false after reading what was there. Count
    // 3 with one name keeps that one entry and returns false.
    ok = ok && complete;
    if (!ok) Debug::Trace("%s", kMalformed);
    ar.LeaveSection();
    return ok;
}

// ------------------------------------------------------- metadata factory

FactoryOfMetaData::FactoryOfMetaData() {
    // Prototypes are registered in this order, each carrying the TypeName its constructor sets,
    // which KindName hands to the factory.
    Add(new RectangleArrayData);
    Add(new CoordinateArrayData);
    Add(new BoundingBoxArrayData);
    Add(new LineArrayData);
    Add(new HistogramData);
    // Without it every copy of an image would drop its string.
    Add(new StringData);
}

FactoryOfMetaData::~FactoryOfMetaData() { RemoveAll(); }

std::string FactoryOfMetaData::KindName(MetaData& prototype) { return prototype.TypeName(); }

// Create yields a new object from the prototype's New, not the prototype itself.
MetaData* FactoryOfMetaData::NewFrom(MetaData& prototype) { return prototype.New(); }

FactoryOfMetaData& GlobalFactoryOfMetaData() {
    // Function-local static, built on first call with a single initialisation guaranteed by C++11,
    // and destroyed at exit, when its destructor calls RemoveAll.
    static FactoryOfMetaData factory;
    return factory;
}

}  // namespace Zel
