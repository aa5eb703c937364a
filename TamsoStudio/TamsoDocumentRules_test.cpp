// A document's decisions without a window: toolbar and menu validation,
// and the processor clipboard (outside input: any bytes may be there).
#include "TamsoDocumentRules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Processor.h"
#include "ProcessorDescription.h"
#include "System.h"

namespace {

namespace Rules = TamsoDocumentRules;

// Each row is one pipeline state with the expected Run, Step Run, Stop, Clear and zoom results.
// Inspector, an unknown identifier and an empty one must stay off in every row.
TEST(TamsoDocumentRules, ToolbarItemsFollowCountRunningAndCompleteness) {
    struct Case {
        unsigned processors;
        bool running, complete;
        bool run, step, stop, clear, zoom;
    };
    // Once the pipeline runs, any non-zero count enables only Stop and the zooms, whether or not
    // it is complete.
    const Case cases[] = {
        {0, false, false, false, false, false, false, false},  // empty: all off
        {0, false, true, false, false, false, false, false},
        {1, false, false, true, false, false, true, true},     // an unlinked port: Step Run off
        {1, false, true, true, true, false, true, true},
        {1, true, true, false, false, true, false, true},
        {1, true, false, false, false, true, false, true},
        {3, true, true, false, false, true, false, true},
    };
    for (const Case& c : cases) {
        // The trace names the row, so a failure inside the loop says which case it came from.
        SCOPED_TRACE(testing::Message() << c.processors << " running " << c.running << " complete " << c.complete);
        EXPECT_EQ(Rules::ToolbarItemEnabled("Run Pipeline ID", c.processors, c.running, c.complete), c.run);
        EXPECT_EQ(Rules::ToolbarItemEnabled("Step Run Pipeline ID", c.processors, c.running, c.complete), c.step);
        EXPECT_EQ(Rules::ToolbarItemEnabled("Stop Pipeline ID", c.processors, c.running, c.complete), c.stop);
        EXPECT_EQ(Rules::ToolbarItemEnabled("Clear Pipeline ID", c.processors, c.running, c.complete), c.clear);
        for (const char* zoom : {"Zoom In", "Zoom Out", "Zoom to Fit", "Zoom to Actual"})
            EXPECT_EQ(Rules::ToolbarItemEnabled(zoom, c.processors, c.running, c.complete), c.zoom) << zoom;
        EXPECT_FALSE(Rules::ToolbarItemEnabled("Inspector", c.processors, c.running, c.complete));
        EXPECT_FALSE(Rules::ToolbarItemEnabled("Something Else", c.processors, c.running, c.complete));
        EXPECT_FALSE(Rules::ToolbarItemEnabled("", c.processors, c.running, c.complete));
    }
}

TEST(TamsoDocumentRules, MenuItemsWhileRunningOnlyStop) {
    // Covers all eight combinations of Stop item, running and default validation.
    for (bool defaultEnabled : {false, true}) {
        EXPECT_TRUE(Rules::MenuItemEnabled(true, true, defaultEnabled));
        EXPECT_FALSE(Rules::MenuItemEnabled(false, true, defaultEnabled));
        EXPECT_FALSE(Rules::MenuItemEnabled(true, false, defaultEnabled));
        EXPECT_EQ(Rules::MenuItemEnabled(false, false, defaultEnabled), defaultEnabled);
    }
}

// kNotCompletedText is compared word for word, so any change to its wording must be made here too.
TEST(TamsoDocumentRules, TextsAreTheSystemsOwn) {
    EXPECT_STREQ(Rules::kNotCompletedText,
                 "because this Pipeline is NOT completed. A Pipeline is said to be \"Completed\" when all in and output "
                 "ports of all Processors in the Pipeline is connected.");
    // "refused" for Run, "refuse" for Step Run; the system log for Console.app.
    EXPECT_NE(std::string(Rules::kRefusedText).find("have refused to start."), std::string::npos);
    EXPECT_NE(std::string(Rules::kStepRefusedText).find("have refuse to start."), std::string::npos);
    EXPECT_EQ(std::string(Rules::kRefusedText).find("Console.app"), std::string::npos);
}

using Owned = std::unique_ptr<Zel::Processor>;

// Needs the main system with the SeedProcessors library loaded. The copy must be a new object that
// the caller owns; Owned frees both.
TEST(TamsoDocumentRules, ClipboardRoundTripMakesAFreshCopyWithDefaults) {
    ASSERT_NE(Zel::MainSystem(), nullptr);
    Owned original(Zel::NewProcessorFromDescription("SeedProcessors CalibrateImage"));
    ASSERT_NE(original, nullptr);
    const std::string text = Rules::ClipboardText(original.get());
    // rfind at position 0 checks that the description begins with the library and processor name
    // line.
    ASSERT_EQ(text.rfind("SeedProcessors CalibrateImage\n", 0), 0u) << text;
    Owned copy(Rules::ProcessorFromClipboard(text.data(), text.size()));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), original.get());
    EXPECT_EQ(copy->Name(), "CalibrateImage");
    EXPECT_EQ(copy->LibraryName(), "SeedProcessors");
    EXPECT_EQ(copy->NumberOfOutput(), original->NumberOfOutput());
    EXPECT_EQ(Rules::ClipboardText(nullptr), "");
}

TEST(TamsoDocumentRules, ClipboardBytesThatMakeNoProcessor) {
    const std::string unknown = "NoSuchLibrary CalibrateImage\n";
    // The explicit length of 30 keeps the NUL and the text after it in the string; built from the
    // literal alone, the string would end at the NUL.
    const std::string nul("SeedProcessors\0CalibrateImage\n", 30);
    const std::string words(4000, 'x');
    // An unknown library, an embedded NUL and 4000 bytes of junk must each make no processor.
    for (const std::string* bytes : {&unknown, &nul, &words}) {
        Owned made(Rules::ProcessorFromClipboard(bytes->data(), bytes->size()));
        EXPECT_EQ(made, nullptr) << bytes->substr(0, 40);
    }
    // Not terminated: only the bytes given are read.
    const char unterminated[] = {'S', 'e', 'e', 'd'};
    // Four bytes with no terminator: ProcessorFromClipboard copies exactly size bytes, so nothing
    // past the array is read.
    EXPECT_EQ(Rules::ProcessorFromClipboard(unterminated, sizeof unterminated), nullptr);
    // A null pointer with a size, and a size of zero, both return null before any parsing.
    EXPECT_EQ(Rules::ProcessorFromClipboard(nullptr, 10), nullptr);
    EXPECT_EQ(Rules::ProcessorFromClipboard(unknown.data(), 0), nullptr);
}

}  // namespace
