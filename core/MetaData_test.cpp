/*
 * Tests the metadata container, each metadata kind and the global factory. They cover
 * one-entry-per-kind bookkeeping and round trips through Copy, Storage, SyncWithStorage and image
 * Clone. They also cover archive text that is truncated, malformed or names unknown kinds, range
 * checks that throw std::out_of_range, and line bounding boxes. CaptureTrace collects the traced
 * messages so tests can check what was reported.
 */
#include "MetaData.h"

#include <gtest/gtest.h>

#include <sstream>

#include "CapturingOutput.h"
#include "Image.h"

namespace {

using ZelTest::CaptureTrace;

// Compares all four stored corner values, since rectangles are kept exactly as given.
bool SameRect(Adt::Rectangle<int>& r, int l, int t, int rr, int b) {
    return r.TopLeft().x == l && r.TopLeft().y == t && r.BottomRight().x == rr && r.BottomRight().y == b;
}

TEST(MetaDataContainer, PutGetRemoveKeepOnePerKind) {
    Zel::ContainerOfMetaData c;
    auto* h1 = new Zel::HistogramData;
    c.Put(h1);
    c.Put(new Zel::StringData("x"));
    auto* h2 = new Zel::HistogramData;
    // Same dynamic type as h1, so h2 takes h1's slot and h1 is deleted; h1 must not be touched
    // afterwards.
    c.Put(h2);  // replaces and deletes h1
    EXPECT_EQ(c.Count(), 2u);
    EXPECT_EQ(c.Get(typeid(Zel::HistogramData)), h2);
    c.Put(h2);  // the same pointer again changes nothing
    EXPECT_EQ(c.Count(), 2u);
    c.Remove(typeid(Zel::HistogramData));
    EXPECT_EQ(c.Get<Zel::HistogramData>(), nullptr);
    EXPECT_EQ(c.Count(), 1u);
    // Removing a kind that is not held is a no-op.
    c.Remove(typeid(Zel::LineArrayData));  // nothing of that kind
    auto* lines = new Zel::LineArrayData;
    // The slot nulled by the earlier Remove is reused rather than a new one appended.
    c.Put(lines);  // takes the emptied slot
    EXPECT_EQ(c.Get<Zel::LineArrayData>(), lines);
    c.Put(nullptr);
    EXPECT_EQ(c.Count(), 2u);
    c.RemoveAll();
    EXPECT_EQ(c.Count(), 0u);
}

// A container holding one of every kind with some content.
void FillEveryKind(Zel::ContainerOfMetaData& c) {
    auto* s = new Zel::StringData("hello world");
    auto* h = new Zel::HistogramData;
    // Channel 0 counts bin 0 once, channel 1 counts bin 255 twice and is recoloured, and channel 0
    // keeps the default white.
    h->Allocate(2);
    h->SetValue(0, 0);
    h->SetValue(255, 1);
    h->SetValue(255, 1);
    h->Color(1) = Graphics2D::Color(1, 2, 3);
    auto* r = new Zel::RectangleArrayData;
    // Rectangle 0 stays default and rectangle 1 is set; its text R1 is looked for in the archive
    // later.
    r->SetSize(2);
    r->At(1) = Adt::Rectangle<int>(-1, 2, 30, 40);
    auto* bb = new Zel::BoundingBoxArrayData;
    bb->SetSize(1);
    bb->At(0) = Adt::Rectangle<int>(5, 6, 7, 8);
    auto* pts = new Zel::CoordinateArrayData;
    pts->SetSize(3);
    pts->At(2) = Adt::Point<int>(-7, 9);
    auto* lines = new Zel::LineArrayData;
    lines->SetSize(2);
    lines->At(0) = {Adt::Point<int>(1, 2), Adt::Point<int>(3, 4)};
    // Put order fixes the archive numbering: StringData becomes Data0 and HistogramData Data1.
    for (Zel::MetaData* m : std::initializer_list<Zel::MetaData*>{s, h, r, bb, pts, lines}) c.Put(m);
}

void ExpectEveryKind(Zel::ContainerOfMetaData& c) {
    ASSERT_EQ(c.Count(), 6u);
    ASSERT_NE(c.Get<Zel::StringData>(), nullptr);
    EXPECT_EQ(c.Get<Zel::StringData>()->String(), "hello world");
    auto* h = c.Get<Zel::HistogramData>();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->NumberOfChannels(), 2u);
    EXPECT_EQ(h->GetValue(0, 0), 1);
    EXPECT_EQ(h->GetValue(255, 1), 2);
    EXPECT_EQ(h->GetValue(7, 1), 0);
    EXPECT_EQ(h->Color(0), Graphics2D::Color(255, 255, 255));
    EXPECT_EQ(h->Color(1), Graphics2D::Color(1, 2, 3));
    auto* r = c.Get<Zel::RectangleArrayData>();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->Count(), 2u);
    // A default rectangle reads back as all zeros.
    EXPECT_TRUE(SameRect(r->At(0), 0, 0, 0, 0));
    EXPECT_TRUE(SameRect(r->At(1), -1, 2, 30, 40));
    auto* bb = c.Get<Zel::BoundingBoxArrayData>();
    ASSERT_NE(bb, nullptr);
    ASSERT_EQ(bb->Count(), 1u);
    EXPECT_TRUE(SameRect(bb->At(0), 5, 6, 7, 8));
    auto* pts = c.Get<Zel::CoordinateArrayData>();
    ASSERT_NE(pts, nullptr);
    ASSERT_EQ(pts->Count(), 3u);
    EXPECT_EQ(pts->At(2), Adt::Point<int>(-7, 9));
    auto* lines = c.Get<Zel::LineArrayData>();
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(lines->Count(), 2u);
    ASSERT_EQ(lines->At(0).size(), 2u);
    EXPECT_EQ(lines->At(0)[1], Adt::Point<int>(3, 4));
    EXPECT_TRUE(lines->At(1).empty());
}

TEST(MetaDataContainer, EveryKindRoundTripsThroughCopy) {
    Zel::ContainerOfMetaData source, target;
    FillEveryKind(source);
    // The target's own StringData must be gone after Copy, because ReadSelf empties the target
    // first.
    target.Put(new Zel::StringData("replaced"));
    target.Copy(source);
    ExpectEveryKind(target);
    // Copy builds new objects through the factory, so no entry pointer is shared with the source.
    EXPECT_NE(target.Get<Zel::HistogramData>(), source.Get<Zel::HistogramData>());

    // the archived text is the container's own section
    const std::string& text = source.Storage(true);
    // The archive name is the one Storage passes to Open.
    EXPECT_NE(text.find("<Archive Name=\"ContainerOfMetaData-Storage\">"), std::string::npos);
    EXPECT_NE(text.find("<Data0>Zel.StringData</Data0>"), std::string::npos);
    EXPECT_NE(text.find("<Data1-Zel.HistogramData>"), std::string::npos);
    EXPECT_NE(text.find("<R1>-1 2 30 40</R1>"), std::string::npos);
    EXPECT_NE(text.find("<Color>1 2 3</Color>"), std::string::npos);

    // copying from an empty container leaves the target alone
    Zel::ContainerOfMetaData empty;
    // An empty source leaves the six copied entries in place.
    target.Copy(empty);
    EXPECT_EQ(target.Count(), 6u);

    // an image copy keeps every kind, the string included
    Zel::GrayScaleImage image;
    image.Allocate(2, 2);
    FillEveryKind(image.MetaDataContainer());
    std::unique_ptr<Zel::Image> clone(image.Clone());
    ExpectEveryKind(clone->MetaDataContainer());

    // SyncWithStorage reads the container back from its own text
    source.Storage(true);
    source.Get<Zel::StringData>()->String() = "changed";
    source.SyncWithStorage();
    EXPECT_EQ(source.Get<Zel::StringData>()->String(), "hello world");
}

// Entries are changed in place through the pointers Put and Get give out;
// a later copy must carry the change, not the text of an earlier copy.
TEST(MetaDataContainer, CopyAfterAnEntryChangedInPlace) {
    Zel::GrayScaleImage image;
    ASSERT_TRUE(image.Allocate(2, 2));
    auto* histogram = new Zel::HistogramData;
    ASSERT_TRUE(histogram->Allocate(1));
    image.MetaDataContainer().Put(histogram);
    // The first clone is taken before the bin is counted and the second after. Only the second may
    // see the count, which needs Copy to rewrite the source's text rather than reuse its cache.
    std::unique_ptr<Zel::Image> first(image.Clone());
    histogram->SetValue(7, 0);
    std::unique_ptr<Zel::Image> second(image.Clone());
    auto* copied = second->MetaDataContainer().Get<Zel::HistogramData>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetValue(7, 0), 1);
    EXPECT_EQ(first->MetaDataContainer().Get<Zel::HistogramData>()->GetValue(7, 0), 0);
}

// The container read from an archive text holding its section.
void ReadFrom(Zel::ContainerOfMetaData& c, const std::string& section) {
    // Wraps the given section in a minimal archive named T.
    std::string text = "<?xml version=\"1.0\"?>\n<Archive Name=\"T\">\n" + section + "</Archive>\n";
    StorageLibrary::ArchiveReader ar;
    ASSERT_TRUE(ar.Open(text.c_str(), unsigned(text.size())));
    // The result is ignored; each test inspects the container and the trace instead.
    c.ReadSelf(ar);
}

TEST(MetaDataContainer, ReadingOutsideInput) {
    CaptureTrace capture;
    Zel::ContainerOfMetaData c;
    // Data0 names an unregistered kind, which is traced and skipped. Data1's count is capped to
    // 1048576, and reading stops at the missing R2, so R3 is never reached.
    ReadFrom(c,
             "<ContainerOfMetaData><Count>2</Count><Data0>Zel.Unknown</Data0><Data1>Zel.CoordinateArrayData</Data1>"
             "<Data0-Zel.Unknown></Data0-Zel.Unknown>"
             "<Data1-Zel.CoordinateArrayData><Count>4000000000</Count><R0>1 2</R0><R1>3 4</R1><R3>5 6</R3>"
             "</Data1-Zel.CoordinateArrayData></ContainerOfMetaData>\n");
    EXPECT_TRUE(capture.Contains(
        "void ContainerOfMetaData::ReadSelf(StorageLibrary::ArchiveReader& ar) Zel::GlobalFactoryOfMetaData() has no "
        "info about MetaData Type Zel.Unknown"));
    auto* pts = c.Get<Zel::CoordinateArrayData>();
    ASSERT_NE(pts, nullptr);
    EXPECT_EQ(pts->Count(), 2u);  // stops at the first missing point

    capture.Clear();
    // Without a ContainerOfMetaData section, the container is still emptied by RemoveAll.
    ReadFrom(c, "<Nothing></Nothing>\n");
    EXPECT_TRUE(capture.Contains(
        "void ContainerOfMetaData::ReadSelf(StorageLibrary::ArchiveReader& ar) There is no meta data section or "
        "malformed xml"));
    EXPECT_EQ(c.Count(), 0u);

    // a histogram with a broken second channel keeps what was read before it
    capture.Clear();
    // 999999 channels is above 256, so the histogram's ReadSelf fails and the entry is deleted.
    // The string read before it stays, and the failure is traced.
    ReadFrom(c,
             "<ContainerOfMetaData><Count>2</Count><Data0>Zel.StringData</Data0><Data1>Zel.HistogramData</Data1>"
             "<Data0-Zel.StringData><StringData>ok</StringData></Data0-Zel.StringData>"
             "<Data1-Zel.HistogramData><HistogramData><NumberOfChannels>999999</NumberOfChannels></HistogramData>"
             "</Data1-Zel.HistogramData></ContainerOfMetaData>\n");
    EXPECT_EQ(c.Count(), 1u);
    EXPECT_EQ(c.Get<Zel::StringData>()->String(), "ok");
    EXPECT_TRUE(capture.Contains("malformed xml"));

    // a count far beyond any container is refused; a count beyond the names
    // present reads the entries before the first missing name
    ReadFrom(c, "<ContainerOfMetaData><Count>100000</Count><Data0>Zel.StringData</Data0></ContainerOfMetaData>\n");
    EXPECT_EQ(c.Count(), 0u);
    // Count 3 with only one name still keeps the single entry that was present.
    ReadFrom(c,
             "<ContainerOfMetaData><Count>3</Count><Data0>Zel.StringData</Data0>"
             "<Data0-Zel.StringData><StringData>first</StringData></Data0-Zel.StringData></ContainerOfMetaData>\n");
    ASSERT_EQ(c.Count(), 1u);
    EXPECT_EQ(c.Get<Zel::StringData>()->String(), "first");
}

TEST(HistogramData, RangesThrowAndCopy) {
    CaptureTrace capture;
    Zel::HistogramData h;
    // Allocate(0) is refused, so the histogram has no channels and even channel 0 is out of range.
    EXPECT_FALSE(h.Allocate(0));
    EXPECT_THROW(h.Data(0), std::out_of_range);
    EXPECT_TRUE(capture.Contains(
        "Assert -> Zel::HistogramData::Data(unsigned int iWhichChannel) iWhichChannel is out of range"));
    ASSERT_TRUE(h.Allocate(1));
    // 256 and -1 are outside the bins, and channel 1 does not exist in a one-channel histogram.
    EXPECT_THROW(h.SetValue(256, 0), std::out_of_range);
    EXPECT_THROW(h.SetValue(-1, 0), std::out_of_range);
    EXPECT_THROW(h.GetValue(0, 1), std::out_of_range);
    EXPECT_THROW(h.Color(1), std::out_of_range);
    EXPECT_TRUE(capture.Contains("Zel::HistogramData::SetValue(value, iWhichChannel) value is out of range"));
    h.SetValue(9, 0);
    Zel::HistogramData copy;
    // The three channels here are replaced by Copy with the source's single channel.
    copy.Allocate(3);
    ASSERT_TRUE(copy.Copy(h));
    EXPECT_EQ(copy.NumberOfChannels(), 1u);
    EXPECT_EQ(copy.GetValue(9, 0), 1);
}

TEST(ArrayMetaData, AccessAndBoundingBoxes) {
    CaptureTrace capture;
    Zel::RectangleArrayData r;
    // SetSize(0) is refused, so the array stays empty and index 0 throws.
    EXPECT_FALSE(r.SetSize(0));
    EXPECT_THROW(r.At(0), std::out_of_range);
    EXPECT_TRUE(capture.Contains("Assert -> Zel::ObjectsLocationData::At(i) i -> 0 is out of range"));
    Zel::CoordinateArrayData pts;
    pts.SetSize(1);
    EXPECT_THROW(pts.At(1), std::out_of_range);
    // The template's At reports through ReportOutOfRange, hence a different message from
    // RectangleArrayData::At.
    EXPECT_TRUE(capture.Contains("Assert -> Zel::ObjectTemplateArrayMetaData::At(i) i -> 1 is out of range"));

    Zel::LineArrayData lines;
    lines.SetSize(2);
    lines.At(0) = {Adt::Point<int>(5, 9), Adt::Point<int>(2, 12), Adt::Point<int>(7, 1)};
    // Seeded with values the computation must overwrite completely.
    Adt::Rectangle<int> box(100, 100, 200, 200);
    lines.ComputeBoundingBox(0, box);
    EXPECT_TRUE(SameRect(box, 2, 1, 7, 12));
    lines.ComputeBoundingBox(1, box);  // empty line: unchanged
    EXPECT_TRUE(SameRect(box, 2, 1, 7, 12));
    lines.ComputeBoundingBox(2, box);
    EXPECT_TRUE(SameRect(box, 2, 1, 7, 12));
    EXPECT_TRUE(capture.Contains("LineArrayData::BoundingBox(unsigned int iWhichLine) iWhichLine == 2 is out of range"));
}

TEST(MetaDataFactory, RegisteredKinds) {
    const char* names[] = {"Zel.RectangleArrayData", "Zel.CoordinateArrayData", "Zel.BoundingBoxArrayData",
                           "Zel.LineArrayData", "Zel.HistogramData", "Zel.StringData"};
    ASSERT_EQ(Zel::GlobalFactoryOfMetaData().Count(), 6u);
    for (unsigned int i = 0; i < 6; ++i) {
        std::unique_ptr<Zel::MetaData> m(Zel::GlobalFactoryOfMetaData().Create(names[i]));
        ASSERT_NE(m, nullptr) << names[i];
        EXPECT_EQ(m->TypeName(), names[i]);
        // Relies on the prototypes being registered in the same order as names; Create must return
        // a new object, not the stored prototype.
        EXPECT_NE(m.get(), Zel::GlobalFactoryOfMetaData().At(i));
    }
    // The template base's TypeName belongs to no registered prototype, so Create finds nothing.
    EXPECT_EQ(Zel::GlobalFactoryOfMetaData().Create("Zel.ObjectTemplateArrayMetaData"), nullptr);
}

}  // namespace
