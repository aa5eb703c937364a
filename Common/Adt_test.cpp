/*
 * Exercises the Adt types through their public calls. Rectangle is checked for corner ordering,
 * copying and its archive section. DataStructure is checked for per-copy mutexes, and the two
 * arrays for allocation, zeroing and deep copies. FactoryOfClass ownership is followed through a
 * counter of destroyed shapes.
 */
#include "Adt.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "CapturingOutput.h"
#include "Debug.h"

namespace {

// 10,20,0,5 swaps both axes into 0,5 to 10,20. That gives width 10, height 15 and centre
// ((0+10)/2, (5+20)/2) = (5,12), with 25/2 truncated.
TEST(Rectangle, CornersAreOrderedAndSizesHaveNoPlusOne) {
    Adt::Rectangle<int> r(10, 20, 0, 5);
    EXPECT_EQ(Adt::Point<int>(0, 5), r.TopLeft());
    EXPECT_EQ(Adt::Point<int>(10, 20), r.BottomRight());
    EXPECT_EQ(10, r.Width());
    EXPECT_EQ(15, r.Height());
    EXPECT_EQ(Adt::Point<int>(5, 12), r.Center());
    EXPECT_EQ(1, r.Version());

    Adt::Rectangle<int> empty;
    EXPECT_EQ(Adt::Point<int>(0, 0), empty.TopLeft());
    EXPECT_EQ(1, empty.Version());

    // Ordering 7 and 3 into 3 to 7 keeps the unsigned subtraction from wrapping, so the width is 4
    // and the height is 9-1 = 8.
    Adt::Rectangle<unsigned> u(7, 1, 3, 9);
    EXPECT_EQ(3u, u.TopLeft().x);
    EXPECT_EQ(4u, u.Width());
    EXPECT_EQ(8u, u.Height());

    Adt::Rectangle<int> negative(-4, -2, -10, 6);
    // x orders to -10..-4, so (-14)/2 = -7; y stays -2..6, so 4/2 = 2.
    EXPECT_EQ(Adt::Point<int>(-7, 2), negative.Center());  // integer division toward zero
}

// The version is changed after construction, so a copy or assignment that kept the default 1 would
// fail.
TEST(Rectangle, CopyKeepsPointsAndVersion) {
    Adt::Rectangle<int> r(1, 2, 3, 4);
    r.SetVersion(5);
    Adt::Rectangle<int> copy(r);
    EXPECT_EQ(r.TopLeft(), copy.TopLeft());
    EXPECT_EQ(r.BottomRight(), copy.BottomRight());
    EXPECT_EQ(5, copy.Version());
    Adt::Rectangle<int> assigned;
    assigned = r;
    EXPECT_EQ(Adt::Point<int>(3, 4), assigned.BottomRight());
    EXPECT_EQ(5, assigned.Version());
}

// Wraps a section body in the archive envelope that the reads below open.
std::string Archive(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Archive name=\"Test\">\n" + body + "</Archive>\n";
}

// False covers both a failed Open and a failed ReadSelf, so one ASSERT_TRUE catches either.
bool ReadRectangle(const std::string& text, Adt::Rectangle<int>& r) {
    StorageLibrary::ArchiveReader reader;
    if (!reader.Open(text.data(), static_cast<unsigned>(text.size()))) return false;
    return r.ReadSelf(reader);
}

TEST(Rectangle, ArchiveRoundTrip) {
    Adt::Rectangle<int> r(-3, 4, 12, 40);
    std::ostringstream out;
    StorageLibrary::ArchiveWriter writer;
    ASSERT_TRUE(writer.Open(out, "Test"));
    r.WriteSelf(writer);
    writer.Close();
    const std::string text = out.str();
    // The section's children are searched from here on, which also keeps matches out of the
    // envelope.
    const size_t section = text.find("<Rectangle>");
    ASSERT_NE(std::string::npos, section);
    // Children in this order.
    size_t at = section;
    for (const char* element : {"<Version>1<", "<TopLeft-x>-3<", "<TopLeft-y>4<", "<BottomRight-x>12<",
                                "<BottomRight-y>40<"}) {
        // Each search starts at the previous match, so an element written out of order is not
        // found.
        const size_t next = text.find(element, at);
        ASSERT_NE(std::string::npos, next) << element << " in\n" << text;
        at = next;
    }

    Adt::Rectangle<int> back;
    // The version starts at 0, so reading back 1 shows that ReadSelf took it from the archive.
    back.SetVersion(0);
    ASSERT_TRUE(ReadRectangle(text, back));
    EXPECT_EQ(Adt::Point<int>(-3, 4), back.TopLeft());
    EXPECT_EQ(Adt::Point<int>(12, 40), back.BottomRight());
    EXPECT_EQ(1, back.Version());
}

TEST(Rectangle, ReadOrdersCornersAndMissingValuesReadAsZero) {
    Adt::Rectangle<int> r;
    // TopLeft-x 30 and BottomRight-x 10 are swapped by the ordering in Set.
    ASSERT_TRUE(ReadRectangle(Archive("<Rectangle><Version>1</Version><TopLeft-x>30</TopLeft-x><TopLeft-y>5</TopLeft-y>"
                                      "<BottomRight-x>10</BottomRight-x><BottomRight-y>50</BottomRight-y></Rectangle>\n"),
                              r));
    EXPECT_EQ(Adt::Point<int>(10, 5), r.TopLeft());
    EXPECT_EQ(Adt::Point<int>(30, 50), r.BottomRight());

    // BottomRight-y is absent, so it reads as 0. Then y 7 and 0 are ordered into 0 and 7.
    ASSERT_TRUE(ReadRectangle(Archive("<Rectangle><Version>1</Version><TopLeft-x>1</TopLeft-x><TopLeft-y>7</TopLeft-y>"
                                      "<BottomRight-x>4</BottomRight-x></Rectangle>\n"),
                              r));
    EXPECT_EQ(Adt::Point<int>(1, 0), r.TopLeft());  // the missing bottom y is 0, then ordered
    EXPECT_EQ(Adt::Point<int>(4, 7), r.BottomRight());

    // The archive holds only an "Other" section, so opening "Rectangle" throws.
    Adt::Rectangle<unsigned> u(1, 2, 3, 4);
    StorageLibrary::ArchiveReader reader;
    const std::string other = Archive("<Other></Other>\n");
    ASSERT_TRUE(reader.Open(other.data(), static_cast<unsigned>(other.size())));
    ZelTest::CaptureTrace trace;
    EXPECT_THROW(u.ReadSelf(reader), Debug::ErrorReport);
    EXPECT_EQ(Adt::Point<unsigned>(3, 4), u.BottomRight());  // untouched
}

// Each copy and assignment keeps its own mutex. Locking the copy while the original is still
// locked would deadlock if they shared one.
TEST(DataStructure, CopiesNeverShareTheLock) {
    Adt::Point<int> original(1, 2);
    original.Lock();
    Adt::Point<int> copy(original);  // a shared (non-recursive) mutex would deadlock here
    copy.Lock();
    Adt::Point<int> assigned;
    assigned.Lock();
    assigned = original;
    assigned.Unlock();  // still its own mutex
    assigned.Lock();
    assigned.Unlock();
    copy.Unlock();
    original.Unlock();
    EXPECT_EQ(2, copy.y);
    Adt::Pair<int, int> p;
    p.Unlock();  // no mutex yet: nothing happens
}

// Width() and Height() return references to first and second, so writing through Height() changes
// second.
TEST(ValueTypes, PairSizeAndPoint) {
    Adt::Size<unsigned> s(640, 480);
    EXPECT_EQ(640u, s.Width());
    EXPECT_EQ(480u, s.second);
    s.Height() = 10;
    EXPECT_EQ(10u, s.second);
    Adt::Pair<double, double> p(1.5, 2.5);
    EXPECT_EQ(1.5, p.first);
    EXPECT_NE(Adt::Point<int>(1, 2), Adt::Point<int>(2, 1));
}

// Five floats give 20 raw bytes. A second Allocate(5) keeps the same block but zeroes the values 1
// to 5 written before. Allocate(0) fails and leaves the count at 5, while Allocate(2) takes a new
// buffer.
TEST(DynamicArray, AllocateZeroFailsAndSameCountKeepsTheBlock) {
    Adt::DynamicArray<float> array;
    EXPECT_FALSE(array.Allocate(0));
    EXPECT_EQ(0u, array.Size());
    ASSERT_TRUE(array.Allocate(5));
    EXPECT_EQ(5u, array.Size());
    EXPECT_EQ(20u, array.RawSize());
    for (int i = 0; i < 5; ++i) array.At(i) = 1.0f + i;
    float* block = array.Data();
    ASSERT_TRUE(array.Allocate(5));
    EXPECT_EQ(block, array.Data());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(0.0f, array.At(i));
    EXPECT_FALSE(array.Allocate(0));
    EXPECT_EQ(5u, array.Size());  // unchanged
    ASSERT_TRUE(array.Allocate(2));
    EXPECT_EQ(2u, array.Size());
}

// Rectangle elements show that the buffer constructs elements and copies them one by one.
// Set(5,5,1,1) is ordered into a top-left of 1,1. The copy is taken while element 1 holds its
// lock, and the copy's element can still be locked.
TEST(DynamicArray, NonTrivialElementsAreBuiltAndCopiedDeeply) {
    Adt::DynamicArray<Adt::Rectangle<int>> rects;
    ASSERT_TRUE(rects.Allocate(3));
    EXPECT_EQ(1, rects.At(2).Version());  // constructed, not just zeroed
    rects.At(1).Set(5, 5, 1, 1);
    rects.At(1).Lock();  // gives the element a mutex the copy must not share
    Adt::DynamicArray<Adt::Rectangle<int>> copy(rects);
    rects.At(1).Unlock();
    ASSERT_EQ(3u, copy.Size());
    EXPECT_NE(rects.Data(), copy.Data());
    EXPECT_EQ(Adt::Point<int>(1, 1), copy.At(1).TopLeft());
    copy.At(1).Lock();
    copy.At(1).Unlock();

    Adt::DynamicArray<Adt::Point<int>> points;
    ASSERT_TRUE(points.Allocate(4));
    // Assigning an empty array drops the buffer, so Data() is null and the size falls back to 0.
    points = Adt::DynamicArray<Adt::Point<int>>();
    EXPECT_EQ(0u, points.Size());
    EXPECT_EQ(nullptr, points.Data());
}

// RawSize is 256 * sizeof(int), 1024 with 4-byte int. The copy duplicates the in-object array,
// including element 255.
TEST(StaticArray, HoldsNZeroedElements) {
    Adt::StaticArray<int, 256> table;
    EXPECT_EQ(256u, table.Size());
    EXPECT_EQ(1024u, table.RawSize());
    for (int i = 0; i < 256; ++i) ASSERT_EQ(0, table.At(i));
    table.At(255) = 7;
    Adt::StaticArray<int, 256> copy(table);
    EXPECT_EQ(7, copy.At(255));
}

// Every destruction increments the shared counter, which shows which prototypes the factory
// deleted and when.
struct Shape {
    explicit Shape(int* pDeaths) : m_pDeaths(pDeaths) {}
    virtual ~Shape() { ++*m_pDeaths; }
    virtual std::string Name() const = 0;
    virtual Shape* New() const = 0;
    int* m_pDeaths;
};
struct Circle : Shape {
    using Shape::Shape;
    std::string Name() const override { return "Circle"; }
    Shape* New() const override { return new Circle(m_pDeaths); }
};
struct Square : Shape {
    using Shape::Shape;
    std::string Name() const override { return "Square"; }
    Shape* New() const override { return new Square(m_pDeaths); }
};

// Both hooks forward to the shape's own virtuals, so the kind name is what Name() returns.
class FactoryOfShape : public Adt::FactoryOfClass<Shape*> {
protected:
    std::string KindName(Shape& prototype) override { return prototype.Name(); }
    Shape* NewFrom(Shape& prototype) override { return prototype.New(); }
};

// deaths trace: the second Circle added makes 1, the made Square 2, and Remove(kind) 3. RemoveAll
// deletes Square and the re-added Circle for 5. The factory's destructor deletes the last Circle
// for 6, and kind leaves scope for 7.
TEST(FactoryOfClass, OnePrototypePerClass) {
    int deaths = 0;
    {
        FactoryOfShape factory;
        Circle* circle = new Circle(&deaths);
        EXPECT_TRUE(factory.Add(circle));
        EXPECT_FALSE(factory.Add(circle));  // the registered pointer: nothing deleted
        EXPECT_EQ(0, deaths);
        EXPECT_FALSE(factory.Add(new Circle(&deaths)));  // a second Circle is deleted
        EXPECT_EQ(1, deaths);
        EXPECT_FALSE(factory.Add(nullptr));
        EXPECT_TRUE(factory.Add(new Square(&deaths)));
        EXPECT_EQ(2u, factory.Count());

        Shape* made = factory.Create("Square");
        ASSERT_NE(nullptr, made);
        EXPECT_EQ("Square", made->Name());
        delete made;
        EXPECT_EQ(nullptr, factory.Create("square"));  // case-sensitive
        EXPECT_EQ(nullptr, factory.Create(nullptr));

        // Remove takes out the prototype of the kind's exact class only.
        Circle kind(&deaths);
        EXPECT_TRUE(factory.Remove(kind));
        EXPECT_EQ(3, deaths);
        EXPECT_FALSE(factory.Remove(kind));
        EXPECT_EQ(nullptr, factory.Create("Circle"));
        EXPECT_EQ(1u, factory.Count());
        factory.Add(new Circle(&deaths));

        factory.RemoveAll();
        EXPECT_EQ(5, deaths);
        EXPECT_EQ(nullptr, factory.Create("Circle"));
        factory.Add(new Circle(&deaths));
    }
    EXPECT_EQ(7, deaths);  // the destructor deleted the last prototype; kind died too
}

}  // namespace
