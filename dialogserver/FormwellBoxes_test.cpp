// The dialog boxes in process: real windows and prompts under X, operated
// from inside their modal loops through the program's modal seam (controls
// set by id, OK and Cancel sent as button events, so wx's own validation,
// transfer and EndModal run). Any wx assertion fails the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>
#include <wx/wx.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CapturingOutput.h"
#include "DialogBoxes.h"
#include "ExchangeFileTestKit.h"
#include "FormwellApp.h"
#include "GuiDriving.h"
#include "ProcessorSettingsWindows.h"
#include "TemporaryHome.h"
#include "WindowSupport.h"

namespace {

using FormwellTest::Values;
using Formwell::ToUtf8;

bool g_bWindows = false;

void FailOnAssertion(const wxString& file, int line, const wxString& func, const wxString& cond,
                     const wxString& msg) {
    ADD_FAILURE() << "wx assertion \"" << cond << "\" in " << func << " (" << file << ":" << line << "): " << msg;
}

class WindowSystem : public ::testing::Environment {
public:
    void SetUp() override {
        if (!getenv("DISPLAY")) return;
        // The turn before the display: no idle window-system client waits
        // here while other tests drive their windows.
        m_turn = std::make_unique<ZelTest::InputTurn>();
        wxSetAssertHandler(FailOnAssertion);
        wxApp::SetInstance(new wxApp);
        static int s_argc = 1;
        static char s_name[] = "FormwellBoxes_test";
        static char* s_argv[] = {s_name, nullptr};
        g_bWindows = wxEntryStart(s_argc, s_argv);
        if (g_bWindows) wxTheApp->CallOnInit();
    }
    void TearDown() override {
        if (g_bWindows) wxEntryCleanup();
        m_turn.reset();
    }

private:
    std::unique_ptr<ZelTest::InputTurn> m_turn;
};
::testing::Environment* const g_windowSystem = ::testing::AddGlobalTestEnvironment(new WindowSystem);

// ---------------------------------------------------------------- operating a window

wxWindow* Control(wxWindow& parent, int id) {
    for (wxWindow* child : parent.GetChildren()) {
        if (child->GetId() == id) return child;
        if (wxWindow* found = Control(*child, id)) return found;
    }
    return nullptr;
}

template <class T>
T* Only(wxWindow& parent) {
    for (wxWindow* child : parent.GetChildren()) {
        if (T* found = dynamic_cast<T*>(child)) return found;
        if (T* found = Only<T>(*child)) return found;
    }
    return nullptr;
}

std::string TextOf(wxDialog& d, int id) {
    wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(Control(d, id));
    return text ? ToUtf8(text->GetValue()) : "(no text control " + std::to_string(id) + ")";
}

void SetText(wxDialog& d, int id, const char* text) {
    wxTextCtrl* control = dynamic_cast<wxTextCtrl*>(Control(d, id));
    ASSERT_TRUE(control) << id;
    control->SetValue(wxString::FromUTF8(text));
}

bool Ticked(wxDialog& d, int id) {
    wxCheckBox* box = dynamic_cast<wxCheckBox*>(Control(d, id));
    return box && box->GetValue();
}

int Selected(wxDialog& d, int id) {
    wxRadioBox* radio = dynamic_cast<wxRadioBox*>(Control(d, id));
    return radio ? radio->GetSelection() : -100;
}

void Press(wxDialog& d, int id) {
    wxWindow* button = Control(d, id);
    ASSERT_TRUE(button) << "no button " << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

void Ok(wxDialog& d) { Press(d, wxID_OK); }
void Cancel(wxDialog& d) { Press(d, wxID_CANCEL); }

using Action = std::function<void(wxDialog&)>;

// Runs d modally and performs action inside its modal loop, once the
// window is up (wx may run events while it shows the window, before the loop
// starts). The window's end code.
int ShowModalAndDo(wxDialog& d, const Action& action) {
    wxTimer poll;
    wxStopWatch waited;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!d.IsModal() || !d.IsShownOnScreen()) {
            if (waited.Time() < 10000) return;
            ADD_FAILURE() << "the window did not come up";
        } else {
            action(d);
        }
        poll.Stop();
        if (d.IsModal()) {
            ADD_FAILURE() << "the window stayed open";
            d.EndModal(wxID_CANCEL);
        }
    });
    poll.Start(10);
    return d.ShowModal();
}

// What the seam saw of each modal run.
struct Shown {
    std::string caption;
    int id = 0;
    long style = 0;
    std::string message;  // of a message box
};

class FormwellBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_bWindows) GTEST_SKIP() << "no X display";
        m_home = std::make_unique<ZelTest::TemporaryHome>("zel-formwell");
    }
    void TearDown() override { Formwell::SetModalDriver(nullptr); }

    // Runs the box as the program would for "<name> 1 <title>", with action
    // performed inside the modal loop of whatever it shows.
    int Run(const std::string& name, const std::string& title, Action action) {
        Formwell::SetModalDriver([this, action](wxDialog& d) {
            Shown shown;
            shown.caption = ToUtf8(d.GetTitle());
            shown.id = d.GetId();
            shown.style = d.GetWindowStyleFlag();
            if (wxMessageDialogBase* message = dynamic_cast<wxMessageDialogBase*>(&d)) {
                shown.message = ToUtf8(message->GetMessage());
                m_shown.push_back(shown);
                return static_cast<int>(wxID_OK);  // native: not driven, only seen
            }
            m_shown.push_back(shown);
            return ShowModalAndDo(d, action);
        });
        DynamicLoadLibrary::FactoryOfLoadableObject registry;
        return Formwell::ShowNamedBox({"Formwell", name, "1", title}, registry);
    }

    std::unique_ptr<ZelTest::TemporaryHome> m_home;
    std::vector<Shown> m_shown;
};

// ---------------------------------------------------------------- the table

struct BoxCase {
    const char* what;
    const char* name;
    const char* title;
    Values inputs;  // none: no exchange file at all
    Action action;
    int result;
    Values outputs;  // with result 0: none, and the file is left byte for byte
    const char* caption;
};

constexpr long kStyleA = Formwell::kStyleA;

std::vector<BoxCase> Cases() {
    return {
        {"link accepted", "LinkSettingDialog", "Link 3", {{"MaxSize", "7"}, {"TimeOut", "2500"}},
         [](wxDialog& d) {
             EXPECT_EQ(TextOf(d, 10000), "7");
             EXPECT_EQ(TextOf(d, 10002), "2500");
             EXPECT_EQ(ToUtf8(Control(d, 10000)->GetToolTipText()),
                       "maximun number of images that this link(queue) can handle");
             SetText(d, 10000, "12");
             Ok(d);
         },
         1, {{"MaxSize", "12"}, {"TimeOut", "2500"}}, "Link 3"},
        {"link cancelled, empty title", "LinkSettingDialog", "", {{"MaxSize", "7"}, {"TimeOut", "2500"}},
         [](wxDialog& d) {
             SetText(d, 10000, "12");
             Cancel(d);
         },
         0, {}, ""},
        {"link without exchange file", "LinkSettingDialog", "L", {},
         [](wxDialog& d) {
             EXPECT_EQ(TextOf(d, 10000), "20");
             EXPECT_EQ(TextOf(d, 10002), "5000");
             Ok(d);
         },
         1, {{"MaxSize", "20"}, {"TimeOut", "5000"}}, "L"},
        {"rectangle accepted", "RectSettingDialog", "ignored",
         {{"TopX", "1"}, {"TopY", "2"}, {"BottomX", "30"}, {"BottomY", "40"}, {"Extra", "x"}},
         [](wxDialog& d) {
             EXPECT_EQ(TextOf(d, 10001), "1");
             EXPECT_EQ(TextOf(d, 10003), "30");
             SetText(d, 10004, "-44");
             Ok(d);
         },
         1, {{"TopX", "1"}, {"TopY", "2"}, {"BottomX", "30"}, {"BottomY", "-44"}}, "RectSettingDialog"},
        {"rectangle cancelled", "RectSettingDialog", "", {{"TopX", "1"}}, Cancel, 0, {}, "RectSettingDialog"},
        {"counter: a flag of 2 is not set", "CounterConfigDialog", "noname",
         {{"ResetCounter", "2"}, {"NumberOfInput", "3"}, {"Limit", "9"}, {"Info", "x"}},
         [](wxDialog& d) {
             EXPECT_FALSE(Ticked(d, 10010));
             EXPECT_EQ(TextOf(d, 10011), "3");
             EXPECT_EQ(TextOf(d, 10012), "9");
             Ok(d);
         },
         1, {{"ResetCounter", "0"}, {"NumberOfInput", "3"}, {"Limit", "9"}}, "ConterConfig"},
        {"counter: texts read as atoi", "CounterConfigDialog", "noname",
         {{"ResetCounter", "1"}, {"NumberOfInput", "1"}, {"Limit", "0"}},
         [](wxDialog& d) {
             EXPECT_TRUE(Ticked(d, 10010));
             SetText(d, 10011, "12x");
             SetText(d, 10012, "abc");
             Ok(d);
         },
         1, {{"ResetCounter", "1"}, {"NumberOfInput", "12"}, {"Limit", "0"}}, "ConterConfig"},
        {"counter cancelled", "CounterConfigDialog", "", {{"Limit", "4"}}, Cancel, 0, {}, "ConterConfig"},
        {"head tracker", "HeadTrackerConfigDialog", "", {{"RunMode", "1"}, {"UseColor", "1"}, {"UseGradient", "0"}},
         [](wxDialog& d) {
             EXPECT_EQ(Selected(d, 10019), 1);
             EXPECT_TRUE(Ticked(d, 10018));
             EXPECT_FALSE(Ticked(d, 10017));
             static_cast<wxCheckBox*>(Control(d, 10017))->SetValue(true);
             Ok(d);
         },
         1, {{"RunMode", "1"}, {"UseColor", "1"}, {"UseGradient", "1"}}, "HeadTrackerConfigDialog"},
        {"head tracker: a run mode it cannot show", "HeadTrackerConfigDialog", "", {{"RunMode", "5"}},
         [](wxDialog& d) {
             EXPECT_EQ(Selected(d, 10019), 0);
             Ok(d);
         },
         1, {{"RunMode", "0"}, {"UseColor", "0"}, {"UseGradient", "0"}}, "HeadTrackerConfigDialog"},
        {"back propagation", "BackPropagationConfigDialog", "",
         {{"RunMode", "1"}, {"TransferFunction", "0"}, {"InputSize", "16"}, {"HiddenSize", "8"}, {"OutputSize", "3"},
          {"LearningRate", "0.1"}, {"Momentum", "0.9"}},
         [](wxDialog& d) {
             EXPECT_EQ(Selected(d, 10022), 1);
             EXPECT_EQ(TextOf(d, 10023), "3");
             EXPECT_EQ(TextOf(d, 10026), "0.1");
             static_cast<wxRadioBox*>(Control(d, 10027))->SetSelection(1);
             SetText(d, 10021, "64");
             Ok(d);
         },
         1,
         {{"RunMode", "1"}, {"TransferFunction", "1"}, {"InputSize", "64"}, {"HiddenSize", "8"}, {"OutputSize", "3"},
          {"Momentum", "0.9"}, {"LearningRate", "0.1"}},
         "BackPropagation Config"},
        {"back propagation without exchange file", "BackPropagationConfigDialog", "", {}, Ok, 1,
         {{"RunMode", "0"}, {"TransferFunction", "0"}, {"InputSize", "0"}, {"HiddenSize", "0"}, {"OutputSize", "0"},
          {"Momentum", "0.5"}, {"LearningRate", "0.05"}},
         "BackPropagation Config"},
        {"integer: Min above Max", "IntegerEnterDialog", "Inputs",
         {{"Value", "6"}, {"Min", "10"}, {"Max", "5"}, {"Info", "How many?"}},
         [](wxDialog& d) {
             wxSpinCtrl* spin = Only<wxSpinCtrl>(d);
             ASSERT_TRUE(spin);
             EXPECT_EQ(spin->GetMin(), 5);
             EXPECT_EQ(spin->GetMax(), 10);
             EXPECT_EQ(spin->GetValue(), 6);
             spin->SetValue(8);
             Ok(d);
         },
         1, {{"Value", "8"}}, "Inputs"},
        {"integer: equal bounds, an accepted 0 is no answer", "GenIntEnterDialog", "",
         {{"Value", "3"}, {"Min", "7"}, {"Max", "7"}},
         [](wxDialog& d) {
             wxSpinCtrl* spin = Only<wxSpinCtrl>(d);
             ASSERT_TRUE(spin);
             EXPECT_EQ(spin->GetMin(), 0);
             EXPECT_EQ(spin->GetMax(), 99999);
             spin->SetValue(0);
             Ok(d);
         },
         0, {}, "Enter an integer"},
        {"integer: a value outside the range", "IntegerEnterDialog", "", {{"Value", "200"}, {"Min", "1"}, {"Max", "16"}},
         [](wxDialog& d) {
             EXPECT_EQ(Only<wxSpinCtrl>(d)->GetValue(), 16);
             Ok(d);
         },
         1, {{"Value", "16"}}, "Enter an integer"},
        {"integer cancelled", "IntegerEnterDialog", "", {{"Value", "3"}}, Cancel, 0, {}, "Enter an integer"},
        {"list: NULL and null dropped", "ListSelectorDialog", "", {{"TheList", "NULL|red|null|green"}, {"Info", "i"}},
         [](wxDialog& d) {
             wxListBox* list = Only<wxListBox>(d);
             ASSERT_TRUE(list);
             ASSERT_EQ(list->GetCount(), 2u);
             EXPECT_EQ(list->GetString(1), "green");
             list->SetSelection(1);
             Ok(d);
         },
         1, {{"Value", "1"}}, "Please select one"},
        {"list: an empty piece counts", "ListSelectorDialog", "Pick", {{"TheList", "red||green"}},
         [](wxDialog& d) {
             wxListBox* list = Only<wxListBox>(d);
             ASSERT_TRUE(list);
             EXPECT_EQ(list->GetCount(), 3u);
             EXPECT_EQ(list->GetString(1), "");
             Cancel(d);
         },
         0, {}, "Pick"},
        {"list of NULLs only", "ListSelectorDialog", "", {{"TheList", "NULL|null"}},
         [](wxDialog& d) {
             EXPECT_EQ(Only<wxListBox>(d)->GetCount(), 0u);
             Ok(d);
         },
         0, {}, "Please select one"},
        {"list empty", "ListSelectorDialog", "", {{"TheList", ""}}, Ok, 0, {}, "Message"},
        {"text", "ParametersEnterDialog", "Params", {{"Value", "a b"}, {"Info", "Enter"}},
         [](wxDialog& d) {
             wxTextCtrl* text = Only<wxTextCtrl>(d);
             ASSERT_TRUE(text);
             EXPECT_EQ(ToUtf8(text->GetValue()), "a b");
             text->SetValue(wxString::FromUTF8("x=1 \xc3\xbc"));
             Ok(d);
         },
         1, {{"Value", "x=1 \xc3\xbc"}}, "Params"},
        {"text: empty is no answer", "ParametersEnterDialog", "", {{"Value", "a"}},
         [](wxDialog& d) {
             Only<wxTextCtrl>(d)->SetValue("");
             Ok(d);
         },
         0, {}, "Please enter parameters"},
        {"multiple choices", "MultipleChoicesListSelectorDialog", "", {{"TheList", "a|NULL|b|c"}},
         [](wxDialog& d) {
             wxCheckListBox* list = Only<wxCheckListBox>(d);
             ASSERT_TRUE(list);
             ASSERT_EQ(list->GetCount(), 3u);
             EXPECT_FALSE(list->IsChecked(0));  // nothing chosen at first
             list->Check(2);
             list->Check(0);
             Ok(d);
         },
         1, {{"Count", "2"}, {"value0", "0"}, {"value1", "2"}}, "MultipleChoices List"},
        {"multiple choices cancelled", "MultipleChoicesListSelectorDialog", "M", {{"TheList", "a|b"}},
         [](wxDialog& d) {
             Only<wxCheckListBox>(d)->Check(1);
             Cancel(d);
         },
         1, {{"Count", "0"}}, "M"},
        {"multiple choices of NULLs only", "MultipleChoicesListSelectorDialog", "", {{"TheList", "NULL"}}, Ok, 1,
         {{"Count", "0"}}, "MultipleChoices List"},
        {"multiple choices, empty list", "MultipleChoicesListSelectorDialog", "", {{"Info", "i"}}, Ok, 0, {},
         "Message"},
    };
}

TEST_F(FormwellBoxes, TableOfBoxes) {
    for (const BoxCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        const std::string file = FormwellTest::ExchangeFile(c.name, 1);
        ZelTest::RemoveTree(file);
        if (!c.inputs.empty()) FormwellTest::WriteInputs(c.name, 1, c.inputs);
        const std::string before = ZelTest::ReadFile(file);
        m_shown.clear();

        EXPECT_EQ(Run(c.name, c.title, c.action), c.result);

        ASSERT_EQ(m_shown.size(), 1u);
        EXPECT_EQ(m_shown[0].caption, c.caption);
        if (c.outputs.empty() && c.result == 0) {
            EXPECT_EQ(ZelTest::ReadFile(file), before);
        } else {
            EXPECT_EQ(FormwellTest::ValuesOf(c.name, 1), c.outputs);
        }
    }
}

TEST_F(FormwellBoxes, WindowsHaveTheirIdsAndStyles) {
    const struct {
        const char* name;
        int id;
        long style;
    } windows[] = {
        {"RectSettingDialog", 10003, kStyleA},
        {"CounterConfigDialog", 10009, kStyleA},
        {"HeadTrackerConfigDialog", 10016, kStyleA},
        {"BackPropagationConfigDialog", 10020, Formwell::kStyleB},
    };
    for (const auto& w : windows) {
        m_shown.clear();
        Run(w.name, "", Cancel);
        ASSERT_EQ(m_shown.size(), 1u) << w.name;
        EXPECT_EQ(m_shown[0].id, w.id) << w.name;
        EXPECT_EQ(m_shown[0].style & (kStyleA | wxMAXIMIZE_BOX | wxMINIMIZE_BOX), w.style) << w.name;
    }
    m_shown.clear();
    Run("IntegerEnterDialog", "", Cancel);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_TRUE(m_shown[0].style & wxSTAY_ON_TOP);
}

TEST_F(FormwellBoxes, EmptyListsShowTheirMessage) {
    Run("ListSelectorDialog", "", Ok);
    Run("MultipleChoicesListSelectorDialog", "", Ok);
    ASSERT_EQ(m_shown.size(), 2u);
    EXPECT_EQ(m_shown[0].message, "Error calling ListSelectorDialog\nbecause TheList string is empty");
    EXPECT_EQ(m_shown[1].message, "Error calling MultipleChoicesListSelectorDialog\nbecause TheList string is empty");
}

TEST_F(FormwellBoxes, CounterWindowStartsTickedWithOneAndMinusOne) {
    // The window's own starting values: the fields as Create set them.
    CounterConfigDialog window;
    window.Create(nullptr, 10009, "c", wxDefaultPosition, Formwell::RequestedSize(), kStyleA);
    bool ticked = false;
    std::string inputs, limit;
    Formwell::SetModalDriver([&](wxDialog& d) {
        return ShowModalAndDo(d, [&](wxDialog&) {
            ticked = Ticked(d, 10010);
            inputs = TextOf(d, 10011);
            limit = TextOf(d, 10012);
            Cancel(d);
        });
    });
    EXPECT_EQ(Formwell::ShowModal(window), wxID_CANCEL);
    EXPECT_TRUE(ticked);
    EXPECT_EQ(inputs, "1");
    EXPECT_EQ(limit, "-1");
}

// ---------------------------------------------------------------- the run

TEST_F(FormwellBoxes, RegistryHoldsTheTwentyOneNamesInOrder) {
    DynamicLoadLibrary::FactoryOfLoadableObject registry;
    EXPECT_TRUE(LibraryStart(registry));
    EXPECT_STREQ(registry.Name(), "ZelDialogBoxServer");
    std::vector<std::string> names;
    registry.CopyAllLoadableObjectNameTo(names);
    const std::vector<std::string> expected{
        "AboutTamsoDialog",      "LinkSettingDialog",          "FileSelectorDialog",    "RectSettingDialog",
        "ProcessorInfoDialog",   "ImageFileListDialog",        "FilesChooserDialog",    "IntegerEnterDialog",
        "GenIntEnterDialog",     "ListSelectorDialog",         "ImageFileWriterDialog", "ParametersEnterDialog",
        "TcpIpSenderDialog",     "TcpIpReceiverDialog",        "RemotePipelineExecutorDialog",
        "RpcClientConfigDialog", "RpcServerConfigDialog",      "CounterConfigDialog",   "HeadTrackerConfigDialog",
        "BackPropagationConfigDialog", "MultipleChoicesListSelectorDialog"};
    EXPECT_EQ(names, expected);
    for (const std::string& name : names) {
        std::unique_ptr<DynamicLoadLibrary::LoadableObject> box(registry.MakeNewCopyOf(name.c_str()));
        EXPECT_TRUE(dynamic_cast<DialogBox::Server*>(box.get())) << name;
    }
}

TEST_F(FormwellBoxes, NothingShownLeavesTheHomeFolderAlone) {
    ZelTest::CaptureTrace trace;
    DynamicLoadLibrary::FactoryOfLoadableObject registry;
    Formwell::SetModalDriver([](wxDialog&) {
        ADD_FAILURE() << "a window was shown";
        return static_cast<int>(wxID_CANCEL);
    });
    EXPECT_EQ(Formwell::ShowNamedBox({"Formwell", "LinkSettingDialog", "1"}, registry), 0);
    EXPECT_TRUE(trace.Contains("not enough argc"));
    EXPECT_EQ(Formwell::ShowNamedBox({"Formwell", "linksettingdialog", "1", "t"}, registry), 0);
    EXPECT_EQ(Formwell::ShowNamedBox({"Formwell", "NoSuchDialog", "1", "t"}, registry), 0);
    struct stat st;
    EXPECT_NE(stat((m_home->Path() + "/.DialogBoxesServer").c_str(), &st), 0);
    // A box whose window is not built yet shows nothing either.
    EXPECT_EQ(Formwell::ShowNamedBox({"Formwell", "AboutTamsoDialog", "1", "t"}, registry), 0);
    EXPECT_TRUE(trace.Contains("DialogBoxServer::TamsoAboutDialogBox has no window yet"));
}

TEST_F(FormwellBoxes, NumberSelectsTheSection) {
    // -1 has no number part; text without digits reads as 0.
    FormwellTest::WriteInputs("LinkSettingDialog", -1, {{"MaxSize", "3"}});
    FormwellTest::WriteInputs("LinkSettingDialog", 0, {{"MaxSize", "4"}});
    for (const auto& c : std::vector<std::pair<std::string, std::string>>{{"-1", "3"}, {"abc", "4"}, {"0", "4"}}) {
        std::string shown;
        Formwell::SetModalDriver([&shown](wxDialog& d) {
            return ShowModalAndDo(d, [&shown](wxDialog& window) {
                shown = TextOf(window, 10000);
                Cancel(window);
            });
        });
        DynamicLoadLibrary::FactoryOfLoadableObject registry;
        EXPECT_EQ(Formwell::ShowNamedBox({"Formwell", "LinkSettingDialog", c.first, "t", "extra"}, registry), 0);
        EXPECT_EQ(shown, c.second) << c.first;
    }
}

TEST(FormwellListSplit, MatchesWxTokenizerDefaultMode) {
    for (const char* text : {"", "a", "a|b", "a||b", "a|", "a||", "a||b|", "|a", "||a", "|", "||", "NULL|x|null"}) {
        std::vector<std::string> wx;
        wxStringTokenizer tokens(text, "|");
        while (tokens.HasMoreTokens()) wx.push_back(ToUtf8(tokens.GetNextToken()));
        EXPECT_EQ(Formwell::SplitAtEvery(text, '|'), wx) << '"' << text << '"';
    }
}

}  // namespace
