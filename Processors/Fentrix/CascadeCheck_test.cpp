// The cascade check: every stock cascade passes, and a table of hostile or
// malformed cascades, each one edit away from a sound one, is refused with
// its reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CascadeCheck.h"
#include "SimpleFileUtils.h"
#include "TemporaryHome.h"

namespace {

// Stock cascades are read from here; the hostile test also edits
// haarcascade_frontalface_default.xml from the haarcascades folder below it, so the trailing slash
// is needed before a folder name is appended.
const std::string kStock = "/usr/share/opencv4/";

// A small current-form Haar cascade: one tree of two nodes over two
// features, the second feature's first rectangle and turn open to edits.
const char kSmall[] = R"(<?xml version="1.0"?>
<opencv_storage>
<cascade type_id="opencv-cascade-classifier">
  <stageType>BOOST</stageType>
  <featureType>HAAR</featureType>
  <height>24</height>
  <width>24</width>
  <featureParams><maxCatCount>0</maxCatCount></featureParams>
  <stages>
    <!-- stage 0 -->
    <_>
      <stageThreshold>0.5</stageThreshold>
      <weakClassifiers>
        <_>
          <internalNodes>1 0 0 0.0 -1 -2 1 0.0</internalNodes>
          <leafValues>0.9 -1. 0.7</leafValues></_></weakClassifiers></_></stages>
  <features>
    <_><rects><_>0 0 12 24 -1.</_><_>12 0 12 24 1.</_></rects></_>
    <_><rects><_>0 0 24 12 -1.</_><_>0 12 24 12 1.</_></rects><tilted>0</tilted></_></features></cascade>
</opencv_storage>
)";

// The same tree in the old form, which OpenCV converts when it loads it.
const char kSmallOld[] = R"(<?xml version="1.0"?>
<opencv_storage>
<small type_id="opencv-haar-classifier">
  <size>24 24</size>
  <stages>
    <_>
      <trees>
        <_>
          <_>
            <feature><rects><_>0 0 12 24 -1.</_><_>12 0 12 24 1.</_></rects><tilted>0</tilted></feature>
            <threshold>0.0</threshold>
            <left_node>1</left_node>
            <right_val>0.9</right_val></_>
          <_>
            <feature><rects><_>0 0 24 12 -1.</_><_>0 12 24 12 1.</_></rects><tilted>0</tilted></feature>
            <threshold>0.0</threshold>
            <left_val>-1.</left_val>
            <right_val>0.7</right_val></_></_></trees>
      <stage_threshold>0.5</stage_threshold></_></stages></small>
</opencv_storage>
)";

// Replaces only the first occurrence of from, e.g. Edited("a b a", "a", "c") gives "c b a"; when
// from is absent it records a failure naming it and returns the text unchanged, so that case then
// runs on the unedited cascade.
std::string Edited(const std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at == std::string::npos) return text;
    return text.substr(0, at) + to + text.substr(at + from.size());
}

// The small cascade with its second feature turned, its first rectangle
// given.
std::string Turned(const std::string& first) {
    // Three edits on kSmall: the second feature's first rectangle becomes "<_>" plus first, its
    // second becomes 12 0 6 6, and its tilted flag (the only "<tilted>0" in kSmall) becomes 1. The
    // fixed rectangle fits when turned in the 24 x 24 window: x - h = 6 >= 0, x + w = 18 <= 24, y
    // + w + h = 12 <= 24, so only the given rectangle decides the outcome.
    return Edited(Edited(Edited(kSmall, "<_>0 0 24 12 -1.", "<_>" + first), "<_>0 12 24 12 1.", "<_>12 0 6 6 1."),
                  "<tilted>0", "<tilted>1");
}

// The form found is dropped; callers here only need pass or fail and the reason in why.
bool Check(const std::string& text, std::string& why) {
    OpenCV::CascadeForm form;
    return OpenCV::CheckCascade(text.data(), text.size(), form, why);
}

}  // namespace

// Needs the stock cascades installed under kStock; a missing folder stops the test with that
// message instead of passing on nothing.
TEST(CascadeCheck, EveryStockCascadePasses) {
    size_t seen = 0;
    for (const char* folder : {"haarcascades", "lbpcascades"}) {
        SimpleFileUtils::Directory directory;
        ASSERT_TRUE(directory.Open((kStock + folder).c_str())) << "opencv-data is not installed";
        std::string name;
        while (directory.ReadEntry(name)) {
            // Names shorter than four characters are skipped before substr, which would otherwise
            // read before the start.
            if (name.size() < 4 || name.substr(name.size() - 4) != ".xml") continue;
            SCOPED_TRACE(name);
            const std::string text = ZelTest::ReadFile(kStock + folder + "/" + name);
            ASSERT_FALSE(text.empty());
            std::string why;
            OpenCV::CascadeForm form;
            EXPECT_TRUE(OpenCV::CheckCascade(text.data(), text.size(), form, why)) << why;
            // One stock cascade is still in the old form.
            EXPECT_EQ(form == OpenCV::CascadeForm::eOldHaar, name == "haarcascade_licence_plate_rus_16stages.xml");
            // Counts every .xml file checked, across both folders.
            ++seen;
        }
    }
    // At least 20 files must have been checked, so a nearly empty installation cannot pass this
    // test by checking almost nothing.
    EXPECT_GE(seen, 20u);
}

// Edits that stay within the rules must still pass. The far-edge rectangle 12 12 12 12 ends
// exactly at 24. The turned 12 0 12 12 reaches x - h = 0, x + w = 24 and y + w + h = 24. The
// notations "+1", "0.", "0e0", "-.5", "-2.0" and "1E-3" are all plain decimals, the plus sign
// being skipped before from_chars. Comments are skipped by the raw byte scan, so a "&" or
// "<![CDATA[" inside one is not refused.
TEST(CascadeCheck, SoundEditsPass) {
    const std::string small = kSmall;
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"as it is", small},
        {"old form", kSmallOld},
        {"rectangle touching the window's far edges", Edited(small, "<_>0 0 24 12 -1.", "<_>12 12 12 12 -1.")},
        {"turned rectangle filling its room", Turned("12 0 12 12 -1.")},
        {"numbers in other plain notations", Edited(small, "1 0 0 0.0 -1 -2 1 0.0", "+1 0. 0e0 -.5 -1 -2.0 1 1E-3")},
        {"comments between keys and items", Edited(small, "<features>", "<features><!-- & <![CDATA[ -->")},
    };
    // Each failing case reports its name and reason, and the loop goes on to the rest.
    for (const auto& c : cases) {
        std::string why;
        EXPECT_TRUE(Check(c.text, why)) << c.what << ": " << why;
    }
}

// Every case must be refused, and its why must contain the expected fragment, so a refusal for
// some other reason still fails the case.
TEST(CascadeCheck, HostileAndMalformedCascadesAreRefusedWithTheirReason) {
    const std::string small = kSmall, old = kSmallOld;
    const std::string stock = ZelTest::ReadFile(kStock + "haarcascades/haarcascade_frontalface_default.xml");
    // Guards the feature-index edit below: without this text in the installed file, Edited would
    // leave the stock cascade unchanged and that case would pass through with the wrong reason.
    ASSERT_NE(stock.find("0 -1 0 -3.1511999666690826e-02"), std::string::npos);
    // A root followed by 25000 unclosed elements; the case expects the nesting refusal, not a
    // syntax error at the end of input, so the depth must be refused before the missing closing
    // tags are reached.
    std::string deep = "<?xml version=\"1.0\"?><opencv_storage>";
    for (int i = 0; i < 25000; ++i) deep += "<a>";
    // Worked limits behind the reasons. The small tree has n = 2 nodes, so a child must be a whole
    // number from -2 to 1: 2 and -3 fail that range, and 1 at node 1 leads back to itself. Turned
    // 11 0 12 12 gives x - h = -1, 13 0 12 12 gives x + w = 25, and 12 1 12 12 gives y + w + h =
    // 25, each outside 24. Dropping a leaf leaves 2 leaves for 2 nodes, where 3 are needed.
    const struct {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        // The stock cascade, crafted.
        {"deep nesting", deep, "elements nest too deeply"},
        {"stock feature index past the features",
         Edited(stock, "0 -1 0 -3.1511999666690826e-02", "0 -1 999999 -3.1511999666690826e-02"),
         "feature index 999999 is not below the 2913 features"},
        {"stock rectangle past the window", Edited(stock, "6 4 12 9 -1.", "6 4 2147483647 2147483647 -1."),
         "width 2147483647 is not a whole number from 1 to 4096"},
        {"stock fourth rectangle", Edited(stock, "6 4 12 9 -1.</_>", "6 4 12 9 -1.</_><_>0 0 1 1 1.</_><_>0 0 1 1 1.</_>"),
         "holds 4 rectangles, not 1 to 3"},
        // Trees.
        {"feature index equal to the count", Edited(small, "1 0 0 0.0 -1 -2 1 0.0", "1 0 0 0.0 -1 -2 2 0.0"),
         "feature index 2 is not below the 2 features"},
        {"negative feature index", Edited(small, "1 0 0 0.0", "1 0 -1 0.0"), "feature index -1 is not below"},
        {"fractional feature index", Edited(small, "1 0 0 0.0", "1 0 0.5 0.0"), "feature index 0.5 is not below"},
        {"node leading to itself", Edited(small, "-1 -2 1 0.0", "1 -2 1 0.0"), "node 1 leads back to node 1"},
        {"child past the nodes", Edited(small, "1 0 0 0.0", "2 0 0 0.0"), "child 2 is not a whole number from -2 to 1"},
        {"leaf past the leaves", Edited(small, "-1 -2 1 0.0", "-1 -3 1 0.0"), "child -3 is not a whole number"},
        {"leaf missing", Edited(small, "0.9 -1. 0.7", "0.9 -1."), "holds 2 leaves for 2 nodes"},
        {"node cut short", Edited(small, "-1 -2 1 0.0", "-1 -2 1"), "holds 7 numbers, not a multiple of 4"},
        {"no nodes", Edited(small, "1 0 0 0.0 -1 -2 1 0.0", ""), "holds 0 numbers, not a multiple of 4"},
        // Rectangles and the window.
        {"rectangle one past the window", Edited(small, "<_>0 0 24 12 -1.", "<_>13 12 12 12 -1."),
         "rectangle 13 12 12 12 is not inside the 24 x 24 window"},
        {"turned rectangle past the window's left", Turned("11 0 12 12 -1."), "turned rectangle 11 0 12 12 is not inside"},
        {"turned rectangle past the window's right", Turned("13 0 12 12 -1."), "turned rectangle 13 0 12 12 is not inside"},
        {"turned rectangle past the window's bottom", Turned("12 1 12 12 -1."), "turned rectangle 12 1 12 12 is not inside"},
        {"empty rectangle", Edited(small, "<_>0 0 24 12 -1.", "<_>0 0 24 0 -1."), "height 0 is not a whole number"},
        {"rectangle of four numbers", Edited(small, "<_>0 0 24 12 -1.", "<_>0 0 24 12"), "holds 4 numbers, not 5"},
        {"window too small", Edited(small, "<height>24</height>", "<height>2</height>"), "a 24 x 2 window"},
        {"window too large", Edited(small, "<width>24</width>", "<width>100000</width>"), "a 100000 x 24 window"},
        // Kinds of cascade.
        {"LBP without its categories", Edited(small, "<featureType>HAAR", "<featureType>LBP"),
         "maxCatCount is 0, not 256 for LBP"},
        {"HAAR with categories", Edited(small, "<maxCatCount>0", "<maxCatCount>256"), "maxCatCount is 256, not 0 for HAAR"},
        {"other feature type", Edited(small, "<featureType>HAAR", "<featureType>HOG"), "neither HAAR nor LBP"},
        {"other stage type", Edited(small, "<stageType>BOOST", "<stageType>GAB"), "stageType is not BOOST"},
        {"both forms", Edited(small, "<height>", "<size>24 24</size><height>"), "both a current and an old cascade"},
        {"neither form", Edited(small, "<stageType>BOOST</stageType>", ""), "is not a cascade"},
        {"another node first", Edited(small, "<cascade", "<other><x>1</x></other><cascade"), "other is not a cascade"},
        {"another root", Edited(Edited(small, "<opencv_storage>", "<storage>"), "</opencv_storage>", "</storage>"),
         "its root is not opencv_storage"},
        {"text beside the cascade", Edited(small, "<cascade", "7<cascade"), "opencv_storage holds text beside its keys"},
        {"other type", Edited(small, "opencv-cascade-classifier", "opencv-matrix"), "has the type opencv-matrix"},
        {"no stages", Edited(Edited(small, "<stages>", "<stages></stages><unused>"), "</_></stages>", "</_></unused>"),
         "stages is empty"},
        {"no features",
         Edited(Edited(small, "<features>", "<features></features><unused>"), "</_></features>", "</_></unused>"),
         "features is empty"},
        {"key twice", Edited(small, "<width>24</width>", "<width>24</width><width>24</width>"), "width appears twice"},
        {"key missing", Edited(small, "<featureType>HAAR</featureType>", ""), "featureType is missing"},
        {"not an item", Edited(small, "<features>", "<features><x/>"), "features holds x among its items"},
        // What OpenCV's reader might see otherwise than ours.
        {"hexadecimal", Edited(small, "1 0 0 0.0", "0x1 0 0 0.0"), "\"0x1\" is not a plain number"},
        {"leading zero", Edited(small, "1 0 0 0.0", "01 0 0 0.0"), "\"01\" is not a plain number"},
        {"not finite", Edited(small, "1 0 0 0.0", "1 0 0 nan"), "\"nan\" is not a plain number"},
        {"too large", Edited(small, "1 0 0 0.0", "1 0 0 1e999"), "\"1e999\" is not a plain number"},
        {"quoted", Edited(small, "<stageType>BOOST", "<stageType>\"BOOST\""), "stageType is not BOOST"},
        {"reference", Edited(small, "<width>24", "<width>2&#52;"), "it holds a character reference"},
        {"CDATA", Edited(small, "<width>24", "<width><![CDATA[24]]>"), "it holds a CDATA section"},
        {"attribute", Edited(small, "<internalNodes>", "<internalNodes dt=\"i\">"), "internalNodes has attributes"},
        {"comment among numbers", Edited(small, "1 0 0 0.0 -1", "1 0 0 0.0 <!-- x --> -1"),
         "holds elements or comments within its text"},
        {"element among numbers", Edited(small, "1 0 0 0.0 -1", "1 0 0 0.0 <x/> -1"),
         "holds elements or comments within its text"},
        {"text among items", Edited(small, "<features>", "<features>7"), "features holds text beside its items"},
        {"not XML", "{\"cascade\": 1}", "XML line 1, column 1"},
        // The old form.
        {"old fourth rectangle", Edited(old, "<_>12 0 12 24 1.</_>", "<_>12 0 12 24 1.</_><_>0 0 1 1 1.</_><_>0 0 1 1 1.</_>"),
         "holds 4 rectangles, not 1 to 3"},
        {"old rectangle past the window", Edited(old, "<_>12 0 12 24 1.", "<_>13 0 12 24 1."), "is not inside the 24 x 24"},
        {"old node leading back", Edited(old, "<left_val>-1.</left_val>", "<left_node>1</left_node>"),
         "node 1 leads back to node 1"},
        {"old node past the tree", Edited(old, "<left_node>1", "<left_node>2"), "child 2 is not a whole number"},
        {"old node both leaf and node", Edited(old, "<right_val>0.9</right_val>", "<right_val>0.9</right_val><right_node>1</right_node>"),
         "needs exactly one of right_val and right_node"},
        {"old leaf missing", Edited(old, "<right_val>0.7</right_val>", ""), "needs exactly one of right_val and right_node"},
        {"old window", Edited(old, "<size>24 24", "<size>24"), "size holds 1 numbers, not 2"},
    };
    // The trace labels both expectations with the case name, and the reason is matched as a
    // substring, so a fragment may stop early, as in "feature index -1 is not below".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        // why is cleared at the start of CheckCascade, so a cascade that wrongly passes leaves it
        // empty and the reason check below fails as well.
        EXPECT_FALSE(Check(c.text, why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}
