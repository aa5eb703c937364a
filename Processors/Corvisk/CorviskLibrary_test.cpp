// Corvisk through its bundle: the registration table, the configuration
// dialogs and the settings a pipeline file keeps.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BuiltinsTestKit.h"
#include "CapturingOutput.h"
#include "Converters.h"
#include "Counting.h"
#include "Display.h"
#include "Pipeline.h"
#include "PipelineFile.h"
#include "PluginTestKit.h"
#include "Routing.h"
#include "ScriptedDialogs.h"
#include "TemporaryHome.h"

namespace {

using namespace UtilityProcessor;
using PluginTest::OutputNames;
using Names = std::vector<std::string>;

TEST(CorviskLibrary, RegistersItsProcessorsInTableOrder) {
    // The list must match the bundle's table in order. Each entry gives the name, the input and
    // output counts, and two flags. Later checks rely on two positions: index 5 is
    // DisplayImageAndPassItThrough and index 8 is HistogramGenerator.
    PluginTest::ExpectPrototypes("Corvisk", {{"Duplicator", 1, 2, true, false},
                                             {"Multiplexer", 2, 1, true, false},
                                             {"DeMultiplexer", 1, 2, true, false},
                                             {"Destroyer", 1, 0, true, false},
                                             {"Delay", 1, 1, false, true},
                                             {"DisplayImageAndPassItThrough", 1, 1, true, false},
                                             {"DisplayImageAndDestroyIt", 1, 0, true, false},
                                             {"CopyOverlayAndDisplay", 2, 1, true, false},
                                             {"HistogramGenerator", 1, 2, false, true},
                                             {"CountImageAndPassItThrough", 1, 1, false, false},
                                             {"CountImageAndDestroyIt", 1, 0, true, false},
                                             {"FramesPerSecondComputer", 1, 1, false, false},
                                             {"RgbSeparator", 1, 3, false, true},
                                             {"RgbCombiner", 3, 1, false, true},
                                             {"ComplexSeparator", 1, 2, false, true},
                                             {"ComplexCombiner", 2, 1, false, true},
                                             {"ContourDisplay", 1, 1, false, true},
                                             {"ConvertOverlayToImage", 1, 1, false, true},
                                             {"WriteImageAsMatrixFile", 1, 1, false, true},
                                             {"Rgb2GrayScale", 1, 1, true, true},
                                             {"Rgb2Illuminance", 1, 1, true, true},
                                             {"Rgb2His", 1, 3, false, true},
                                             {"Rgb2Chromatic", 1, 2, false, true},
                                             {"GrayScale2Complex", 1, 1, true, true},
                                             {"GrayScale2Real", 1, 1, true, true},
                                             {"GrayScale2Integer", 1, 1, true, true},
                                             {"Binary2GrayScale", 1, 1, true, true},
                                             {"Complex2GrayScale", 1, 1, true, true},
                                             {"Real2GrayScale", 1, 1, true, true},
                                             {"Integer2GrayScale", 1, 1, true, true},
                                             {"Complex2Real", 1, 1, true, true},
                                             {"ImageTypeIdentifier", 1, 7, false, true}});
    Zel::FactoryOfProcessor& factory = PluginTest::OpenedLibrary("Corvisk")->Factory();
    EXPECT_STREQ(factory.Name(), "Corvisk");
    // Every registered name must clone, and each clone must report that name and the library.
    for (const std::string& name : PluginTest::PrototypeNames(*PluginTest::OpenedLibrary("Corvisk"))) {
        std::unique_ptr<Zel::Processor> clone(factory.MakeNewCopyOf(name.c_str()));
        ASSERT_NE(clone, nullptr) << name;
        EXPECT_EQ(clone->Name(), name);
        EXPECT_EQ(clone->LibraryName(), "Corvisk");
    }
    // The converters name their ports after the kinds.
    Zel::Processor* toGray = factory.ProtoTypeVectorAtIndex(factory.IndexOfPrototype("Rgb2GrayScale"));
    EXPECT_EQ(toGray->InputPortNumber(0)->Name(), "rgb");
    EXPECT_EQ(OutputNames(*toGray), Names{"grayscale"});
    Zel::Processor* toInt = factory.ProtoTypeVectorAtIndex(factory.IndexOfPrototype("GrayScale2Integer"));
    EXPECT_EQ(OutputNames(*toInt), Names{"int"});

    // Port names are checked only for the processors listed here.
    PluginTest::ExpectPortNames(
        "Corvisk", {{"DisplayImageAndPassItThrough", {"in0"}, {"out0"}},
                    {"DisplayImageAndDestroyIt", {"in0"}, {}},
                    {"CopyOverlayAndDisplay", {">Image", ">Overlay"}, {"Image>"}},
                    {"HistogramGenerator", {"in0"}, {">>", "HistogramImage"}},
                    {"CountImageAndPassItThrough", {"in0"}, {"out0"}},
                    {"CountImageAndDestroyIt", {"in0"}, {}},
                    {"FramesPerSecondComputer", {"in0"}, {"out0"}},
                    {"RgbSeparator", {"RGB-in"}, {"Red-Ch", "Green-Ch", "Blue-Ch"}},
                    {"RgbCombiner", {"Red-Ch", "Green-Ch", "Blue-Ch"}, {"RGB"}},
                    {"ComplexSeparator", {"complex"}, {"real", "imaginary"}},
                    {"ComplexCombiner", {"real", "imaginary"}, {"complex"}},
                    {"ContourDisplay", {"Real"}, {">>"}},
                    {"ConvertOverlayToImage", {"in0"}, {"out0"}},
                    {"WriteImageAsMatrixFile", {"in0"}, {"out0"}},
                    {"Rgb2His", {">"}, {"H(real)", "I(real)", "S(real)"}},
                    {"Rgb2Chromatic", {"rgb"}, {"a(real)", "b(real)"}}});
    // Displays keep a user-chosen size; the others are laid out by their ports.
    for (const char* name : {"DisplayImageAndPassItThrough", "DisplayImageAndDestroyIt", "CopyOverlayAndDisplay",
                             "ContourDisplay", "HistogramGenerator", "CountImageAndDestroyIt", "RgbSeparator",
                             "WriteImageAsMatrixFile"}) {
        std::unique_ptr<Zel::Processor> p(factory.MakeNewCopyOf(name));
        // A box is resizable exactly when the name contains "Display". That covers ContourDisplay
        // and CopyOverlayAndDisplay, but not HistogramGenerator.
        const bool display = std::string(name).find("Display") != std::string::npos;
        EXPECT_EQ(p->VisualRepresentation().IsViewResizable(), display) << name;
    }
    // These indices depend on the table order checked above, and the descriptions are compared as
    // stored.
    EXPECT_EQ(factory.ProtoTypeVectorAtIndex(5)->Description(), "Display Image and pass it thur");
    EXPECT_EQ(factory.ProtoTypeVectorAtIndex(8)->Description(),
              "Compute Histogram of passing thru image then attach Zel::HistogramData with the image");
}

// ---------------------------------------------------------------- dialogs

class CorviskDialogs : public ::testing::Test {
protected:
    // Every test reaches the same script through Use. Clearing it on both sides keeps queued
    // answers and records from passing between tests.
    void SetUp() override { m_script.Clear(); }
    void TearDown() override { m_script.Clear(); }

    // The one call the last configuration made.
    ScriptedDialogs::Record OnlyRecord() {
        // Expects exactly one dialog. The records are cleared either way, and an empty Record is
        // returned when there was none, so the caller's checks fail instead of reading past the
        // end.
        const std::vector<ScriptedDialogs::Record> records = m_script.Records();
        EXPECT_EQ(records.size(), 1u);
        m_script.Clear();
        return records.empty() ? ScriptedDialogs::Record() : records.front();
    }

    ZelTest::TemporaryHome m_home{"corvisk-dialogs"};
    ScriptedDialogs::Script& m_script = ScriptedDialogs::Use();
};

TEST_F(CorviskDialogs, PortCountsChangeOnlyWithinTheirRange) {
    struct Case {
        // make builds the processor, count reads the port count the dialog sets, and lowest is the
        // smallest count accepted.
        std::function<Zel::Processor*()> make;
        const char* title;
        const char* info;
        bool sendsRange;
        std::function<unsigned(Zel::Processor&)> count;
        int lowest;
    };
    const auto inputs = [](Zel::Processor& p) { return p.NumberOfInput(); };
    const auto outputs = [](Zel::Processor& p) { return p.NumberOfOutput(); };
    const Case cases[] = {
        {[] { return new Duplicator; }, "Duplicator Config",
         "Enter number of Copies\nthat you want this\nDuplicator to make\n(2 to 10)", true, outputs, 2},
        {[] { return new Multiplexer; }, "Multiplex Config",
         "Enter number of InputPort\nfor this Multiplexer\nEnter positive integer\nbetween 2 and 10.", false, inputs, 2},
        {[] { return new DeMultiplexer; }, "DeMultiplexer Config", "Enter number of output ports(2 to 10)", false,
         outputs, 2},
        {[] { return new Destroyer; }, "Destroyer Config",
         "Enter number of InputPort\nfor this Destroyer\nEnter positive integer\nbetween 1 and 10.", false, inputs, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::unique_ptr<Zel::Processor> p(c.make());
        // 42 must come back as the dialog's number.
        p->Id() = 42;
        const unsigned initial = c.count(*p);

        m_script.Accept({{"Value", "7"}});
        EXPECT_TRUE(p->ConfigureSelf());
        const ScriptedDialogs::Record asked = OnlyRecord();
        EXPECT_EQ(asked.dialog, "IntegerEnterDialog");
        EXPECT_EQ(asked.title, c.title);
        EXPECT_EQ(asked.number, 42);
        // The dialog is sent the current count.
        EXPECT_EQ(asked.Control("Value"), std::to_string(initial));
        EXPECT_EQ(asked.Control("Info"), c.info);
        // Only the Duplicator sends its range, 2 to 10, as Min and Max.
        EXPECT_EQ(asked.Has("Min"), c.sendsRange);
        if (c.sendsRange) {
            EXPECT_EQ(asked.Control("Min"), "2");
            EXPECT_EQ(asked.Control("Max"), "10");
        }
        EXPECT_EQ(c.count(*p), 7u);

        // Below the least, above 10 and a cancel change nothing.
        for (int refused : {c.lowest - 1, 11, 99999}) {
            m_script.Accept({{"Value", std::to_string(refused)}});
            p->ConfigureSelf();
            EXPECT_EQ(c.count(*p), 7u) << refused;
        }
        m_script.Cancel();
        p->ConfigureSelf();
        EXPECT_EQ(c.count(*p), 7u);

        // The lowest count itself is accepted: 2, or 1 for the Destroyer.
        m_script.Accept({{"Value", std::to_string(c.lowest)}});
        p->ConfigureSelf();
        EXPECT_EQ(c.count(*p), unsigned(c.lowest));
        m_script.Clear();
    }
}

TEST_F(CorviskDialogs, ShrinkingADuplicatorKeepsNamesGrowingRenamesAll) {
    Duplicator copy;
    // Five outputs are created, and the second is renamed so that the effect of resizing on names
    // shows.
    ASSERT_TRUE(copy.Create(5));
    copy.OutputPortNumber(1)->SetName("Mine");
    m_script.Accept({{"Value", "3"}});
    // Shrinking to 3 keeps the first three ports with their names, so "Mine" survives.
    copy.ConfigureSelf();
    EXPECT_EQ(OutputNames(copy), (Names{"Original", "Mine", "Duplicate"}));
    m_script.Accept({{"Value", "3"}});  // the same count changes nothing
    copy.ConfigureSelf();
    EXPECT_EQ(OutputNames(copy), (Names{"Original", "Mine", "Duplicate"}));
    // Growing to 4 renames every port, and "Mine" is lost.
    m_script.Accept({{"Value", "4"}});
    copy.ConfigureSelf();
    EXPECT_EQ(OutputNames(copy), (Names{"Original", "Duplicate", "Duplicate", "Duplicate"}));
}

TEST_F(CorviskDialogs, DeMultiplexerQueueHoldsTwiceItsOutputsUnderTheQueueRule) {
    DeMultiplexer deal;
    // A new DeMultiplexer has 2 outputs, a queue of 4 and a timeout of 5000. The queue is twice
    // the outputs unless that passes 15: 6 outputs give 12, but 9 would give 18 and so get 10.
    EXPECT_EQ(deal.WaitingImages().GetLimit(), 4u);
    EXPECT_EQ(deal.WaitingImages().GetTimeOut(), 5000u);
    m_script.Accept({{"Value", "6"}});
    deal.ConfigureSelf();
    EXPECT_EQ(deal.NumberOfOutput(), 6u);
    EXPECT_EQ(deal.WaitingImages().GetLimit(), 12u);
    m_script.Accept({{"Value", "9"}});
    deal.ConfigureSelf();
    EXPECT_EQ(deal.NumberOfOutput(), 9u);
    EXPECT_EQ(deal.WaitingImages().GetLimit(), 10u);
}

TEST_F(CorviskDialogs, ConvertersSwitchModeAndNameTheirPortsWhateverTheAnswer) {
    GrayScale2Real toReal;
    toReal.Id() = 7;
    m_script.Accept({{"Value", "1"}});  // the second entry: out of place
    EXPECT_TRUE(toReal.ConfigureSelf());
    const ScriptedDialogs::Record asked = OnlyRecord();
    EXPECT_EQ(asked.dialog, "ListSelectorDialog");
    EXPECT_EQ(asked.title, "Select Filter Method");
    EXPECT_EQ(asked.number, 7);
    EXPECT_EQ(asked.Control("Value"), "0");  // the row of the current mode
    EXPECT_EQ(asked.Control("Info"), "Select Filter Method");
    EXPECT_EQ(asked.Control("TheList"), "In Place Filter|Out Of Place Filter");
    // Out of place puts a ">>" output ahead of "real".
    EXPECT_FALSE(toReal.IsInPlace());
    EXPECT_EQ(OutputNames(toReal), (Names{">>", "real"}));

    // The cancelled dialog below undoes this rename: the ports are named again even when no choice
    // is made.
    toReal.OutputPortNumber(0)->SetName("renamed");
    m_script.Cancel();
    toReal.ConfigureSelf();
    // The dialog now shows row 1, the out-of-place mode.
    EXPECT_EQ(OnlyRecord().Control("Value"), "1");
    EXPECT_EQ(OutputNames(toReal), (Names{">>", "real"}));

    // In place leaves a single output, named after the kind.
    m_script.Accept({{"Value", "0"}});
    toReal.ConfigureSelf();
    EXPECT_TRUE(toReal.IsInPlace());
    EXPECT_EQ(OutputNames(toReal), Names{"real"});

    // Each raw pointer is handed to a unique_ptr as the loop reaches it.
    for (Zel::Processor* scaled : std::initializer_list<Zel::Processor*>{new Real2GrayScale, new Integer2GrayScale}) {
        std::unique_ptr<Zel::Processor> owned(scaled);
        m_script.Accept({{"Value", "0"}});
        owned->ConfigureSelf();
        EXPECT_EQ(OutputNames(*owned), Names{"grayscale"});
    }
}

// Each list dialog is sent the row of the current choice ("Value", counted
// from 0): a converter's mode (in place 0, out of place 1), a display's
// drawing (stretched 0, own size 1). OK at once answers that row and
// changes nothing.
TEST_F(CorviskDialogs, ListDialogsAreSentTheCurrentChoiceAndOkAtOnceKeepsIt) {
    using Setting = std::function<std::string(Zel::Processor&)>;
    // The text includes the output count, so a change of ports would show even if the flag stayed
    // the same.
    const Setting mode = [](Zel::Processor& p) {
        const bool inPlace = dynamic_cast<Rgb2GrayScale&>(p).IsInPlace();
        return std::to_string(p.NumberOfOutput()) + (inPlace ? " in place" : " out of place");
    };
    const Setting drawing = [](Zel::Processor& p) {
        return std::string(dynamic_cast<DisplayImageAndPassItThrough&>(p).Painter().IsStretch() ? "stretched"
                                                                                                 : "own size");
    };
    struct Case {
        const char* what;
        std::function<std::unique_ptr<Zel::Processor>()> make;
        const char* value;
        Setting setting;
    } cases[] = {
        {"converter in place", [] { return std::make_unique<Rgb2GrayScale>(); }, "0", mode},
        {"converter out of place",
         [] {
             auto p = std::make_unique<Rgb2GrayScale>();
             // Create(false) builds the converter out of place, which is row 1.
             p->Create(false);
             return p;
         },
         "1", mode},
        {"display stretched", [] { return std::make_unique<DisplayImageAndPassItThrough>(); }, "0", drawing},
        {"display at its own size",
         [] {
             auto p = std::make_unique<DisplayImageAndPassItThrough>();
             p->Painter().SetStretch(false);
             return p;
         },
         "1", drawing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Zel::Processor> p = c.make();
        const std::string before = c.setting(*p);
        // The cancelled dialog shows which row is sent. Answering that same row must leave the
        // setting as it was.
        m_script.Cancel();
        p->ConfigureSelf();
        EXPECT_EQ(OnlyRecord().Control("Value"), c.value);
        m_script.Accept({{"Value", c.value}});
        p->ConfigureSelf();
        m_script.Clear();
        EXPECT_EQ(c.setting(*p), before);
    }
}

// ---------------------------------------------------------------- pipeline files

class CorviskFiles : public CorviskDialogs {
protected:
    void SetUp() override {
        CorviskDialogs::SetUp();
        // The bundle must be loaded before any pipeline is made.
        ASSERT_NE(PluginTest::OpenedLibrary("Corvisk"), nullptr);
        m_pPipeline = Zel::MainSystem()->NewPipeline();
    }
    void TearDown() override {
        // Pipelines read during a test are deleted along with the one written.
        for (Zel::Pipeline* p : m_Pipelines) Zel::MainSystem()->DeletePipeline(p);
        Zel::MainSystem()->DeletePipeline(m_pPipeline);
        CorviskDialogs::TearDown();
    }

    // A clone from the bundle, configured through its dialog with answer.
    Zel::Processor* Add(const char* name, int id, const char* answer) {
        Zel::Processor* p = PluginTest::OpenedLibrary("Corvisk")->Factory().MakeNewCopyOf(name);
        EXPECT_NE(p, nullptr);
        p->Id() = id;
        Zel::VisualRepresentationOfProcessor& box = p->VisualRepresentation();
        // The box draws on the pipeline's canvas and is measured. It is then placed at x = 10 ×
        // id, so the boxes sit apart.
        box.SetImmediateCanvas(m_pPipeline->VisualRepresentation().ProcessorCanvas());
        box.CalculateDrawing(nullptr);
        box.MoveTo(10 * id, 20);
        m_script.Accept({{"Value", answer}});
        // The answer is queued before ConfigureSelf. AddProcessor must hand back the same pointer.
        p->ConfigureSelf();
        EXPECT_EQ(m_pPipeline->AddProcessor(p, false), p);
        return p;
    }
    // Every configurable processor, away from its defaults; the file's text.
    std::string WriteConfigured() {
        // Counts are chosen away from the defaults: 5 copies, 4 inputs, 6 outputs and 3 inputs.
        Add("Duplicator", 1, "5");
        Add("Multiplexer", 2, "4");
        Add("DeMultiplexer", 3, "6");
        Add("Destroyer", 4, "3");
        // Converters get ids 10 to 19 and alternate: even positions are in place ("0") and odd
        // ones out of place ("1").
        for (unsigned i = 0; i < kConverters.size(); ++i) Add(kConverters[i], 10 + int(i), i % 2 ? "1" : "0");
        EXPECT_TRUE(Zel::WritePipelineToFile(m_strPath.c_str(), m_pPipeline));
        return ZelTest::ReadFile(m_strPath);
    }
    Zel::Pipeline* ReadText(const std::string& text) {
        // Every read goes through the same file path. Each pipeline read is kept for TearDown to
        // delete.
        ZelTest::WriteFile(m_strPath, text);
        Zel::Pipeline* pipeline = Zel::MainSystem()->NewPipeline();
        m_Pipelines.push_back(pipeline);
        // A failed read reports the captured trace.
        EXPECT_TRUE(Zel::ReadPipelineFromFile(m_strPath.c_str(), pipeline)) << m_capture.Text();
        return pipeline;
    }
    // Replaces only the first occurrence, and reports a miss.
    static std::string Replace(std::string text, const std::string& what, const std::string& with) {
        const size_t at = text.find(what);
        EXPECT_NE(at, std::string::npos) << what;
        if (at != std::string::npos) text.replace(at, what.size(), with);
        return text;
    }

    const std::vector<const char*> kConverters = {
        "Rgb2GrayScale",     "Rgb2Illuminance",   "GrayScale2Complex", "GrayScale2Real", "GrayScale2Integer",
        "Binary2GrayScale",  "Complex2GrayScale", "Real2GrayScale",    "Integer2GrayScale", "Complex2Real"};
    ZelTest::CaptureTrace m_capture;
    ZelTest::TemporaryFolder m_temp{"corvisk-files"};
    std::string m_strPath = m_temp.File("corvisk.pipeline.xml");
    Zel::Pipeline* m_pPipeline = nullptr;
    std::vector<Zel::Pipeline*> m_Pipelines;
};

TEST_F(CorviskFiles, EveryConfigurableProcessorKeepsItsSettings) {
    const std::string text = WriteConfigured();
    Zel::Pipeline* again = ReadText(text);
    // Four port-count processors plus ten converters.
    ASSERT_EQ(again->NumberOfProcessor(), 4u + kConverters.size());
    EXPECT_EQ(again->FindProcessor(1)->NumberOfOutput(), 5u);
    EXPECT_EQ(again->FindProcessor(2)->NumberOfInput(), 4u);
    EXPECT_EQ(again->FindProcessor(3)->NumberOfOutput(), 6u);
    EXPECT_EQ(again->FindProcessor(4)->NumberOfInput(), 3u);
    for (unsigned i = 0; i < kConverters.size(); ++i) {
        SCOPED_TRACE(kConverters[i]);
        EXPECT_EQ(OutputNames(*again->FindProcessor(10 + int(i))), OutputNames(*m_pPipeline->FindProcessor(10 + int(i))));
        // Out-of-place converters come back with two outputs and in-place ones with one.
        EXPECT_EQ(again->FindProcessor(10 + int(i))->NumberOfOutput(), i % 2 ? 2u : 1u);
    }
    // Writing the read pipeline again must give the same text, byte for byte.
    const std::string path = m_temp.File("again.xml");
    ASSERT_TRUE(Zel::WritePipelineToFile(path.c_str(), again));
    EXPECT_EQ(ZelTest::ReadFile(path), text);
}

TEST_F(CorviskFiles, HandEditedCountsAreBroughtIntoRange) {
    const std::string text = WriteConfigured();
    struct Case {
        int id;
        const char* saved;
        bool inputs;
        // fromZero and fromOne are the counts expected when 0 or 1 is stored. Each saved text ends
        // in its own number, which tells apart the Multiplexer and the Destroyer, since both use
        // the NumberOfInputPorts key.
        unsigned fromZero, fromOne;
    } cases[] = {{1, "<NumberOfCopies>5<", false, 2, 2},
                 {2, "<NumberOfInputPorts>4<", true, 2, 2},
                 {3, "<NumberOfOutputPorts>6<", false, 2, 2},
                 {4, "<NumberOfInputPorts>3<", true, 1, 1}};
    for (const char* value : {"0", "1", "99999", ""}) {
        std::string edited = text;
        for (const Case& c : cases) {
            // The key is the text between "<" and the first ">": "<NumberOfCopies>5<" gives
            // NumberOfCopies.
            const std::string key = std::string(c.saved).substr(1, std::string(c.saved).find('>') - 1);
            edited = Replace(edited, c.saved, "<" + key + ">" + value + "<");
        }
        Zel::Pipeline* read = ReadText(edited);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.saved) + " read as " + value);
            Zel::Processor* p = read->FindProcessor(c.id);
            ASSERT_NE(p, nullptr);
            // 0 and an empty value both give the processor's lowest count, and 1 is raised to that
            // lowest count where it is above 1. 99999 is cut to 10. So the Destroyer reads 0 as 1,
            // and the Duplicator reads 1 as 2.
            const unsigned expected = std::string(value) == "1" ? c.fromOne : std::string(value) == "99999" ? 10u : c.fromZero;
            EXPECT_EQ(c.inputs ? p->NumberOfInput() : p->NumberOfOutput(), expected);
        }
    }
}

// The displays, the configurable counter and the pass-through counter,
// configured away from their defaults and counted a little.
TEST_F(CorviskFiles, DisplaysAndCountersKeepTheirSettings) {
    // Row 1 means own size, so processor 1 is saved with StretchBLT 0; processor 2, stretched, is
    // saved with 1.
    Add("DisplayImageAndPassItThrough", 1, "1");  // normal size
    Add("DisplayImageAndDestroyIt", 2, "0");
    Add("CopyOverlayAndDisplay", 3, "1");
    Zel::Processor* counter = PluginTest::OpenedLibrary("Corvisk")->Factory().MakeNewCopyOf("CountImageAndDestroyIt");
    counter->Id() = 4;
    // The counter resets before each run, takes 3 inputs and stops at 5. It then counts two
    // images, so CurrentCounter is saved as 2.
    m_script.Accept({{"ResetCounter", "1"}, {"NumberOfInput", "3"}, {"Limit", "5"}});
    counter->ConfigureSelf();
    Zel::ImageConsumer* consumer = static_cast<Zel::ImageConsumer*>(counter);
    for (int i = 0; i < 2; ++i) consumer->Consume(BuiltinsTest::MakeGray(1, 1));
    ASSERT_EQ(m_pPipeline->AddProcessor(counter, false), counter);
    Zel::Processor* pass = PluginTest::OpenedLibrary("Corvisk")->Factory().MakeNewCopyOf("CountImageAndPassItThrough");
    pass->Id() = 5;
    ASSERT_EQ(m_pPipeline->AddProcessor(pass, false), pass);
    std::unique_ptr<Zel::Image> image(BuiltinsTest::MakeGray(1, 1));
    // The pass-through counter counts one image and is saved with limit 0.
    static_cast<Zel::InPlaceProcessor*>(pass)->ProcessImage(image.get());
    ASSERT_TRUE(Zel::WritePipelineToFile(m_strPath.c_str(), m_pPipeline));
    const std::string text = ZelTest::ReadFile(m_strPath);
    // Returns the first part not found after the previous one, or an empty string when all of them
    // appear in this order.
    const auto order = [&](const std::vector<std::string>& parts) {
        size_t at = 0;
        for (const std::string& part : parts) {
            at = text.find(part, at);
            if (at == std::string::npos) return part;
        }
        return std::string();
    };
    // The settings appear processor by processor in id order. The two counters each write their
    // limit, their current count and, for the configured one, its reset flag and inputs.
    EXPECT_EQ(order({"<StretchBLT>0<", "<StretchBLT>1<", "<NumberOfInputPorts>1<", "<StretchBLT>0<",
                     "<StopPipelineIfCountReach>5<", "<CurrentCounter>2<", "<ResetBeforeRun>1<",
                     "<NumberOfInputPorts>3<", "<StopPipelineIfCountReach>0<", "<CurrentCounter>1<"}),
              "");

    Zel::Pipeline* again = ReadText(text);
    ASSERT_EQ(again->NumberOfProcessor(), 5u);
    EXPECT_EQ(again->FindProcessor(4)->NumberOfInput(), 3u);
    EXPECT_TRUE(again->FindProcessor(1)->VisualRepresentation().IsViewResizable());
    EXPECT_TRUE(again->FindProcessor(2)->VisualRepresentation().IsViewResizable());
    const std::string path = m_temp.File("again.xml");
    ASSERT_TRUE(Zel::WritePipelineToFile(path.c_str(), again));
    // A resizable box comes back taller by its caption: only that differs.
    const auto withoutBottoms = [](std::string xml) {
        const std::string key = "<ContainerBottomRightY>";
        for (size_t at = xml.find(key); at != std::string::npos; at = xml.find(key, at))
            xml.erase(at, xml.find('<', at + key.size()) - at + 1);
        return xml;
    };
    EXPECT_EQ(withoutBottoms(ZelTest::ReadFile(path)), withoutBottoms(text));

    // Without "StretchBLT" a display stretches; consumer counts 0 give 1,
    // large ones 10.
    std::string edited = Replace(text, "<StretchBLT>0</StretchBLT>", "");
    // The first stored input count of 1 becomes 0, and the counter's 3 becomes 99999.
    edited = Replace(edited, "<NumberOfInputPorts>1<", "<NumberOfInputPorts>0<");
    edited = Replace(edited, "<NumberOfInputPorts>3<", "<NumberOfInputPorts>99999<");
    Zel::Pipeline* edits = ReadText(edited);
    // 0 is read back as 1, and 99999 as 10.
    EXPECT_EQ(edits->FindProcessor(2)->NumberOfInput(), 1u);
    EXPECT_EQ(edits->FindProcessor(4)->NumberOfInput(), 10u);
    ASSERT_TRUE(Zel::WritePipelineToFile(path.c_str(), edits));
    const std::string rewritten = ZelTest::ReadFile(path);
    const auto count = [&](const std::string& part) {
        unsigned n = 0;
        for (size_t at = rewritten.find(part); at != std::string::npos; at = rewritten.find(part, at + 1)) ++n;
        return n;
    };
    // Display 1, whose entry was removed, is written as stretched, like display 2. Only
    // CopyOverlayAndDisplay keeps 0.
    EXPECT_EQ(count("<StretchBLT>1<"), 2u);
    EXPECT_EQ(count("<StretchBLT>0<"), 1u);  // CopyOverlayAndDisplay's
}

TEST(CorviskSettings, DeMultiplexerReadsItsQueueLimitWithItsPorts) {
    for (unsigned n : {0u, 3u, 9u, 99999u}) {
        SCOPED_TRACE(n);
        const std::string text = BuiltinsTest::WriteToText(
            [n](StorageLibrary::ArchiveWriter& ar) { ar.Write("NumberOfOutputPorts", n); });
        DeMultiplexer deal;
        BuiltinsTest::ReadFromText(text, [&](StorageLibrary::ArchiveReader& ar) { return deal.ReadSelf(ar); });
        // Out-of-range counts come back within 2..10: 0 gives 2, and 99999 gives 10.
        const unsigned outputs = n == 0 ? 2 : n > 10 ? 10 : n;
        EXPECT_EQ(deal.NumberOfOutput(), outputs);
        // The queue limit follows the outputs. 0 gives 2 outputs and a limit of 4, and 3 gives 6.
        // 9 gives 18, which is above 15, so 10; 99999 gives 10 outputs, so 20 is cut to 10.
        EXPECT_EQ(deal.WaitingImages().GetLimit(), 2 * outputs > 15 ? 10 : 2 * outputs);
    }
}

}  // namespace
