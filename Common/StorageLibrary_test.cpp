/*
 * Unit tests for StorageLibrary's XML archive writer and reader. They compare exact output text
 * with expected strings, round-trip values through files and in-memory streams, and check how
 * reads behave on missing, malformed or damaged input. TestRectangle follows the usual pattern for
 * a value type: open a named section with AutoArchiveSection, let the base class handle its
 * Version, then write or read the fields in one fixed order. TempFolder gives each file test its
 * own folder and lists what is left in it. CaptureTrace collects the library's trace output so its
 * messages can be checked.
 */
#include "StorageLibrary.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>

#include "CapturingOutput.h"
#include "TemporaryHome.h"
#include "Debug.h"

namespace {

using StorageLibrary::ArchivableObject;
using StorageLibrary::ArchiveReader;
using StorageLibrary::ArchiveWriter;
using StorageLibrary::AutoArchiveSection;
using ZelTest::CaptureTrace;
using ZelTest::ReadFile;
using ZelTest::WriteFile;

// A rectangle as the value types archive it: its own section after the base.
class TestRectangle : public ArchivableObject {
public:
    // Version 1 is set here so that the archived Version element reads 1, as kGolden expects.
    TestRectangle(int l = 0, int t = 0, int r = 0, int b = 0) : left(l), top(t), right(r), bottom(b) { SetVersion(1); }
    bool WriteSelf(ArchiveWriter& w) override {
        // The guard opens "Rectangle" now and closes it at the end of scope. Because the base
        // class writes inside it, Version nests under Rectangle.
        AutoArchiveSection section(&w, "Rectangle");
        ArchivableObject::WriteSelf(w);
        w.Write("TopLeft-x", left);
        w.Write("TopLeft-y", top);
        w.Write("BottomRight-x", right);
        w.Write("BottomRight-y", bottom);
        return true;
    }
    bool ReadSelf(ArchiveReader& r) override {
        AutoArchiveSection section(&r, "Rectangle");
        ArchivableObject::ReadSelf(r);
        r.Read("TopLeft-x", left);
        r.Read("TopLeft-y", top);
        r.Read("BottomRight-x", right);
        // Only the last read's result is returned. A missing earlier field still leaves ReadSelf
        // true, because missing values read as 0.
        return r.Read("BottomRight-y", bottom);
    }
    int left, top, right, bottom;
};

// The exact archive for Count 3 and a rectangle (0, 0, 10, 20): an XML declaration, a root Archive
// carrying the Name attribute, and one extra space of indent per nesting level.
const char kGolden[] =
    "<?xml version=\"1.0\"?>\n"
    "<Archive Name=\"XmlConfig\">\n"
    " <Count>3</Count>\n"
    " <Rectangle>\n"
    "  <Version>1</Version>\n"
    "  <TopLeft-x>0</TopLeft-x>\n"
    "  <TopLeft-y>0</TopLeft-y>\n"
    "  <BottomRight-x>10</BottomRight-x>\n"
    "  <BottomRight-y>20</BottomRight-y>\n"
    " </Rectangle>\n"
    "</Archive>\n";

class TempFolder : public ZelTest::TemporaryFolder {
public:
    TempFolder() : TemporaryFolder("zel-storage") {}
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        // Entries are sorted and "." and ".." are dropped, so a comparison does not depend on the
        // order readdir returns.
        DIR* dir = opendir(Path().c_str());
        while (dirent* e = readdir(dir)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }
};

bool Load(ArchiveReader& reader, const std::string& text) {
    // Parses the text from memory through the buffer overload of Open, so no file is needed.
    return reader.Open(text.data(), static_cast<unsigned>(text.size()));
}

// The same content written to a file and to a string stream must give identical bytes, and a read
// followed by a write must reproduce kGolden exactly.
TEST(ArchiveWriter, GoldenArchiveAndWriteReadWriteIdentity) {
    TempFolder folder;
    std::string path = folder.File("golden.xml");
    {
        ArchiveWriter writer;
        ASSERT_TRUE(writer.Open(path.c_str(), "XmlConfig"));
        writer.Write("Count", 3);
        TestRectangle rect(0, 0, 10, 20);
        rect.WriteSelf(writer);
        EXPECT_TRUE(writer.Close());
    }
    EXPECT_EQ(ReadFile(path), kGolden);

    ArchiveReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    int count = 0;
    EXPECT_TRUE(reader.Read("Count", count));
    TestRectangle rect;
    // Starting from 0 shows that ReadSelf restores the archived version 1 rather than keeping the
    // constructor's value.
    rect.SetVersion(0);
    EXPECT_TRUE(rect.ReadSelf(reader));
    EXPECT_EQ(rect.Version(), 1);
    EXPECT_EQ(rect.right, 10);
    EXPECT_EQ(rect.bottom, 20);

    std::ostringstream again;
    ArchiveWriter writer;
    writer.Open(again, "XmlConfig");
    writer.Write("Count", count);
    rect.WriteSelf(writer);
    writer.Close();
    EXPECT_EQ(again.str(), kGolden);
}

TEST(ArchiveWriter, EmptyArchiveAndStrayCalls) {
    std::ostringstream out;
    ArchiveWriter writer;
    // Close, EndSection and Write on a writer that was never opened do nothing; only Write reports
    // failure.
    EXPECT_TRUE(writer.Close());  // never opened: nothing
    writer.EndSection();
    EXPECT_FALSE(writer.Write("x", 1));
    writer.Open(out, "Empty");
    // EndSection with no open section must not close the root Archive element early.
    writer.EndSection();  // no open section: nothing
    writer.Close();
    EXPECT_EQ(out.str(), "<?xml version=\"1.0\"?>\n<Archive Name=\"Empty\">\n</Archive>\n");
    writer.Close();  // closed: nothing more
    EXPECT_EQ(out.str(), "<?xml version=\"1.0\"?>\n<Archive Name=\"Empty\">\n</Archive>\n");
}

enum class Kind { eA = 0, eB = 4 };

// Shows how each type is formatted. Doubles use six significant digits, like default stream output
// (0.1234567 becomes 0.123457, 1234567.0 becomes 1.23457e+06). Bools become 1 or 0, an enum class
// becomes its underlying number, a char array is written up to its terminator, and the unsigned
// key 7 becomes the element name n7.
TEST(ArchiveWriter, ValueTexts) {
    std::ostringstream out;
    ArchiveWriter writer;
    writer.Open(out, "V");
    writer.Write("a", 0.1234567);
    writer.Write("b", 2.0);
    writer.Write("c", 1e20);
    writer.Write("d", 0.5);
    writer.Write("e", 0.0000001);
    writer.Write("f", 1234567.0);
    writer.Write("g", -17);
    writer.Write("h", 4000000000u);
    writer.Write("i", true);
    writer.Write("j", false);
    writer.Write("k", 1.5f);
    writer.Write("l", Kind::eB);
    char array20[20] = "short";
    writer.Write("m", array20);
    const char* text = "plain text";
    writer.Write("n", text);
    writer.Write("o", std::string("std"));
    writer.Write(7u, std::string("seven"));
    {
        // The guards are destroyed in reverse order, so S2 closes before S1; each level adds one
        // space of indent.
        AutoArchiveSection s1(&writer, "S1");
        AutoArchiveSection s2(&writer, "S2");
        writer.Write("deep", 1);
    }
    writer.Close();
    EXPECT_EQ(out.str(),
              "<?xml version=\"1.0\"?>\n<Archive Name=\"V\">\n"
              " <a>0.123457</a>\n <b>2</b>\n <c>1e+20</c>\n <d>0.5</d>\n <e>1e-07</e>\n <f>1.23457e+06</f>\n"
              " <g>-17</g>\n <h>4000000000</h>\n <i>1</i>\n <j>0</j>\n <k>1.5</k>\n <l>4</l>\n"
              " <m>short</m>\n <n>plain text</n>\n <o>std</o>\n <n7>seven</n7>\n"
              " <S1>\n  <S2>\n   <deep>1</deep>\n  </S2>\n </S1>\n</Archive>\n");
}

// A stream whose locale writes "1,5" and groups thousands must not change
// the archive.
struct CommaPunct : std::numpunct<char> {
    // With this facet the stream alone would print 1234.5 as "1.234,5" and 1234567 as "1.234.567";
    // the writer must not.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(ArchiveWriter, NumbersIgnoreTheStreamLocale) {
    std::ostringstream out;
    // The locale takes ownership of the facet and deletes it when the last locale copy goes away.
    out.imbue(std::locale(std::locale::classic(), new CommaPunct));
    ArchiveWriter writer;
    writer.Open(out, "L");
    writer.Write("d", 1234.5);
    writer.Write("i", 1234567);
    writer.Close();
    EXPECT_NE(out.str().find("<d>1234.5</d>"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("<i>1234567</i>"), std::string::npos) << out.str();
}

TEST(ArchiveWriter, SpecialCharactersSurviveARoundTrip) {
    // The values cover markup characters, entity-like text, a CDATA terminator, both line-break
    // styles, an embedded NUL (hence the explicit length 8) and an empty string.
    const std::string values[] = {
        "a < b && c > d", "<Tag>not a tag</Tag>", "&amp; stays literal", "quote \" and apostrophe '",
        "/path/with <angle> & \"quotes\"/file.xml", "]]> inside", "line\nbreak", "cr\r\nlf", std::string("nul\0byte", 8), "",
    };
    std::ostringstream out;
    ArchiveWriter writer;
    writer.Open(out, "Name \"with\" & <quotes>");
    // Each value goes under a numeric key, n0 to n9, and the whole array is written again as a
    // list section.
    for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i) writer.Write(static_cast<unsigned>(i), values[i]);
    std::vector<std::string> list(values, values + sizeof values / sizeof values[0]);
    writer.Write("List", list);
    writer.Close();

    ArchiveReader reader;
    ASSERT_TRUE(Load(reader, out.str())) << out.str();
    // The root element's first attribute is the Name given to Open; its value must come back
    // unescaped.
    const auto* attributes = reader.GetCurrentElement()->GetAttributes();
    ASSERT_TRUE(attributes);
    EXPECT_EQ((*attributes)[0]->Value(), "Name \"with\" & <quotes>");
    for (size_t i = 0; i < list.size(); ++i) {
        // Seeding "unset" proves that the empty value really overwrote the string.
        std::string back = "unset";
        EXPECT_TRUE(reader.Read(static_cast<unsigned>(i), back));
        EXPECT_EQ(back, values[i]);
    }
    std::vector<std::string> listBack;
    EXPECT_TRUE(reader.Read("List", listBack));
    EXPECT_EQ(listBack, list);
}

// Before any document is loaded, every read and section call fails and leaves its output
// untouched. Once a document is loaded, a missing value reads as success with a zero or empty
// result.
TEST(ArchiveReader, ReadsBeforeAnyDocumentAndMissingValues) {
    CaptureTrace trace;
    ArchiveReader reader;
    int value = 42;
    std::string text = "keep";
    EXPECT_FALSE(reader.Read("Version", value));
    EXPECT_FALSE(reader.Read("x", text));
    EXPECT_FALSE(reader.EnterSection("x"));
    EXPECT_FALSE(reader.LeaveSection());
    EXPECT_EQ(value, 42);
    EXPECT_EQ(text, "keep");

    ASSERT_TRUE(Load(reader, "<Archive Name=\"t\"><S><a>5</a></S><v>-3</v><u> 12x</u><d>2.5</d></Archive>"));
    ArchivableObject object;
    object.SetVersion(9);
    // The root has no Version element, so the version becomes 0 while ReadSelf still returns true.
    EXPECT_TRUE(object.ReadSelf(reader));
    EXPECT_EQ(object.Version(), 0);  // missing reads as 0

    EXPECT_TRUE(reader.Read("v", value));
    EXPECT_EQ(value, -3);
    unsigned u = 0;
    // " 12x" reads as 12: the leading space is skipped and the trailing text is ignored.
    EXPECT_TRUE(reader.Read("u", u));
    EXPECT_EQ(u, 12u);
    double d = 0;
    EXPECT_TRUE(reader.Read("d", d));
    EXPECT_DOUBLE_EQ(d, 2.5);
    const char* raw = nullptr;
    EXPECT_TRUE(reader.Read("missing", raw));
    // A missing text read yields an empty string, not a null pointer.
    EXPECT_STREQ(raw, "");
    Kind kind = Kind::eA;
    EXPECT_TRUE(reader.Read("missing", kind));
    EXPECT_EQ(kind, Kind::eA);

    trace.Clear();
    EXPECT_FALSE(reader.EnterSection("Nope"));
    EXPECT_EQ(trace.Text(), "Trace -> bool Storage::ArchiveReader::EnterSection(Nope) Nope does not exist\n");
    // A failed EnterSection leaves the reader in the section it was in, so root values are still
    // found.
    EXPECT_TRUE(reader.Read("v", value));  // still the enclosing section
    EXPECT_EQ(value, -3);

    ASSERT_TRUE(reader.EnterSection("S"));
    EXPECT_TRUE(reader.Read("a", value));
    EXPECT_EQ(value, 5);
    // "v" exists only at the root, so inside S it counts as missing and reads as 0.
    EXPECT_TRUE(reader.Read("v", value));  // not in this section
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(reader.LeaveSection());
    // After leaving S the reader is at the root, and there is nothing further to leave.
    EXPECT_FALSE(reader.LeaveSection());
}

TEST(ArchiveReader, BooleansAreTrueExactlyForOne) {
    ArchiveReader reader;
    // Only text that reads as the number 1 is true: "01" is true, while "2" and the missing "e"
    // are false.
    ASSERT_TRUE(Load(reader, "<Archive><a>1</a><b>0</b><c>2</c><d>01</d></Archive>"));
    const std::pair<const char*, bool> cases[] = {{"a", true}, {"b", false}, {"c", false}, {"d", true}, {"e", false}};
    for (const auto& c : cases) {
        // Each value starts as the opposite of the expected result, so a read that changed nothing
        // would show up.
        bool value = !c.second;
        EXPECT_TRUE(reader.Read(c.first, value));
        EXPECT_EQ(value, c.second) << c.first;
    }
}

TEST(ArchiveReader, SyntaxErrorsAndMissingFilesKeepThePreviousDocument) {
    CaptureTrace trace;
    ArchiveReader reader;
    ASSERT_TRUE(Load(reader, "<Archive><v>1</v></Archive>"));
    trace.Clear();
    // The closing tag </w> does not match <v>, so parsing fails. The reported position is in that
    // tag on the second line of the buffer.
    EXPECT_FALSE(Load(reader, "<Archive>\n<v>2</w></Archive>"));
    EXPECT_EQ(trace.Text(), "Trace -> StorageLibrary::ArchiveReader::Open(...)buffer has syntax error at Col(8)Row(2)\n");
    int value = 0;
    EXPECT_TRUE(reader.Read("v", value));
    EXPECT_EQ(value, 1);

    trace.Clear();
    EXPECT_FALSE(reader.Open("/nonexistent/zel/archive.xml"));
    EXPECT_TRUE(trace.Contains("StorageLibrary::ArchiveReader::Open(...) fail to open file /nonexistent/zel/archive.xml"));
    // A directory opens as a path but is not a readable archive, so Open fails and the previous
    // document stays loaded.
    EXPECT_FALSE(reader.Open("/tmp"));  // a folder is not an archive
    EXPECT_TRUE(reader.Read("v", value));
    EXPECT_EQ(value, 1);
}

TEST(ArchiveReader, ListsOfStrings) {
    CaptureTrace trace;
    ArchiveReader reader;
    // A list section holds a Count element followed by entries named n0, n1 and so on.
    ASSERT_TRUE(Load(reader,
                     "<Archive>"
                     "<Empty><Count>0</Count></Empty>"
                     "<Short><Count>4</Count><n1>b</n1><n0>a</n0><n0>dup</n0><other/></Short>"
                     "<Huge><Count>4000000000</Count><n0>x</n0></Huge>"
                     "<NoCount><n0>x</n0></NoCount>"
                     "</Archive>"));
    std::vector<std::string> list = {"old"};
    EXPECT_TRUE(reader.Read("Empty", list));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(reader.Read("Short", list));
    // Entries are looked up by name, so text order does not matter. The first n0 wins over its
    // duplicate, and the absent n2 reads as "".
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b", ""}));  // clamped to 3 elements present
    EXPECT_TRUE(reader.Read("Huge", list));
    // A Count far larger than the entries present does not produce billions of elements; only the
    // one n0 comes back.
    EXPECT_EQ(list, (std::vector<std::string>{"x"}));
    EXPECT_TRUE(reader.Read("NoCount", list));
    // A missing Count reads as 0, which gives an empty list.
    EXPECT_TRUE(list.empty());

    try {
        // Unlike a missing value, a missing list section throws Debug::ErrorReport from the
        // section guard instead of returning.
        reader.Read("Missing", list);
        ADD_FAILURE() << "a missing list section must raise";
    } catch (const Debug::ErrorReport& e) {
        // The expected text embeds the library's source file and line, so moving that throw
        // changes this string.
        EXPECT_STREQ(e.Text(),
                     "[StorageLibrary::AutoArchiveSection EnterSection fail, Missing does not exist]"
                     "[File-Common/StorageLibrary][Line-219]");
    }
    // The failed section left the reader where it was.
    EXPECT_TRUE(reader.Read("Empty", list));
}

TEST(ArchiveReader, BinaryBlocks) {
    std::vector<unsigned char> data(1000);
    // The pattern i*7+3 wraps modulo 256, so a shifted or truncated copy would not match.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
    std::ostringstream out;
    ArchiveWriter writer;
    writer.Open(out, "B");
    // Each block becomes a section with ActualLength, EncodedLength and a base64 Data element.
    writer.Write("Empty", data.data(), 0u);
    writer.Write("One", data.data(), 1u);
    writer.Write("Block", data.data(), static_cast<unsigned>(data.size()));
    writer.Close();
    EXPECT_NE(out.str().find(" <Empty>\n  <ActualLength>0</ActualLength>\n  <EncodedLength>0</EncodedLength>\n"
                             "  <Data></Data>\n </Empty>\n"),
              std::string::npos);
    // The single byte is 0*7+3 = 3. One byte pads out to a full group of four base64 characters,
    // hence EncodedLength 4.
    EXPECT_NE(out.str().find("  <ActualLength>1</ActualLength>\n  <EncodedLength>4</EncodedLength>\n  <Data>Aw==</Data>\n"),
              std::string::npos);

    CaptureTrace trace;
    ArchiveReader reader;
    ASSERT_TRUE(Load(reader, out.str()));
    // The buffer is 10 bytes larger than the data, to show that a larger buffer is accepted.
    std::vector<unsigned char> back(data.size() + 10, 0);
    EXPECT_TRUE(reader.Read("Empty", back.data(), static_cast<unsigned>(back.size())));
    // An empty block reads successfully even with a null buffer of size 0.
    EXPECT_TRUE(reader.Read("Empty", nullptr, 0u));
    EXPECT_TRUE(reader.Read("Block", back.data(), static_cast<unsigned>(back.size())));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));

    // Too small a buffer: the whole groups that fit are stored, and it fails.
    std::vector<unsigned char> small(10, 0);
    // With room for 8 bytes, the whole 3-byte groups that fit are 8 / 3 = 2 groups, or 6 bytes.
    // Byte 6 keeps its 0.
    EXPECT_FALSE(reader.Read("Block", small.data(), 8u));
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 6, small.begin()));
    EXPECT_EQ(small[6], 0);
}

TEST(ArchiveReader, DamagedBinaryBlocksReadAsFalse) {
    CaptureTrace trace;
    ArchiveReader reader;
    // Long claims 80 encoded characters but has 8. Short's 4 characters decode to 3 bytes, fewer
    // than its ActualLength 6. Lies claims 9 bytes where "Zm9vYmFy" decodes to 6.
    ASSERT_TRUE(Load(reader,
                     "<Archive>"
                     "<Long><ActualLength>6</ActualLength><EncodedLength>80</EncodedLength><Data>Zm9vYmFy</Data></Long>"
                     "<Short><ActualLength>6</ActualLength><EncodedLength>4</EncodedLength><Data>Zm9vYmFy</Data></Short>"
                     "<Lies><ActualLength>9</ActualLength><EncodedLength>8</EncodedLength><Data>Zm9vYmFy</Data></Lies>"
                     "<NoLength><Data>Zm9vYmFy</Data></NoLength>"
                     "</Archive>"));
    unsigned char buffer[16] = {};
    EXPECT_TRUE(reader.Read("Long", buffer, 16u));  // only the text present is decoded
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "foobar");
    EXPECT_FALSE(reader.Read("Short", buffer, 16u));
    EXPECT_FALSE(reader.Read("Lies", buffer, 16u));
    // Missing lengths read as 0: an empty block, whatever "Data" holds.
    EXPECT_TRUE(reader.Read("NoLength", buffer, 16u));
    // An absent block section throws, as an absent list section does.
    EXPECT_THROW(reader.Read("Absent", buffer, 16u), Debug::ErrorReport);
}

TEST(ArchiveWriter, SavingReplacesTheFileOnlyWhenComplete) {
    TempFolder folder;
    std::string path = folder.File("doc.xml");
    WriteFile(path, "old content");
    // A mode that differs from the usual default lets the test see whether saving keeps the file's
    // permissions.
    chmod(path.c_str(), 0640);

    ArchiveWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str(), "New"));
    writer.Write("v", 1);
    // Until Close, the target file still holds its old content.
    EXPECT_EQ(ReadFile(path), "old content");  // nothing touched before Close
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(ReadFile(path), "<?xml version=\"1.0\"?>\n<Archive Name=\"New\">\n <v>1</v>\n</Archive>\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // After Close, the folder holds nothing but the target file.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"doc.xml"});

    // An archive abandoned by a second Open leaves the first target alone.
    std::string other = folder.File("other.xml");
    ASSERT_TRUE(writer.Open(path.c_str(), "Abandoned"));
    writer.Write("v", 2);
    // Reopening on another path abandons the first archive without Close, so doc.xml keeps its
    // earlier content.
    ASSERT_TRUE(writer.Open(other.c_str(), "Other"));
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(ReadFile(path), "<?xml version=\"1.0\"?>\n<Archive Name=\"New\">\n <v>1</v>\n</Archive>\n");
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"doc.xml", "other.xml"}));
    // So does one abandoned for a stream: its header never replaces the file.
    ASSERT_TRUE(writer.Open(path.c_str(), "Abandoned"));
    std::ostringstream stream;
    ASSERT_TRUE(writer.Open(stream, "Stream"));
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(stream.str(), "<?xml version=\"1.0\"?>\n<Archive Name=\"Stream\">\n</Archive>\n");
    EXPECT_EQ(ReadFile(path), "<?xml version=\"1.0\"?>\n<Archive Name=\"New\">\n <v>1</v>\n</Archive>\n");
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"doc.xml", "other.xml"}));

    // A symbolic link stays a link; its target gets the new content.
    std::string link = folder.File("link.xml");
    // The save goes through the link: the link stays a link and its target is rewritten.
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    ASSERT_TRUE(writer.Open(link.c_str(), "ViaLink"));
    EXPECT_TRUE(writer.Close());
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(ReadFile(path).find("ViaLink"), std::string::npos);

    // A folder, a read-only file, a folder that is not there: false.
    EXPECT_FALSE(writer.Open(folder.Path().c_str(), "X"));
    std::string readOnly = folder.File("readonly.xml");
    WriteFile(readOnly, "ro");
    chmod(readOnly.c_str(), 0444);
    // Root can write a 0444 file, so this check only means something for other users.
    if (geteuid() != 0) {
        EXPECT_FALSE(writer.Open(readOnly.c_str(), "X"));
        EXPECT_EQ(ReadFile(readOnly), "ro");
    }
    EXPECT_FALSE(writer.Open("/nonexistent/zel/x.xml", "X"));
    // After a failed Open the writer is not open: Write fails and Close has nothing to do.
    EXPECT_FALSE(writer.Write("v", 1));
    EXPECT_TRUE(writer.Close());
}

TEST(ArchiveWriter, FailedSaveKeepsTheOldFile) {
    // A write error (disk full, ...) shows as a failed stream at Close.
    TempFolder folder;
    std::string path = folder.File("doc.xml");
    WriteFile(path, "precious");
    CaptureTrace trace;
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str(), "New"));
    // Setting badbit stands in for a write error. Close must then report false and leave the old
    // file and folder exactly as they were.
    writer.Stream()->setstate(std::ios::badbit);
    EXPECT_FALSE(writer.Close());
    EXPECT_EQ(ReadFile(path), "precious");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"doc.xml"});
    EXPECT_TRUE(trace.Contains("fail to write"));
}

}  // namespace
