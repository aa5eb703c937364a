// The dialog boxes in process: real windows and prompts under X, operated
// from inside their modal loops through the program's modal seam (controls
// set by id, OK and Cancel sent as button events, so wx's own validation,
// transfer and EndModal run). Any wx assertion fails the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/dirdlg.h>
#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>
#include <wx/wx.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#include <wx/choice.h>
#include <wx/html/htmlwin.h>
#include <wx/statbmp.h>
#include <wx/treectrl.h>

#include "AboutWindow.h"
#include "CapturingOutput.h"
#include "Eventually.h"
#include "FileWindows.h"
#include "RpcLibrary.h"
#include "System.h"
#include "WindowsWithoutCaller.h"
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

// True only when DISPLAY is set and wxEntryStart succeeded; every FormwellBoxes test skips
// otherwise.
bool g_bWindows = false;

// Installed as wx's assertion handler, so each wx assertion becomes a non-fatal gtest failure
// carrying its condition, function, location and message.
void FailOnAssertion(const wxString& file, int line, const wxString& func, const wxString& cond,
                     const wxString& msg) {
    ADD_FAILURE() << "wx assertion \"" << cond << "\" in " << func << " (" << file << ":" << line << "): " << msg;
}

// Starts wx once for the whole test binary, before the first test, and cleans it up after the
// last.
class WindowSystem : public ::testing::Environment {
public:
    void SetUp() override {
        // Without DISPLAY wx is never started and g_bWindows stays false, so window tests skip
        // instead of failing.
        if (!getenv("DISPLAY")) return;
        // The turn before the display: no idle window-system client waits
        // here while other tests drive their windows.
        m_turn = std::make_unique<ZelTest::InputTurn>();
        wxSetAssertHandler(FailOnAssertion);
        // A plain wxApp, so CallOnInit below runs the base OnInit and not FormwellApp's, which
        // would run a whole box and return false.
        wxApp::SetInstance(new wxApp);
        // Static storage: wxEntryStart takes argc by reference and argv as pointers, so both must
        // outlive this function.
        static int s_argc = 1;
        static char s_name[] = "FormwellBoxes_test";
        static char* s_argv[] = {s_name, nullptr};
        g_bWindows = wxEntryStart(s_argc, s_argv);
        // OnInit is run only after a successful start; its result is not checked.
        if (g_bWindows) wxTheApp->CallOnInit();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: wx is cleaned up only if it started, and the input turn is
        // released last.
        if (g_bWindows) wxEntryCleanup();
        m_turn.reset();
    }

private:
    // Held from before wx starts until after wx is cleaned up.
    std::unique_ptr<ZelTest::InputTurn> m_turn;
};
::testing::Environment* const g_windowSystem = ::testing::AddGlobalTestEnvironment(new WindowSystem);

// ---------------------------------------------------------------- operating a window

wxWindow* Control(wxWindow& parent, int id) {
    // Depth-first over the whole window tree, so controls inside panels are found too; the first
    // match in child order wins, nullptr when none has id.
    for (wxWindow* child : parent.GetChildren()) {
        if (child->GetId() == id) return child;
        if (wxWindow* found = Control(*child, id)) return found;
    }
    return nullptr;
}

template <class T>
T* Only(wxWindow& parent) {
    // The same depth-first walk as Control, matching by dynamic type; gives the first control of
    // type T found, meant for boxes holding one such control.
    for (wxWindow* child : parent.GetChildren()) {
        if (T* found = dynamic_cast<T*>(child)) return found;
        if (T* found = Only<T>(*child)) return found;
    }
    return nullptr;
}

std::string TextOf(wxDialog& d, int id) {
    wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(Control(d, id));
    // A missing or non-text control gives a marker text with the id, so the comparison fails
    // readably instead of dereferencing null.
    return text ? ToUtf8(text->GetValue()) : "(no text control " + std::to_string(id) + ")";
}

void SetText(wxDialog& d, int id, const char* text) {
    wxTextCtrl* control = dynamic_cast<wxTextCtrl*>(Control(d, id));
    // ASSERT inside a void helper returns only from this helper; the calling action goes on.
    ASSERT_TRUE(control) << id;
    // FromUTF8 here and ToUtf8 in TextOf keep texts set and read by the tests in UTF-8 on both
    // sides.
    control->SetValue(wxString::FromUTF8(text));
}

bool Ticked(wxDialog& d, int id) {
    wxCheckBox* box = dynamic_cast<wxCheckBox*>(Control(d, id));
    // False also when id is no checkbox, so a wrong id reads as unticked.
    return box && box->GetValue();
}

int Selected(wxDialog& d, int id) {
    wxRadioBox* radio = dynamic_cast<wxRadioBox*>(Control(d, id));
    // -100 lies outside every value GetSelection returns, wxNOT_FOUND being -1, so a missing radio
    // box never passes for nothing selected.
    return radio ? radio->GetSelection() : -100;
}

void Press(wxDialog& d, int id) {
    wxWindow* button = Control(d, id);
    ASSERT_TRUE(button) << "no button " << id;
    // A synthetic button event sent through the button's own handler chain reaches the dialog's
    // handler for that id as a click would, without pointer or keyboard.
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
    // Polls every 10 ms from inside ShowModal's own loop; the action runs on the first tick that
    // finds the window both modal and shown on screen.
    wxTimer poll;
    wxStopWatch waited;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!d.IsModal() || !d.IsShownOnScreen()) {
            // Keeps waiting for up to 10000 ms of the stopwatch, then records the failure.
            if (waited.Time() < 10000) return;
            ADD_FAILURE() << "the window did not come up";
        } else {
            action(d);
        }
        // Stopped after one action or after the timeout, so the action runs at most once per modal
        // run.
        poll.Stop();
        // A window the action left open is ended with wxID_CANCEL so ShowModal returns and the
        // test cannot hang.
        if (d.IsModal()) {
            ADD_FAILURE() << "the window stayed open";
            d.EndModal(wxID_CANCEL);
        }
    });
    poll.Start(10);
    // Returns the end code passed to EndModal, by a pressed button or by the fallback above.
    return d.ShowModal();
}

// The native chooser takes a path only from its own window: the path it
// reports is set as its accept would set it.
struct ChooserPath : wxDirDialog {
    // Naming m_path through the derived class lets a member pointer reach wxDirDialog's protected
    // field, which a direct access on a wxDirDialog object would not allow.
    static void Set(wxDirDialog& chooser, const wxString& path) { chooser.*(&ChooserPath::m_path) = path; }
};
void ChooserReports(wxDirDialog& chooser, const wxString& path) { ChooserPath::Set(chooser, path); }

// What the seam saw of each modal run.
struct Shown {
    std::string caption;
    int id = 0;
    long style = 0;
    std::string message;  // of a message box
};

// Declared ahead so the fixture can declare RunTable before BoxCase's members are defined.
struct BoxCase;

class FormwellBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips each fixture test without wx; the temporary home then gives every test its own
        // exchange-file folder.
        if (!g_bWindows) GTEST_SKIP() << "no X display";
        m_home = std::make_unique<ZelTest::TemporaryHome>("zel-formwell");
    }
    // Clears the seam so no driver capturing this fixture's members outlives it.
    void TearDown() override { Formwell::SetModalDriver(nullptr); }

    // Runs the box as the program would for "<name> 1 <title>", with action
    // performed inside the modal loop of whatever it shows.
    int Run(const std::string& name, const std::string& title, Action action) {
        // Every modal window the box runs passes through this driver: its own dialog and any
        // message box or directory chooser it opens.
        Formwell::SetModalDriver([this, action](wxDialog& d) {
            Shown shown;
            shown.caption = ToUtf8(d.GetTitle());
            shown.id = d.GetId();
            shown.style = d.GetWindowStyleFlag();
            // Message boxes are recorded with their text and answered wxID_OK without being run.
            if (wxMessageDialogBase* message = dynamic_cast<wxMessageDialogBase*>(&d)) {
                shown.message = ToUtf8(message->GetMessage());
                m_shown.push_back(shown);
                return static_cast<int>(wxID_OK);  // native: not driven, only seen
            }
            // Directory choosers are counted, optionally given a path, and answered with
            // m_chooserAnswer; they never enter m_shown, so a table case still sees one recorded
            // window.
            if (wxDirDialog* chooser = dynamic_cast<wxDirDialog*>(&d)) {
                ++m_chooserShown;
                if (!m_chooserPath.empty()) ChooserReports(*chooser, wxString::FromUTF8(m_chooserPath));
                return m_chooserAnswer;  // native too: answered, not driven
            }
            // Only the box's own dialogs are recorded and run for real, with the action inside
            // their modal loop.
            m_shown.push_back(shown);
            return ShowModalAndDo(d, action);
        });
        DynamicLoadLibrary::FactoryOfLoadableObject registry;
        // The number is always "1", so every run reads and writes section /<name>/1; each run gets
        // a fresh registry for ShowNamedBox to fill.
        return Formwell::ShowNamedBox({"Formwell", name, "1", title}, registry);
    }

    // Runs each case's box and checks what it showed and left in the file.
    void RunTable(const std::vector<BoxCase>& cases);

    std::unique_ptr<ZelTest::TemporaryHome> m_home;
    std::vector<Shown> m_shown;
    // wxID_CANCEL unless a test sets it, so a chooser leaves the box as it was.
    int m_chooserAnswer = wxID_CANCEL;  // of a directory chooser
    std::string m_chooserPath;          // what it reports, when not empty
    int m_chooserShown = 0;
};

// ---------------------------------------------------------------- the table

struct BoxCase {
    // The case's label for SCOPED_TRACE.
    const char* what;
    const char* name;
    const char* title;
    Values inputs;  // none: no exchange file at all
    Action action;
    // Expected ShowNamedBox result: 1 accepted and written, 0 otherwise.
    int result;
    Values outputs;  // with result 0: none, and the file is left byte for byte
    // Expected window title, per box either the title argument or a fixed caption of the box's
    // own.
    const char* caption;
};

// Local short name for the style most windows are checked against.
constexpr long kStyleA = Formwell::kStyleA;

std::vector<BoxCase> Cases() {
    return {
        {"link accepted", "LinkSettingDialog", "Link 3", {{"MaxSize", "7"}, {"TimeOut", "2500"}},
         [](wxDialog& d) {
             // Texts show the exchange file's values; OK then writes the changed field together
             // with the untouched one.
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
             // With no exchange file the fields show the box's defaults 20 and 5000, and OK writes
             // them.
             EXPECT_EQ(TextOf(d, 10000), "20");
             EXPECT_EQ(TextOf(d, 10002), "5000");
             Ok(d);
         },
         1, {{"MaxSize", "20"}, {"TimeOut", "5000"}}, "L"},
        {"rectangle accepted", "RectSettingDialog", "ignored",
         {{"TopX", "1"}, {"TopY", "2"}, {"BottomX", "30"}, {"BottomY", "40"}, {"Extra", "x"}},
         [](wxDialog& d) {
             // Extra is not one of the box's keys and is not among the outputs; the caption
             // ignores the title argument.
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
             // ResetCounter 2 shows unticked, and OK then writes it back as 0.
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
             // 12x is written as 12 and abc as 0: leading digits count, the rest is dropped.
             SetText(d, 10011, "12x");
             SetText(d, 10012, "abc");
             Ok(d);
         },
         1, {{"ResetCounter", "1"}, {"NumberOfInput", "12"}, {"Limit", "0"}}, "ConterConfig"},
        {"counter cancelled", "CounterConfigDialog", "", {{"Limit", "4"}}, Cancel, 0, {}, "ConterConfig"},
        {"counter: numbers past the int range are held to it", "CounterConfigDialog", "", {{"ResetCounter", "1"}},
         [](wxDialog& d) {
             // 4294967298 and -99999999999 lie past the int range; the written values are held at
             // 2147483647 and -2147483648.
             SetText(d, 10011, "4294967298");
             SetText(d, 10012, "-99999999999");
             Ok(d);
         },
         1, {{"ResetCounter", "1"}, {"NumberOfInput", "2147483647"}, {"Limit", "-2147483648"}}, "ConterConfig"},
        {"counter: a wrapped 99999999999 would be 1215752191", "CounterConfigDialog", "", {{"ResetCounter", "1"}},
         [](wxDialog& d) {
             // Held at 2147483647, not the 1215752191 a wrap modulo 2^32 would give (99999999999
             // minus 23 times 4294967296); the trailing x after 4294967296 is still ignored.
             SetText(d, 10011, "99999999999");
             SetText(d, 10012, "4294967296x");
             Ok(d);
         },
         1, {{"ResetCounter", "1"}, {"NumberOfInput", "2147483647"}, {"Limit", "2147483647"}}, "ConterConfig"},
        {"head tracker", "HeadTrackerConfigDialog", "", {{"RunMode", "1"}, {"UseColor", "1"}, {"UseGradient", "0"}},
         [](wxDialog& d) {
             // RunMode 1 selects the second radio item; UseColor and UseGradient are the two
             // checkboxes.
             EXPECT_EQ(Selected(d, 10019), 1);
             EXPECT_TRUE(Ticked(d, 10018));
             EXPECT_FALSE(Ticked(d, 10017));
             // Ticking the gradient box makes UseGradient 1 in the outputs while RunMode and
             // UseColor keep their inputs.
             static_cast<wxCheckBox*>(Control(d, 10017))->SetValue(true);
             Ok(d);
         },
         1, {{"RunMode", "1"}, {"UseColor", "1"}, {"UseGradient", "1"}}, "HeadTrackerConfigDialog"},
        {"head tracker: a run mode it cannot show", "HeadTrackerConfigDialog", "", {{"RunMode", "5"}},
         [](wxDialog& d) {
             // RunMode 5 has no radio item, so the first shows and 0 is written; the missing flags
             // read as 0.
             EXPECT_EQ(Selected(d, 10019), 0);
             Ok(d);
         },
         1, {{"RunMode", "0"}, {"UseColor", "0"}, {"UseGradient", "0"}}, "HeadTrackerConfigDialog"},
        {"back propagation", "BackPropagationConfigDialog", "",
         {{"RunMode", "1"}, {"TransferFunction", "0"}, {"InputSize", "16"}, {"HiddenSize", "8"}, {"OutputSize", "3"},
          {"LearningRate", "0.1"}, {"Momentum", "0.9"}},
         [](wxDialog& d) {
             // The expected outputs put Momentum before LearningRate, unlike the inputs, and the
             // comparison is order-sensitive.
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
        {"back propagation: sizes past the int range are held to it", "BackPropagationConfigDialog", "",
         {{"LearningRate", "0.1"}, {"Momentum", "0.9"}},
         [](wxDialog& d) {
             // The same holding as the counter box: 4294967298 and 99999999999 become 2147483647,
             // and -4294967295 becomes -2147483648.
             SetText(d, 10021, "4294967298");
             SetText(d, 10024, "99999999999");
             SetText(d, 10023, "-4294967295");
             Ok(d);
         },
         1,
         {{"RunMode", "0"}, {"TransferFunction", "0"}, {"InputSize", "2147483647"}, {"HiddenSize", "2147483647"},
          {"OutputSize", "-2147483648"}, {"Momentum", "0.9"}, {"LearningRate", "0.1"}},
         "BackPropagation Config"},
        {"back propagation without exchange file", "BackPropagationConfigDialog", "", {}, Ok, 1,
         {{"RunMode", "0"}, {"TransferFunction", "0"}, {"InputSize", "0"}, {"HiddenSize", "0"}, {"OutputSize", "0"},
          {"Momentum", "0.5"}, {"LearningRate", "0.05"}},
         "BackPropagation Config"},
        {"integer: Min above Max", "IntegerEnterDialog", "Inputs",
         {{"Value", "6"}, {"Min", "10"}, {"Max", "5"}, {"Info", "How many?"}},
         [](wxDialog& d) {
             // Min 10 above Max 5 is turned into the range 5..10; Value 6 lies inside and shows
             // unchanged.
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
             // Equal bounds 7 and 7 are not used: the range is 0..99999, and an accepted 0 counts
             // as no answer, so the result is 0 and the file is untouched.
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
             // Value 200 above Max 16 shows as 16, and OK writes 16.
             EXPECT_EQ(Only<wxSpinCtrl>(d)->GetValue(), 16);
             Ok(d);
         },
         1, {{"Value", "16"}}, "Enter an integer"},
        {"integer cancelled", "IntegerEnterDialog", "", {{"Value", "3"}}, Cancel, 0, {}, "Enter an integer"},
        {"list: NULL and null dropped", "ListSelectorDialog", "", {{"TheList", "NULL|red|null|green"}, {"Info", "i"}},
         [](wxDialog& d) {
             // NULL and null are dropped, leaving red and green; the written Value 1 indexes the
             // rows shown.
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
             // An empty piece between two separators stays a row of its own, unlike NULL.
             wxListBox* list = Only<wxListBox>(d);
             ASSERT_TRUE(list);
             EXPECT_EQ(list->GetCount(), 3u);
             EXPECT_EQ(list->GetString(1), "");
             Cancel(d);
         },
         0, {}, "Pick"},
        {"list of NULLs only", "ListSelectorDialog", "", {{"TheList", "NULL|null"}},
         [](wxDialog& d) {
             // A list of only NULL pieces has no rows; OK then gives 0 and writes nothing.
             EXPECT_EQ(Only<wxListBox>(d)->GetCount(), 0u);
             Ok(d);
         },
         0, {}, "Please select one"},
        {"list empty", "ListSelectorDialog", "", {{"TheList", ""}}, Ok, 0, {}, "Message"},
        {"list: opens on the row Value names among those shown", "ListSelectorDialog", "",
         {{"Value", "2"}, {"TheList", "NULL|red|green|blue"}},
         [](wxDialog& d) {
             // Value 2 counts the rows shown after NULL is dropped (red, green, blue), so the
             // selection is blue, not green at input position 2.
             wxListBox* list = Only<wxListBox>(d);
             ASSERT_TRUE(list);
             EXPECT_EQ(list->GetSelection(), 2);
             Ok(d);
         },
         1, {{"Value", "2"}}, "Please select one"},
        {"text", "ParametersEnterDialog", "Params", {{"Value", "a b"}, {"Info", "Enter"}},
         [](wxDialog& d) {
             // The new text goes back byte for byte as UTF-8.
             wxTextCtrl* text = Only<wxTextCtrl>(d);
             ASSERT_TRUE(text);
             EXPECT_EQ(ToUtf8(text->GetValue()), "a b");
             text->SetValue(wxString::FromUTF8("x=1 \xc3\xbc"));
             Ok(d);
         },
         1, {{"Value", "x=1 \xc3\xbc"}}, "Params"},
        {"text: empty is no answer", "ParametersEnterDialog", "", {{"Value", "a"}},
         [](wxDialog& d) {
             // An emptied text is no answer even on OK: result 0, the file left as it was.
             Only<wxTextCtrl>(d)->SetValue("");
             Ok(d);
         },
         0, {}, "Please enter parameters"},
        {"multiple choices", "MultipleChoicesListSelectorDialog", "", {{"TheList", "a|NULL|b|c"}},
         [](wxDialog& d) {
             // NULL is dropped, so three rows show; checking rows 2 then 0 writes value0 0 and
             // value1 2, in row order, not check order.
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
             // Cancel still answers for this box: Count 0 is written with result 1 and the checked
             // row is discarded.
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

// All cases of Cases run inside this single test, SCOPED_TRACE naming the case that fails.
TEST_F(FormwellBoxes, TableOfBoxes) { RunTable(Cases()); }

// Each case starts from no exchange file, writes inputs only when given, and keeps the file's
// bytes from before the run to prove an unanswered run left them alone.
void FormwellBoxes::RunTable(const std::vector<BoxCase>& cases) {
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = FormwellTest::ExchangeFile(c.name, 1);
        // Removed first so one case's answer never becomes the next case's input.
        ZelTest::RemoveTree(file);
        if (!c.inputs.empty()) FormwellTest::WriteInputs(c.name, 1, c.inputs);
        // Read after the inputs are written, so the later comparison covers exactly what the box
        // was given.
        const std::string before = ZelTest::ReadFile(file);
        m_shown.clear();

        EXPECT_EQ(Run(c.name, c.title, c.action), c.result);

        // Exactly one recorded window per case, the box's own or a message box; choosers are never
        // recorded.
        ASSERT_EQ(m_shown.size(), 1u);
        EXPECT_EQ(m_shown[0].caption, c.caption);
        // With no outputs and result 0 the file must match byte for byte; in every other case its
        // values must equal outputs in order, so an empty outputs with result 1 means no values at
        // all.
        if (c.outputs.empty() && c.result == 0) {
            EXPECT_EQ(ZelTest::ReadFile(file), before);
        } else {
            EXPECT_EQ(FormwellTest::ValuesOf(c.name, 1), c.outputs);
        }
    }
}

// The mask keeps only the bits of kStyleA and the maximise and minimise boxes, so other style bits
// are not compared.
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
        // Cancel suffices: the seam records id and style before the window runs.
        Run(w.name, "", Cancel);
        ASSERT_EQ(m_shown.size(), 1u) << w.name;
        EXPECT_EQ(m_shown[0].id, w.id) << w.name;
        EXPECT_EQ(m_shown[0].style & (kStyleA | wxMAXIMIZE_BOX | wxMINIMIZE_BOX), w.style) << w.name;
    }
    m_shown.clear();
    // IntegerEnterDialog is checked only for the stay-on-top bit.
    Run("IntegerEnterDialog", "", Cancel);
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_TRUE(m_shown[0].style & wxSTAY_ON_TOP);
}

TEST_F(FormwellBoxes, ListOpensOnTheFirstRowForAValueThatNamesNone) {
    // "Value" comes from outside: anything but a row's index is the first
    // row (null: no "Value" at all).
    const char* const values[] = {"-1", "3", "abc", "1x", "99999999999", "4294967297", "", nullptr};
    for (const char* value : values) {
        SCOPED_TRACE(value ? std::string("Value \"") + value + "\"" : std::string("no Value"));
        Values inputs{{"TheList", "a|b|c"}};
        // A null entry leaves Value out of the inputs altogether.
        if (value) inputs.emplace_back("Value", value);
        FormwellTest::WriteInputs("ListSelectorDialog", 1, inputs);
        int selected = -2;
        EXPECT_EQ(Run("ListSelectorDialog", "", [&](wxDialog& d) {
            selected = Only<wxListBox>(d)->GetSelection();
            Ok(d);
        }), 1);
        EXPECT_EQ(selected, 0);
        // OK then writes the first row's index 0 whatever Value was.
        EXPECT_EQ(FormwellTest::ValuesOf("ListSelectorDialog", 1), (Values{{"Value", "0"}}));
    }
}

TEST_F(FormwellBoxes, EmptyListsShowTheirMessage) {
    // No TheList at all in a fresh home, so each box shows its error message instead of its
    // window.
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
    // Formwell::ShowModal goes through the same seam the boxes use, so the driver above runs the
    // window.
    EXPECT_EQ(Formwell::ShowModal(window), wxID_CANCEL);
    EXPECT_TRUE(ticked);
    EXPECT_EQ(inputs, "1");
    EXPECT_EQ(limit, "-1");
}

// ---------------------------------------------------------------- the run

TEST_F(FormwellBoxes, RegistryHoldsTheTwentyOneNamesInOrder) {
    DynamicLoadLibrary::FactoryOfLoadableObject registry;
    // LibraryStart fills an empty registry; the names below come back in this order and each makes
    // a DialogBox::Server.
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
        // Each object made is deleted by the unique_ptr at the end of its iteration.
        std::unique_ptr<DynamicLoadLibrary::LoadableObject> box(registry.MakeNewCopyOf(name.c_str()));
        EXPECT_TRUE(dynamic_cast<DialogBox::Server*>(box.get())) << name;
    }
}

TEST_F(FormwellBoxes, NothingShownLeavesTheHomeFolderAlone) {
    ZelTest::CaptureTrace trace;
    DynamicLoadLibrary::FactoryOfLoadableObject registry;
    // Any window shown fails the test: none of the three calls may reach the box.
    Formwell::SetModalDriver([](wxDialog&) {
        ADD_FAILURE() << "a window was shown";
        return static_cast<int>(wxID_CANCEL);
    });
    // Three entries with the program: one short, so the count check returns 0 and traces its
    // message.
    EXPECT_EQ(Formwell::ShowNamedBox({"Formwell", "LinkSettingDialog", "1"}, registry), 0);
    EXPECT_TRUE(trace.Contains("not enough argc"));
    // Names match exactly, so the lower-case name is unknown.
    EXPECT_EQ(Formwell::ShowNamedBox({"Formwell", "linksettingdialog", "1", "t"}, registry), 0);
    EXPECT_EQ(Formwell::ShowNamedBox({"Formwell", "NoSuchDialog", "1", "t"}, registry), 0);
    struct stat st;
    // No .DialogBoxesServer under the temporary home: every call returned before a ConfigFile was
    // made.
    EXPECT_NE(stat((m_home->Path() + "/.DialogBoxesServer").c_str(), &st), 0);
}

TEST_F(FormwellBoxes, NumberSelectsTheSection) {
    // -1 has no number part; text without digits reads as 0.
    FormwellTest::WriteInputs("LinkSettingDialog", -1, {{"MaxSize", "3"}});
    FormwellTest::WriteInputs("LinkSettingDialog", 0, {{"MaxSize", "4"}});
    // abc reads as 0 and selects the same section as 0; -1 selects the section without a number
    // part.
    for (const auto& c : std::vector<std::pair<std::string, std::string>>{{"-1", "3"}, {"abc", "4"}, {"0", "4"}}) {
        std::string shown;
        Formwell::SetModalDriver([&shown](wxDialog& d) {
            return ShowModalAndDo(d, [&shown](wxDialog& window) {
                shown = TextOf(window, 10000);
                Cancel(window);
            });
        });
        DynamicLoadLibrary::FactoryOfLoadableObject registry;
        // The fifth argument is ignored, and the cancelled box gives 0.
        EXPECT_EQ(Formwell::ShowNamedBox({"Formwell", "LinkSettingDialog", c.first, "t", "extra"}, registry), 0);
        EXPECT_EQ(shown, c.second) << c.first;
    }
}

TEST(FormwellListSplit, MatchesWxTokenizerDefaultMode) {
    // Covers empty text and leading, trailing and doubled separators, plus NULL pieces, which
    // SplitAtEvery keeps like wx does.
    for (const char* text : {"", "a", "a|b", "a||b", "a|", "a||", "a||b|", "|a", "||a", "|", "||", "NULL|x|null"}) {
        std::vector<std::string> wx;
        wxStringTokenizer tokens(text, "|");
        while (tokens.HasMoreTokens()) wx.push_back(ToUtf8(tokens.GetNextToken()));
        EXPECT_EQ(Formwell::SplitAtEvery(text, '|'), wx) << '"' << text << '"';
    }
}

// ---------------------------------------------------------------- file, writer, network, remote and about boxes

wxStaticText* LabelStartingWith(wxWindow& parent, const std::string& start) {
    // Searches direct children only, unlike Control.
    for (wxWindow* child : parent.GetChildren()) {
        wxStaticText* label = dynamic_cast<wxStaticText*>(child);
        // rfind from position 0 can match only at the start, so this is a prefix test.
        if (label && ToUtf8(label->GetLabelText()).rfind(start, 0) == 0) return label;
    }
    return nullptr;
}

std::vector<std::string> ListItems(wxDialog& d, int id) {
    std::vector<std::string> items;
    wxListBox* list = dynamic_cast<wxListBox*>(Control(d, id));
    if (list) {
        // Empty when id is no list box, so a wrong id compares as an empty list.
        for (unsigned i = 0; i < list->GetCount(); ++i) items.push_back(ToUtf8(list->GetString(i)));
    }
    return items;
}

wxArrayString Paths(std::initializer_list<const char*> paths) {
    wxArrayString array;
    // FromUTF8 because a dropped path reaches the box as wx text in UTF-8.
    for (const char* each : paths) array.Add(wxString::FromUTF8(each));
    return array;
}

void Drop(wxWindow* target, std::initializer_list<const char*> paths) {
    // Fails when target is null or has no drop target set on it.
    ASSERT_TRUE(target && target->GetDropTarget());
    // Calls the drop target directly at point 1,1, as a finished drag would; the static_cast takes
    // every target set in these boxes to be a file drop target.
    EXPECT_TRUE(static_cast<wxFileDropTarget*>(target->GetDropTarget())->OnDropFiles(1, 1, Paths(paths)));
}

std::vector<BoxCase> MoreCases() {
    return {
        {"about", "AboutTamsoDialog", "ignored", {{"BuildInfo", "Build 42 & more"}},
         [](wxDialog& d) {
             // The & shows literally in the label, while the values read back from the file hold
             // it as &amp;.
             EXPECT_TRUE(LabelStartingWith(d, "Build 42 & more"));
             EXPECT_TRUE(LabelStartingWith(d, ToUtf8(wxGetOsDescription())));
             // Labels starting with XXX or YYY must not remain in the window.
             EXPECT_FALSE(LabelStartingWith(d, "XXX"));
             EXPECT_FALSE(LabelStartingWith(d, "YYY"));
             Ok(d);
         },
         1, {{"BuildInfo", "Build 42 &amp; more"}}, "About TamsoStudio"},
        {"about without exchange file, closed", "AboutTamsoDialog", "", {},
         [](wxDialog& d) {
             // With no exchange file the build number shows -1; EndModal still gives 1, and no
             // values end up in the file.
             EXPECT_TRUE(LabelStartingWith(d, "Build Number -1"));
             d.EndModal(wxID_CANCEL);
         },
         1, {}, "About TamsoStudio"},
        {"file selector: the first of several dropped", "FileSelectorDialog", "t",
         {{"FilePath", "/typed"}, {"Title", "Pick & go"}, {"FileFilter", "*.xml"}},
         [](wxDialog& d) {
             // The title is m_strTitle with a full stop and a fixed instruction appended; the
             // label shows it.
             EXPECT_EQ(TextOf(d, 10003), "/typed");
             EXPECT_EQ(ToUtf8(dynamic_cast<FileSelectorDialog&>(d).m_strTitle),
                       "Pick & go.\n\nFile can be dragged n' droped from file browser(Explorer, Finder, KDE and GNOME) "
                       "to the TextBox below");
             EXPECT_TRUE(LabelStartingWith(d, "Pick & go.\n\nFile can"));
             // A drop on the window keeps the first of three paths; a later drop on the field
             // replaces it with that drop's first path.
             Drop(&d, {"/one", "/two", "/three"});
             EXPECT_EQ(TextOf(d, 10003), "/one");
             Drop(Control(d, 10003), {"/four", "/five"});
             EXPECT_EQ(TextOf(d, 10003), "/four");
             Ok(d);
         },
         1, {{"FilePath", "/four"}}, "FileSelectorDialog"},
        {"file selector: empty title, cancelled", "FileSelectorDialog", "", {{"FilePath", "/a"}},
         [](wxDialog& d) {
             // An empty title still gets the full stop before the instruction.
             EXPECT_TRUE(LabelStartingWith(d, ".\n\nFile can"));
             SetText(d, 10003, "/b");
             Cancel(d);
         },
         0, {}, "FileSelectorDialog"},
        {"files: empty pieces dropped, joined by one separator", "FilesChooserDialog", "", {{"Files", "/a>>/b>"}},
         [](wxDialog& d) {
             // '/a>>/b>' splits at '>' with the empty pieces dropped; the output joins the two
             // rows by one '>', read back as &gt;.
             EXPECT_EQ(ListItems(d, 10001), (std::vector<std::string>{"/a", "/b"}));
             Ok(d);
         },
         1, {{"NumberOfFiles", "2"}, {"Files", "/a&gt;/b"}}, "FilesChooserDialog"},
        {"image files: three drops in order, one twice", "ImageFileListDialog", "", {{"Files", "/a"}},
         [](wxDialog& d) {
             // Drops append in order and keep the duplicate; this box shows the same
             // FilesChooserDialog window.
             Drop(Control(d, 10001), {"/x", "/y", "/x"});
             EXPECT_EQ(ListItems(d, 10001), (std::vector<std::string>{"/a", "/x", "/y", "/x"}));
             Ok(d);
         },
         1, {{"NumberOfFiles", "4"}, {"Files", "/a&gt;/x&gt;/y&gt;/x"}}, "FilesChooserDialog"},
        {"files: Clear, then OK", "FilesChooserDialog", "", {{"Files", "/a>/b"}},
         [](wxDialog& d) {
             // 10002 is Clear: the list empties, and OK writes 0 files and an empty Files.
             Press(d, 10002);
             EXPECT_TRUE(ListItems(d, 10001).empty());
             Ok(d);
         },
         1, {{"NumberOfFiles", "0"}, {"Files", ""}}, "FilesChooserDialog"},
        {"files cancelled", "ImageFileListDialog", "", {{"Files", "/a"}}, Cancel, 0, {}, "FilesChooserDialog"},
        {"information page", "ProcessorInfoDialog", "", {{"Info", "Blurs <b>images</b>"}, {"TitleText", "Blur"}},
         [](wxDialog& d) {
             // The page renders the HTML, so its text lacks the tags, while Info goes back with
             // the markup read back escaped.
             wxHtmlWindow* page = Only<wxHtmlWindow>(d);
             ASSERT_TRUE(page);
             EXPECT_EQ(ToUtf8(page->ToText()), "Blurs images");
             Ok(d);
         },
         1, {{"Info", "Blurs &lt;b&gt;images&lt;/b&gt;"}, {"TitleText", "Blur"}}, "Blur"},
        {"information without title text, closed", "ProcessorInfoDialog", "", {{"Info", ""}},
         [](wxDialog& d) {
             // An empty Info renders empty; without TitleText the caption is empty, and EndModal
             // still gives 1 and writes Info.
             EXPECT_EQ(ToUtf8(Only<wxHtmlWindow>(d)->ToText()), "");
             d.EndModal(wxID_CANCEL);
         },
         1, {{"Info", ""}}, ""},
        {"information without exchange file", "ProcessorInfoDialog", "", {}, Ok, 1, {}, "InfoDialog"},
        {"image writer: type 3 picked before the chooser is kept", "ImageFileWriterDialog", "",
         {{"OutputDirectory", "/out & more"}, {"OutputFormat", "2"}},
         [](wxDialog& d) {
             // The type choice at 10001 has jpeg at index 4; OutputFormat 2 selects index 2.
             wxChoice* type = dynamic_cast<wxChoice*>(Control(d, 10001));
             ASSERT_TRUE(type);
             EXPECT_EQ(type->GetSelection(), 2);
             EXPECT_EQ(type->GetString(4), "jpeg");
             EXPECT_TRUE(LabelStartingWith(d, "/out & more"));
             type->SetSelection(3);
             Press(d, 10002);  // the chooser is cancelled: the window stays, as it was
             EXPECT_TRUE(d.IsModal());
             // The choice made before the chooser survives its cancel and is what OK writes.
             EXPECT_EQ(type->GetSelection(), 3);
             Ok(d);
         },
         1, {{"OutputDirectory", "/out &amp; more"}, {"OutputFormat", "3"}}, "ImageTypeAndOutputDirectoryDialog"},
        {"image writer: an index outside the types shows and gives 0", "ImageFileWriterDialog", "",
         {{"OutputDirectory", "/o"}, {"OutputFormat", "9"}},
         [](wxDialog& d) {
             // Format 9 has no entry, so index 0 shows and 0 is written.
             EXPECT_EQ(dynamic_cast<wxChoice*>(Control(d, 10001))->GetSelection(), 0);
             Ok(d);
         },
         1, {{"OutputDirectory", "/o"}, {"OutputFormat", "0"}}, "ImageTypeAndOutputDirectoryDialog"},
        {"image writer cancelled", "ImageFileWriterDialog", "", {{"OutputDirectory", "/o"}},
         [](wxDialog& d) {
             dynamic_cast<wxChoice*>(Control(d, 10001))->SetSelection(4);
             Cancel(d);
         },
         0, {}, "ImageTypeAndOutputDirectoryDialog"},
        {"sender", "TcpIpSenderDialog", "", {{"ListeningPort", "4000"}, {"NumberOfInput", "2"}},
         [](wxDialog& d) {
             EXPECT_EQ(TextOf(d, 10001), "4000");
             EXPECT_EQ(TextOf(d, 10002), "");  // the time-out is never filled
             EXPECT_EQ(TextOf(d, 10003), "2");
             // The 77 typed in the time-out field is not among the outputs; only the port and the
             // input count are written.
             SetText(d, 10002, "77");
             SetText(d, 10003, "3");
             Ok(d);
         },
         1, {{"ListeningPort", "4000"}, {"NumberOfInput", "3"}}, "IpcImageSenderConfigDialog"},
        {"sender cancelled", "TcpIpSenderDialog", "", {{"ListeningPort", "4000"}}, Cancel, 0, {},
         "IpcImageSenderConfigDialog"},
        {"receiver without exchange file", "TcpIpReceiverDialog", "", {},
         [](wxDialog& d) {
             // Defaults without an exchange file; the host is written with its spaces, in the
             // order host, output count, port.
             EXPECT_EQ(TextOf(d, 10001), "localhost");
             EXPECT_EQ(TextOf(d, 10002), "3000");
             EXPECT_EQ(TextOf(d, 10003), "1");
             SetText(d, 10001, " a host ");
             Ok(d);
         },
         1, {{"SenderHostAddress", " a host "}, {"NumberOfOutput", "1"}, {"SenderPort", "3000"}},
         "IpcImageReceiverConfigDialog"},
        {"server: texts read as atoi", "RpcServerConfigDialog", "",
         {{"ListenPort", "5000"}, {"IoPortStartAt", "40000"}, {"MaxClient", "4"}},
         [](wxDialog& d) {
             EXPECT_EQ(TextOf(d, 10001), "5000");
             EXPECT_EQ(TextOf(d, 10002), "40000");
             EXPECT_EQ(TextOf(d, 10003), "4");
             // 12ab is written as 12 and abc as 0, as in the counter box.
             SetText(d, 10001, "12ab");
             SetText(d, 10003, "abc");
             Ok(d);
         },
         1, {{"ListenPort", "12"}, {"IoPortStartAt", "40000"}, {"MaxClient", "0"}}, "RpcServerConfigDialog"},
        {"server: numbers past the int range are held to it", "RpcServerConfigDialog", "", {{"MaxClient", "4"}},
         [](wxDialog& d) {
             // Held to the int range: 4294967298 and 99999999999 give 2147483647, -4294967298
             // gives -2147483648.
             SetText(d, 10001, "4294967298");
             SetText(d, 10002, "99999999999");
             SetText(d, 10003, "-4294967298");
             Ok(d);
         },
         1, {{"ListenPort", "2147483647"}, {"IoPortStartAt", "2147483647"}, {"MaxClient", "-2147483648"}},
         "RpcServerConfigDialog"},
        {"server without exchange file, cancelled", "RpcServerConfigDialog", "", {},
         [](wxDialog& d) {
             // Default start port 30000; the cancel writes nothing.
             EXPECT_EQ(TextOf(d, 10002), "30000");
             Cancel(d);
         },
         0, {}, "RpcServerConfigDialog"},
        {"remote pipeline", "RemotePipelineExecutorDialog", "", {{"PipelineFilename", "p.xml"}},
         [](wxDialog& d) {
             EXPECT_EQ(TextOf(d, 10001), "");  // a file was read: a missing key is empty
             EXPECT_EQ(TextOf(d, 10003), "p.xml");
             // HostName was missing from the inputs yet is written, with IPPort, ahead of the
             // untouched file name.
             SetText(d, 10001, "server");
             SetText(d, 10002, "3100");
             Ok(d);
         },
         1, {{"HostName", "server"}, {"IPPort", "3100"}, {"PipelineFilename", "p.xml"}},
         "RemotePipelineExecutorConfigDialog"},
        {"remote pipeline cancelled", "RemotePipelineExecutorDialog", "", {{"HostName", "h"}}, Cancel, 0, {},
         "RemotePipelineExecutorConfigDialog"},
    };
}

// Exactly one chooser across all cases: only the first image-writer case presses the chooser
// button.
TEST_F(FormwellBoxes, TableOfFileWriterNetworkRemoteAndAboutBoxes) {
    RunTable(MoreCases());
    EXPECT_EQ(m_chooserShown, 1);
}

TEST_F(FormwellBoxes, DirectoryChooserAnsweredOkTakesItsPathOnlyOnOk) {
    // The chooser reports no path here: the label takes empty text; the
    // window's final button still decides.
    m_chooserAnswer = wxID_OK;
    FormwellTest::WriteInputs("ImageFileWriterDialog", 1, {{"OutputDirectory", "/o"}, {"OutputFormat", "1"}});
    const std::string before = ZelTest::ReadFile(FormwellTest::ExchangeFile("ImageFileWriterDialog", 1));
    EXPECT_EQ(Run("ImageFileWriterDialog", "", [](wxDialog& d) {
        // Both presses show the chooser and are answered OK, so it is counted twice; Cancel then
        // leaves the file byte for byte.
        Press(d, 10002);
        Press(d, 10002);
        EXPECT_FALSE(LabelStartingWith(d, "/o"));
        Cancel(d);
    }), 0);
    EXPECT_EQ(m_chooserShown, 2);
    EXPECT_EQ(ZelTest::ReadFile(FormwellTest::ExchangeFile("ImageFileWriterDialog", 1)), before);
}

// Texts that are not UTF-8 (file names are bytes): each byte that is no
// part of a UTF-8 character shows as its Latin-1 character, and what the user
// leaves alone goes back byte for byte.
std::vector<BoxCase> BytesCases() {
    return {
        {"image writer: the directory", "ImageFileWriterDialog", "",
         {{"OutputDirectory", "/srv/caf\xe9"}, {"OutputFormat", "1"}},
         [](wxDialog& d) {
             // The label shows the byte that is not UTF-8 in its UTF-8 form, and OK writes the
             // original byte back.
             EXPECT_TRUE(LabelStartingWith(d, "/srv/caf\xc3\xa9"));
             Ok(d);
         },
         1, {{"OutputDirectory", "/srv/caf\xe9"}, {"OutputFormat", "1"}}, "ImageTypeAndOutputDirectoryDialog"},
        {"file selector: path and title", "FileSelectorDialog", "",
         {{"FilePath", "/d/caf\xe9.xml"}, {"Title", "Pick caf\xe9"}},
         [](wxDialog& d) {
             // The field shows the converted form while the box keeps the given bytes for the
             // answer.
             EXPECT_EQ(TextOf(d, 10003), "/d/caf\xc3\xa9.xml");
             EXPECT_TRUE(LabelStartingWith(d, "Pick caf\xc3\xa9."));
             Ok(d);
         },
         1, {{"FilePath", "/d/caf\xe9.xml"}}, "FileSelectorDialog"},
        {"file selector: a changed path is written as typed", "FileSelectorDialog", "", {{"FilePath", "/d/caf\xe9"}},
         [](wxDialog& d) {
             // A path typed anew is written as typed, in UTF-8, not turned back into the given
             // bytes.
             SetText(d, 10003, "/d/th\xc3\xa9");
             Ok(d);
         },
         1, {{"FilePath", "/d/th\xc3\xa9"}}, "FileSelectorDialog"},
        {"file list: each path keeps its bytes, a dropped one is added", "FilesChooserDialog", "",
         {{"Files", "/a/caf\xe9>/b/\xff\xfe>/c/\xc3\xa9"}},
         [](wxDialog& d) {
             // Rows that are not UTF-8 show converted per byte while the valid UTF-8 row shows as
             // is; the dropped path is appended, and each row writes its own bytes.
             EXPECT_EQ(ListItems(d, 10001),
                       (std::vector<std::string>{"/a/caf\xc3\xa9", "/b/\xc3\xbf\xc3\xbe", "/c/\xc3\xa9"}));
             Drop(Control(d, 10001), {"/new"});
             Ok(d);
         },
         1, {{"NumberOfFiles", "4"}, {"Files", "/a/caf\xe9&gt;/b/\xff\xfe&gt;/c/\xc3\xa9&gt;/new"}},
         "FilesChooserDialog"},
        {"file selector: a dropped path that shows alike is its own", "FileSelectorDialog", "",
         {{"FilePath", "/d/caf\xe9.xml"}},
         [](wxDialog& d) {
             // The dropped UTF-8 path shows exactly like the given one, yet the drop replaces the
             // kept bytes, so its own bytes are written.
             Drop(&d, {"/d/caf\xc3\xa9.xml"});
             EXPECT_EQ(TextOf(d, 10003), "/d/caf\xc3\xa9.xml");
             Ok(d);
         },
         1, {{"FilePath", "/d/caf\xc3\xa9.xml"}}, "FileSelectorDialog"},
        {"files: none given, one dropped", "FilesChooserDialog", "", {{"Files", ""}},
         [](wxDialog& d) {
             // An empty Files gives an empty list, and the one dropped path is written alone.
             Drop(Control(d, 10001), {"/n/caf\xc3\xa9"});
             Ok(d);
         },
         1, {{"NumberOfFiles", "1"}, {"Files", "/n/caf\xc3\xa9"}}, "FilesChooserDialog"},
        {"file list: paths that show alike keep their own bytes", "FilesChooserDialog", "",
         {{"Files", "/d/caf\xe9.png>/d/caf\xc3\xa9.png"}},
         [](wxDialog& d) {
             // Two rows that show alike still write their distinct bytes; the dropped third adds
             // another row with the drop's bytes.
             EXPECT_EQ(ListItems(d, 10001), (std::vector<std::string>{"/d/caf\xc3\xa9.png", "/d/caf\xc3\xa9.png"}));
             Drop(Control(d, 10001), {"/d/caf\xc3\xa9.png"});
             Ok(d);
         },
         1, {{"NumberOfFiles", "3"}, {"Files", "/d/caf\xe9.png&gt;/d/caf\xc3\xa9.png&gt;/d/caf\xc3\xa9.png"}},
         "FilesChooserDialog"},
        {"image files: a path dropped after Clear is its own, not one that showed alike", "ImageFileListDialog", "",
         {{"Files", "/d/caf\xe9.png>/e/\xff"}},
         [](wxDialog& d) {
             // After Clear the dropped paths are written as dropped, not matched to cleared rows
             // that showed alike.
             Press(d, 10002);
             Drop(Control(d, 10001), {"/e/\xc3\xbf", "/d/caf\xc3\xa9.png"});
             Ok(d);
         },
         1, {{"NumberOfFiles", "2"}, {"Files", "/e/\xc3\xbf&gt;/d/caf\xc3\xa9.png"}}, "FilesChooserDialog"},
        {"text prompt: value, message and caption", "ParametersEnterDialog", "R\xe9glage",
         {{"Value", "x=caf\xe9"}, {"Info", "r\xe9glage"}},
         [](wxDialog& d) {
             // Value, message and caption all show converted, and the untouched value goes back in
             // its given bytes.
             EXPECT_EQ(ToUtf8(Only<wxTextCtrl>(d)->GetValue()), "x=caf\xc3\xa9");
             EXPECT_TRUE(LabelStartingWith(d, "r\xc3\xa9glage"));
             Ok(d);
         },
         1, {{"Value", "x=caf\xe9"}}, "R\xc3\xa9glage"},
        {"list prompt: the choices", "ListSelectorDialog", "", {{"TheList", "caf\xe9|th\xe9"}},
         [](wxDialog& d) {
             wxListBox* list = Only<wxListBox>(d);
             ASSERT_TRUE(list);
             ASSERT_EQ(list->GetCount(), 2u);
             // The second choice shows converted; the answer is its index, so no bytes of the
             // choice are written.
             EXPECT_EQ(ToUtf8(list->GetString(1)), "th\xc3\xa9");
             list->SetSelection(1);
             Ok(d);
         },
         1, {{"Value", "1"}}, "Please select one"},
        {"link: the caption", "LinkSettingDialog", "Link caf\xe9", {{"MaxSize", "7"}, {"TimeOut", "9"}}, Ok, 1,
         {{"MaxSize", "7"}, {"TimeOut", "9"}}, "Link caf\xc3\xa9"},
        {"remote pipeline: host and file", "RemotePipelineExecutorDialog", "",
         {{"HostName", "h\xf6st"}, {"IPPort", "3000"}, {"PipelineFilename", "/p/caf\xe9.xml"}},
         [](wxDialog& d) {
             // Host and file name both go back byte for byte though only the file field is
             // checked.
             EXPECT_EQ(TextOf(d, 10003), "/p/caf\xc3\xa9.xml");
             Ok(d);
         },
         1, {{"HostName", "h\xf6st"}, {"IPPort", "3000"}, {"PipelineFilename", "/p/caf\xe9.xml"}},
         "RemotePipelineExecutorConfigDialog"},
    };
}

TEST_F(FormwellBoxes, TextsThatAreNotUtf8ShowAndKeepTheirBytes) { RunTable(BytesCases()); }

TEST_F(FormwellBoxes, AnswerThatCannotBeWrittenIsACancel) {
    // The exchange folder goes once the inputs are read: no answer can land.
    const std::string sink = m_home->Path() + "/.DialogBoxesServer";
    // Wraps an action so the exchange folder is removed inside the modal loop, after the box read
    // its inputs and before the button is sent.
    const auto gone = [sink](Action then) {
        return [sink, then](wxDialog& d) {
            ZelTest::RemoveTree(sink);
            then(d);
        };
    };
    const struct {
        const char* name;
        Values inputs;
        Action action;
    } cases[] = {
        {"LinkSettingDialog", {{"MaxSize", "7"}}, gone(Ok)},
        {"ImageFileWriterDialog", {{"OutputDirectory", "/o"}}, gone(Ok)},
        {"FilesChooserDialog", {{"Files", "/a"}}, gone(Ok)},
        {"IntegerEnterDialog", {{"Value", "5"}}, gone(Ok)},
        {"ListSelectorDialog", {{"TheList", "a|b"}}, gone(Ok)},
        {"ParametersEnterDialog", {{"Value", "a"}}, gone(Ok)},
        {"MultipleChoicesListSelectorDialog", {{"TheList", "a|b"}}, gone(Cancel)},  // always an answer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZelTest::CaptureTrace trace;
        FormwellTest::WriteInputs(c.name, 1, c.inputs);
        // Each box turns the failed write into result 0 and traces the file it could not write.
        EXPECT_EQ(Run(c.name, "", c.action), 0);
        EXPECT_TRUE(trace.Contains("Formwell: cannot write the answer into " + FormwellTest::ExchangeFile(c.name, 1)))
            << trace.Text();
        struct stat st;
        // The failed write recreated nothing: the exchange file is still absent.
        EXPECT_NE(stat(FormwellTest::ExchangeFile(c.name, 1).c_str(), &st), 0);
    }
}

// A directory picked in the chooser that shows like the given one (Latin-1
// bytes against UTF-8) is the picked one, not the given one's bytes.
TEST_F(FormwellBoxes, ImageWriterWritesThePickedDirectoryWhereItShowsLikeTheGivenOne) {
    // The given directory holds a byte that is not UTF-8; the chooser reports the UTF-8 path that
    // shows alike, and OK must write the chooser's bytes.
    FormwellTest::WriteInputs("ImageFileWriterDialog", 1, {{"OutputDirectory", "/srv/caf\xe9"}, {"OutputFormat", "1"}});
    m_chooserAnswer = wxID_OK;
    m_chooserPath = "/srv/caf\xc3\xa9";
    EXPECT_EQ(Run("ImageFileWriterDialog", "", [&](wxDialog& d) {
        Press(d, 10002);
        Ok(d);
    }), 1);
    EXPECT_EQ(FormwellTest::ValuesOf("ImageFileWriterDialog", 1),
              (Values{{"OutputDirectory", "/srv/caf\xc3\xa9"}, {"OutputFormat", "1"}}));
}

TEST_F(FormwellBoxes, ImageWriterShowsTheWholeDirectory) {
    // A path as the box sets it, then one the chooser gives: each shows
    // whole, the window grown to it; the tool tip holds it too.
    const std::string given = "/home/alice/Pictures/experiments/output-frames";
    const std::string chosen = "/home/alice/Pictures/experiments/2024-05-17/run-0042/frames after the chooser";
    FormwellTest::WriteInputs("ImageFileWriterDialog", 1, {{"OutputDirectory", given}});
    m_chooserAnswer = wxID_OK;
    m_chooserPath = chosen;
    // The label must be at least as wide as the path's text extent and lie inside the client area,
    // with the tool tip holding the whole path.
    const auto showsWhole = [](wxDialog& d, const std::string& path) {
        wxStaticText* label = LabelStartingWith(d, path);
        ASSERT_TRUE(label) << path;
        EXPECT_GE(label->GetSize().x, label->GetTextExtent(wxString::FromUTF8(path)).x) << path;
        EXPECT_GE(d.GetClientSize().x, label->GetRect().GetRight()) << path;
        EXPECT_EQ(ToUtf8(label->GetToolTipText()), path);
    };
    EXPECT_EQ(Run("ImageFileWriterDialog", "", [&](wxDialog& d) {
        showsWhole(d, given);
        Press(d, 10002);
        showsWhole(d, chosen);
        Ok(d);
    }), 1);
    // The chosen directory replaces the given one, and the OutputFormat missing from the inputs is
    // written as 0.
    EXPECT_EQ(FormwellTest::ValuesOf("ImageFileWriterDialog", 1),
              (Values{{"OutputDirectory", chosen}, {"OutputFormat", "0"}}));

    // Far wider than the screen: the window takes three quarters of its
    // width, the label is cut in the middle and the tool tip has it all.
    const std::string huge = "/very" + std::string(600, 'x') + "/end";
    FormwellTest::WriteInputs("ImageFileWriterDialog", 1, {{"OutputDirectory", huge}});
    EXPECT_EQ(Run("ImageFileWriterDialog", "", [&](wxDialog& d) {
        wxStaticText* label = LabelStartingWith(d, "/very");
        ASSERT_TRUE(label);
        EXPECT_TRUE(label->HasFlag(wxST_ELLIPSIZE_MIDDLE));
        EXPECT_EQ(ToUtf8(label->GetToolTipText()), huge);
        // The window's width stays between half and three quarters of the display's.
        EXPECT_LE(d.GetSize().x, wxGetDisplaySize().x * 3 / 4);
        EXPECT_GT(d.GetSize().x, wxGetDisplaySize().x / 2);
        Cancel(d);
    }), 0);
}

TEST_F(FormwellBoxes, MoreWindowsHaveTheirIdsAndStyles) {
    const struct {
        const char* name;
        int id;
        long style;
    } windows[] = {
        {"AboutTamsoDialog", 10000, Formwell::kStyleC}, {"FileSelectorDialog", 10002, kStyleA},
        {"ProcessorInfoDialog", 10000, kStyleA},        {"ImageFileListDialog", 10000, kStyleA},
        {"FilesChooserDialog", 10000, kStyleA},         {"ImageFileWriterDialog", 10000, kStyleA},
        {"TcpIpSenderDialog", 10000, kStyleA},          {"TcpIpReceiverDialog", 10000, kStyleA},
        {"RemotePipelineExecutorDialog", 10000, Formwell::kStyleB},
        {"RpcClientConfigDialog", 10000, kStyleA},      {"RpcServerConfigDialog", 10000, kStyleA},
    };
    for (const auto& w : windows) {
        m_shown.clear();
        // Ended by EndModal directly, so each box's own cancel handler plays no part.
        Run(w.name, "", [](wxDialog& d) { d.EndModal(wxID_CANCEL); });
        ASSERT_EQ(m_shown.size(), 1u) << w.name;
        EXPECT_EQ(m_shown[0].id, w.id) << w.name;
        EXPECT_EQ(m_shown[0].style & (kStyleA | wxMAXIMIZE_BOX | wxMINIMIZE_BOX), w.style) << w.name;
    }
}

TEST_F(FormwellBoxes, AboutPicturesAreEmbedded) {
    TamsoAboutDialog about(nullptr);
    // Bitmaps are looked up by the exact resource key; a bare file name such as the one checked
    // below gives no bitmap.
    const wxBitmap logo = about.GetBitmapResource("../../Resource/OSX/Resources/TamsoStudio.png");
    const wxBitmap message = about.GetBitmapResource("BinaryMessage.bmp");
    ASSERT_TRUE(logo.IsOk() && message.IsOk());
    EXPECT_EQ(logo.GetSize(), wxSize(182, 182));
    EXPECT_EQ(message.GetSize(), wxSize(23, 73));
    EXPECT_FALSE(about.GetBitmapResource("TamsoStudio.png").IsOk());
    // A null build text gives an empty line; the labels are final before the fit.
    const std::string longText(300, 'w');
    // A 300-character build text must make this window wider than the default one and at least as
    // wide as its label.
    TamsoAboutDialog wide(longText.c_str());
    wide.Create(nullptr, 10000, "a", wxDefaultPosition, Formwell::RequestedSize(), Formwell::kStyleC);
    about.Create(nullptr, 10000, "a", wxDefaultPosition, Formwell::RequestedSize(), Formwell::kStyleC);
    EXPECT_EQ(about.m_pBuildInfoLabel->GetLabelText(), "");
    EXPECT_GT(wide.GetSize().GetWidth(), wide.m_pBuildInfoLabel->GetSize().GetWidth() - 1);
    EXPECT_GT(wide.GetSize().GetWidth(), about.GetSize().GetWidth());
    // Exactly two static bitmaps among the direct children, each of one of the two resource sizes.
    int bitmaps = 0;
    for (wxWindow* child : about.GetChildren()) {
        if (wxStaticBitmap* picture = dynamic_cast<wxStaticBitmap*>(child)) {
            const wxSize size = picture->GetBitmap().GetSize();
            EXPECT_TRUE(size == wxSize(182, 182) || size == wxSize(23, 73));
            ++bitmaps;
        }
    }
    EXPECT_EQ(bitmaps, 2);
}

// Box 16 reads "RpcClient.tmp" from the working directory.
class RemoteProcessorBox : public FormwellBoxes {
protected:
    // Moves into a fresh folder so the box reads the RpcClient.tmp each test writes there;
    // TearDown goes back.
    void SetUp() override {
        FormwellBoxes::SetUp();
        // A skipped base SetUp leaves m_previous empty, so TearDown does not chdir.
        if (IsSkipped()) return;
        ASSERT_TRUE(getcwd(m_previous, sizeof m_previous));
        ASSERT_EQ(chdir(m_folder.Path().c_str()), 0);
    }
    void TearDown() override {
        if (m_previous[0]) {
            EXPECT_EQ(chdir(m_previous), 0);
        }
        FormwellBoxes::TearDown();
    }

    // The direct child of parent whose text equals text, or an invalid id when none does.
    static wxTreeItemId Item(wxTreeCtrl& tree, wxTreeItemId parent, const std::string& text) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree.GetFirstChild(parent, cookie); child.IsOk();
             child = tree.GetNextChild(parent, cookie)) {
            if (ToUtf8(tree.GetItemText(child)) == text) return child;
        }
        return wxTreeItemId();
    }

    ZelTest::TemporaryFolder m_folder{"zel-rpcclient"};
    // Zeroed so TearDown can tell whether getcwd ran.
    char m_previous[4096] = {0};
};

TEST_F(RemoteProcessorBox, TreeFillsTheFieldsOnOk) {
    // A library count, then each library's name and processor count followed by that many
    // processor lines, as the tree below shows them.
    ZelTest::WriteFile(m_folder.Path() + "/RpcClient.tmp", "2\nLibA 2\nBlur\nSharpen\nLibB 0\n");
    FormwellTest::WriteInputs("RpcClientConfigDialog", 1, {{"HostName", "h"}, {"IPPort", "3001"}});
    const int result = Run("RpcClientConfigDialog", "", [](wxDialog& d) {
        wxTreeCtrl* tree = Only<wxTreeCtrl>(d);
        ASSERT_TRUE(tree);
        const wxTreeItemId root = tree->GetRootItem();
        ASSERT_TRUE(root.IsOk());
        EXPECT_EQ(tree->GetItemText(root), "Library");
        EXPECT_EQ(tree->GetChildrenCount(root, false), 2u);
        const wxTreeItemId libA = Item(*tree, root, "LibA"), libB = Item(*tree, root, "LibB");
        ASSERT_TRUE(libA.IsOk() && libB.IsOk());
        // Picking a processor fills the library field 10002 and the processor field 10003.
        tree->SelectItem(Item(*tree, libA, "Sharpen"));
        EXPECT_EQ(TextOf(d, 10002), "LibA");
        EXPECT_EQ(TextOf(d, 10003), "Sharpen");
        // The typed text is replaced when the library is picked next.
        SetText(d, 10002, "typed");
        tree->SelectItem(libA);  // a library: only its own field
        EXPECT_EQ(TextOf(d, 10002), "LibA");
        EXPECT_EQ(TextOf(d, 10003), "Sharpen");
        tree->SelectItem(libB);  // no processors: taken for one
        EXPECT_EQ(TextOf(d, 10002), "Library");
        EXPECT_EQ(TextOf(d, 10003), "LibB");
        EXPECT_EQ(TextOf(d, 10004), "h");
        Ok(d);
    });
    EXPECT_EQ(result, 1);
    // OK writes what the last pick set, Library and LibB, after the host and port.
    EXPECT_EQ(FormwellTest::ValuesOf("RpcClientConfigDialog", 1),
              (Values{{"HostName", "h"}, {"IPPort", "3001"}, {"ProcessorName", "LibB"}, {"LibraryName", "Library"}}));
}

TEST_F(RemoteProcessorBox, NamesThatAreNotUtf8ShowAndKeepTheirBytes) {
    // Latin-1 bytes in the list file and the host show converted and go back in their own bytes;
    // the missing IPPort is written empty.
    ZelTest::WriteFile(m_folder.Path() + "/RpcClient.tmp", "1\nLib\xe9 1\nBl\xfcr\n");
    FormwellTest::WriteInputs("RpcClientConfigDialog", 1, {{"HostName", "h\xf6st"}});
    EXPECT_EQ(Run("RpcClientConfigDialog", "", [](wxDialog& d) {
        wxTreeCtrl* tree = Only<wxTreeCtrl>(d);
        ASSERT_TRUE(tree);
        const wxTreeItemId library = Item(*tree, tree->GetRootItem(), "Lib\xc3\xa9");
        ASSERT_TRUE(library.IsOk());
        tree->SelectItem(Item(*tree, library, "Bl\xc3\xbcr"));
        EXPECT_EQ(TextOf(d, 10004), "h\xc3\xb6st");
        Ok(d);
    }), 1);
    EXPECT_EQ(FormwellTest::ValuesOf("RpcClientConfigDialog", 1),
              (Values{{"HostName", "h\xf6st"}, {"IPPort", ""}, {"ProcessorName", "Bl\xfcr"}, {"LibraryName", "Lib\xe9"}}));
}

TEST_F(RemoteProcessorBox, APickedNameKeepsItsOwnBytesWhereNamesShowAlike) {
    // Two libraries and two processors that show alike, and the client's
    // names showing as the first of each.
    ZelTest::WriteFile(m_folder.Path() + "/RpcClient.tmp", "2\nLib\xe9 1\nBl\xfcr\nLib\xc3\xa9 1\nBl\xc3\xbcr\n");
    // The first library and its processor hold Latin-1 bytes, the second pair their UTF-8 forms
    // that show alike.
    const Values inputs{{"HostName", "h"}, {"IPPort", "1"}, {"ProcessorName", "Bl\xfcr"}, {"LibraryName", "Lib\xe9"}};
    const Values utf8{
        {"HostName", "h"}, {"IPPort", "1"}, {"ProcessorName", "Bl\xc3\xbcr"}, {"LibraryName", "Lib\xc3\xa9"}};
    FormwellTest::WriteInputs("RpcClientConfigDialog", 1, inputs);
    // pick(library, processor) selects the library at that index under the root and, when asked,
    // its first processor.
    const auto pick = [](int library, bool processor) {
        return [library, processor](wxDialog& d) {
            wxTreeCtrl* tree = Only<wxTreeCtrl>(d);
            ASSERT_TRUE(tree);
            wxTreeItemIdValue cookie;
            wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie);
            for (int i = 0; i < library && item.IsOk(); ++i) item = tree->GetNextChild(tree->GetRootItem(), cookie);
            ASSERT_TRUE(item.IsOk());
            if (processor) item = tree->GetFirstChild(item, cookie);
            tree->SelectItem(item);
            EXPECT_EQ(TextOf(d, 10002), "Lib\xc3\xa9");
            Ok(d);
        };
    };
    // Picking the UTF-8 library's processor writes UTF-8 for both names.
    EXPECT_EQ(Run("RpcClientConfigDialog", "", pick(1, true)), 1);
    EXPECT_EQ(FormwellTest::ValuesOf("RpcClientConfigDialog", 1), utf8);

    // Back to the first library by a pick: its bytes, the processor left as given.
    FormwellTest::WriteInputs("RpcClientConfigDialog", 1, inputs);
    EXPECT_EQ(Run("RpcClientConfigDialog", "", pick(0, false)), 1);
    EXPECT_EQ(FormwellTest::ValuesOf("RpcClientConfigDialog", 1), inputs);

    // The client's names are UTF-8 this time; a pick of the Latin-1 ones
    // gives theirs.
    FormwellTest::WriteInputs("RpcClientConfigDialog", 1, utf8);
    // With UTF-8 client names, picking the first library's processor writes the Latin-1 bytes of
    // both.
    EXPECT_EQ(Run("RpcClientConfigDialog", "", pick(0, true)), 1);
    EXPECT_EQ(FormwellTest::ValuesOf("RpcClientConfigDialog", 1), inputs);
}

TEST_F(RemoteProcessorBox, ANamedPipeIsNoListFile) {
    // Opening a pipe for reading waits for a writer. One comes to whoever
    // waits, so a box that opens it shows its library instead of hanging.
    const std::string pipe = m_folder.Path() + "/RpcClient.tmp";
    // A FIFO stands where the list file would be.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::atomic<bool> over{false};
    std::thread writer([&] {
        while (!over) {
            // O_NONBLOCK makes the open fail while nobody reads, so the thread retries every 10 ms
            // instead of blocking forever.
            const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                // A valid one-library list of 8 bytes; the box still shows no root, treating the
                // pipe as no list file.
                EXPECT_EQ(write(fd, "1\nLib 0\n", 8), 8);
                close(fd);
                return;
            }
            usleep(10000);
        }
    });
    ZelTest::CaptureTrace trace;
    bool root = true;
    EXPECT_EQ(Run("RpcClientConfigDialog", "", [&](wxDialog& d) {
        root = Only<wxTreeCtrl>(d)->GetRootItem().IsOk();
        Cancel(d);
    }), 0);
    // Stops the retry loop when the box never opened the pipe, so join returns.
    over = true;
    writer.join();
    EXPECT_FALSE(root);
    // The trace names the file the box did not read as a list.
    EXPECT_TRUE(trace.Contains("RpcClient.tmp")) << trace.Text();
}

TEST_F(RemoteProcessorBox, WithoutFileOrLibrariesTheTreeIsEmpty) {
    const struct {
        const char* file;  // null: no file
        bool root;
    } cases[] = {{nullptr, false}, {"0\n", true}, {"3\nLibA", true}};
    for (const auto& c : cases) {
        ZelTest::RemoveTree(m_folder.Path() + "/RpcClient.tmp");
        if (c.file) ZelTest::WriteFile(m_folder.Path() + "/RpcClient.tmp", c.file);
        bool root = !c.root;
        size_t items = 99;
        const int result = Run("RpcClientConfigDialog", "", [&](wxDialog& d) {
            wxTreeCtrl* tree = Only<wxTreeCtrl>(d);
            root = tree->GetRootItem().IsOk();
            items = root ? tree->GetChildrenCount(tree->GetRootItem(), true) : 0;
            Cancel(d);
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(root, c.root) << (c.file ? c.file : "no file");
        // One item, LibA, for the count of 3; none in the other cases.
        EXPECT_EQ(items, c.file && c.file[0] == '3' ? 1u : 0u);
    }
}

TEST_F(FormwellBoxes, ServerMonitorDialogUpdatesRows) {
    RpcServerMonitorDialog* window = new RpcServerMonitorDialog(nullptr, wxID_ANY, "m", wxDefaultPosition,
                                                                Formwell::RequestedSize(), kStyleA);
    wxListCtrl& list = *window->m_pConnectionList;
    EXPECT_EQ(list.GetColumnCount(), 6);
    auto update = [window](const char* line) {
        wxString info(line);
        window->UpdateInfo(info);
    };
    auto row = [&list](long r) {
        std::string text;
        for (int c = 0; c < 6; ++c) text += ToUtf8(list.GetItemText(r, c)) + (c < 5 ? "|" : "");
        return text;
    };
    // Six pieces fill the six columns of one row.
    update("0|name|client|3001|3002|up");
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(row(0), "0|name|client|3001|3002|up");
    update("0|name|client|3001|3002|down|extra");  // found by its first column
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(row(0), "0|name|client|3001|3002|down");
    update("1|a|b|c|d");  // five pieces
    EXPECT_EQ(list.GetItemCount(), 1);
    // The new row is inserted at index 0, making two rows.
    update("x|a|b|c|d|e");  // no number: row 0
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(row(0), "x|a|b|c|d|e");
    // Only two rows exist, so 7 lands at index 2.
    update("7|p|q|r|s|t");  // past the end: at the end
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(row(2), "7|p|q|r|s|t");
    // A negative index adds no row.
    update("-2|p|q|r|s|t");
    EXPECT_EQ(list.GetItemCount(), 3);
    // Destroy rather than delete, so wx deletes the top-level window itself.
    window->Destroy();
}

// A service the monitor can name.
class Echo : public RpcLibrary::Interface {
public:
    // Used by Clone for the service copies the server makes.
    Echo() = default;
    explicit Echo(RpcLibrary::Client& client) : Interface(client) {}
    const char* Name() override { return "Echo"; }
    Interface* Clone() override { return new Echo; }
    // Methods are never called; the monitor needs only the service's name.
    void InvokeMethod(const char*, RpcLibrary::ParameterDecoder&, RpcLibrary::ParameterEncoder&) override {}
};

TEST_F(FormwellBoxes, ServerMonitorShowsALoopbackServer) {
    RpcServerMonitor* frame = new RpcServerMonitor(nullptr, wxID_ANY, "monitor");
    wxListCtrl& list = *frame->m_pServiceList;
    EXPECT_EQ(list.GetColumnCount(), 3);
    frame->SetPortNumber(3000);
    EXPECT_EQ(frame->m_pPortField->GetValue(), "3000");
    // A null port text empties the field.
    frame->SetPortNumber(static_cast<const char*>(nullptr));
    EXPECT_EQ(frame->m_pPortField->GetValue(), "");
    {
        // Port 0 lets the system pick a free port, read back as BoundPort once the server runs.
        RpcLibrary::Server server(0);
        server.RegisterService(new RpcLibrary::Service(new Echo), true);
        // Before Run the status is Sleeping and no service is listed.
        frame->Update(server);
        EXPECT_EQ(frame->m_pStatusField->GetValue(), "Sleeping");
        EXPECT_EQ(list.GetItemCount(), 0);

        ASSERT_TRUE(server.Run());
        ASSERT_TRUE(ZelTest::Eventually([&] { return server.BoundPort() != 0; }));
        frame->Update(server);
        EXPECT_EQ(frame->m_pStatusField->GetValue(), "Running");
        EXPECT_EQ(list.GetItemCount(), 0);

        RpcLibrary::Client client;
        // One client connection makes one worker, listed as Echo, Active, from 127.0.0.1.
        ASSERT_TRUE(client.AquireRemoteInterface<Echo>("127.0.0.1", server.BoundPort(), 5000));
        ASSERT_TRUE(ZelTest::Eventually([&] { return server.NumberOfConnectionWorker() == 1; }));
        frame->Update(server);
        ASSERT_EQ(list.GetItemCount(), 1);
        EXPECT_EQ(list.GetItemText(0, 0), "Echo");
        EXPECT_EQ(list.GetItemText(0, 1), "Active");
        EXPECT_EQ(list.GetItemText(0, 2), "127.0.0.1");
    }
    frame->Destroy();
}

TEST_F(FormwellBoxes, ExecutePipelineDialogWithoutItsFiles) {
    ZelTest::TemporaryFolder folder("zel-execute");
    char previous[4096];
    ASSERT_TRUE(getcwd(previous, sizeof previous));
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    std::vector<std::string> messages;
    // Message boxes record their text and are answered OK; any other window is only answered, not
    // run.
    Formwell::SetModalDriver([&messages](wxDialog& d) {
        if (wxMessageDialogBase* message = dynamic_cast<wxMessageDialogBase*>(&d))
            messages.push_back(ToUtf8(message->GetMessage()));
        return static_cast<int>(wxID_OK);
    });
    {
        ExeutePipelineDialog* window = new ExeutePipelineDialog;
        // Without the library config file Create fails, the window stays hidden and one message
        // names the file.
        EXPECT_FALSE(window->Create(nullptr, wxID_ANY, "run", wxDefaultPosition, wxDefaultSize, kStyleA));
        EXPECT_FALSE(window->IsShown());
        window->Destroy();
    }
    ASSERT_EQ(messages, std::vector<std::string>{"Fail to load Tamso.Library.Config.xml"});

    // With the library list (the seed library only) but no pipeline file.
    {
        Zel::System system;
        // The library config file with only the seed library.
        ASSERT_TRUE(system.WriteLibraryConfigFile("Tamso.Library.Config.xml"));
    }
    ExeutePipelineDialog* window = new ExeutePipelineDialog;
    EXPECT_TRUE(window->Create(nullptr, wxID_ANY, "run", wxDefaultPosition, wxDefaultSize, kStyleA));
    EXPECT_TRUE(window->IsShown());
    // 10046 is the load button; without the pipeline file its handler reports failing to open it.
    wxWindow* load = Control(*window, 10046);
    ASSERT_TRUE(load);
    wxCommandEvent click(wxEVT_BUTTON, 10046);
    click.SetEventObject(load);
    load->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(messages.back(), "fail to open pipeline test.pipeline.xml\n");
    window->Destroy();
    // Back to the earlier directory before the temporary folder is removed.
    EXPECT_EQ(chdir(previous), 0);
}

TEST_F(FormwellBoxes, WindowsWithoutACallerBuild) {
    DxmVdoCaptureDialog capture(nullptr, wxID_ANY, "c", wxDefaultPosition, wxDefaultSize, kStyleA);
    // Puts the window's starting values into its controls: 80 and 60 in the frame size fields.
    capture.TransferDataToWindow();
    EXPECT_EQ(TextOf(capture, 10051), "80");
    EXPECT_EQ(TextOf(capture, 10052), "60");
    EXPECT_EQ(capture.GetIFrameWidth(), 80);
    capture.SetIDevIdx(2);
    EXPECT_EQ(capture.GetIDevIdx(), 2);

    TamsoPreferencesDialog preferences(nullptr, wxID_ANY, "p", wxDefaultPosition, wxDefaultSize, kStyleA);
    preferences.TransferDataToWindow();
    EXPECT_TRUE(Ticked(preferences, 10001));
    EXPECT_EQ(dynamic_cast<wxSpinCtrl*>(Control(preferences, 10007))->GetValue(), 10);
    EXPECT_EQ(dynamic_cast<wxSpinCtrl*>(Control(preferences, 10008))->GetMax(), 10000);

    ImageCaptureConfigDialog imageCapture(nullptr, wxID_ANY, "i", wxDefaultPosition, wxDefaultSize, kStyleA);
    EXPECT_TRUE(Control(imageCapture, 10043));

    // These five classes have a creation function in wx's class info; the next five are known by
    // name but cannot be created from it.
    for (const char* name : {"DxmVdoCaptureDialog", "ExeutePipelineDialog", "ImageCaptureConfigDialog",
                             "ImageFileProvider", "SampleGeneratorGuiControl"}) {
        const wxClassInfo* info = wxClassInfo::FindClass(name);
        ASSERT_TRUE(info) << name;
        EXPECT_TRUE(info->IsDynamic()) << name;
    }
    for (const char* name : {"RpcServerMonitorDialog", "TamsoPreferencesDialog", "RpcServerMonitor",
                             "TextOutputWindow", "PictavoMainFrame"}) {
        const wxClassInfo* info = wxClassInfo::FindClass(name);
        ASSERT_TRUE(info) << name;
        EXPECT_FALSE(info->IsDynamic()) << name;
    }

    std::vector<wxFrame*> frames{new ImageFileProvider(nullptr, wxID_ANY, "f"),
                                 new SampleGeneratorGuiControl(nullptr, wxID_ANY, "s"),
                                 new TextOutputWindow(nullptr, wxID_ANY, "t"),
                                 new PictavoMainFrame(nullptr, wxID_ANY, "p")};
    EXPECT_TRUE(frames[0]->GetToolBar() && frames[0]->GetMenuBar());
    EXPECT_EQ(frames[0]->GetMenuBar()->GetMenuCount(), 2u);
    EXPECT_EQ(frames[1]->GetMenuBar()->GetMenuLabelText(1), "Sample");
    EXPECT_TRUE(frames[1]->GetToolBar()->FindById(10038));
    // Each frame is shown, then destroyed, and wxYield lets wx delete them before the test
    // returns.
    for (wxFrame* frame : frames) {
        frame->Show();
        frame->Destroy();
    }
    wxYield();
}

}  // namespace
